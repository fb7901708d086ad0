// VqzTestFiles: checks every header and comment block and the CRC-32 of every file's stored bytes,
// then decodes each file whose bytes passed, without writing, to check that it gives the size its
// header records. Entry failures (codes 4-8, 10) are recorded and the walk goes on; a bad magic,
// main header or archive comment block ends it at once, and so does a read past the end (9). A walk
// that stops at anything but an end block ending the file records 11: entries may hide behind it.
// When the archive walks cleanly, its files are decoded ahead on worker threads (decode_ahead.h);
// each result is only used for the entry at the same offset, in its turn, so the outcome and
// every event are those of decoding one by one.
#include "vqzlib/operations.h"

#include "common/crc.h"
#include "common/temp_file.h"
#include "vqzlib/archive_walk.h"
#include "vqzlib/block_reader.h"
#include "vqzlib/container.h"
#include "vqzlib/decode_ahead.h"
#include "vqzlib/decode_entry.h"
#include "vqzlib/io.h"
#include "vqzlib/operation.h"
#include "vqzlib/worker_threads.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvane::vqz {
namespace {

constexpr size_t kCrcPiece = 10240;

enum : int32_t {
    kTestOk = 0,
    kBadMagic = 1,
    kBadMainHeader = 2,
    kBadArchiveComment = 3,
    kBadFileHeader = 4,
    kBadFileComment = 5,
    kBadData = 6,
    kBadFolderHeader = 7,
    kBadFolderComment = 8,
    kUnreadable = 9,
    kBadDecoding = 10,
    kWalkStopsEarly = 11,
};

struct PastTheEnd {};  // a read ran past the end of the archive

// The same stored entry as far as decoding goes.
bool sameEntry(const WalkEntry& a, const WalkEntry& b) {
    return a.name == b.name && a.dataOffset() == b.dataOffset() && a.file.method == b.file.method &&
           a.file.level == b.file.level && a.file.crc == b.file.crc && a.file.packedSize == b.file.packedSize &&
           a.file.originalSize == b.file.originalSize;
}

class IntegrityWalk {
public:
    IntegrityWalk(int fd, uint64_t size) : in_(fd, size), fd_(fd), size_(size) {}

    // Decodes the files of a clean walk of the same archive ahead of their turn.
    void decodeAhead(const ArchiveIndex& index, unsigned threads) {
        std::vector<const WalkEntry*> files;
        for (const WalkEntry& e : index.entries)
            if (e.isFile()) {
                aheadIndex_[e.headerOffset] = {files.size(), &e};
                files.push_back(&e);
            }
        if (!files.empty()) ahead_ = std::make_unique<DecodeAhead>(fd_, std::move(files), systemTempFolder(), threads);
    }

    int32_t run() {
        uint8_t main[kMainHeaderSize];
        read(main, sizeof main);
        if (!hasMagic(main)) return kBadMagic;
        if (!blockCheckMatches(main, sizeof main)) return kBadMainHeader;
        if (mainFlags(main) & kFlagComment) {
            bool good = true;
            readComment(&good);
            if (!good) return kBadArchiveComment;
        }
        for (;;) {
            uint8_t type = 0;
            if (!in_.peek(2, &type)) throw PastTheEnd{};
            if (type == kTypeFile)
                testFile();
            else if (type == kTypeFolder)
                testFolder();
            else
                return endsWithEndBlock(in_) ? recorded_ : kWalkStopsEarly;
        }
    }

private:
    void read(void* out, size_t n) {
        if (!in_.read(out, n)) throw PastTheEnd{};
    }

    // Reads a comment block, skips its text and accounts for both.
    void readComment(bool* good) {
        uint8_t block[kCommentBlockSize];
        read(block, sizeof block);
        *good = blockCheckMatches(block, sizeof block);
        const uint16_t text = commentTextLength(block);
        accounted_ += kCommentBlockSize + text;
        if (!in_.skip(text)) throw PastTheEnd{};
    }

    std::string readName(uint16_t length) {
        std::string name(length, '\0');
        read(name.data(), length);
        return name;
    }

