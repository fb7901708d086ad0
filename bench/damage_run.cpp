// The damage run: for every format Norvane reads, a real archive is cut short and has single bytes
// changed, and each damaged copy is listed, tested and extracted (in a child process with a time
// and memory limit). It counts crashes, hangs, and the cases where a verb reports success although
// the entry names or any extracted byte differ from the intact archive's. Changes no reader can
// detect because the format keeps no check over those bytes (ZIP central-directory names and
// attributes, Cabinet file records, UU/XX/Base64 text, containers without any checksum) are
// counted apart, by reason. Run by hand (bench/damage_run.sh) or, with --quick, by ./test.
//
//   damage_run [--quick] [--truncations N] [--changes N] [--only FORMAT,...] [--keep DIR]
#include "engine/tests/engine_test_support.h"

#include "engine/components/unbase.h"
#include "engine/components/ziptv.h"
#include "engine/detect/zip_structure.h"
#include "norvane/vqz.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace norvane;

namespace {

// ---- Files and trees ---------------------------------------------------------------------------

std::string readFile(const fs::path& p) {
    // A missing or unreadable file yields an empty string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first; write failures are not reported.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The command runs in a subshell so the redirection silences a whole chain such as "cd x && zip
// …". Success means exit status 0.
bool shell(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }
bool haveTool(const char* name) { return shell(std::string("command -v ") + name); }

// Everything below root: folders as "<dir>", links as "link:target", files by content.
using Tree = std::map<std::string, std::string>;

// Keys are paths relative to root. A missing root gives an empty tree, and iteration errors go to
// ec instead of throwing.
Tree treeOf(const fs::path& root) {
    Tree t;
    std::error_code ec;
    if (!fs::exists(root, ec)) return t;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root, ec).string();
        // The symlink test comes first, so a link to a folder is recorded by its target, not as
        // "<dir>". The iterator does not descend into it either.
        if (it->is_symlink(ec)) t[rel] = "link:" + fs::read_symlink(it->path(), ec).string();
        else if (it->is_directory(ec)) t[rel] = "<dir>";
        else t[rel] = readFile(it->path());
    }
    return t;
}

// ---- The three verbs ----------------------------------------------------------------------------

struct Outcome {
    bool listOk = false, testOk = false, extractOk = false;
    std::set<std::string> names;  // as listed
    Tree tree;                    // as extracted
};

// Backslashes become slashes and trailing slashes are dropped, so "docs\\" and "docs/" both
// compare as "docs".
std::string trimmedName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// Runs list, test and extract one after another on the same archive. Each verb succeeds when its
// call returns 0. Names are collected even when listing fails, and the tree is whatever landed in
// dest.
Outcome runVqz(const std::string& archive, const fs::path& dest) {
    Outcome o;
    ArcFileList items;
    VqzInitArcFileList(&items);
    ArcInfo info{};
    o.listOk = VqzListAllFiles(archive.c_str(), &items, &info, 0) == 0;
    for (const ArcFileItem* it = items.head; it; it = it->next) o.names.insert(trimmedName(it->name));
    VqzDoneArcFileList(&items);
    o.testOk = VqzTestFiles(archive.c_str(), nullptr, 0) == 0;
    FileList all;
    VqzInitFileList(&all);
    VqzAddFileList("*.*", &all);
    ExtractOptions options{};
    options.overwriteMode = 1;
    // snprintf truncates a destination longer than the fixed buffer.
    std::snprintf(options.destFolder, sizeof options.destFolder, "%s", dest.c_str());
    o.extractOk = VqzExtractFiles(archive.c_str(), &all, &options, nullptr, 0) == 0;
    VqzDoneFileList(&all);
    o.tree = treeOf(dest);
    return o;
}

