// gzip (RFC 1952), one entry per file: the name from the header (or the archive's name without
// its extension), the stored CRC-32 and size from the trailer. Multi-member files decode as one
// stream, as gzip does; zeros may pad the end, other bytes after a member are reported as damage.
// The old Unix compress (.Z), which detection also calls gzip, is decoded by libarchive's compress
// filter. A gzip file holding a tar is the tar handler's (atTarGZip).
#include "engine/formats/handlers.h"

#include "common/text_encoding.h"
#include "engine/model/error_codes.h"
#include "engine/io/byte_stream.h"
#include "engine/formats/gzip/gzip_stream.h"
#include "engine/formats/libarchive/libarchive_reader.h"

#include <memory>
#include <vector>

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {
    {.type = atGZip, .extractor = ExtractorClass::UnGZip, .writer = WriterClass::GZip, .newArchiveExt = ".gz"},
};
constexpr const char* kPatterns[] = {"*.gz", "*.tgz", "*.z"};

std::string baseName(const std::string& path) {
    const size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

bool endsWith(const std::string& s, const char* suffix) {
    const std::string x(suffix);
    if (s.size() <= x.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (tolower(static_cast<unsigned char>(s[s.size() - x.size() + i])) != x[i]) return false;
    return true;
}

// The name gzip -d would give: .gz, -gz, .z, -z, _z, .Z removed; .tgz and .taz become .tar.
std::string decompressedName(const std::string& archivePath) {
    std::string name = baseName(archivePath);
    for (const char* tarSuffix : {".tgz", ".taz"})
        if (endsWith(name, tarSuffix)) return name.substr(0, name.size() - 4) + ".tar";
    for (const char* suffix : {".gz", "-gz", ".z", "-z", "_z"})
        if (endsWith(name, suffix)) return name.substr(0, name.size() - std::string(suffix).size());
    return name + ".out";
}

class GzipReader : public ArchiveReader {
public:

    bool open(const ReaderSource& src, ReadError* err) {
        if (!file_.open(src.path)) {
            *err = {errOpeningFile, src.path};
            return false;
        }
        start_ = std::max<int64_t>(0, src.startOffset);
        uint8_t h[10];
        if (!file_.readExact(start_, h, sizeof h) || h[0] != 0x1F || h[1] != 0x8B) {
            *err = {errBadFileHeader, src.path};
            return false;
        }
        if (h[2] != 8) {
            *err = {errUnsupportedMethod, "gzip method " + std::to_string(h[2])};
            return false;
        }
        const uint8_t flags = h[3];
        int64_t pos = start_ + 10;
        if (flags & 0x04) {  // FEXTRA
            uint8_t x[2];
            if (!file_.readExact(pos, x, 2)) return truncated(err);
            pos += 2 + loadLe16(x);
        }
        std::string storedName;
        if (flags & 0x08 && !readZeroTerminated(&pos, &storedName)) return truncated(err);
        std::string comment;
        if (flags & 0x10 && !readZeroTerminated(&pos, &comment)) return truncated(err);
        if (flags & 0x02) pos += 2;  // FHCRC
        const int64_t trailerAt = file_.size() - 8;
        if (trailerAt < pos) return truncated(err);
        uint8_t t[8];
        if (!file_.readExact(trailerAt, t, 8)) return truncated(err);
        TArcEntry& e = entry_;
        if (storedName.empty()) e.FileName = decompressedName(src.path);
        else SetStoredName(&e, storedName, src.nameEncoding);
        e.CRC = loadLe32(t);
        e.UnpackedSize = loadLe32(t + 4);
        e.PackedSize = static_cast<uint64_t>(trailerAt - pos);
        e.MethodCode = 8;
        e.MethodName = "Deflated";
        const uint8_t os = h[9];
        e.HostOS = os == 3 ? kHostUnix : os == 11 ? kHostNtfs : os == 0 ? kHostDos : kHostUnknown;
        const time_t mtime = static_cast<time_t>(loadLe32(h + 4));
        e.ModTime = mtime;
        e.DateTime = DateTimeFromUnix(mtime);
        e.ExternalAttr = 0x20;
        e.HeaderOffset = start_;
        // Whether the file holds a tar is told by its first decoded bytes: where they cannot be
        // decoded, the listing says so rather than show one healthy-looking member.
        std::vector<uint8_t> head;
        ReadError failure;
        if (!ReadGzipHead(file_, start_, kGzipTarProbe, &head, &failure))
            *err = {failure.code, "the data cannot be decoded from its start: " + failure.extended};
        return true;
    }

    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        if (listed_) return false;
        listed_ = true;
        *entry = entry_;
        return true;
    }

    DataResult readData(DataSink& sink, PasswordSource*, ReadError* err) override {
        *err = {};
        GzipStream stream(file_, start_);
        std::vector<uint8_t> out(256 * 1024);
        for (;;) {
            const int64_t got = stream.read(out.data(), out.size());
            pos_ = stream.filePosition();
            if (got == 0) {
                // The members read so far checked out and are kept; bytes after them may be a
                // damaged member or junk some tool appended: reported either way.
                if (!stream.damageAfterEnd().empty()) *err = {errBadFileHeader, stream.damageAfterEnd()};
                return DataResult::Ok;
            }
            if (got < 0) {
                *err = {stream.errorCode(), stream.errorText()};
                return err->code == errCrcCheck ? DataResult::CrcMismatch : DataResult::Failed;
            }
            if (!sink.write(out.data(), static_cast<size_t>(got))) return DataResult::Stopped;
        }
    }

    int64_t position() const override { return pos_; }

private:
    static bool truncated(ReadError* err) {
        *err = {errUnexpectedEof, "gzip header"};
        return false;
    }
    bool readZeroTerminated(int64_t* pos, std::string* out) {
        uint8_t buf[256];
        for (;;) {
            const int64_t got = file_.readAt(*pos, buf, sizeof buf);
            if (got <= 0) return false;
            for (int64_t i = 0; i < got; ++i) {
                if (buf[i] == 0) {
                    *pos += i + 1;
                    return true;
                }
                if (out->size() < 4096) out->push_back(static_cast<char>(buf[i]));
            }
            *pos += got;
        }
    }

    FileSource file_;
    int64_t start_ = 0;
    int64_t pos_ = 0;
    TArcEntry entry_;
    bool listed_ = false;
};

// .Z and the other old single-file forms: libarchive's raw format behind its filters, the
// entry named like gzip -d would name it.
class RawReader : public ArchiveReader {
public:
    RawReader(std::unique_ptr<ArchiveReader> inner, std::string name) : inner_(std::move(inner)), name_(std::move(name)) {}
    bool next(TArcEntry* entry, ReadError* err) override {
        if (!inner_->next(entry, err)) return false;
        entry->FileName = name_;
        entry->ExternalAttr = 0x20;
        return true;
    }
    DataResult readData(DataSink& sink, PasswordSource* p, ReadError* err) override { return inner_->readData(sink, p, err); }
    int64_t position() const override { return inner_->position(); }

private:
    std::unique_ptr<ArchiveReader> inner_;
    std::string name_;
};

// The old Unix compress (.Z) is the one other single-file form libarchive decodes.
void enableRaw(struct archive* a, TArcType) {
    archive_read_support_format_raw(a);
    archive_read_support_filter_compress(a);
}

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    FileSource probe;
    uint8_t magic[2] = {};
    if (probe.open(src.path) && probe.readExact(std::max<int64_t>(0, src.startOffset), magic, 2) &&
        !(magic[0] == 0x1F && magic[1] == 0x8B)) {
        auto inner = OpenLibarchiveReader(src, {enableRaw, nullptr}, err);
        if (!inner) return nullptr;
        return std::make_unique<RawReader>(std::move(inner), decompressedName(src.path));
    }
    auto reader = std::make_unique<GzipReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace

const FormatHandler kGzipHandler = {.name = "gzip",
                                   .types = kTypes,
                                   .caps = {.read = true, .test = true, .write = true, .packedSizes = true},
                                   .openReader = open,
                                   .dialogPatterns = kPatterns};

}  // namespace norvane::engine
