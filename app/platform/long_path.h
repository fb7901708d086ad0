// Path helpers where the original file system differs from this one: ExpandLongPath (short names
// do not exist here; '~' means the home folder at the start of a path) and the optical-drive test.
#pragma once

#include <QString>

// Empty stays empty and a path without '~' comes back unchanged. A leading "~" or "~/" becomes the
// home folder; every other component holding '~' is taken literally and must name something that
// exists, otherwise the result is empty.
QString ExpandLongPath(const QString& path);

// True when the path (or, for a path that does not exist yet, its nearest existing folder) lies on
// an optical file system (iso9660 or udf).
bool IsOnCdRom(const QString& path);
