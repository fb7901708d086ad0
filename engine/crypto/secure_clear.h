// Wiping passwords from memory once they are no longer needed.
#pragma once

#include <string>

namespace norvane::engine {

// Overwrites the string's characters (in a way the compiler keeps) and empties it.
void SecureClear(std::string& secret);

}  // namespace norvane::engine
