// One row of the open archive: a file entry of the listing, or a folder row the file list makes
// for a child folder. Plain values only, so 100,000 of them cost little; the list model formats
// their texts when a cell is drawn.
#pragma once

#include <QString>
#include <cstdint>

struct TShellItem {
    bool TypePending = false;  // TypeName and IconIndex still to be asked from the shell
    QString Name;              // file name without its folder
    QString TypeName;          // shell type name, or the folder type text for folder rows
    QString Path;              // folder inside the archive with a trailing '\', empty at the root
    QString Ratio;             // space saved: decimal digits followed by '%'
    QString Attributes;        // five attribute letters ('_' for absent ones); "dir" for folder rows
    double DateTime = 0;       // days since 1899-12-30, fraction = time of day
    int32_t IconIndex = -1;    // index into the shell icon list
    int64_t PackedSize = 0;
    int64_t OriginalSize = 0;
    QString Method;            // no listing fills these four; they only serve as sort keys
    QString Crc;               // 8 upper-case hexadecimal digits
    int32_t Offset = 0;
    bool Encrypted = false;
    QString VolumeName;
    QString Comment;
    bool Selected = false;     // the selection while it is held in the items

    bool isFolderRow() const { return Attributes == QLatin1String("dir"); }
};
