// libarchive behind the ArchiveReader interface: the file is handed to libarchive through
// positional callbacks starting at the archive's offset, so self-extracting archives and
// seekable formats (7z, ISO 9660) read the same way as streams.
#include "engine/formats/libarchive/libarchive_reader.h"

#include "common/name_encoding.h"
#include "common/text_encoding.h"
#include "engine/model/error_codes.h"
#include "engine/io/byte_stream.h"
#include "engine/formats/libarchive/scoped_locale.h"

#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <vector>

namespace norvane::engine {
namespace {

// The archive as libarchive sees it: the file from the archive's start offset on.
struct ClientFile {
    FileSource file;
    int64_t base = 0;
    int64_t pos = 0;
    std::vector<uint8_t> buf = std::vector<uint8_t>(128 * 1024);
};

la_ssize_t clientRead(struct archive*, void* data, const void** out) {
    auto* c = static_cast<ClientFile*>(data);
    const int64_t got = c->file.readAt(c->base + c->pos, c->buf.data(), c->buf.size());
    if (got < 0) return ARCHIVE_FATAL;
    c->pos += got;
    *out = c->buf.data();
    return got;
}

la_int64_t clientSeek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* c = static_cast<ClientFile*>(data);
    const int64_t size = c->file.size() - c->base;
    int64_t target = offset;
    if (whence == SEEK_CUR) target += c->pos;
    else if (whence == SEEK_END) target += size;
    if (target < 0) return ARCHIVE_FATAL;
    c->pos = target;
    return target;
}

la_int64_t clientSkip(struct archive* a, void* data, la_int64_t request) {
    auto* c = static_cast<ClientFile*>(data);
    const int64_t size = c->file.size() - c->base;
    const int64_t step = std::max<int64_t>(0, std::min<int64_t>(request, size - c->pos));
    (void)a;
    c->pos += step;
    return step;
}

// A stream the engine decodes, as libarchive sees it: read front to back, never sought.
struct ClientStream {
    DecodedStream* stream = nullptr;
    std::vector<uint8_t> buf = std::vector<uint8_t>(128 * 1024);
};

la_ssize_t streamRead(struct archive* a, void* data, const void** out) {
    auto* c = static_cast<ClientStream*>(data);
    const int64_t got = c->stream->read(c->buf.data(), c->buf.size());
    if (got < 0) {
        archive_set_error(a, EIO, "%s", "compressed data damaged");
        return ARCHIVE_FATAL;
    }
    *out = c->buf.data();
    return got;
}

std::string wideToUtf8(const wchar_t* w) {
    std::string out;
    mbstate_t st{};
    char buf[MB_LEN_MAX];
    for (; *w; ++w) {
        const size_t n = wcrtomb(buf, *w, &st);
        if (n == static_cast<size_t>(-1)) out += '?';
        else out.append(buf, n);
    }
    return out;
}

// A name as libarchive gives it: bytes as stored (in the archive's code page unless UTF-8), or
// wide characters where the format stores Unicode.
std::string entryName(struct archive_entry* e, const char* (*mbs)(struct archive_entry*),
                      const wchar_t* (*wide)(struct archive_entry*), const std::string& encoding) {
    if (const char* n = mbs(e)) return DecodeStoredName(n, encoding);
    if (const wchar_t* w = wide(e)) return wideToUtf8(w);
    return {};
}

bool mentions(const char* text, const char* word) { return text && strcasestr(text, word) != nullptr; }

// Warnings about how a name or a value could be converted, not about damage.
bool harmlessWarning(const char* text) {
    return mentions(text, "convert") || mentions(text, "charset") || mentions(text, "character set");
}

class LibarchiveReader : public ArchiveReader {
public:
    explicit LibarchiveReader(const LibarchiveFormat& format) : format_(format) {}
    ~LibarchiveReader() override {
        if (a_) archive_read_free(a_);
    }

