// Volume naming conventions.
#include "engine/io/volumes.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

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

// The parts after first (whose three-letter extension is replaced): letter00 ... letter99, then the
// next letter, as long as they exist; upper case when first's extension is.
void appendLettered(const std::string& first, char letter, std::vector<std::string>* out) {
    const std::string stem = first.substr(0, first.size() - 3);
    const bool upper = isupper(static_cast<unsigned char>(first[first.size() - 3]));
    for (int n = 0; n < 26 * 100 && letter + n / 100 <= 'z'; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, "%c%02d", (upper ? toupper(letter) : letter) + n / 100, n % 100);
        const std::string next = stem + ext;
        if (!exists(next)) break;
        out->push_back(next);
    }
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

std::vector<std::string> RarVolumes(const std::string& first) {
    std::vector<std::string> out{first};
    const std::string low = lower(first);
    // name.partN.rar: the number keeps its width.
    const size_t part = low.rfind(".part");
    if (part != std::string::npos && low.size() > 4 && low.compare(low.size() - 4, 4, ".rar") == 0) {
        const size_t digits = part + 5, end = low.size() - 4;
        if (end > digits && low.find_first_not_of("0123456789", digits) == end) {
            const int width = static_cast<int>(end - digits);
            for (long n = std::stol(first.substr(digits, end - digits)) + 1; n < 100000; ++n) {
                char num[16];
                std::snprintf(num, sizeof num, "%0*ld", width, n);
                const std::string next = first.substr(0, digits) + num + first.substr(end);
                if (!exists(next)) break;
                out.push_back(next);
            }
            return out;
        }
    }
    // name.rar, then name.r00 ... name.r99, name.s00 ...
    if (low.size() > 4 && low.compare(low.size() - 4, 4, ".rar") == 0) appendLettered(first, 'r', &out);
    return out;
}

std::vector<std::string> AceVolumes(const std::string& first) {
    std::vector<std::string> out{first};
    const std::string low = lower(first);
    if (low.size() > 4 && low.compare(low.size() - 4, 4, ".ace") == 0) appendLettered(first, 'c', &out);
    return out;
}

std::string ArjVolumeName(const std::string& first, int n) {
    const size_t dot = first.rfind('.');
    const size_t slash = first.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? first.substr(0, dot + 1) : first + ".";
    const bool upper = hasExt && dot + 1 < first.size() && isupper(static_cast<unsigned char>(first[dot + 1]));
    char ext[16];
    if (n < 100) std::snprintf(ext, sizeof ext, "%c%02d", upper ? 'A' : 'a', n);
    else std::snprintf(ext, sizeof ext, "%d", n);
    return stem + ext;
}

std::vector<std::string> ArjVolumes(const std::string& first) {
    std::vector<std::string> out{first};
    for (int n = 1; n < 1000; ++n) {
        const std::string next = ArjVolumeName(first, n);
        if (!exists(next)) break;
        out.push_back(next);
    }
    return out;
}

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
