// Archives made on DOS and Windows store names in the code page of the machine that made them, and
// most formats do not say which. The code page of one archive's names is chosen from all of them at
// once: every candidate reads the names, and the reading that looks most like real names wins
// (letters of one script, frequent characters, words in one case, no box-drawing signs or symbols
// inside words), with uchardet's verdict and a preference for GBK, the code page of most of
// Norvane's users, weighing in where the names are few and short. Evidence counts byte by byte,
// so a long list of names decides by its content and a single short name by the preference.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The code pages offered for a user's choice: iconv names and labels, GBK first.
struct NameEncodingChoice {
    const char* name;
    const char* label;
};
const std::vector<NameEncodingChoice>& NameEncodingChoices();

// The iconv name of a code page the user gave ("gbk", "cp866", "koi8-r", "shift_jis", "utf-8"),
// as iconv spells it in upper case, or empty when iconv cannot decode it.
std::string CanonicalNameEncoding(std::string_view name);

// The code page of an archive's stored names that are not UTF-8 (their bytes as stored). The
// answer is an iconv name; "GBK" for an empty list.
std::string DetectNameEncoding(const std::vector<std::string>& names);

// A stored name as UTF-8: unchanged when it is valid UTF-8, otherwise decoded from `encoding`
// (GBK when empty); bytes the code page does not define become U+FFFD.
std::string DecodeStoredName(std::string_view stored, const std::string& encoding);

}  // namespace norvane