    bool open(const ReaderSource& src, ReadError* err) {
        nameEncoding_ = src.nameEncoding;
        // Every part of a volume set is one client of libarchive, which moves from one to the
        // next; joined_ sees them as one file, where libarchive's positions point.
        ReadError setErr;
        const std::vector<std::string> parts =
            format_.volumes ? format_.volumes(src, &setErr) : std::vector<std::string>{src.path};
        if (!joined_.openParts(parts)) {
            *err = {errOpeningFile, src.path};
            return false;
        }
        base_ = parts.size() == 1 ? std::max<int64_t>(0, src.startOffset) : 0;
        for (const std::string& part : parts) {
            auto client = std::make_unique<ClientFile>();
            if (!client->file.open(part)) {
                *err = {errOpeningFile, part};
                return false;
            }
            client->base = base_;
            clients_.push_back(std::move(client));
        }
        a_ = archive_read_new();
        format_.enable(a_, src.type);
        if (format_.decoded && parts.size() == 1 && (stream_ = format_.decoded(src.type, joined_, base_))) {
            streamClient_.stream = stream_.get();
            archive_read_set_callback_data(a_, &streamClient_);
            archive_read_set_read_callback(a_, streamRead);
            if (archive_read_open1(a_) != ARCHIVE_OK) {
                *err = {errUnknownFileType, message()};
                return false;
            }
            return true;
        }
        archive_read_set_callback_data(a_, clients_[0].get());
        for (size_t i = 1; i < clients_.size(); ++i) archive_read_append_callback_data(a_, clients_[i].get());
        archive_read_set_read_callback(a_, clientRead);
        archive_read_set_seek_callback(a_, clientSeek);
        archive_read_set_skip_callback(a_, clientSkip);
        if (archive_read_open1(a_) != ARCHIVE_OK) {
            *err = {errUnknownFileType, message()};
            return false;
        }
        if (format_.whole && !format_.whole(joined_)) *err = {errUnexpectedEof, "the archive is cut short"};
        if (setErr.code && !err->code) *err = setErr;  // a volume missing: read as far as the set goes
        return true;
    }

    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        // Skipping the data not read: an archive cut inside it ends here, not quietly.
        if (state_ == State::Data && archive_read_data_skip(a_) < ARCHIVE_WARN) {
            state_ = State::Ended;
            *err = {errUnexpectedEof, message()};
            if (streamFailed()) *err = streamError();
            return false;
        }
        if (state_ == State::Ended) return false;
        const int64_t headerPos = (stream_ ? 0 : base_) + archive_filter_bytes(a_, 0);
        if (format_.plausible && !format_.plausible(joined_, headerPos)) {
            state_ = State::Ended;
            *err = {errBadFileHeader, "header sizes beyond the end of the file"};
            return false;
        }
        struct archive_entry* e = nullptr;
        int rc = archive_read_next_header(a_, &e);
        // A header libarchive could not use: it goes on to look for the next one. Whatever it
        // finds then, the archive is damaged, and the entry found next says so.
        std::string skipped;
        while (rc == ARCHIVE_RETRY) {
            if (skipped.empty()) skipped = "damaged header skipped: " + message();
            rc = archive_read_next_header(a_, &e);
        }
        if (rc == ARCHIVE_EOF) {
            state_ = State::Ended;
            // libarchive stops at the archive's end marker; the compressed stream goes on to its
            // own end, where its checksum tells whether anything on the way was damaged.
            if (stream_ && !drainStream()) *err = streamError();
            else if (!skipped.empty()) *err = {errBadFileHeader, skipped};
            else if (stream_ && !stream_->damageAfterEnd().empty()) *err = {errBadFileHeader, stream_->damageAfterEnd()};
            return false;
        }
        if (rc < ARCHIVE_WARN) {
            state_ = State::Ended;
            *err = {mentions(archive_error_string(a_), "truncated") ? errUnexpectedEof : errBadFileHeader, message()};
            if (streamFailed()) *err = streamError();
            return false;
        }
        if (!skipped.empty()) *err = {errBadFileHeader, skipped};
        else if (rc == ARCHIVE_WARN && !harmlessWarning(archive_error_string(a_))) *err = {errBadFileHeader, message()};
        state_ = State::Data;
        describe(e, headerPos, entry);
        current_ = *entry;
        return true;
    }

