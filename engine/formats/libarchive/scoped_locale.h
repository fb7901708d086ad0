// libarchive converts entry names with the calling thread's locale. Engine operations run it
// under C.UTF-8, whatever the program set, so names come out as UTF-8 (or as the stored bytes,
// which the engine then reads as GBK) the same way in the window, the CLI and the tests.
#pragma once

#include <locale.h>

namespace norvane::engine {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t previous_ = nullptr;
};

}  // namespace norvane::engine
