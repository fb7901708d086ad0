// Finding the other cabinets of a set. A cabinet names its neighbours in its header; those names
// are outside input, so only their last component counts and the file must lie in the same folder
// as the cabinet that names it (matched exactly, else ignoring case: sets made on DOS often
// store "DISK2.CAB" for disk2.cab). Nothing else on disk can be reached through a set.
#pragma once

#include <string>

namespace norvane::engine::cab {

// The path of the neighbour named `stored` beside `cabinetPath`, or empty when there is no such
// regular file there.
std::string findNeighbour(const std::string& cabinetPath, const std::string& stored);

}  // namespace norvane::engine::cab
