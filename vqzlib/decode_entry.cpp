// The decompression adapters. Stored bytes go to the codec from memory when the name holds ".TIF"
// or they are under 1 MiB and not LZMA; otherwise through a work file ("VQZ" prefix) in the work
// folder, or the system temporary folder when the work folder refuses one. Either way their CRC-32
// is taken on the way and a mismatch stops the entry before any codec sees the bytes. The chunk
// callback, like the compression one, reaches its target through a per-thread pointer, so that
// entries can be decoded ahead on worker threads: their chunks are then kept in memory and, as
// they come or later, go through the same writing and reporting as a decode in turn.
#include "vqzlib/decode_entry.h"

#include "common/crc.h"
#include "common/temp_file.h"
#include "vqzlib/codec_binding.h"
#include "vqzlib/operation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <unistd.h>
#include <vector>

namespace norvane::vqz {
namespace {

constexpr size_t kCopyPiece = 524288;
constexpr int64_t kMemorySourceLimit = 1048576;
constexpr size_t kWaveHeader = 44;

struct DecodeSink {
    int fd = -1;           // below 0: the bytes are only counted
    int64_t written = 0;   // bytes as the codec gave them
    int64_t limit = 0;
    const ExtractProgress* progress = nullptr;  // null: no progress events
    DecodedAhead* recording = nullptr;          // set: chunks are kept, nothing written or raised
    const AheadHandOver* handOver = nullptr;    // with recording
    uint8_t tail[kWaveHeader] = {};  // the last 44 bytes written, for the wave fix
    bool overrun = false, writeFailed = false, stopped = false;
};

thread_local DecodeSink* g_sink = nullptr;

struct SinkScope {
    explicit SinkScope(DecodeSink* s) { g_sink = s; }
    ~SinkScope() { g_sink = nullptr; }
};

void keepTail(DecodeSink* s, const uint8_t* p, size_t n) {
    if (n >= kWaveHeader) {
        std::memcpy(s->tail, p + n - kWaveHeader, kWaveHeader);
    } else {
        std::memmove(s->tail, s->tail + n, kWaveHeader - n);
        std::memcpy(s->tail + kWaveHeader - n, p, n);
    }
}

bool putDecoded(DecodeSink* s, const uint8_t* p, size_t n) {
    if (static_cast<int64_t>(n) > s->limit - s->written) {
        s->overrun = true;
        return false;
    }
    if (s->fd >= 0 && !writeAll(s->fd, p, n)) {
        s->writeFailed = true;
        return false;
    }
    s->written += static_cast<int64_t>(n);
    keepTail(s, p, n);
    return true;
}

// Raises evProgress for an extraction (a test raises none) and notes a 0 reply.
int32_t reportProgress(DecodeSink* s, int64_t done, int64_t total, intptr_t user) {
    if (!s->progress) return rcContinue;
    ProgressInfo& info = operation().info;
    info.valueA = roundedPercent(done, total);
    info.valueB = roundedPercent(s->progress->passedBefore + done, s->progress->selectedTotal);
    const int32_t reply = raiseEvent(evProgress, user);
    if (reply == 0) s->stopped = true;
    return reply;
}

// One chunk of decoded bytes, written and reported; the reply goes back to the codec.
int32_t takeChunk(DecodeSink* s, const uint8_t* p, int32_t length, int32_t done, int32_t total, intptr_t context) {
    if (p && length > 0 && !putDecoded(s, p, static_cast<size_t>(length))) return 0;
    if (total <= 0) return s->progress ? raiseEvent(evProgress, context) : rcContinue;
    return reportProgress(s, done, total, context);
}

// One chunk kept for the writer; past the entry's size the codec is stopped as writing would stop
// it.
int32_t recordChunk(DecodeSink* s, intptr_t context, const DLL_CALLBACK_DE_STRUCT* c) {
    const AheadHandOver& handOver = *s->handOver;
    if (handOver.stop.load(std::memory_order_relaxed)) return 0;
    DecodedAhead& r = *s->recording;
    const int64_t n = c->chunk && c->length > 0 ? c->length : 0;
    {
        const std::lock_guard<std::mutex> lock(handOver.mutex);
        if (n > s->limit - s->written) {
            r.overrun = true;
        } else {
            try {
                r.chunks.push_back({r.bytes.size() + static_cast<size_t>(n), c->done, c->total, context});
            } catch (const std::exception&) {
                r.incomplete = true;
            }
            // Within the room reserved up front: the bytes do not move.
            if (!r.incomplete) r.bytes.insert(r.bytes.end(), c->chunk, c->chunk + n);
        }
    }
    handOver.changed.notify_all();
    if (r.overrun || r.incomplete) return 0;
    s->written += n;
    return 1;
}

int32_t NORVANE_STDCALL decodeChunk(intptr_t context, DLL_CALLBACK_DE_STRUCT* c) {
    DecodeSink* s = g_sink;
    if (!s || !c) return 0;
    if (s->recording) return recordChunk(s, context, c);
    return takeChunk(s, c->chunk, c->length, c->done, c->total, context);
}

// Level 0: the stored bytes are the file's; copied (and their CRC-32 taken) piece by piece, with
// a progress event per piece. A 0 reply stops the copy, as it stops a codec.
DecodeOutcome copyStored(int archiveFd, const WalkEntry& e, DecodeSink* s) {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kCopyPiece, e.file.packedSize)));
    Crc32 crc;
    const int64_t packed = e.file.packedSize;
    for (int64_t copied = 0; copied < packed;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kCopyPiece, packed - copied));
        if (!readAt(archiveFd, e.dataOffset() + static_cast<uint64_t>(copied), piece.data(), n))
            return DecodeOutcome::Unreadable;
        crc.update(piece.data(), n);
        if (!putDecoded(s, piece.data(), n)) return s->writeFailed ? DecodeOutcome::WriteFailed : DecodeOutcome::BadData;
        copied += static_cast<int64_t>(n);
        if (reportProgress(s, copied, packed, operation().user) == 0) return DecodeOutcome::Stopped;
    }
    return crc.value() == e.file.crc ? DecodeOutcome::Ok : DecodeOutcome::BadCrc;
}