// Runs the same three verbs through the engine's components. A verb counts as successful only when
// the archive type is recognised, the verb runs, and neither OnError nor a failing OnEnd was
// counted. errors is reset before each verb.
Outcome runEngine(const std::string& archive, const fs::path& dest) {
    Outcome o;
    int errors = 0;
    auto count = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int) { ++errors; };
    TZipTV tv;
    tv.SetArchiveFile(archive);
    tv.OnError = count;
    tv.OnRead = [&](TArcComponent& s, int, int) { o.names.insert(trimmedName(s.CurrentEntry().FileName)); };
    o.listOk = IsArchiveType(tv.ArcType()) && tv.Activate() >= 0 && errors == 0;

    errors = 0;
    TZipCheck check;
    check.SetArchiveFile(archive);
    check.FileSpec = {"*.*"};
    check.OnError = count;
    check.OnEnd = [&](TArcComponent&, const std::string&, bool pass) { errors += !pass; };
    // The comma operator runs Test() and then reads errors. Test() runs only when the type is an
    // archive.
    o.testOk = IsArchiveType(check.ArcType()) && (check.Test(), errors == 0);

    errors = 0;
    // The extractor follows the type the lister detected. Without a match, a plain TUnBase still
    // runs, so extraction gives its own answer.
    std::unique_ptr<TUnBase> x = NewExtractorFor(tv.ArcType());
    if (!x) x = std::make_unique<TUnBase>();
    // A gzip holding a tar is extracted through to the tar's entries, for the intact run and every
    // damaged copy alike.
    if (auto* gz = dynamic_cast<TUnGZip*>(x.get()))
        gz->OnNestedTarFile = [](TArcComponent&, const std::string&, bool& doUnTar) { doUnTar = true; };
    x->SetArchiveFile(archive);
    x->ExtractDir = dest.string();
    x->FileSpec = {"*.*"};
    x->OverwriteMode = omOverwrite;
    x->OnError = count;
    x->OnEnd = [&](TArcComponent&, const std::string&, bool pass) { errors += !pass; };
    o.extractOk = IsArchiveType(x->ArcType()) && (x->Extract(), errors == 0);
    o.tree = treeOf(dest);
    return o;
}

// ---- Sources ------------------------------------------------------------------------------------

// Byte ranges of an archive that no check of its format covers, and why.
struct Unchecked {
    std::vector<std::pair<size_t, size_t>> ranges;  // [begin, end)
    std::string reason;
    bool wholeFile = false;  // nothing checks any part, not even the length
    // A linear scan of half-open ranges: with {[4,6)}, offsets 4 and 5 are covered and 6 is not.
    bool covers(size_t offset) const {
        for (const auto& [b, e] : ranges)
            if (offset >= b && offset < e) return true;
        return false;
    }
};

struct Source {
    std::string format;
    std::string path;
    bool vqz = false;
    Unchecked unchecked;
};

// Deterministic text; the seed shifts the numbers, so text(2, 1) gives lines numbered 1 and 8.
std::string text(size_t lines, int seed) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) s += "line " + std::to_string(i * 7 + seed) + " of some text that repeats itself\n";
    return s;
}

// A fixed seed gives the same incompressible bytes on every run.
std::string noise(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(r());
    return s;
}

void makeTree(const fs::path& root) {
    writeFile(root / "notes.txt", text(300, 1));
    writeFile(root / "docs/readme.md", text(40, 2));
    writeFile(root / "docs/data.bin", noise(9000, 3));
    writeFile(root / "small.txt", "small\n");
}

// Base64 text ("begin-base64"); UU and XX come from the engine tests' encoder.
std::string encodeBase64(const std::string& data, const std::string& name) {
    static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "begin-base64 644 " + name + "\n", line;
    for (size_t i = 0; i < data.size(); i += 3) {
        const uint32_t v = (uint8_t(data[i]) << 16) | (i + 1 < data.size() ? uint8_t(data[i + 1]) << 8 : 0) |
                           (i + 2 < data.size() ? uint8_t(data[i + 2]) : 0);
        line += kB64[v >> 18];
        line += kB64[(v >> 12) & 63];
        line += i + 1 < data.size() ? kB64[(v >> 6) & 63] : '=';
        line += i + 2 < data.size() ? kB64[v & 63] : '=';
        if (line.size() >= 76) out += line + "\n", line.clear();
    }
    // The last partial line gets its own newline only when it is not empty.
    return out + line + (line.empty() ? "" : "\n") + "====\n";
}

