// One C.UTF-8 locale object for the process, installed per thread for the scope's lifetime.
#include "engine/formats/libarchive/scoped_locale.h"

namespace norvane::engine {
namespace {

locale_t utf8Locale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
        return l ? l : newlocale(LC_ALL_MASK, "C", nullptr);
    }();
    return loc;
}

}  // namespace

ScopedUtf8Locale::ScopedUtf8Locale() {
    if (locale_t l = utf8Locale()) previous_ = uselocale(l);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (previous_) uselocale(previous_);
}

}  // namespace norvane::engine