// A work file holding exactly the stored bytes; removed when it goes out of scope.
class WorkFile {
public:
    ~WorkFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // Copies the stored bytes into a new work file; *crc receives their CRC-32.
    DecodeOutcome create(int archiveFd, const WalkEntry& e, const std::string& workFolder, uint32_t* crc) {
        int fd = -1;
        path_ = createTempFile(workFolder.empty() ? systemTempFolder() : workFolder, "VQZ", &fd);
        if (path_.empty()) path_ = createTempFile(systemTempFolder(), "VQZ", &fd);
        if (path_.empty()) return DecodeOutcome::Unreadable;
        FileHandle out(fd);
        std::vector<uint8_t> piece(kCopyPiece);
        Crc32 sum;
        for (uint64_t copied = 0; copied < e.file.packedSize;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, e.file.packedSize - copied));
            if (!readAt(archiveFd, e.dataOffset() + copied, piece.data(), n) || !writeAll(out.get(), piece.data(), n))
                return DecodeOutcome::Unreadable;
            sum.update(piece.data(), n);
            copied += n;
        }
        *crc = sum.value();
        return DecodeOutcome::Ok;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The wave codec writes the 44-byte sound header last; the file wants it first, and the first 44
// bytes of the raw output are the header's placeholder. Done in place: the kept tail goes over
// the front and the end is cut off. The size the file ends up with is returned in *finalSize.
bool moveWaveHeaderToFront(const DecodeSink& s, int64_t* finalSize) {
    *finalSize = s.written;
    if (s.written < static_cast<int64_t>(kWaveHeader)) return true;
    *finalSize = std::max<int64_t>(kWaveHeader, s.written - static_cast<int64_t>(kWaveHeader));
    return s.fd < 0 || (::pwrite(s.fd, s.tail, kWaveHeader, 0) == static_cast<ssize_t>(kWaveHeader) &&
                        ::ftruncate(s.fd, *finalSize) == 0);
}

int64_t expectedDecodedSize(const WalkEntry& e) { return e.file.originalSize; }

bool sizeAgrees(const WalkEntry& e, int64_t decoded) {
    const int64_t expected = expectedDecodedSize(e);
    if (e.file.method == kMethodImage && e.file.level > 0) return decoded <= expected && (decoded > 0) == (expected > 0);
    return decoded == expected;
}

// Sizes are 32-bit signed in the records: a header claiming 2 GiB or more cannot be right.
bool sizesFit(const WalkEntry& e) {
    const uint32_t largest = static_cast<uint32_t>(kMaxArchiveBytes);
    return e.file.packedSize <= largest && e.file.originalSize <= largest;
}

DecodeSink sinkFor(const WalkEntry& e, int targetFd, const ExtractProgress* progress) {
    DecodeSink sink;
    sink.fd = targetFd;
    sink.progress = progress;
    // The wave codec's raw output carries its 44-byte header twice until the fix below.
    sink.limit = expectedDecodedSize(e) + (e.file.method == kMethodWave && e.file.level > 0 ? kWaveHeader : 0);
    return sink;
}

// How running an entry's codec went: an outcome when the entry ended before the codec ran,
// otherwise the codec's result.
struct CodecRun {
    std::optional<DecodeOutcome> before;
    int32_t result = 0;
};