// The central records' fields no CRC covers: names, extra fields, comments, attributes and the
// host that says how to read them.
Unchecked zipUnchecked(const std::string& path) {
    // Walks the central directory found from the end record. If either lookup fails, no range is
    // returned and every change is judged. Each record has 46 fixed bytes plus name, extra and
    // comment, with lengths at 28, 30 and 32. A record with a 9-byte name, 24-byte extra and no
    // comment exempts [at+46, at+79), and the next record starts at at+79.
    Unchecked u{{}, "ZIP central-directory names, attributes and extra fields (no check covers them)"};
    struct Bytes : detect::ZipBytes {
        std::string b;
        int64_t size() const override { return static_cast<int64_t>(b.size()); }
        bool read(int64_t o, void* out, size_t n) const override {
            // Refuses negative offsets and reads that would run past the end.
            if (o < 0 || static_cast<size_t>(o) + n > b.size()) return false;
            std::memcpy(out, b.data() + o, n);
            return true;
        }
    } bytes;
    bytes.b = readFile(path);
    detect::ZipEnd end;
    detect::ZipDirectoryPlace place;
    if (!detect::FindZipEnd(bytes, 0, 0x10015, true, &end) || !detect::LocateZipDirectory(bytes, end, &place)) return u;
    size_t at = static_cast<size_t>(place.at);
    const size_t stop = at + static_cast<size_t>(end.directorySize);
    // Stops once fewer than 46 bytes remain before the directory's end.
    while (at + 46 <= stop) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.b.data() + at);
        const size_t n = p[28] | p[29] << 8, x = p[30] | p[31] << 8, c = p[32] | p[33] << 8;
        u.ranges.push_back({at + 4, at + 6});    // made by (host)
        u.ranges.push_back({at + 36, at + 42});  // internal and external attributes
        u.ranges.push_back({at + 46, at + 46 + n + x + c});
        at += 46 + n + x + c;
    }
    return u;
}

// Cabinet file records (CFFILE: sizes, offsets, attributes, names) carry no checksum.
Unchecked cabUnchecked(const std::string& path) {
    // Files under 36 bytes get no ranges. Otherwise the header and the span of file records are
    // exempt. The first record's offset comes from byte 16 and the count from byte 28. Each record
    // is 16 fixed bytes and a NUL-terminated name, so records named "a" and "bc" span 18 + 19 = 37
    // bytes.
    const std::string b = readFile(path);
    Unchecked u{{}, "Cabinet file records (no check covers them)"};
    if (b.size() < 36) return u;
    auto le32 = [&](size_t o) { return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 | uint32_t(uint8_t(b[o + 3])) << 24; };
    const size_t first = le32(16), count = uint8_t(b[28]) | uint8_t(b[29]) << 8;
    size_t at = first;
    // Stops early when a record's fixed part would reach the end of the file.
    for (size_t i = 0; i < count && at + 16 < b.size(); ++i) {
        at += 16;
        while (at < b.size() && b[at]) ++at;
        ++at;
    }
    u.ranges.push_back({0, 36});  // the header's offsets and counts lead to the records
    u.ranges.push_back({first, at});
    return u;
}

// tar data blocks carry no checksum (the header checksum covers the header only).
Unchecked tarUnchecked(const std::string& path) {
    // Walks 512-byte headers until an all-zero block and exempts each entry's data blocks, padding
    // included. A size of 700 rounds up to 2 blocks, so data is [at+512, at+1536) and the next
    // header is at at+1536.
    const std::string b = readFile(path);
    Unchecked u{{}, "tar entry data (the format keeps no checksum over it)"};
    for (size_t at = 0; at + 512 <= b.size();) {
        if (std::all_of(b.begin() + at, b.begin() + at + 512, [](char c) { return c == 0; })) break;
        // Octal parsing stops at the first non-octal character, such as the field's NUL or space.
        const uint64_t size = std::strtoull(b.substr(at + 124, 12).c_str(), nullptr, 8);
        const size_t blocks = (size + 511) / 512;
        u.ranges.push_back({at + 512, at + 512 + blocks * 512});
        at += 512 + blocks * 512;
    }
    return u;
}

