// UUencoded, XXencoded and Base64 ("begin-base64") text: every "begin <mode> <name>" block is
// one entry. The text carries no checksum; testing checks every line against its alphabet and
// length and that the block is closed.
#include "engine/formats/handlers.h"

#include "common/text_encoding.h"
#include "engine/model/error_codes.h"
#include "engine/formats/uue/uu_codec.h"
#include "engine/io/file_source.h"

#include <sys/stat.h>

#include <vector>

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {{.type = atUUE, .extractor = ExtractorClass::UUDecode}};
constexpr const char* kPatterns[] = {"*.uue", "*.uu", "*.xxe"};
constexpr size_t kMaxLine = 64 * 1024;  // longer lines are not encoded data; they are cut

// Lines of the file with their offsets, read in blocks.
class LineReader {
public:
    LineReader(const FileSource& file, int64_t from) : file_(file), pos_(from) {}
    bool next(std::string* line, int64_t* at) {
        line->clear();
        *at = pos_;
        for (;;) {
            if (bufPos_ == bufLen_) {
                const int64_t got = file_.readAt(filePos_, buf_, sizeof buf_);
                if (got <= 0) return !line->empty() || pos_ > *at;
                filePos_ += got;
                bufPos_ = 0;
                bufLen_ = static_cast<size_t>(got);
            }
            while (bufPos_ < bufLen_) {
                const char c = static_cast<char>(buf_[bufPos_++]);
                ++pos_;
                if (c == '\n') return true;
                if (line->size() < kMaxLine) line->push_back(c);
            }
        }
    }
    void seek(int64_t to) {
        pos_ = filePos_ = to;
        bufPos_ = bufLen_ = 0;
    }
    int64_t position() const { return pos_; }

private:
    const FileSource& file_;
    int64_t pos_;
    int64_t filePos_ = pos_;
    uint8_t buf_[64 * 1024];
    size_t bufPos_ = 0, bufLen_ = 0;
};

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

struct Block {
    TArcEntry entry;
    TextEncoding encoding = TextEncoding::UU;
    int64_t bodyAt = 0;
    bool closed = false;
    bool clean = true;
};

// "begin 644 name" or "begin-base64 644 name": the mode and the name, or false.
bool parseBegin(const std::string& line, Block* b) {
    std::string rest;
    if (startsWith(line, "begin-base64 ")) {
        b->encoding = TextEncoding::Base64;
        rest = line.substr(13);
    } else if (startsWith(line, "begin ")) {
        rest = line.substr(6);
    } else {
        return false;
    }
    size_t i = 0;
    uint32_t mode = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '7') mode = mode * 8 + static_cast<uint32_t>(rest[i++] - '0');
    if (i == 0 || i >= rest.size() || rest[i] != ' ') return false;
    std::string name = rest.substr(i + 1);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    if (name.empty()) return false;
    b->entry.FileName = archiveNameToUtf8(name);
    b->entry.UnixMode = mode & 0777;
    return true;
}

class UueReader : public ArchiveReader {
public:
    bool open(const ReaderSource& src, ReadError* err) {
        if (!file_.open(src.path)) {
            *err = {errOpeningFile, src.path};
            return false;
        }
        struct ::stat st {};
        ::fstat(file_.fd(), &st);
        scan(st.st_mtime);
        if (blocks_.empty()) {
            *err = {errNoBeginLine, src.path};
            return false;
        }
        return true;
    }

    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        if (index_ >= blocks_.size()) return false;
        const Block& b = blocks_[index_++];
        *entry = b.entry;
        // The listing says what the scan saw: a block cut short or with lines that do not decode.
        if (!b.closed) *err = {errUnexpectedEof, b.entry.FileName + ": no end line"};
        else if (!b.clean) *err = {errCorruptInput, b.entry.FileName + ": a line does not decode"};
        return true;
    }

    DataResult readData(DataSink& sink, PasswordSource*, ReadError* err) override {
        *err = {};
        const Block& b = blocks_[index_ - 1];
        LineReader lines(file_, b.bodyAt);
        std::string line;
        int64_t at = 0;
        std::vector<uint8_t> out;
        while (lines.next(&line, &at)) {
            pos_ = lines.position();
            if (isEndLine(b.encoding, line)) return DataResult::Ok;
            bool end = false;
            out.clear();
            if (!DecodeTextLine(b.encoding, line, &out, &end)) {
                *err = {errCorruptInput, "bad encoded line at offset " + std::to_string(at)};
                return DataResult::Failed;
            }
            if (!out.empty() && !sink.write(out.data(), out.size())) return DataResult::Stopped;
            if (end && b.encoding == TextEncoding::Base64) return DataResult::Ok;
        }
        *err = {errUnexpectedEof, "no end line"};
        return DataResult::Failed;
    }

    int64_t position() const override { return pos_; }

private:
    static bool isEndLine(TextEncoding enc, const std::string& line) {
        if (enc == TextEncoding::Base64) return false;
        std::string t = line;
        while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
        return t == "end";
    }

    // One pass over the text: find the blocks and measure what each decodes to.
    void scan(time_t fileTime) {
        LineReader lines(file_, 0);
        std::string line;
        int64_t at = 0;
        Block* open = nullptr;
        bool firstDataLine = false;
        std::vector<uint8_t> out;
        while (lines.next(&line, &at)) {
            if (!open) {
                Block b;
                if (!parseBegin(line, &b)) continue;
                b.bodyAt = lines.position();
                b.entry.HeaderOffset = at;
                b.entry.ModTime = fileTime;
                b.entry.DateTime = DateTimeFromUnix(fileTime);
                b.entry.ExternalAttr = 0x20;
                b.entry.HostOS = kHostUnix;
                b.entry.MethodName = b.encoding == TextEncoding::Base64 ? "Base64" : "UUencode";
                blocks_.push_back(std::move(b));
                open = &blocks_.back();
                firstDataLine = true;
                continue;
            }
            if (isEndLine(open->encoding, line)) {
                open->closed = true;
                open = nullptr;
                continue;
            }
            if (firstDataLine && open->encoding != TextEncoding::Base64) {
                open->encoding = GuessUuOrXx(line);
                if (open->encoding == TextEncoding::XX) open->entry.MethodName = "XXencode";
            }
            firstDataLine = false;
            bool end = false;
            out.clear();
            if (!DecodeTextLine(open->encoding, line, &out, &end)) open->clean = false;
            open->entry.UnpackedSize += out.size();
            open->entry.PackedSize += line.size() + 1;
            if (end && open->encoding == TextEncoding::Base64) {
                open->closed = true;
                open = nullptr;
            }
        }
    }

    FileSource file_;
    std::vector<Block> blocks_;
    size_t index_ = 0;
    int64_t pos_ = 0;
};

std::unique_ptr<ArchiveReader> open(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<UueReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

}  // namespace

const FormatHandler kUueHandler = {.name = "uue",
                                  .types = kTypes,
                                  .caps = {.read = true, .test = true, .packedSizes = true},
                                  .openReader = open,
                                  .dialogPatterns = kPatterns};

}  // namespace norvane::engine
