// The one password loop of the readers: ask the component's PasswordSource for a password, try
// it on the entry, tell the source whether it worked, and try the next one while passwords last.
// A reader supplies only the attempt itself; how passwords are found, counted, remembered and
// wiped is the same for every format.
#pragma once

#include "engine/formats/reader.h"

#include <functional>
#include <optional>
#include <string>

namespace norvane::engine {

// One try of one password on the entry: its result, or nullopt when the password proved wrong
// (a failed key check, or output that fails its check while the sink could start over).
using PasswordAttempt = std::function<std::optional<DataResult>(const std::string& password, ReadError* err)>;

// Tries passwords until an attempt gives a result. NoPassword (err: errPasswordFailed) when the
// source has none left or there is no source. *used, when given, receives the password that
// opened the entry; every other copy is wiped.
DataResult TryPasswords(PasswordSource* passwords, const std::string& entryName, const PasswordAttempt& attempt,
                        ReadError* err, std::string* used = nullptr);

// Whether an attempt's result is what a wrong key gives - data that fails its CRC or derails the
// decoder - so that the next password deserves a try; makes the sink start over when it is. A
// missing method, a cut archive or a read error are no sign of a wrong key.
bool WrongKeyGarbage(DataResult result, const ReadError& err, DataSink& sink);

}  // namespace norvane::engine
