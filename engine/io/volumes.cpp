// Volume naming conventions.
#include "engine/io/volumes.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace norvane::engine {
namespace {

bool exists(const std::string& path) {
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// first without its extension but with the dot (one is added when first has no extension), and
// whether the extension starts in upper case.
struct Stem {
    std::string text;
    bool upper = false;
};
Stem extensionStem(const std::string& first) {
    const size_t dot = first.rfind('.');
    const size_t slash = first.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return {hasExt ? first.substr(0, dot + 1) : first + ".",
            hasExt && dot + 1 < first.size() && isupper(static_cast<unsigned char>(first[dot + 1]))};
}

// Part n (n >= 1) of a set whose first part is first, named by a letter and two digits in place
// of first's extension: letter00 ... letter99, then the next letter up to z; empty past that.
std::string letteredName(const std::string& first, char letter, int n) {
    const int index = n - 1;
    if (index < 0 || letter + index / 100 > 'z') return {};
    const Stem stem = extensionStem(first);
    char ext[16];
    std::snprintf(ext, sizeof ext, "%c%02d", stem.upper ? toupper(letter + index / 100) : letter + index / 100,
                  index % 100);
    return stem.text + ext;
}

// The parts after first as long as they exist, named by nameOf.
template <typename NameOf>
std::vector<std::string> existingParts(const std::string& first, int maxParts, NameOf nameOf) {
    std::vector<std::string> out{first};
    for (int n = 1; n < maxParts; ++n) {
        const std::string next = nameOf(first, n);
        if (next.empty() || !exists(next)) break;
        out.push_back(next);
    }
    return out;
}

bool endsWith(const std::string& lowName, const char* ext) {
    const size_t len = std::strlen(ext);
    return lowName.size() > len && lowName.compare(lowName.size() - len, len, ext) == 0;
}

// Where the digits of name.partN.rar lie in first; false for other names.
bool partDigits(const std::string& first, size_t* digits, size_t* end) {
    const std::string low = lower(first);
    const size_t part = low.rfind(".part");
    if (part == std::string::npos || !endsWith(low, ".rar")) return false;
    *digits = part + 5;
    *end = low.size() - 4;
    return *end > *digits && *end - *digits <= 9 && low.find_first_not_of("0123456789", *digits) == *end;
}

}  // namespace

std::vector<std::string> SplitZipParts(const std::string& zipPath, int lastDisk, const VolumeQuery& query) {
    const size_t dot = zipPath.rfind('.');
    const size_t slash = zipPath.rfind('/');
    const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                 ? zipPath
                                 : zipPath.substr(0, dot);
    const bool upper = dot != std::string::npos && zipPath.size() > dot + 1 && isupper(static_cast<unsigned char>(zipPath[dot + 1]));
    std::vector<std::string> parts;
    for (int disk = 1; disk <= lastDisk; ++disk) {
        char ext[16];
        std::snprintf(ext, sizeof ext, upper ? ".Z%02d" : ".z%02d", disk);
        std::string name = stem + ext;
        while (!exists(name)) {
            if (!query || !query(name, std::to_string(disk), false)) return {};
        }
        parts.push_back(name);
    }
    parts.push_back(zipPath);
    return parts;
}

std::string RarVolumeName(const std::string& first, int n) {
    if (n == 0) return first;
    size_t digits = 0, end = 0;
    if (partDigits(first, &digits, &end)) {
        // name.partN.rar: the number keeps its width.
        char num[24];
        std::snprintf(num, sizeof num, "%0*ld", static_cast<int>(end - digits),
                      std::stol(first.substr(digits, end - digits)) + n);
        return first.substr(0, digits) + num + first.substr(end);
    }
    // name.rar, then name.r00 ... name.r99, name.s00 ...
    return letteredName(first, 'r', n);
}

std::vector<std::string> RarVolumes(const std::string& first) {
    size_t digits = 0, end = 0;
    if (!partDigits(first, &digits, &end) && !endsWith(lower(first), ".rar")) return {first};
    return existingParts(first, 100000, RarVolumeName);
}

std::string AceVolumeName(const std::string& first, int n) {
    return n == 0 ? first : letteredName(first, 'c', n);
}

std::vector<std::string> AceVolumes(const std::string& first) {
    if (!endsWith(lower(first), ".ace")) return {first};
    return existingParts(first, 24 * 100 + 1, AceVolumeName);
}

std::string ArjVolumeName(const std::string& first, int n) {
    const Stem stem = extensionStem(first);
    char ext[16];
    if (n < 100) std::snprintf(ext, sizeof ext, "%c%02d", stem.upper ? 'A' : 'a', n);
    else std::snprintf(ext, sizeof ext, "%d", n);
    return stem.text + ext;
}

std::vector<std::string> ArjVolumes(const std::string& first) { return existingParts(first, 1000, ArjVolumeName); }

std::string NextNumberedPart(const std::string& part) {
    const size_t slash = part.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t end = part.size();
    while (end > nameStart && !isdigit(static_cast<unsigned char>(part[end - 1]))) --end;
    size_t begin = end;
    while (begin > nameStart && isdigit(static_cast<unsigned char>(part[begin - 1]))) --begin;
    if (begin == end || end - begin > 9) return {};
    char num[16];
    std::snprintf(num, sizeof num, "%0*ld", static_cast<int>(end - begin), std::stol(part.substr(begin, end - begin)) + 1);
    return part.substr(0, begin) + num + part.substr(end);
}

}  // namespace norvane::engine
