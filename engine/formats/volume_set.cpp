// Asking for the missing parts of a volume set.
#include "engine/formats/volume_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "engine/model/error_codes.h"

namespace norvane::engine {
namespace {

constexpr int kMaxAnswers = 8;      // answers in a row that name nothing usable before giving up
constexpr size_t kMaxParts = 100000;

bool regularFile(const std::string& path, struct ::stat* st) {
    return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// Whether path is one of the files in taken (the same file under another name counts).
bool isTaken(const struct ::stat& st, const std::vector<std::string>& taken) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) {
        struct ::stat other {};
        return ::stat(t.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
    });
}

}  // namespace

std::string AskForVolume(const VolumeQuery& query, std::string expected, const std::string& volumeId,
                         const std::vector<std::string>& taken) {
    if (!query) return {};
    bool present = false;  // a file is at the name, but it is a part the set already has
    for (int answer = 0; answer < kMaxAnswers; ++answer) {
        if (!query(expected, volumeId, present)) return {};
        struct ::stat st {};
        if (!regularFile(expected, &st)) {
            present = false;
            continue;
        }
        if (!isTaken(st, taken)) return expected;
        present = true;
    }
    return {};
}

bool WalkVolumeSet(FileSource* file, std::vector<std::string>* parts, const VolumeNaming& nameOf,
                   const VolumeQuery& query, const std::function<bool()>& walk, ReadError* err) {
    for (;;) {
        if (!file->openParts(*parts)) {
            *err = {errOpeningFile, parts->empty() ? std::string() : parts->back()};
            return false;
        }
        if (!walk()) return true;
        const std::string expected = parts->size() < kMaxParts ? nameOf(static_cast<int>(parts->size())) : std::string();
        if (expected.empty()) break;
        struct ::stat st {};
        std::string next = regularFile(expected, &st) && !isTaken(st, *parts)
                               ? expected
                               : AskForVolume(query, expected, std::to_string(parts->size() + 1), *parts);
        if (next.empty()) {
            *err = {errBrokenVolumeChain, "the volume " + expected + " is missing"};
            return false;
        }
        parts->push_back(std::move(next));
        // The parts after it lie where their naming puts them, as far as they do.
        for (std::string more; parts->size() < kMaxParts; parts->push_back(std::move(more))) {
            more = nameOf(static_cast<int>(parts->size()));
            if (more.empty() || !regularFile(more, &st) || isTaken(st, *parts)) break;
        }
    }
    *err = {errBrokenVolumeChain, "the set goes on past its last volume"};
    return false;
}

}  // namespace norvane::engine
