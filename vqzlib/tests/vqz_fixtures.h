// Test helpers: a temporary folder per test, file helpers, an event recorder that answers the
// library's callback from a script, and a byte builder that assembles Vqz archives straight from
// the block tables (independently of the library's own writer).
#pragma once

#include "norvane/vqz.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vqztest {

namespace fs = std::filesystem;
using Bytes = std::string;

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    fs::path path_;
};

void writeFile(const std::string& path, const Bytes& bytes);  // creates missing folders
Bytes readFile(const std::string& path);
Bytes randomBytes(size_t n, uint32_t seed);   // incompressible
Bytes textBytes(size_t n, uint32_t seed);     // compressible, line-structured text
// A tree of files of several kinds and sizes under `root`, so that different codecs run and finish
// out of order when they work on threads; with largeBytes > 0 also big/large.raw of that size.
void writeMixedTree(const fs::path& root, size_t largeBytes = 0);
// Every file and folder below root by relative name, with a file's content ("<dir>" for a folder).
std::map<std::string, Bytes> tree(const fs::path& root);

// One callback event as the library raised it.
struct Event {
    int32_t event = 0;
    intptr_t user = 0;
    std::string name, name2;
    int32_t packedSize = 0, originalSize = 0;
    intptr_t valueA = 0, valueB = 0;
    FileFacts factsA{}, factsB{};  // copies for the two queries
};

// Records every event; the reply comes from `reply` (default: rcContinue). While a recorder is
// alive it is the one the callback reaches (the library runs one operation at a time anyway).
class Recorder {
public:
    Recorder();
    ~Recorder();
    std::function<int32_t(ProgressInfo&, const Event&)> reply;
    std::vector<Event> events;

    static int32_t NORVANE_STDCALL callback(intptr_t user, ProgressInfo* info);
    std::vector<Event> of(int32_t event) const;
};

// The two runs raised the same events with the same contents (the facts of a query, not where
// they were), as a one-thread and a threaded run must.
void expectSameEvents(const std::vector<Event>& a, const std::vector<Event>& b);

// FileList of names (released on destruction).
class Names {
public:
    Names(std::initializer_list<std::string> names = {});
    explicit Names(const std::vector<std::string>& names);
    ~Names();
    FileList* get() { return &list_; }

private:
    FileList list_{};
};

struct Listing {
    int32_t result = 0;
    std::vector<ArcFileItem> items;
    ArcInfo info{};
    std::string comment;
};
Listing listArchive(const std::string& archive);

AddOptions addOptions(int level, int pathMode, int noRecurse = 0, int imageMode = 0);
ExtractOptions extractOptions(const std::string& dest, int overwriteMode = 1, int flatten = 0,
                              const std::string& workFolder = "");

// ---- Archives assembled from the tables -------------------------------------------------------

uint16_t le16(const Bytes& b, size_t at);
uint32_t le32(const Bytes& b, size_t at);

struct FileSpec {
    std::string name{};
    Bytes data{};  // stored bytes
    uint8_t method = 0;
    uint8_t level = 0;
    uint32_t originalSize = UINT32_MAX;  // UINT32_MAX: the data's length
    uint32_t dateTime = 0x5A8B6C21;
    uint32_t attributes = 0x20;
    std::string comment{};  // an entry comment block when not empty
    bool hasComment = false;
};

namespace build {
Bytes mainHeader(uint16_t flags = 0);
Bytes commentBlock(size_t textLength);
Bytes comment(const std::string& text);  // block and text
Bytes file(const FileSpec& spec);
Bytes folder(const std::string& name, uint32_t attributes = 0x10, const std::string& comment = "", bool hasComment = false);
Bytes endBlock();
// Main header (with the comment when not empty), the entries, the end block.
Bytes archive(const std::vector<Bytes>& entries, const std::string& archiveComment = "");
}  // namespace build

}  // namespace vqztest
