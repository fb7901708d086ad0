// Reading the NORVANE_THREADS setting.
#include "vqzlib/worker_threads.h"

#include <cstdlib>

namespace norvane::vqz {

// Parses NORVANE_THREADS as a decimal count, falling back to 0 for any unusable value.
unsigned workerThreadsSetting() {
    const char* value = std::getenv("NORVANE_THREADS");
    if (!value || !*value) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    // "8" gives 8, but "8x" (trailing text) and "65" (above 64) both give 0.
    return *end == '\0' && n <= 64 ? unsigned(n) : 0;
}

}  // namespace norvane::vqz