    void testFile() {
        const uint64_t start = in_.position();
        uint8_t h[kFileHeaderSize];
        read(h, sizeof h);
        const FileHeaderFields f = parseFileHeader(h);
        const std::string name = readName(f.nameLength);
        bool failed = false;
        if (name.size() > kMaxNameBytes || !blockCheckMatches(h, sizeof h, name)) failed = record(kBadFileHeader);
        if (f.flags & kFlagComment) {
            bool good = true;
            readComment(&good);
            if (!good) failed = record(kBadFileComment);
        }
        const uint64_t dataAt = in_.position();
        if (f.packedSize > 0 && crcOfNext(f.packedSize) != f.crc) failed = record(kBadData);
        else if (!failed && !decodes(h, name, start, dataAt)) failed = record(kBadDecoding);
        accounted_ += kFileHeaderSize + f.packedSize;
        report(name, failed);
    }

    void testFolder() {
        uint8_t h[kFolderHeaderSize];
        read(h, sizeof h);
        const FolderHeaderFields f = parseFolderHeader(h);
        const std::string name = readName(f.nameLength);
        bool failed = false;
        if (name.size() > kMaxNameBytes || !blockCheckMatches(h, sizeof h, name)) failed = record(kBadFolderHeader);
        if (f.flags & kFlagComment) {
            bool good = true;
            readComment(&good);
            if (!good) failed = record(kBadFolderComment);
        }
        report(name, failed);
    }

    uint32_t crcOfNext(uint32_t length) {
        const uint64_t start = in_.position();
        if (!in_.skip(length)) throw PastTheEnd{};
        Crc32 crc;
        for (uint64_t done = 0; done < length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kCrcPiece, length - done));
            if (!readAt(fd_, start + done, piece_, n)) throw PastTheEnd{};
            crc.update(piece_, n);
            done += n;
        }
        return crc.value();
    }

    // Decodes the file without writing it: the decoder must succeed and give the header's size.
    bool decodes(const uint8_t* header, const std::string& name, uint64_t start, uint64_t dataAt) {
        if (dataAt > static_cast<uint64_t>(kMaxArchiveBytes)) return false;
        WalkEntry e;
        e.name = name;
        e.file = parseFileHeader(header);
        e.headerOffset = static_cast<uint32_t>(start);
        e.commentLength = static_cast<uint32_t>(dataAt - start - kFileHeaderSize - name.size());
        if (ahead_)
            if (const auto at = aheadIndex_.find(e.headerOffset); at != aheadIndex_.end() && sameEntry(*at->second.entry, e))
                if (const std::optional<DecodeOutcome> outcome = ahead_->take(at->second.index, -1, nullptr))
                    return *outcome == DecodeOutcome::Ok;
        return decodeEntry(fd_, e, -1, systemTempFolder(), nullptr) == DecodeOutcome::Ok;
    }

    bool record(int32_t code) {
        recorded_ = code;
        return true;
    }

    void report(const std::string& name, bool failed) {
        ProgressInfo& info = operation().info;
        setField(info.name, std::string_view(name.c_str()));
        info.valueA = failed ? 1 : 0;
        info.valueB = roundedPercent(static_cast<int64_t>(accounted_), static_cast<int64_t>(size_));
        raiseEvent(evTestItem);
    }

    BlockReader in_;
    int fd_;
    uint64_t size_;
    uint64_t accounted_ = kMainHeaderSize;
    int32_t recorded_ = kTestOk;
    uint8_t piece_[kCrcPiece];
    struct Ahead {
        size_t index;
        const WalkEntry* entry;
    };
    std::unordered_map<uint32_t, Ahead> aheadIndex_;  // header offset -> file decoded ahead
    std::unique_ptr<DecodeAhead> ahead_;
};

}  // namespace

int32_t testArchive(const char* archive) {
    if (!archive) return kUnreadable;
    FileHandle file = openForReading(archive);
    uint64_t size = 0;
    if (!file.valid() || !fileSizeOf(file.get(), &size)) return kUnreadable;
    ArchiveIndex index;  // outlives the walk, whose workers decode its entries
    try {
        IntegrityWalk walk(file.get(), size);
        if (const unsigned threads = workerThreadsSetting(); threads != 1 && walkArchive(file.get(), &index) == WalkStatus::Ok)
            walk.decodeAhead(index, threads);
        return walk.run();
    } catch (const PastTheEnd&) {
        return kUnreadable;
    }
}

}  // namespace norvane::vqz
