// Names inside archives are bytes. Norvane shows and writes to disk UTF-8; stored text that is not
// valid UTF-8 is converted from a code page through iconv, GBK (code page 936) when nothing else
// is known, as that is the code page of the archives' home systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

bool isValidUtf8(std::string_view text);
// Bytes in a code page (an iconv name) to UTF-8; undecodable bytes become U+FFFD. Empty when
// iconv does not know the code page.
std::string codePageToUtf8(std::string_view bytes, const char* encoding);
// GBK bytes to UTF-8; undecodable bytes become U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// UTF-8 to GBK; characters GBK lacks become '?'. Empty when the input is not valid UTF-8.
std::string utf8ToGbk(std::string_view utf8);
// Text meant to be UTF-8 whose invalid bytes each become U+FFFD (a name an archive marks as UTF-8).
std::string repairedUtf8(std::string_view text);
// UTF-16 code units to UTF-8, up to the first NUL; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const uint16_t* units, size_t count);
// A stored text as UTF-8: unchanged when valid UTF-8, otherwise decoded as GBK. Names of archive
// entries go through the per-archive choice of common/name_encoding.h instead.
std::string archiveNameToUtf8(std::string_view stored);

}  // namespace norvane
