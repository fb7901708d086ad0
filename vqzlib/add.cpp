// VqzAddFiles: scans the items, then writes a complete new archive - the old entries in their
// order, each copied byte for byte or replaced in its place by the new version of the same name
// (the caller decides through evReplaceQuery), then the new entries - and only then lets it take
// the archive's name. A cancelled or failed add leaves the old archive exactly as it was.
// The files are compressed ahead on worker threads (compress_ahead.h) in the order the writer
// will want them; the archive and every event are the same as when compressing one by one.
#include "vqzlib/operations.h"

#include "common/crc.h"
#include "common/source_file.h"
#include "vqzlib/archive_rewrite.h"
#include "vqzlib/archive_walk.h"
#include "vqzlib/compress_ahead.h"
#include "vqzlib/compress_item.h"
#include "vqzlib/operation.h"
#include "vqzlib/scan.h"
#include "vqzlib/selection.h"
#include "vqzlib/worker_threads.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <unordered_map>

namespace norvane::vqz {
namespace {

constexpr size_t kCopyPiece = 524288;

std::string lowerAsciiCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

FileFacts factsOf(int64_t size, uint32_t attributes, uint32_t dateTime, std::string_view name) {
    FileFacts f{};
    f.size = static_cast<int32_t>(size);
    f.attributes = attributes;
    f.dateTime = dateTime;
    std::memcpy(f.name, name.data(), std::min(name.size(), sizeof f.name - 1));
    return f;
}

// The scan entries not yet written, found by stored name without ASCII case, first in scan order.
class PendingEntries {
public:
    explicit PendingEntries(const std::vector<ScanEntry>& entries) : written_(entries.size(), false) {
        for (size_t i = 0; i < entries.size(); ++i) byName_[lowerAsciiCopy(entries[i].storedName)].push_back(i);
    }

    // Takes the first pending entry named like name out of the pending set; -1 when none.
    ptrdiff_t take(std::string_view name) {
        const auto it = byName_.find(lowerAsciiCopy(name));
        if (it == byName_.end() || it->second.empty()) return -1;
        const size_t i = it->second.front();
        it->second.pop_front();
        written_[i] = true;
        return static_cast<ptrdiff_t>(i);
    }

    bool taken(size_t i) const { return written_[i]; }

private:
    std::vector<bool> written_;
    std::unordered_map<std::string, std::deque<size_t>> byName_;
};

class ArchiveUpdate {
public:
    ArchiveUpdate(const AddOptions& options, ScanList& scan, ArchiveRewrite& out)
        : level_(static_cast<uint8_t>(options.level & 0xFF)), imageMode_(options.imageMode), scan_(scan), out_(out) {
        progress_.totalBytes = scan.totalBytes;
    }

    // Copies or replaces the old entries; false on a write error.
    bool updateOldEntries(int oldFd, const ArchiveIndex& old, PendingEntries& pending) {
        if (!out_.copyFrom(oldFd, 0, old.entriesStart)) return false;
        for (const WalkEntry& e : old.entries) {
            if (operation().goOn == 0) break;
            const ptrdiff_t match = pending.take(e.name);
            bool replace = false;
            if (match >= 0) replace = decideReplace(e, scan_.entries[static_cast<size_t>(match)]);
            if (operation().goOn == 0) break;
            if (replace) {
                const Written written = writeEntry(static_cast<size_t>(match));
                if (written == Written::Failed) return false;
                if (written == Written::Yes) continue;
            }
            // Kept, or its new version could not be read: the old entry as it was.
            if (!out_.copyFrom(oldFd, e.headerOffset, e.entryLength)) return false;
        }
        return true;
    }

    bool writeRemaining(const PendingEntries& pending) {
        for (size_t i = 0; i < scan_.entries.size() && operation().goOn != 0; ++i)
            if (!pending.taken(i) && writeEntry(i) == Written::Failed) return false;
        return true;
    }

