// Helpers for the engine's tests: a fresh temporary folder per test, running the reference tools,
// listing and extracting through the components, hashing what landed on disk, and a tiny writer
// of stored ZIP archives for names and links no real archiver would produce.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"

namespace norvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// Runs a command line through the shell (commands are the test's own); true on exit status 0.
bool Shell(const std::string& command);
bool HaveTool(const char* name);
std::string Sha256Hex(const std::string& data);

struct ErrorEvent {
    int code;
    std::string fileName;
    std::string extended;
};

struct Listing {
    std::vector<TArcEntry> entries;
    std::vector<std::string> attributes;  // AttributeString('_') per entry
    std::vector<ErrorEvent> errors;
    int result = 0;
    TArcType type = atNA;
    int commentLength = 0;
    int64_t commentOffset = 0;
    std::string comment;
    std::string nameEncoding;  // the code page the lister read names in (empty: none needed)
};

// Lists through TZipTV; nameEncoding, when given, is the lister's NameEncoding.
Listing List(const std::string& archive, const std::string& nameEncoding = {});
// The index of the entry with this name in a listing, or -1.
int IndexOf(const Listing& l, const std::string& name);

struct Extraction {
    int count = 0;
    std::vector<ErrorEvent> errors;
    std::map<std::string, bool> crcPass;  // OnEnd per entry name
};

// Prepares an extractor of any kind for one run and collects its events.
Extraction RunExtractor(TUnBase& extractor, const std::string& archive, const std::string& dest);

// Every regular file below root (relative path -> SHA-256), and every symlink (-> "link:target").
std::map<std::string, std::string> HashTree(const std::string& root);

// A stored ZIP entry; unixMode non-zero records a Unix host and mode (S_IFLNK for links).
struct ZipItem {
    std::string name;
    std::string data;
    uint32_t unixMode = 0;
};
std::string MakeStoredZip(const std::vector<ZipItem>& items, const std::string& comment = {});

// A UUencoded (or, with xx, XXencoded) block of data named name, 45 bytes a line, with its end
// lines (the reference tools are not installed).
std::string EncodeUu(const std::string& data, const std::string& name, bool xx);

}  // namespace norvane::test
