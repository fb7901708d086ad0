// The names the add routes propose and complete: an archive named after a dropped item or a
// command-line path, the archive of a list file (named after the folder of its first line), and a
// name typed in a dialog made absolute. Paths use '/'; "the drive" of a path is its leading '/',
// so a drive root is "/" and its "Drive_" name is "Drive_root".
#pragma once

#include <QString>
#include <QStringList>

namespace AddNaming {

// A name typed in a dialog made absolute: a name without a folder goes into `folder`.
QString CompleteArchiveName(const QString& name, const QString& folder);

// Command lines ".3" to ".5", ".11", ".12": the archive for `path` with the extension `extension`
// (".vqz", ".zip"): an existing file gets its extension replaced (/a/b.txt -> /a/b.vqz), anything
// else gets it appended (/a/doc -> /a/doc.vqz); the root becomes /Drive_root first.
QString ArchiveForPath(const QString& path, const QString& extension);

// What goes into the list of files to add for a path: a file as it is, anything else with a
// trailing '/'.
QString PendingItem(const QString& path);

// The archive of a list file, before its extension is replaced: named after the folder that holds
// the first listed item and placed inside it (/dl/pics/a.jpg -> /dl/pics/pics); an item directly
// under the root gives /Drive_root.
QString ListArchiveBase(const QString& firstLine);
// The path with its extension (the text after the last '.' of the file name) replaced.
QString ReplaceExtension(const QString& path, const QString& extension);

// A drop of one item P that is not an archive: P with ".vqz" in place of its extension (a folder:
// its path without the trailing '/', with ".vqz" appended).
QString ProposalForItem(const QString& path);
// A drop of one archive P (extension X): P with "(2)" + X in place of X, or "(2).vqz" for RAR and
// ACE archives, which Norvane does not write.
QString ProposalForArchive(const QString& path);
// A drop of several items: named after the folder of the last one, inside it
// (/data/pics/x -> /data/pics/pics.vqz; items in / give /Drive_root.vqz).
QString ProposalForSeveral(const QString& lastPath);

}  // namespace AddNaming