    // Compresses ahead the files in the order the writer reaches them when every old entry with
    // a new version is replaced (the ones kept are simply never taken).
    void compressAhead(const ArchiveIndex* old, const PendingEntries& pending, unsigned threads) {
        PendingEntries order = pending;
        std::vector<size_t> sequence;
        if (old)
            for (const WalkEntry& e : old->entries)
                if (const ptrdiff_t match = order.take(e.name); match >= 0) sequence.push_back(size_t(match));
        for (size_t i = 0; i < scan_.entries.size(); ++i)
            if (!order.taken(i)) sequence.push_back(i);
        std::vector<CompressAhead::Job> jobs;
        for (size_t i : sequence) {
            const ScanEntry& e = scan_.entries[i];
            if (e.kind != 'f') continue;
            jobIndex_[i] = jobs.size();
            jobs.push_back({e.fullPath, e.size});
        }
        if (!jobs.empty()) ahead_ = std::make_unique<CompressAhead>(std::move(jobs), level_, imageMode_, threads);
    }

private:
    // True: write the new version in the old one's place. A kept old entry takes the new item's
    // size off the total. Replies other than 0 and 2-5 keep the old entry.
    bool decideReplace(const WalkEntry& old, const ScanEntry& item) {
        if (keepAll_) return keep(item);
        if (replaceAll_) return true;
        FileFacts oldFacts = factsOf(static_cast<int32_t>(old.file.originalSize), old.attributes, old.file.dateTime, old.name);
        FileFacts newFacts = factsOf(item.size, item.attributes, item.dateTime, item.storedName);
        ProgressInfo& info = operation().info;
        info.valueA = reinterpret_cast<intptr_t>(&oldFacts);
        info.valueB = reinterpret_cast<intptr_t>(&newFacts);
        const int32_t reply = raiseEvent(evReplaceQuery);
        info.valueA = 0;
        info.valueB = 0;
        switch (reply) {
        case rcStop: return false;
        case rcNoToAll: keepAll_ = true; return keep(item);
        case rcYes: return true;
        case rcYesToAll: replaceAll_ = true; return true;
        default: return keep(item);
        }
    }

    bool keep(const ScanEntry& item) {
        progress_.totalBytes -= item.size;
        return false;
    }

    enum class Written { Yes, LeftOut, Failed };

    Written writeEntry(size_t index) {
        const ScanEntry& item = scan_.entries[index];
        if (item.kind == 'd') {
            const auto header = makeFolderHeader(item.attributes, item.storedName);
            const bool ok = out_.write(header.data(), header.size()) && out_.write(item.storedName.data(), item.storedName.size());
            return ok ? Written::Yes : Written::Failed;
        }
        if (operation().goOn == 0) return Written::LeftOut;
        ProgressInfo& info = operation().info;
        setField(info.name, item.storedName);
        setField(info.name2, item.fullPath);
        raiseEvent(evAddStart, 0);
        // The file is taken as it is when it is opened: its size goes into the header, and the
        // codecs, which read it by its path, must find it unchanged afterwards. Compressed ahead,
        // a worker opened it the same way and hands the open file over.
        CompressedSource taken;
        if (ahead_) {
            CompressAhead::Taken ready = ahead_->take(jobIndex_.at(index), progress_, item.size);
            if (ready.stopped) return Written::LeftOut;  // goOn is 0: the writing stops here
            taken = std::move(ready.compressed);
        } else {
            taken = compressSource(item.fullPath, level_, imageMode_, progress_);
        }
        if (!taken.source) return leaveOut(item.size);
        SourceFile& source = *taken.source;
        const int64_t size = static_cast<int64_t>(source.size());
        progress_.totalBytes += size - item.size;
        // Checked again here, after the item's events: compressed ahead or not, a file that changed
        // before the writer reached the end of it is left out the same way.
        if (!taken.item || !source.unchangedAt(item.fullPath)) return leaveOut(size);
        const CompressedItem* compressed = taken.item.get();
        const uint64_t entryStart = out_.size();
        int64_t packed = 0;
        switch (writeFileEntry(item, source, *compressed, &packed)) {
        case SourceStatus::Ok: break;
        case SourceStatus::SinkFailed: return Written::Failed;
        default: return out_.truncate(entryStart) ? leaveOut(size) : Written::Failed;
        }
        progress_.finishedBytes += compressed->finalInputPosition;
        info.packedSize = static_cast<int32_t>(packed);
        info.originalSize = static_cast<int32_t>(size);
        raiseEvent(evAddDone, 0);
        return Written::Yes;
    }

