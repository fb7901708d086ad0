// Helpers behind vqz_fixtures.h. The archive builder writes every field at the offset its table
// gives, with the CRC-16 header check and the CRC-32 of the stored bytes.
#include "vqz_fixtures.h"

#include "common/crc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace vqztest {
namespace {

// Provides the test helpers: temporary folders removed with their contents, file readers and
// writers, seeded random and text data, a progress-event recorder, wrappers for the library's file
// lists and listing call, option builders, and a builder that assembles archive bytes block by
// block. Each build function fills a zeroed header at fixed offsets, then seals it so its first
// two bytes hold a CRC-16 over the header (check field zeroed) plus the stored name.
// Recorder::callback reaches the live Recorder only through g_recorder, which the constructor sets
// and the destructor clears, so only the most recently made Recorder receives events.
Recorder* g_recorder = nullptr;

// Writes little-endian, low byte first: 0x1234 puts 0x34 at b[at] and 0x12 at b[at+1]; the caller
// must already have sized b.
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The check field is zeroed before hashing so the CRC covers the header as if its own check were
// zero; blocks without a name pass none.
void seal(Bytes& header, const std::string& name = "") {
    put16(header, 0, 0);
    norvane::Crc16 crc;
    crc.update(header.data(), header.size());
    crc.update(name.data(), name.size());
    put16(header, 0, crc.value());
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in tmpl's own buffer with a unique suffix and creates the
    // folder.
    std::string tmpl = (fs::temp_directory_path() / "vqztestXXXXXX").string();
    path_ = mkdtemp(tmpl.data());
}

// Only error_code overloads are used, so nothing thrown can leave the destructor.
TempDir::~TempDir() {
    std::error_code ec;
    // Read-only folders made by a test must become writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    // Missing parent folders are created first, so nested paths such as big/blob.raw can be
    // written directly.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Maps each path relative to root to its contents, with folders as "<dir>", so two trees compare
// with a single map equality; a missing root gives an empty map.
std::map<std::string, Bytes> tree(const fs::path& root) {
    std::map<std::string, Bytes> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        files[rel] = e.is_directory() ? "<dir>" : readFile(e.path().string());
    }
    return files;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same seed always yields the same bytes; each byte is the low 8 bits of one draw.
Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n, '\0');
    for (char& c : b) c = static_cast<char>(gen() & 0xFF);
    return b;
}

// gen() % 13 matches the 13 words; about one separator in nine is a newline, and the final resize
// cuts the output to exactly n bytes, possibly mid-word.
Bytes textBytes(size_t n, uint32_t seed) {
    static const char* const words[] = {"archive", "folder", "level", "stored", "name", "the", "of", "data",
                                        "codec", "entry", "header", "check", "\xE4\xB8\xAD\xE6\x96\x87"};
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < n) {
        b += words[gen() % 13];
        b += (gen() % 9 == 0) ? "\n" : " ";
    }
    b.resize(n);
    return b;
}

Recorder::Recorder() { g_recorder = this; }
Recorder::~Recorder() { g_recorder = nullptr; }

// strnlen is capped at each fixed name field's size, so a name filling the field without a
// terminator is still read safely; for replace and overwrite queries valueA and valueB are read as
// pointers to FileFacts and the facts are copied.
int32_t NORVANE_STDCALL Recorder::callback(intptr_t user, ProgressInfo* info) {
    Recorder* r = g_recorder;
    if (!r) return rcContinue;
    Event e;
    e.event = info->event;
    e.user = user;
    e.name = std::string(info->name, strnlen(info->name, sizeof info->name));
    e.name2 = std::string(info->name2, strnlen(info->name2, sizeof info->name2));
    e.packedSize = info->packedSize;
    e.originalSize = info->originalSize;
    e.valueA = info->valueA;
    e.valueB = info->valueB;
    if (info->event == evReplaceQuery || info->event == evOverwriteQuery) {
        e.factsA = *reinterpret_cast<const FileFacts*>(info->valueA);
        e.factsB = *reinterpret_cast<const FileFacts*>(info->valueB);
    }
    r->events.push_back(e);
    return r->reply ? r->reply(*info, r->events.back()) : rcContinue;
}

