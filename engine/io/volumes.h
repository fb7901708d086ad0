// The names of a volume set's parts, from the name of the part the user opened: split ZIP
// (name.z01, name.z02, ..., name.zip last), RAR (name.part1.rar, name.part2.rar, ... or
// name.rar, name.r00, name.r01, ...), ARJ (name.arj, name.a01, ...), ACE (name.ace, name.c00, ...)
// and numbered parts (name.001, name.002, ...).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace norvane::engine {

// Asked for a part that is not where the naming says: may change the name; false cancels.
using VolumeQuery = std::function<bool(std::string& volumeName, const std::string& volumeId, bool exists)>;

// The parts of a split ZIP whose end record says it is part lastDisk (counting from 0): the .zNN
// files, then the .zip itself. Empty when a part is missing and the query gives no usable name.
std::vector<std::string> SplitZipParts(const std::string& zipPath, int lastDisk, const VolumeQuery& query);

// RAR volume n of the set that first opens (0: first itself): name.partN.rar counts on from
// first's number, name.rar goes on with name.r00 ... name.r99, name.s00 ...
std::string RarVolumeName(const std::string& first, int n);
// The RAR volumes that follow first and exist, first itself included.
std::vector<std::string> RarVolumes(const std::string& first);

// ARJ volume n of the set that first opens (n >= 1): name.arj, then name.a01 ... name.a99,
// name.100 ...; the extension keeps the case of first's.
std::string ArjVolumeName(const std::string& first, int n);
// The ARJ volumes that follow first and exist, first itself included.
std::vector<std::string> ArjVolumes(const std::string& first);
// ACE volume n of the set that first opens (0: first itself): name.ace, then name.c00, name.c01, ...
std::string AceVolumeName(const std::string& first, int n);
// The ACE volumes that follow first and exist, first itself included.
std::vector<std::string> AceVolumes(const std::string& first);

// The name of the part after `part` when the last number in its file name counts the parts,
// keeping its width (name.001 -> name.002, name.uu9 -> name.uu10, part1.uue -> part2.uue).
// Empty when the file name holds no number.
std::string NextNumberedPart(const std::string& part);

}  // namespace norvane::engine