// LHA level-1 extended headers (the folder name among them) lie outside the header's checksum.
Unchecked lhaUnchecked(const std::string& path) {
    // Walks headers until a zero byte or fewer than 23 remaining bytes. The level sits at byte 20
    // and the packed size at byte 7. Level 2 advances by its 16-bit header length. Levels 0 and 1
    // advance by the first byte plus 2 plus the packed size. Only level 1 gets a range.
    const std::string b = readFile(path);
    Unchecked u{{}, "LHA level-1 extended headers (no check covers them)"};
    // Reads past the end give 0, so the 16- and 32-bit readers never overrun.
    auto at8 = [&](size_t o) -> size_t { return o < b.size() ? uint8_t(b[o]) : 0; };
    auto le16 = [&](size_t o) { return at8(o) | at8(o + 1) << 8; };
    auto le32 = [&](size_t o) { return le16(o) | le16(o + 2) << 16; };
    for (size_t at = 0; at + 22 < b.size() && b[at] != 0;) {
        const size_t level = at8(at + 20), packed = le32(at + 7);
        if (level == 2) {
            at += le16(at) + packed;
            continue;
        }
        const size_t base = 2 + at8(at);
        if (level == 1) {
            // Each extended header's size is the 16-bit value just before it, and a zero size ends
            // the chain. With base 27, the first size is read at at+25; if it is 5, the next size
            // is read at at+30.
            size_t p = at + base, next = le16(p - 2);
            while (next && p + next <= b.size()) {
                p += next;
                next = le16(p - 2);
            }
            u.ranges.push_back({at + base, p});
        }
        at += base + packed;
    }
    return u;
}

// ARC member headers carry no check: the name and the date of each member are outside the CRC-16.
Unchecked arcUnchecked(const std::string& path) {
    // Members start with 0x1A and a nonzero method byte; a zero method byte ends the walk. Each
    // member exempts its name (bytes 2–15) and its date and time (bytes 19–23), then skips the
    // header and the packed size read at byte 15.
    const std::string b = readFile(path);
    Unchecked u{{}, "ARC member headers (the CRC-16 covers only the data)"};
    auto at8 = [&](size_t o) -> size_t { return o < b.size() ? uint8_t(b[o]) : 0; };
    auto le32 = [&](size_t o) { return at8(o) | at8(o + 1) << 8 | at8(o + 2) << 16 | at8(o + 3) << 24; };
    for (size_t at = 0; at + 2 <= b.size() && at8(at) == 0x1A && at8(at + 1) != 0;) {
        const size_t header = at8(at + 1) == 1 ? 25 : 29;
        u.ranges.push_back({at + 2, at + 15});  // the name
        u.ranges.push_back({at + 19, at + 23});  // date and time
        at += header + le32(at + 15);
    }
    return u;
}

// One range over the whole file, with wholeFile set, so truncations are exempt as well as byte
// changes.
Unchecked everything(const std::string& path, const char* why) {
    return {{{0, static_cast<size_t>(fs::file_size(path))}}, why, true};
}