// Keeps the matching events in the order they were recorded.
std::vector<Event> Recorder::of(int32_t event) const {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.event == event) out.push_back(e);
    return out;
}

// Fixed seeds make the contents repeatable; the twelve headers grow from 5000 to 38000 bytes in
// steps of 3000, and largeBytes of 0 leaves out large.raw.
void writeMixedTree(const fs::path& root, size_t largeBytes) {
    writeFile((root / "readme.txt").string(), textBytes(300000, 1));
    writeFile((root / "notes.log").string(), textBytes(40000, 2));
    writeFile((root / "data.bin").string(), randomBytes(250000, 3));
    writeFile((root / "table.dat").string(), textBytes(150000, 4));
    writeFile((root / "big/blob.raw").string(), textBytes(2500000, 5));
    if (largeBytes > 0) writeFile((root / "big/large.raw").string(), textBytes(largeBytes, 6));
    writeFile((root / "big/empty.txt").string(), {});
    writeFile((root / "tiny.c").string(), textBytes(300, 7));
    for (int i = 0; i < 12; ++i)
        writeFile((root / ("many/f" + std::to_string(i) + ".h")).string(), textBytes(5000 + i * 3000, 10 + i));
}

// For query events valueA and valueB are addresses that differ between runs, so only the sizes in
// the copied facts are compared.
void expectSameEvents(const std::vector<Event>& a, const std::vector<Event>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(a[i].event, b[i].event);
        EXPECT_EQ(a[i].user, b[i].user);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].name2, b[i].name2);
        EXPECT_EQ(a[i].packedSize, b[i].packedSize);
        EXPECT_EQ(a[i].originalSize, b[i].originalSize);
        if (a[i].event == evReplaceQuery || a[i].event == evOverwriteQuery) {
            EXPECT_EQ(a[i].factsA.size, b[i].factsA.size);
            EXPECT_EQ(a[i].factsB.size, b[i].factsB.size);
        } else {
            EXPECT_EQ(a[i].valueA, b[i].valueA);
            EXPECT_EQ(a[i].valueB, b[i].valueB);
        }
    }
}

// Each name is added in the given order; the destructor releases the list.
Names::Names(std::initializer_list<std::string> names) : Names(std::vector<std::string>(names)) {}
Names::Names(const std::vector<std::string>& names) {
    VqzInitFileList(&list_);
    for (const std::string& n : names) VqzAddFileList(n.c_str(), &list_);
}
Names::~Names() { VqzDoneFileList(&list_); }

// Items are copied by value before the list is released; the comment is copied only when listing
// returned 0 and a comment pointer is set.
Listing listArchive(const std::string& archive) {
    Listing l;
    ArcFileList list;
    VqzInitArcFileList(&list);
    l.result = VqzListAllFiles(archive.c_str(), &list, &l.info, 0);
    for (ArcFileItem* i = list.head; i; i = i->next) l.items.push_back(*i);
    if (l.result == 0 && l.info.comment) l.comment = l.info.comment;
    VqzDoneArcFileList(&list);
    return l;
}

AddOptions addOptions(int level, int pathMode, int noRecurse, int imageMode) {
    AddOptions o{};
    o.level = level;
    o.pathMode = pathMode;
    o.noRecurse = noRecurse;
    o.imageMode = imageMode;
    return o;
}

ExtractOptions extractOptions(const std::string& dest, int overwriteMode, int flatten, const std::string& workFolder) {
    ExtractOptions o{};
    o.flatten = flatten;
    o.overwriteMode = overwriteMode;
    // snprintf truncates to the field size and always terminates the string.
    snprintf(o.destFolder, sizeof o.destFolder, "%s", dest.c_str());
    snprintf(o.workFolder, sizeof o.workFolder, "%s", workFolder.c_str());
    return o;
}

