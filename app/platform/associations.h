// File associations on an XDG desktop. An archive extension "belongs to the program" when the
// default application of its MIME type is norvane.desktop; it "has no key" when no application at
// all handles that type. Taking an extension over writes the type's line under
// [Default Applications] of the user's $XDG_CONFIG_HOME/mimeapps.list and remembers the former
// default in the settings store ("FileAssociation/VqzSave/<ext>"); giving it back restores that
// default, or removes our line. Type descriptions and icons come from the MIME package and the
// desktop entry that the install puts in place, so nothing else is written.
//
// Nothing is claimed while norvane.desktop is not installed (running from the build tree): a
// default naming a missing desktop entry would leave the user's files with no program at all.
// Extensions that share a MIME type (.lha and .lzh, .uue and .uu) share their association.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Associations {

struct HandledType {
    QString extension;  // with its dot
    QString mimeType;
};

// The 19 handled extensions in their fixed order, with their MIME types.
const QList<HandledType>& HandledTypes();
// The MIME type of a handled extension (any case), or empty.
QString MimeTypeOf(const QString& extension);

// The desktop id whose defaults the program claims.
inline constexpr char kDesktopId[] = "norvane.desktop";

// Whether norvane.desktop is installed in one of the XDG data folders.
bool ProgramInstalled();

// The desktop id of the application that opens files of this MIME type, or empty when none does:
// [Default Applications] of the mimeapps.list files in the XDG order, then their
// [Added Associations], then the desktop database's mimeinfo.cache; only installed entries count.
QString DefaultApplication(const QString& mimeType);
// The display name (Name=, localised) of an installed desktop id; empty when it has none.
QString ApplicationName(const QString& desktopId);

bool BelongsToProgram(const QString& extension);
bool HasKey(const QString& extension);

// Makes the program the default for the extension's type, remembering a former default that is
// not the program's own. Nothing happens for an unknown extension or while the program is not
// installed.
void RegisterFileType(const QString& extension);
// Gives an extension that belongs to the program back to its former default, or to no default.
void UnregisterFileType(const QString& extension);

// Claims every handled extension that no application handles, then tells whether one of them
// belongs to another application.
bool AssociationsNeedAttention();
// "FileAssociation/CheckFileAssociation", true when missing.
bool CheckAssociationsAtStart();

// Refreshes the user's desktop and MIME databases when those tools exist.
void NotifyShell();

// The mimeapps.list this module writes.
QString UserMimeAppsPath();

}  // namespace Associations