// Builds the shared sample tree, then one source per wanted format; an empty only set means every
// format. A source that cannot be made, or that comes out missing or empty, is reported on stderr
// and skipped.
std::vector<Source> makeSources(const fs::path& work, const std::set<std::string>& only) {
    const fs::path src = work / "src";
    makeTree(src);
    std::vector<Source> out;
    auto want = [&](const std::string& f) { return only.empty() || only.count(f); };
    auto add = [&](const std::string& format, const std::string& path, Unchecked u = {}, bool vqz = false) {
        if (fs::exists(path) && fs::file_size(path) > 0) out.push_back({format, path, vqz, std::move(u)});
        else std::cerr << "no source archive for " << format << "\n";
    };
    const std::string s = src.string(), w = work.string();
    // Runs the command only when the format is wanted and the tool exists. Unchecked ranges are
    // computed from the written archive; formats without a function get none, so every change to
    // them is judged.
    auto tool = [&](const std::string& format, const char* name, const std::string& command, const std::string& path,
                    std::function<Unchecked(const std::string&)> unchecked = {}) {
        if (!want(format)) return;
        if (!haveTool(name) || !shell(command)) {
            std::cerr << "cannot make the " << format << " source (" << name << ")\n";
            return;
        }
        add(format, path, unchecked ? unchecked(path) : Unchecked{});
    };
    tool("zip", "zip", "cd " + s + " && zip -q -r -X " + w + "/a.zip .", w + "/a.zip", zipUnchecked);
    // Copies a.zip when it exists; otherwise the jar is zipped afresh.
    tool("jar", "zip", "cp " + w + "/a.zip " + w + "/a.jar || (cd " + s + " && zip -q -r -X " + w + "/a.jar .)",
         w + "/a.jar", zipUnchecked);
    tool("tar", "tar", "tar -cf " + w + "/a.tar -C " + s + " .", w + "/a.tar", tarUnchecked);
    tool("tar.gz", "tar", "tar -czf " + w + "/a.tar.gz -C " + s + " .", w + "/a.tar.gz");
    tool("tar.bz2", "bzip2", "tar -cjf " + w + "/a.tar.bz2 -C " + s + " .", w + "/a.tar.bz2");
    tool("tar.xz", "xz", "tar -cJf " + w + "/a.tar.xz -C " + s + " .", w + "/a.tar.xz");
    tool("tar.zst", "zstd", "tar --zstd -cf " + w + "/a.tar.zst -C " + s + " .", w + "/a.tar.zst");
    tool("gzip", "gzip", "gzip -c -n " + s + "/notes.txt > " + w + "/notes.txt.gz", w + "/notes.txt.gz");
    tool("7z", "7z", "cd " + s + " && 7z a -bd -t7z " + w + "/a.7z . ", w + "/a.7z");
    tool("cpio", "bsdtar", "bsdtar -cf " + w + "/a.cpio --format newc -C " + s + " .", w + "/a.cpio",
         [](const std::string& p) { return everything(p, "cpio (the format keeps no checksum)"); });
    tool("iso", "bsdtar", "bsdtar -cf " + w + "/a.iso --format iso9660 -C " + s + " .", w + "/a.iso",
         [](const std::string& p) { return everything(p, "ISO 9660 (the format keeps no checksum)"); });
    tool("xar", "bsdtar", "bsdtar -cf " + w + "/a.xar --format xar -C " + s + " .", w + "/a.xar");
    tool("cab", "gcab", "cd " + s + " && gcab -c -z " + w + "/a.cab notes.txt docs/readme.md docs/data.bin small.txt",
         w + "/a.cab", cabUnchecked);
    // The package tree is the control file plus the sample tree under usr.
    if (want("deb")) {
        writeFile(work / "deb/DEBIAN/control",
                  "Package: sample\nVersion: 1.0\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\n"
                  "Description: sample\n");
        shell("cp -r " + s + " " + w + "/deb/usr");
        tool("deb", "dpkg-deb", "dpkg-deb --root-owner-group -Zxz --build " + w + "/deb " + w + "/a.deb", w + "/a.deb",
             [](const std::string& p) { return everything(p, "deb as its ar container (no checksum)"); });
    }
    // Built by hand around an xz-compressed newc payload. The lead is 96 bytes and each section
    // 16, so the exempt range is [0, 128).
    if (want("rpm") && haveTool("bsdtar") && haveTool("xz") &&
        shell("bsdtar -cf " + w + "/p.cpio --format newc -C " + s + " . && xz -c " + w + "/p.cpio > " + w + "/p.cpio.xz")) {
        // No rpm tool is installed: the lead and two empty header sections, then the payload.
        std::string lead = "\xED\xAB\xEE\xDB";
        lead += std::string("\x03\x00\x00\x00\x00\x01", 6) + "sample-1.0" + std::string(56, '\0');
        lead += std::string("\x00\x01\x00\x05", 4) + std::string(16, '\0');
        const std::string section = "\x8E\xAD\xE8\x01" + std::string(12, '\0');
        writeFile(work / "a.rpm", lead + section + section + readFile(work / "p.cpio.xz"));
        add("rpm", (work / "a.rpm").string(),
            {{{0, lead.size() + 2 * section.size()}}, "rpm lead and header sections (nothing checks them)"});
    }
    // A short mail preamble, then three encoded parts, the last in Base64. Every byte is exempt.
    if (want("uue")) {
        const std::string notes = readFile(src / "notes.txt"), data = readFile(src / "docs/data.bin");
        writeFile(work / "a.uue", "a mail\n\n" + test::EncodeUu(notes, "notes.txt", false) +
                                      test::EncodeUu(data, "data.bin", true) +
                                      encodeBase64(readFile(src / "small.txt"), "small.txt"));
        add("uue", (work / "a.uue").string(), everything((work / "a.uue").string(), "UU/XX/Base64 text (no checksum)"));
    }
    // Written by the library itself; vqz is set so its copies go through runVqz.
    if (want("vqz")) {
        FileList items;
        VqzInitFileList(&items);
        VqzAddFileList(s.c_str(), &items);
        AddOptions options{};
        options.level = 2;
        options.pathMode = 2;
        const std::string archive = w + "/a.vqz";
        if (VqzAddFiles(archive.c_str(), &items, &options, nullptr, 0) == 0) add("vqz", archive, {}, true);
        VqzDoneFileList(&items);
    }
    // Formats no installed tool writes: samples of the shared fixtures, where they are.
    const char* fixtures = std::getenv("NORVANE_FIXTURES");
    // Without NORVANE_FIXTURES the folder is taken relative to the working directory.
    const fs::path root = fixtures ? fixtures : "../shared/fixtures";
    const struct {
        const char* format;
        const char* sample;
    } samples[] = {
        {"lha", "lha/lhasa/lha_unix114i/h2_lh5.lzh"},
        {"lha-dirs", "lha/lhasa/lha_unix114i/h1_subdir.lzh"},
        {"rar1.5", "rar/sharpcompress/Rar15.rar"},
        {"rar2", "rar/sharpcompress/Rar2.rar"},
        {"rar3", "rar/sharpcompress/Rar.rar"},
        {"rar5", "rar/sharpcompress/Rar5.rar"},
        {"arc", "arc/sharpcompress/Arc.crunched.arc"},
        {"ace", "ace/sharpcompress/Ace.method2.ace"},
        {"ace-solid", "ace/sharpcompress/Ace.method1-solid.ace"},
    };
    for (const auto& sample : samples) {
        if (!want(sample.format)) continue;
        if (!fs::exists(root / sample.sample)) {
            std::cerr << "no fixture for " << sample.format << "\n";
            continue;
        }
        // The copy's file name is reused for the damaged copy and for kept failures.
        const fs::path copy = work / fs::path(sample.sample).filename();
        fs::copy_file(root / sample.sample, copy, fs::copy_options::overwrite_existing);
        const std::string format = sample.format;
        // Both "lha" and "lha-dirs" match the prefix and get LHA ranges; RAR and ACE samples get
        // none.
        add(format, copy.string(),
            format.rfind("lha", 0) == 0 ? lhaUnchecked(copy.string())
            : format == "arc"           ? arcUnchecked(copy.string())
                                        : Unchecked{});
    }
    return out;
}