// Each byte goes through uint8_t first so bytes above 0x7F are not sign-extended.
uint16_t le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16); }

namespace build {

// 22-byte main header: signature at offset 2, flags at 10, header size 22 at 12; archive passes
// flag 4 when a comment block follows.
Bytes mainHeader(uint16_t flags) {
    Bytes h(22, '\0');
    h.replace(2, 5, "-ICF-");
    h[7] = 3;
    h[8] = 3;
    h[9] = 0x21;
    put16(h, 10, flags);
    put16(h, 12, 22);
    seal(h);
    return h;
}

// The block size at offset 5 includes the text, so a 5-byte comment gives 17; the text length is
// written at both 8 and 10, and comment() appends the text.
Bytes commentBlock(size_t textLength) {
    Bytes b(12, '\0');
    b[2] = 0x25;
    put16(b, 5, static_cast<uint16_t>(12 + textLength));
    b[7] = 3;
    put16(b, 8, static_cast<uint16_t>(textLength));
    put16(b, 10, static_cast<uint16_t>(textLength));
    seal(b);
    return b;
}

Bytes comment(const std::string& text) { return commentBlock(text.size()) + text; }

// Header size at 3 is 34 plus the name length; flag 4 marks a following comment block, even an
// empty one when hasComment is set; an originalSize of UINT32_MAX means the stored data size is
// used. Bytes follow as header, name, comment, data.
Bytes file(const FileSpec& s) {
    Bytes h(34, '\0');
    h[2] = 0x22;
    put16(h, 3, static_cast<uint16_t>(34 + s.name.size()));
    h[5] = 2;
    h[6] = 3;
    h[7] = 3;
    const bool flagged = s.hasComment || !s.comment.empty();
    put16(h, 8, flagged ? 4 : 0);
    h[10] = static_cast<char>(s.method);
    h[11] = static_cast<char>(s.level);
    put32(h, 12, s.dateTime);
    put32(h, 16, norvane::crc32(s.data.data(), s.data.size()));
    put32(h, 20, static_cast<uint32_t>(s.data.size()));
    put32(h, 24, s.originalSize == UINT32_MAX ? static_cast<uint32_t>(s.data.size()) : s.originalSize);
    put16(h, 28, static_cast<uint16_t>(s.name.size()));
    put32(h, 30, s.attributes);
    seal(h, s.name);
    return h + s.name + (flagged ? comment(s.comment) : "") + s.data;
}

// Same layout idea as file() in a 13-byte header without sizes, CRC-32 or data.
Bytes folder(const std::string& name, uint32_t attributes, const std::string& text, bool hasComment) {
    Bytes h(13, '\0');
    h[2] = 0x23;
    put16(h, 3, static_cast<uint16_t>(13 + name.size()));
    const bool flagged = hasComment || !text.empty();
    put16(h, 5, flagged ? 4 : 0);
    put16(h, 7, static_cast<uint16_t>(name.size()));
    put32(h, 9, attributes);
    seal(h, name);
    return h + name + (flagged ? comment(text) : "");
}

// Seven-byte end block whose size field at 5 is 7.
Bytes endBlock() {
    Bytes b(7, '\0');
    b[2] = 0x24;
    put16(b, 5, 7);
    seal(b);
    return b;
}

// Main header, optional archive comment, entries in the given order, then the end block.
Bytes archive(const std::vector<Bytes>& entries, const std::string& archiveComment) {
    Bytes a = mainHeader(archiveComment.empty() ? 0 : 4);
    if (!archiveComment.empty()) a += comment(archiveComment);
    for (const Bytes& e : entries) a += e;
    return a + endBlock();
}

}  // namespace build
}  // namespace vqztest
