// Test helpers; see the header.
#include "engine_test_support.h"
#include "common/byte_order.h"

#include "common/temp_file.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <sys/stat.h>

namespace norvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() { path_ = createTempFolder(systemTempFolder(), "nvtest"); }

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveTool(const char* name) { return Shell(std::string("command -v ") + name); }

namespace {

std::string Hex(const unsigned char* md, unsigned len) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

std::string Sha256OfFile(const std::string& path) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
    unsigned char md[32];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    return Hex(md, len);
}

}  // namespace

std::string Sha256Hex(const std::string& data) {
    unsigned char md[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return Hex(md, len);
}

Listing List(const std::string& archive, const std::string& nameEncoding) {
    Listing l;
    TZipTV tv;
    tv.NameEncoding = nameEncoding;
    tv.SetArchiveFile(archive);
    l.type = tv.ArcType();
    tv.FileSpec = {"*.*"};
    tv.OnError = [&](TArcComponent&, const std::string& f, const std::string& x, const std::string&, int c) {
        l.errors.push_back({c, f, x});
    };
    tv.OnRead = [&](TArcComponent& s, int, int) {
        l.entries.push_back(s.CurrentEntry());
        l.attributes.push_back(s.AttributeString('_'));
    };
    l.result = tv.Activate();
    l.commentLength = tv.ZipCmntBufSize();
    l.commentOffset = tv.ZipCmntOffset();
    l.comment = tv.ZipComment();
    l.nameEncoding = tv.ArchiveNameEncoding();
    return l;
}

int IndexOf(const Listing& l, const std::string& name) {
    for (size_t i = 0; i < l.entries.size(); ++i)
        if (l.entries[i].FileName == name) return static_cast<int>(i);
    return -1;
}

Extraction RunExtractor(TUnBase& x, const std::string& archive, const std::string& dest) {
    Extraction r;
    x.SetArchiveFile(archive);
    x.ExtractDir = dest;
    if (x.FileSpec.empty()) x.FileSpec = {"*.*"};
    x.OnError = [&](TArcComponent&, const std::string& f, const std::string& e, const std::string&, int c) {
        r.errors.push_back({c, f, e});
    };
    x.OnEnd = [&](TArcComponent&, const std::string& f, bool pass) { r.crcPass[f] = pass; };
    r.count = x.Extract();
    return r;
}

std::map<std::string, std::string> HashTree(const std::string& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink()) out[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) out[rel] = Sha256OfFile(it->path().string());
    }
    return out;
}

std::string MakeStoredZip(const std::vector<ZipItem>& items, const std::string& comment) {
    std::string body, central;
    for (const ZipItem& it : items) {
        const uint32_t crc = static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size())));
        const uint32_t offset = static_cast<uint32_t>(body.size());
        const uint16_t madeBy = it.unixMode ? (3 << 8) | 20 : 20;
        body += "PK\x03\x04";
        appendLe16(body, 10);
        appendLe16(body, 0);
        appendLe16(body, 0);
        appendLe32(body, 0x00210000);  // 1980-01-01
        appendLe32(body, crc);
        appendLe32(body, static_cast<uint32_t>(it.data.size()));
        appendLe32(body, static_cast<uint32_t>(it.data.size()));
        appendLe16(body, static_cast<uint32_t>(it.name.size()));
        appendLe16(body, 0);
        body += it.name + it.data;
        central += "PK\x01\x02";
        appendLe16(central, madeBy);
        appendLe16(central, 10);
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe32(central, 0x00210000);
        appendLe32(central, crc);
        appendLe32(central, static_cast<uint32_t>(it.data.size()));
        appendLe32(central, static_cast<uint32_t>(it.data.size()));
        appendLe16(central, static_cast<uint32_t>(it.name.size()));
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe32(central, it.unixMode << 16);
        appendLe32(central, offset);
        central += it.name;
    }
    std::string out = body + central;
    out += "PK\x05\x06";
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, static_cast<uint32_t>(items.size()));
    appendLe16(out, static_cast<uint32_t>(items.size()));
    appendLe32(out, static_cast<uint32_t>(central.size()));
    appendLe32(out, static_cast<uint32_t>(body.size()));
    appendLe16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}

std::string EncodeUu(const std::string& data, const std::string& name, bool xx) {
    static const char* kXX = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    auto ch = [&](int v) { return xx ? kXX[v] : (v == 0 ? '`' : static_cast<char>(v + 32)); };
    std::string out = "begin 644 " + name + "\n";
    for (size_t i = 0; i < data.size(); i += 45) {
        const std::string line = data.substr(i, 45);
        out += ch(static_cast<int>(line.size()));
        for (size_t j = 0; j < line.size(); j += 3) {
            unsigned char b[3] = {};
            for (size_t k = 0; k < 3 && j + k < line.size(); ++k) b[k] = static_cast<unsigned char>(line[j + k]);
            out += ch(b[0] >> 2);
            out += ch(((b[0] & 3) << 4) | (b[1] >> 4));
            out += ch(((b[1] & 15) << 2) | (b[2] >> 6));
            out += ch(b[2] & 63);
        }
        out += "\n";
    }
    out += std::string(1, ch(0)) + "\nend\n";
    return out;
}

}  // namespace norvane::test