// ---- One damaged copy ---------------------------------------------------------------------------

struct Mutation {
    bool truncation = false;
    // For a truncation, the new length; for a change, the offset of the changed byte.
    size_t offset = 0;  // the new length, or the byte changed
    uint8_t xorWith = 0;
};

enum Verdict : int { kFine = 0, kCrash = 1, kHang = 2 };

// What the child found, written as one line to the parent.
struct Report {
    int verdict = kFine;
    bool listOk = false, listSame = false, testOk = false, extractOk = false, extractSame = false;
};

// The child's alarm. Its default action kills the child, which the parent reports as a hang.
constexpr int kSecondsPerCopy = 30;

// The child arms the alarm, caps its address space at 3 GiB, runs the verbs and writes five
// digits. The parent reads to end of file and waits. Death by SIGALRM is a hang, and any other
// signal a crash. If the pipe cannot be made, an all-false kFine report is returned.
Report runChild(const Source& s, const std::string& damaged, const fs::path& dest, const Outcome& intact) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(kSecondsPerCopy);
        const rlimit memory{rlim_t{3} << 30, rlim_t{3} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        const Outcome o = s.vqz ? runVqz(damaged, dest) : runEngine(damaged, dest);
        char line[32];
        std::snprintf(line, sizeof line, "%d%d%d%d%d\n", o.listOk, o.names == intact.names, o.testOk, o.extractOk,
                      o.tree == intact.tree);
        (void)!::write(fds[1], line, std::strlen(line));
        // _Exit skips destructors and stdio flushing, so output buffered before the fork is not
        // written twice.
        std::_Exit(0);
    }
    ::close(fds[1]);
    char line[32] = {};
    ssize_t got = 0, n = 0;
    while ((n = ::read(fds[0], line + got, sizeof line - 1 - static_cast<size_t>(got))) > 0) got += n;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Report r;
    if (WIFSIGNALED(status)) {
        r.verdict = WTERMSIG(status) == SIGALRM ? kHang : kCrash;
        return r;
    }
    // A child that exits without writing its full line counts as a crash.
    if (got < 5) {
        r.verdict = kCrash;
        return r;
    }
    r.listOk = line[0] == '1';
    r.listSame = line[1] == '1';
    r.testOk = line[2] == '1';
    r.extractOk = line[3] == '1';
    r.extractSame = line[4] == '1';
    return r;
}