    DataResult readData(DataSink& out, PasswordSource*, ReadError* err) override {
        *err = {};
        // Where the header gave the data's CRC-32, it is checked here as well as by libarchive.
        CheckingSink sink(out);
        if (state_ != State::Data) return DataResult::Failed;
        state_ = State::Read;
        if (current_.IsDirectory || current_.IsSymlink || current_.IsHardlink) return DataResult::Ok;
        if (current_.Encrypted) {
            *err = {errPasswordProtected, "the engine cannot decrypt this format's entries"};
            return DataResult::Failed;
        }
        for (;;) {
            const void* buf = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int rc = archive_read_data_block(a_, &buf, &size, &offset);
            if (rc == ARCHIVE_EOF) {
                // A sparse file may end in a hole.
                if (sparse_ && written_ < static_cast<int64_t>(current_.UnpackedSize) &&
                    !writeZeros(sink, static_cast<int64_t>(current_.UnpackedSize)))
                    return DataResult::Stopped;
                // Data that ends before the recorded size is cut short (a missing volume).
                if (sizeKnown_ && written_ != static_cast<int64_t>(current_.UnpackedSize)) {
                    *err = {errUnexpectedEof, "the data ends early"};
                    return DataResult::Failed;
                }
                break;
            }
            if (rc < ARCHIVE_OK && streamFailed()) {
                state_ = State::Ended;
                *err = streamError();
                return err->code == errCrcCheck ? DataResult::CrcMismatch : DataResult::Failed;
            }
            if (rc < ARCHIVE_OK) {
                const char* text = archive_error_string(a_);
                *err = {errDecompression, message()};
                if (mentions(text, "crc") || mentions(text, "checksum")) return DataResult::CrcMismatch;
                if (mentions(text, "truncated") || mentions(text, "premature")) err->code = errUnexpectedEof;
                if (mentions(text, "encrypt") || mentions(text, "passphrase")) err->code = errPasswordProtected;
                if (mentions(text, "unsupported") || mentions(text, "not supported"))
                    err->code = errUnsupportedMethod;
                if (rc == ARCHIVE_FATAL) state_ = State::Ended;
                return DataResult::Failed;
            }
            // Sparse files: libarchive gives the data's offset; the holes are zeros.
            if (offset > written_ && !writeZeros(sink, offset)) return DataResult::Stopped;
            if (size && !sink.write(static_cast<const uint8_t*>(buf), size)) return DataResult::Stopped;
            written_ += static_cast<int64_t>(size);
        }
        if (current_.CrcIsDataCrc32 && sink.crc() != current_.CRC) return DataResult::CrcMismatch;
        return DataResult::Ok;
    }

    int64_t position() const override { return stream_ ? stream_->filePosition() : base_ + archive_filter_bytes(a_, 0); }
    bool namesWorthAFirstWalk() const override {
        return format_.codePageNames && !stream_ && archive_filter_code(a_, 0) == ARCHIVE_FILTER_NONE;
    }

private:
    enum class State { Header, Data, Read, Ended };

    bool streamFailed() const { return stream_ && stream_->errorCode(); }
    bool drainStream() {
        int64_t got;
        while ((got = stream_->read(streamClient_.buf.data(), streamClient_.buf.size())) > 0) {
        }
        return got == 0;
    }
    ReadError streamError() const { return {stream_->errorCode(), stream_->errorText()}; }

