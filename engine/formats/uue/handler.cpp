// UUencoded, XXencoded and Base64 ("begin-base64") text: every "begin <mode> <name>" block is
// one entry. The text carries no checksum; testing checks every line against its alphabet and
// length and that the block is closed. A block left open at the end of a file whose name is
// numbered (name.001, name.uu1, part1.uue) goes on in the next numbered files: the parts are read
// as one text, asking OnNextVolume for a part that is missing.
#include "engine/formats/handlers.h"

#include "common/text_encoding.h"
#include "engine/model/error_codes.h"
#include "engine/formats/uue/uu_codec.h"
#include "engine/formats/uue/uu_lines.h"
#include "engine/io/file_source.h"
#include "engine/formats/volume_set.h"

#include <sys/stat.h>

#include <vector>

namespace norvane::engine {
namespace {

constexpr TypeRole kTypes[] = {{.type = atUUE, .extractor = ExtractorClass::UUDecode}};
constexpr const char* kPatterns[] = {"*.uue", "*.uu", "*.xxe"};
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

struct Block {
    TArcEntry entry;
    TextEncoding encoding = TextEncoding::UU;
    int64_t bodyAt = 0;
    bool unfinished = false;  // the text ended inside the block
    bool damaged = false;     // a line inside it does not decode
    int64_t damageAt = 0;     // where that line starts
};

// What is wrong with a block: the same words whether the listing saw it or the decoding met it,
// so that the two are known as one report.
ReadError blockError(const Block& b, bool unfinished, int64_t damageAt) {
    if (unfinished) return {errUnexpectedEof, b.entry.FileName + ": no end line"};
    return {errCorruptInput, b.entry.FileName + ": bad encoded line at offset " + std::to_string(damageAt)};
}

// "begin 644 name" or "begin-base64 644 name": the mode and the name, or false.
bool parseBegin(const std::string& line, const std::string& nameEncoding, Block* b) {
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
    SetStoredName(&b->entry, name, nameEncoding);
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
        fileTime_ = st.st_mtime;
        nameEncoding_ = src.nameEncoding;
        scan();
        if (blocks_.empty()) {
            *err = {errNoBeginLine, src.path};
            return false;
        }
        if (blocks_.back().unfinished) joinParts(src);
        return true;
    }

    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        if (index_ >= blocks_.size()) return false;
        const Block& b = blocks_[index_++];
        *entry = b.entry;
        // The listing says what the scan saw: a block cut short or with lines that do not decode.
        if (b.unfinished || b.damaged) *err = blockError(b, b.unfinished, b.damageAt);
        return true;
    }

    DataResult readData(DataSink& sink, PasswordSource*, ReadError* err) override {
        *err = {};
        const Block& b = blocks_[index_ - 1];
        BlockBody body(file_, b.bodyAt, b.encoding);
        std::vector<uint8_t> bytes;
        size_t textSize = 0;
        for (;;) {
            const BlockBody::Step step = body.next(&bytes, &textSize);
            pos_ = body.position();
            switch (step) {
                case BlockBody::Step::Data:
                    if (!bytes.empty() && !sink.write(bytes.data(), bytes.size())) return DataResult::Stopped;
                    continue;
                case BlockBody::Step::End: return DataResult::Ok;
                case BlockBody::Step::Damaged:
                case BlockBody::Step::Unfinished:
                    *err = blockError(b, step == BlockBody::Step::Unfinished, body.damageAt());
                    return DataResult::Failed;
            }
        }
    }

    int64_t position() const override { return pos_; }

private:
    // The block that was left open goes on in the numbered parts that follow the file: those that
    // exist are joined at once, each further one is asked for while the block stays open.
    void joinParts(const ReaderSource& src) {
        std::vector<std::string> parts{src.path};
        for (std::string next = NextNumberedPart(src.path); !next.empty() && isFile(next);
             next = NextNumberedPart(next))
            parts.push_back(next);
        while (parts.size() > 1 || src.onNextVolume) {
            if (parts.size() > 1) {
                if (!file_.openParts(parts)) {  // a part vanished meanwhile: the file alone
                    if (file_.open(src.path)) scan();
                    return;
                }
                scan();
                if (!blocks_.back().unfinished) return;
            }
            std::string next = NextNumberedPart(parts.back());
            if (next.empty() || (next = AskForVolume(src.onNextVolume, next, std::to_string(parts.size() + 1), parts)).empty())
                return;
            parts.push_back(next);
        }
    }

    static bool isFile(const std::string& path) {
        struct ::stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // One pass over the text: find the blocks and measure what each decodes to.
    void scan() {
        blocks_.clear();
        LineReader lines(file_, 0);
        std::string line;
        int64_t at = 0;
        std::vector<uint8_t> bytes;
        while (lines.next(&line, &at)) {
            Block b;
            if (!parseBegin(line, nameEncoding_, &b)) continue;
            b.bodyAt = lines.position();
            b.entry.HeaderOffset = at;
            b.entry.ModTime = fileTime_;
            b.entry.DateTime = DateTimeFromUnix(fileTime_);
            b.entry.ExternalAttr = 0x20;
            b.entry.HostOS = kHostUnix;
            if (b.encoding != TextEncoding::Base64) {
                LineReader first(file_, b.bodyAt);
                if (first.next(&line, &at)) b.encoding = GuessUuOrXx(line);
            }
            b.entry.MethodName = b.encoding == TextEncoding::Base64 ? "Base64"
                                 : b.encoding == TextEncoding::XX   ? "XXencode"
                                                                    : "UUencode";
            BlockBody body(file_, b.bodyAt, b.encoding);
            size_t textSize = 0;
            BlockBody::Step step;
            while ((step = body.next(&bytes, &textSize)) == BlockBody::Step::Data) {
                b.entry.UnpackedSize += bytes.size();
                b.entry.PackedSize += textSize;
            }
            b.unfinished = step == BlockBody::Step::Unfinished;
            b.damaged = step == BlockBody::Step::Damaged;
            if (b.damaged) b.damageAt = body.damageAt();
            blocks_.push_back(std::move(b));
            if (step == BlockBody::Step::Unfinished) break;
            // After damage, the search for the next block goes on behind the damaged line.
            lines.seek(step == BlockBody::Step::End ? body.position() : body.damageAt());
            if (step == BlockBody::Step::Damaged) lines.next(&line, &at);
        }
    }

    FileSource file_;
    time_t fileTime_ = 0;
    std::string nameEncoding_;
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
