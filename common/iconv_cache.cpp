// One map of open converters per thread, closed when the thread ends.
#include "common/iconv_cache.h"

#include <map>
#include <string>
#include <utility>

namespace norvane {
namespace {

class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [key, cd] : converters_)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    iconv_t get(const char* to, const char* from) {
        // A failed open is stored as -1 as well, so an unknown conversion is not attempted again
        // on every call.
        auto [it, inserted] = converters_.try_emplace({to, from}, reinterpret_cast<iconv_t>(-1));
        if (inserted) it->second = iconv_open(to, from);
        // Each hit resets the conversion state, so the caller never sees state left over from an
        // earlier use.
        if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> converters_;
};

}  // namespace

iconv_t CachedConverter(const char* to, const char* from) {
    // thread_local gives each thread its own map, whose destructor closes its converters when the
    // thread ends.
    thread_local ConverterCache cache;
    return cache.get(to, from);
}

}  // namespace norvane
