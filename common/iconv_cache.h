// Open iconv converters kept for reuse. Opening one loads glibc's conversion module, and closing
// the last converter of a code page unloads it again, which made every decoded name cost as much
// as a thousand conversions; each thread keeps its converters until it ends.
#pragma once

#include <iconv.h>

namespace norvane {

// A converter from `from` to `to`, reset to its initial state; (iconv_t)-1 when iconv knows no
// such conversion. Owned by the cache: never close it.
iconv_t CachedConverter(const char* to, const char* from);

}  // namespace norvane
