// The state of the one operation that runs at a time: the caller's callback and user value, the
// goOn state (the most recent reply) and the single ProgressInfo record every event carries.
// Process-wide by design: the exports are not reentrant.
#pragma once

#include "norvane/vqz.h"

#include <cstdint>
#include <string_view>

namespace norvane::vqz {

struct Operation {
    ProgressCallback callback = nullptr;
    intptr_t user = 0;
    int32_t goOn = 1;
    ProgressInfo info{};
};

Operation& operation();

// Starts an operation: remembers callback and user, sets goOn to 1, clears the record.
void beginOperation(ProgressCallback callback, intptr_t user);

// Raises event with the given user value, keeps the reply as goOn and returns it. Without a
// callback the reply is rcContinue (which the two queries take as "no").
int32_t raiseEvent(int32_t event, intptr_t user);
inline int32_t raiseEvent(int32_t event) { return raiseEvent(event, operation().user); }

// Copies text into a 272-byte record field, cut to 271 bytes, NUL-terminated.
void setField(char (&field)[VQZ_NAME_FIELD], std::string_view text);
// The text of a record field up to its NUL (or all 272 bytes when it has none).
std::string_view fieldText(const char (&field)[VQZ_NAME_FIELD]);

// part * 100 / whole to the nearest integer, halves to even; 0 when whole is not positive.
int32_t roundedPercent(int64_t part, int64_t whole);

}  // namespace norvane::vqz
