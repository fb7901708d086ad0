// Event raising and the progress arithmetic shared by every operation.
#include "vqzlib/operation.h"

#include <cstring>
#include <limits>

namespace norvane::vqz {

// The function-local static builds one Operation on first use, and every operation and event in
// the process shares it.
Operation& operation() {
    static Operation op;
    return op;
}

void beginOperation(ProgressCallback callback, intptr_t user) {
    Operation& op = operation();
    op.callback = callback;
    op.user = user;
    op.goOn = 1;
    // Clearing the record keeps fields left by an earlier operation out of this one's events.
    op.info = ProgressInfo{};
}

int32_t raiseEvent(int32_t event, intptr_t user) {
    Operation& op = operation();
    op.info.event = event;
    op.goOn = op.callback ? op.callback(user, &op.info) : rcContinue;
    return op.goOn;
}

void setField(char (&field)[VQZ_NAME_FIELD], std::string_view text) {
    const size_t n = text.size() < VQZ_MAX_NAME ? text.size() : VQZ_MAX_NAME;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string_view fieldText(const char (&field)[VQZ_NAME_FIELD]) {
    return std::string_view(field, strnlen(field, VQZ_NAME_FIELD));
}

int32_t roundedPercent(int64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    // Widening to __int128 keeps part * 100 from overflowing int64.
    const __int128 scaled = static_cast<__int128>(part) * 100;
    __int128 q = scaled / whole;
    __int128 r = scaled % whole;
    // C++ division truncates toward zero, so part -1 and whole 8 give q -12, r -4, which is
    // corrected here to q -13, r 4.
    if (r < 0) {  // floor division for a negative part
        r += whole;
        --q;
    }
    // Halves go to even: 100/8 is 12 r 4, and even 12 stays. 300/8 is 37 r 4, and odd 37 becomes
    // 38.
    if (2 * r > whole || (2 * r == whole && (q & 1))) ++q;
    if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(q);
}

}  // namespace norvane::vqz