struct Tally {
    int copies = 0, crashes = 0, hangs = 0;
    int falseList = 0, falseTest = 0, falseExtract = 0;
    int reported = 0;          // every verb that read a difference said so
    int harmless = 0;          // the copy still holds exactly the archive's names and bytes
    int unchecked = 0;         // a success over bytes no check of the format covers
    std::vector<std::string> failures;
};

std::string describe(const Mutation& m) {
    std::ostringstream s;
    if (m.truncation) s << "cut to " << m.offset << " bytes";
    else s << "byte " << m.offset << " xor 0x" << std::hex << int(m.xorWith);
    return s.str();
}

// Crashes and hangs are recorded and end the judgement. Otherwise each verb that succeeded over a
// difference is a false report, unless the damage is exempt. A truncation is exempt only when the
// whole file is unchecked; a byte change is exempt when its offset is covered. A tar data byte
// changed and extracted silently counts as unchecked, not as a false extract.
void classify(const Source& s, const Mutation& m, const Report& r, Tally& t) {
    ++t.copies;
    if (r.verdict == kCrash) ++t.crashes, t.failures.push_back(describe(m) + ": crash");
    if (r.verdict == kHang) ++t.hangs, t.failures.push_back(describe(m) + ": hang");
    if (r.verdict != kFine) return;
    // A passing test is judged truthful only when extraction also succeeded with the intact names
    // and tree.
    const bool intact = r.listSame && r.extractOk && r.extractSame;
    // A success over a difference no check of the format covers is counted apart.
    const bool exempt = m.truncation ? s.unchecked.wholeFile : s.unchecked.covers(m.offset);
    bool lied = false;
    auto judge = [&](bool ok, bool truthful, int& counter, const char* verb) {
        if (!ok || truthful) return;
        if (exempt) return;
        ++counter;
        lied = true;
        t.failures.push_back(describe(m) + ": " + verb + " reports success over a difference");
    };
    judge(r.listOk, r.listSame, t.falseList, "list");
    judge(r.testOk, intact, t.falseTest, "test");
    judge(r.extractOk, r.extractSame, t.falseExtract, "extract");
    if (lied) return;
    // Copies with no false report are harmless, unchecked, or reported, in that order of
    // precedence.
    if (intact && r.listOk && r.testOk && r.extractOk) ++t.harmless;
    else if (exempt && ((r.listOk && !r.listSame) || (r.testOk && !intact) || (r.extractOk && !r.extractSame))) ++t.unchecked;
    else ++t.reported;
}

}  // namespace

