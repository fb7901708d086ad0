// The spanned-set test: a ZIP part on a removable disk whose label marks it as a disk of a
// spanned backup set is atZipDS; every other ZIP part is atZipMV (a multi-volume set of files).
#pragma once

#include <string>
#include <string_view>

#include "engine/detect/arc_type.h"

namespace norvane::detect {

// The label rule alone: the part of the label before its first blank, in upper case, is
// "PKBACK#".
bool IsSpannedDiskLabel(std::string_view label);

// Looks at the volume holding path. On Linux a "removable disk" is a block device whose sysfs
// node (or its parent disk's, for a partition) has removable = 1, and its label is the name
// under /dev/disk/by-label that points at it. A file on anything else (fixed disks, tmpfs,
// network and FUSE file systems) is atZipMV. atNA when the file cannot be examined at all.
TArcType SpannedSetType(const std::string& path);

}  // namespace norvane::detect