    bool writeZeros(DataSink& sink, int64_t upTo) {
        static const uint8_t zeros[64 * 1024] = {};
        while (upTo > written_) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(upTo - written_, sizeof zeros));
            if (!sink.write(zeros, n)) return false;
            written_ += static_cast<int64_t>(n);
        }
        return true;
    }

    std::string message() const {
        const char* text = archive_error_string(a_);
        return text ? text : "";
    }

    void describe(struct archive_entry* e, int64_t headerPos, TArcEntry* out) {
        TArcEntry t;
        t.FileName = entryName(e, archive_entry_pathname, archive_entry_pathname_w, nameEncoding_);
        if (const char* stored = archive_entry_pathname(e); stored && !isValidUtf8(stored)) t.RawName = stored;
        const mode_t type = archive_entry_filetype(e);
        t.IsDirectory = type == AE_IFDIR;
        t.IsSymlink = type == AE_IFLNK;
        if (archive_entry_hardlink(e) || archive_entry_hardlink_w(e)) {
            t.IsHardlink = true;
            t.LinkTarget = entryName(e, archive_entry_hardlink, archive_entry_hardlink_w, nameEncoding_);
        } else if (t.IsSymlink) {
            t.LinkTarget = entryName(e, archive_entry_symlink, archive_entry_symlink_w, nameEncoding_);
        }
        if (t.IsDirectory && !t.FileName.empty() && t.FileName.back() != '/') t.FileName += '/';
        t.UnpackedSize = archive_entry_size_is_set(e) && type == AE_IFREG ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
        t.PackedSize = t.UnpackedSize;
        t.ModTime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
        t.DateTime = DateTimeFromUnix(t.ModTime);
        const mode_t perm = archive_entry_perm(e);
        t.UnixMode = perm & 07777;
        // The attributes below are in DOS form; only an enricher that reads the host from the
        // entry's header may say Unix (and then give Unix mode bits).
        t.HostOS = kHostUnknown;
        uint32_t dos = t.IsDirectory ? 0x10 : 0x20;
        if (perm && !(perm & 0200)) dos |= 0x01;
        t.Encrypted = archive_entry_is_encrypted(e);
        if (t.Encrypted) dos |= kDosAttrEncrypted;
        t.ExternalAttr = dos;
        t.HeaderOffset = headerPos;
        written_ = 0;
        sparse_ = archive_entry_sparse_count(e) > 0;
        sizeKnown_ = archive_entry_size_is_set(e) && type == AE_IFREG && !archive_entry_hardlink(e);
        if (format_.enrich) format_.enrich(joined_, base_, headerPos, &t);
        *out = std::move(t);
    }

    LibarchiveFormat format_;
    std::vector<std::unique_ptr<ClientFile>> clients_;
    std::unique_ptr<DecodedStream> stream_;
    ClientStream streamClient_;
    std::string nameEncoding_;
    FileSource joined_;
    int64_t base_ = 0;
    struct archive* a_ = nullptr;
    State state_ = State::Header;
    TArcEntry current_;
    int64_t written_ = 0;
    bool sparse_ = false;
    bool sizeKnown_ = false;
};

}  // namespace

void EnableSafeFilters(struct archive* a) {
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_lzip(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_lz4(a);
    archive_read_support_filter_rpm(a);
}

std::unique_ptr<ArchiveReader> OpenLibarchiveReader(const ReaderSource& src, const LibarchiveFormat& format,
                                                    ReadError* err) {
    ScopedUtf8Locale locale;
    auto reader = std::make_unique<LibarchiveReader>(format);
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

int BidEngineOnlyFormat(const std::string& path, int* filterCode) {
    ScopedUtf8Locale locale;
    ClientFile client;
    if (!client.file.open(path)) return 0;
    struct archive* a = archive_read_new();
    EnableSafeFilters(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_tar(a);
    archive_read_set_callback_data(a, &client);
    archive_read_set_read_callback(a, clientRead);
    archive_read_set_seek_callback(a, clientSeek);
    archive_read_set_skip_callback(a, clientSkip);
    int format = 0;
    struct archive_entry* e = nullptr;
    const int rc = archive_read_open1(a) == ARCHIVE_OK ? archive_read_next_header(a, &e) : ARCHIVE_FATAL;
    // libarchive takes zero blocks for an empty tar: so would be any file that begins with them
    // (an image cut short, a zeroed file), shown as an empty archive that passes every test.
    const bool onlyZeroBlocks = rc == ARCHIVE_EOF && (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR;
    if (rc >= ARCHIVE_WARN && !onlyZeroBlocks) {
        format = archive_format(a);
        *filterCode = archive_filter_code(a, 0);
    }
    archive_read_free(a);
    return format;
}

}  // namespace norvane::engine