// Checks the stored bytes of an entry with a level above 0 and runs its codec into the sink.
CodecRun runCodec(int archiveFd, const WalkEntry& e, const std::string& workFolder, DecodeSink* sink) {
    if (e.file.packedSize == 0) {
        if (e.file.crc != 0) return {DecodeOutcome::BadCrc, 0};  // the CRC-32 of no bytes
        return {e.file.originalSize == 0 ? DecodeOutcome::Ok : DecodeOutcome::BadData, 0};
    }

    DECOMPRESS_PARA_STRUCT para{};
    para.name = e.name.c_str();
    para.level = e.file.level;
    para.packedSize = static_cast<int32_t>(e.file.packedSize);
    const size_t folderLength = std::min(workFolder.size(), sizeof para.workFolder - 1);
    std::memcpy(para.workFolder, workFolder.data(), folderLength);

    std::vector<uint8_t> memory;
    WorkFile workFile;
    uint32_t storedCrc = 0;
    const bool fromMemory = e.name.find(".TIF") != std::string::npos ||
                            (e.file.packedSize < kMemorySourceLimit && e.file.method != kMethodLzma);
    if (fromMemory) {
        memory.resize(e.file.packedSize);  // the walk saw these bytes inside the file
        if (!readAt(archiveFd, e.dataOffset(), memory.data(), memory.size())) return {DecodeOutcome::Unreadable, 0};
        storedCrc = norvane::crc32(memory.data(), memory.size());
        para.sourceKind = 0;
        para.data = memory.data();
    } else {
        if (const DecodeOutcome made = workFile.create(archiveFd, e, workFolder, &storedCrc); made != DecodeOutcome::Ok)
            return {made, 0};
        para.sourceKind = 1;
        para.sourceFile = workFile.path().c_str();
    }
    if (storedCrc != e.file.crc) return {DecodeOutcome::BadCrc, 0};

    const DeCompressFileFn decompress = decoderFor(e.file.method).decompress;
    if (!decompress) return {DecodeOutcome::BadData, 0};
    const SinkScope scope(sink);
    return {std::nullopt, decompress(&para, decodeChunk)};
}

// The outcome once the codec has returned.
DecodeOutcome finish(DecodeSink& sink, const WalkEntry& e, int32_t codecResult) {
    if (sink.stopped) return DecodeOutcome::Stopped;
    if (sink.writeFailed) return DecodeOutcome::WriteFailed;
    if (codecResult == 0 || sink.overrun) return DecodeOutcome::BadData;
    int64_t decoded = sink.written;
    if (e.file.method == kMethodWave && !moveWaveHeaderToFront(sink, &decoded)) return DecodeOutcome::WriteFailed;
    return sizeAgrees(e, decoded) ? DecodeOutcome::Ok : DecodeOutcome::BadData;
}

}  // namespace

DecodeOutcome decodeEntry(int archiveFd, const WalkEntry& e, int targetFd, const std::string& workFolder,
                          const ExtractProgress* progress) {
    if (!sizesFit(e)) return DecodeOutcome::BadData;
    DecodeSink sink = sinkFor(e, targetFd, progress);
    if (e.file.level == 0) {
        // The stored bytes are the file: the header's two sizes must agree.
        if (e.file.packedSize != e.file.originalSize) return DecodeOutcome::BadData;
        const SinkScope scope(&sink);
        return copyStored(archiveFd, e, &sink);
    }
    const CodecRun run = runCodec(archiveFd, e, workFolder, &sink);
    return run.before ? *run.before : finish(sink, e, run.result);
}

void decodeIntoMemory(int archiveFd, const WalkEntry& e, const std::string& workFolder, DecodedAhead& into,
                      const AheadHandOver& handOver) {
    if (!sizesFit(e)) {
        into.before = DecodeOutcome::BadData;
        return;
    }
    DecodeSink sink = sinkFor(e, -1, nullptr);
    sink.recording = &into;
    sink.handOver = &handOver;
    into.bytes.reserve(static_cast<size_t>(sink.limit));  // before the first chunk, which readers wait for
    const CodecRun run = runCodec(archiveFd, e, workFolder, &sink);
    into.before = run.before;
    into.codecResult = run.result;
}

DecodeOutcome writeDecoded(DecodedChunks& chunks, const WalkEntry& e, int targetFd, const ExtractProgress* progress) {
    DecodeSink sink = sinkFor(e, targetFd, progress);
    while (const std::optional<DecodedChunks::Piece> piece = chunks.next()) {
        const DecodedAhead::Chunk& c = piece->values;
        if (takeChunk(&sink, piece->bytes, static_cast<int32_t>(piece->length), c.done, c.total, c.context) == 0) {
            // A 0 reply (or a failed write) stops the codec, which then fails.
            chunks.stop();
            return finish(sink, e, 0);
        }
    }
    const DecodedAhead& decoded = chunks.ended();
    if (decoded.before) return *decoded.before;
    if (decoded.incomplete) return DecodeOutcome::Unreadable;
    sink.overrun = decoded.overrun;
    return finish(sink, e, decoded.codecResult);
}

}  // namespace norvane::vqz