    // A file no method could store, or that could not be read as it was: no entry, evAddFailed.
    Written leaveOut(int64_t size) {
        progress_.totalBytes -= size;
        if (operation().goOn != 0) raiseEvent(evAddFailed, 0);
        return Written::LeftOut;
    }

    // Header and name first with a provisional check; the data follows and its CRC-32 and length
    // complete the header, which is then written again in place. SinkFailed: the archive could
    // not be written; any other failure concerns the source (read again when its own bytes are
    // stored).
    SourceStatus writeFileEntry(const ScanEntry& item, SourceFile& source, const CompressedItem& c, int64_t* packed) {
        FileHeaderFields f;
        f.method = c.method;
        f.level = c.level;
        f.dateTime = item.dateTime;
        f.originalSize = static_cast<uint32_t>(source.size());
        f.attributes = item.attributes;
        const uint64_t headerAt = out_.size();
        auto header = makeFileHeader(f, item.storedName);
        if (!out_.write(header.data(), header.size()) || !out_.write(item.storedName.data(), item.storedName.size()))
            return SourceStatus::SinkFailed;

        Crc32 crc;
        const uint64_t dataAt = out_.size();
        const auto sink = [&](const uint8_t* p, size_t n) {
            crc.update(p, n);
            return out_.write(p, n);
        };
        if (c.storeFileItself) {
            const SourceStatus read = source.readAll(kCopyPiece, sink);
            if (read != SourceStatus::Ok) return read;
        } else if (!c.output.forEachPiece(kCopyPiece, sink)) {
            return SourceStatus::SinkFailed;
        }
        *packed = static_cast<int64_t>(out_.size() - dataAt);
        f.crc = crc.value();
        f.packedSize = static_cast<uint32_t>(*packed);
        header = makeFileHeader(f, item.storedName);
        return out_.patch(headerAt, header.data(), header.size()) ? SourceStatus::Ok : SourceStatus::SinkFailed;
    }

    uint8_t level_;
    int32_t imageMode_;
    ScanList& scan_;
    ArchiveRewrite& out_;
    AddProgress progress_;
    bool keepAll_ = false;
    bool replaceAll_ = false;
    std::unique_ptr<CompressAhead> ahead_;
    std::unordered_map<size_t, size_t> jobIndex_;  // scan index -> job
};

}  // namespace

int32_t addFiles(const char* archive, const FileList* items, const AddOptions* options) {
    if (!archive) return 1;
    if (!items || items->count <= 0 || !items->head) return 2;
    if (!options || !*archive) return -1;

    ScanList scan = scanItems(items, options->pathMode, options->noRecurse != 0);

    const std::string archivePath(archive);
    const bool existed = pathExists(archivePath);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(archivePath).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);

    ArchiveRewrite out(archivePath);
    if (!out.ok()) return -1;
    ArchiveUpdate update(*options, scan, out);
    PendingEntries pending(scan.entries);
    ArchiveIndex old;
    FileHandle oldFile;
    if (existed && openAndWalk(archivePath, &oldFile, &old) != WalkStatus::Ok) return 3;
    if (const unsigned threads = workerThreadsSetting(); threads != 1)
        update.compressAhead(existed ? &old : nullptr, pending, threads);
    if (existed) {
        if (!update.updateOldEntries(oldFile.get(), old, pending)) return -1;
    } else {
        const auto header = makeMainHeader();
        if (!out.write(header.data(), header.size())) return -1;
    }
    if (!update.writeRemaining(pending)) return -1;
    const auto end = makeEndBlock();
    if (!out.write(end.data(), end.size())) return -1;
    if (operation().goOn == 0) return -1;
    return out.commit() ? 0 : -1;
}

}  // namespace norvane::vqz
