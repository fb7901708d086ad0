// Shell type names and icons for names inside an archive. Files need not exist: the type comes
// from the extension alone (the MIME database's glob rules for "*.ext"; the whole name only when
// there is no extension), so that every file of one extension shows one type, and the icon from
// the desktop's icon theme,
// with Qt's generic file and folder icons where the theme has none. Icons are handed out as
// indexes into one process-wide list, like a system image list, so records stay small.
#pragma once

#include <QIcon>
#include <QString>

struct ShellTypeInfo {
    QString typeName;
    int iconIndex = -1;
};

namespace ShellTypes {

// Type name and icon of a file called fileName (only its extension, or its name when it has none,
// is looked at).
ShellTypeInfo ForFileName(const QString& fileName);
// Icon indexes of a closed and an open folder.
int FolderIcon();
int OpenFolderIcon();
// The icon at index, or a null icon for an unknown index.
QIcon Icon(int index);
// Picks a full-colour icon theme when the desktop named none (e.g. under a bare X server).
void InitIconTheme();

}  // namespace ShellTypes