// Later options override earlier ones: "--quick --changes 5" gives 8 truncations and 5 changes. An
// unknown option or a missing value prints usage and returns 2.
int main(int argc, char** argv) {
    int truncations = 50, changes = 200;
    std::set<std::string> only;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") truncations = 8, changes = 24;
        else if (a == "--truncations" && i + 1 < argc) truncations = std::atoi(argv[++i]);
        else if (a == "--changes" && i + 1 < argc) changes = std::atoi(argv[++i]);
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--only" && i + 1 < argc) {
            std::stringstream list(argv[++i]);
            for (std::string f; std::getline(list, f, ',');) only.insert(f);
        } else {
            std::cerr << "usage: damage_run [--quick] [--truncations N] [--changes N] [--only F,...] [--keep DIR]\n";
            return 2;
        }
    }
    char pattern[] = "/tmp/nvdamageXXXXXX";
    // mkdtemp fills in the pattern. The work folder is deleted at the end unless --keep named it.
    const fs::path work = keep.empty() ? fs::path(::mkdtemp(pattern)) : fs::path(keep);
    fs::create_directories(work);
    const std::vector<Source> sources = makeSources(work, only);

    std::printf("%-9s %7s %7s %5s %5s %6s %6s %8s %8s %8s %9s\n", "format", "bytes", "copies", "crash", "hang",
                "f-list", "f-test", "f-extract", "reported", "harmless", "unchecked");
    Tally total;
    std::map<std::string, int> uncheckedBy;
    for (const Source& s : sources) {
        const std::string bytes = readFile(s.path);
        const fs::path intactDest = work / ("intact-" + s.format);
        // The intact run is the reference every copy is compared against. Formats that do not read
        // cleanly intact are left out.
        const Outcome intact = s.vqz ? runVqz(s.path, intactDest) : runEngine(s.path, intactDest);
        if (!intact.listOk || !intact.testOk || !intact.extractOk || intact.tree.empty()) {
            std::printf("%-9s the intact archive does not read cleanly: left out\n", s.format.c_str());
            continue;
        }
        // Seeded from the format name, so each format gets the same mutations on every run.
        std::mt19937_64 random(std::hash<std::string>{}(s.format));
        std::vector<Mutation> mutations;
        std::set<size_t> lengths;
        // Lengths are distinct and below the file size, so a truncation always removes at least
        // one byte. The min keeps a file shorter than the requested count from looping forever.
        while (static_cast<int>(lengths.size()) < std::min<int>(truncations, static_cast<int>(bytes.size())))
            lengths.insert(random() % bytes.size());
        for (size_t l : lengths) mutations.push_back({true, l, 0});
        for (int i = 0; i < changes; ++i)
            mutations.push_back({false, static_cast<size_t>(random() % bytes.size()), static_cast<uint8_t>(1 + random() % 255)});

        Tally t;
        // The damaged copy keeps the archive's name: gzip takes its entry's name from it.
        const std::string damaged = (work / "damaged" / fs::path(s.path).filename()).string();
        for (const Mutation& m : mutations) {
            std::string copy = m.truncation ? bytes.substr(0, m.offset) : bytes;
            if (!m.truncation) copy[m.offset] = static_cast<char>(copy[m.offset] ^ m.xorWith);
            writeFile(damaged, copy);
            const fs::path dest = work / "out";
            std::error_code ec;
            // dest is emptied before each copy so earlier extractions never mix into the tree.
            fs::remove_all(dest, ec);
            const Report r = runChild(s, damaged, dest, intact);
            const size_t before = t.failures.size();
            classify(s, m, r, t);
            // With --keep, each copy that added a failure is saved, named by format, copy number
            // and the source's extension.
            if (t.failures.size() > before && !keep.empty())
                writeFile(work / "failures" / (s.format + "-" + std::to_string(t.copies) + fs::path(s.path).extension().string()), copy);
            fs::remove_all(dest, ec);
        }
        std::printf("%-9s %7zu %7d %5d %5d %6d %6d %8d %8d %8d %9d\n", s.format.c_str(), bytes.size(), t.copies, t.crashes,
                    t.hangs, t.falseList, t.falseTest, t.falseExtract, t.reported, t.harmless, t.unchecked);
        for (const std::string& f : t.failures) std::printf("    %s\n", f.c_str());
        std::fflush(stdout);
        if (t.unchecked) uncheckedBy[s.unchecked.reason] += t.unchecked;
        total.copies += t.copies;
        total.crashes += t.crashes;
        total.hangs += t.hangs;
        total.falseList += t.falseList;
        total.falseTest += t.falseTest;
        total.falseExtract += t.falseExtract;
        total.reported += t.reported;
        total.harmless += t.harmless;
        total.unchecked += t.unchecked;
    }
    std::printf("%-9s %7s %7d %5d %5d %6d %6d %8d %8d %8d %9d\n", "total", "", total.copies, total.crashes, total.hangs,
                total.falseList, total.falseTest, total.falseExtract, total.reported, total.harmless, total.unchecked);
    for (const auto& [reason, n] : uncheckedBy) std::printf("unchecked: %d copies changed in %s\n", n, reason.c_str());
    if (keep.empty()) {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
    // Requires at least one copy, so a run that produced no sources fails. Unchecked, reported and
    // harmless counts do not affect the exit status.
    const bool clean = total.crashes == 0 && total.hangs == 0 && total.falseList == 0 && total.falseTest == 0 &&
                       total.falseExtract == 0 && total.copies > 0;
    return clean ? 0 : 1;
}
