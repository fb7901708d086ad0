// The decompression adapters. Stored bytes go to the codec from memory when the name holds ".TIF"
// or they are under 1 MiB and not LZMA; otherwise through a work file ("VQZ" prefix) in the work
// folder, or the system temporary folder when the work folder refuses one. The chunk callback,
// like the compression one, reaches its target through a process-wide pointer.
#include "vqzlib/decode_entry.h"

#include "common/temp_file.h"
#include "vqzlib/codec_binding.h"
#include "vqzlib/operation.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace norvane::vqz {
namespace {

constexpr size_t kCopyPiece = 524288;
constexpr int64_t kMemorySourceLimit = 1048576;
constexpr size_t kWaveHeader = 44;

struct DecodeSink {
    int fd = -1;
    int64_t written = 0;
    int64_t limit = 0;
    const ExtractProgress* progress = nullptr;
    uint8_t tail[kWaveHeader] = {};  // the last 44 bytes written, for the wave fix
    bool overrun = false;
};

DecodeSink* g_sink = nullptr;

void keepTail(DecodeSink* s, const uint8_t* p, size_t n) {
    if (n >= kWaveHeader) {
        std::memcpy(s->tail, p + n - kWaveHeader, kWaveHeader);
    } else {
        std::memmove(s->tail, s->tail + n, kWaveHeader - n);
        std::memcpy(s->tail + kWaveHeader - n, p, n);
    }
}

bool writeDecoded(DecodeSink* s, const uint8_t* p, size_t n) {
    if (static_cast<int64_t>(n) > s->limit - s->written) {
        s->overrun = true;
        return false;
    }
    if (!writeAll(s->fd, p, n)) return false;
    s->written += static_cast<int64_t>(n);
    keepTail(s, p, n);
    return true;
}

int32_t NORVANE_STDCALL decodeChunk(intptr_t context, DLL_CALLBACK_DE_STRUCT* c) {
    DecodeSink* s = g_sink;
    if (!s || !c) return 0;
    if (c->chunk && c->length > 0 && !writeDecoded(s, c->chunk, static_cast<size_t>(c->length))) return 0;
    if (c->total > 0) {
        ProgressInfo& info = operation().info;
        info.valueA = roundedPercent(c->done, c->total);
        info.valueB = roundedPercent(s->progress->passedBefore + c->done, s->progress->selectedTotal);
    }
    return raiseEvent(evProgress, context);
}

// Level 0: the stored bytes are the file's; copied with a progress event per piece. A 0 reply
// stops the copy, as it stops a codec.
bool copyStored(int archiveFd, const WalkEntry& e, DecodeSink* s) {
    std::vector<uint8_t> piece(kCopyPiece);
    const int64_t packed = e.file.packedSize;
    for (int64_t copied = 0; copied < packed;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(kCopyPiece, packed - copied));
        if (!readAt(archiveFd, e.dataOffset() + static_cast<uint64_t>(copied), piece.data(), n) ||
            !writeDecoded(s, piece.data(), n))
            return false;
        copied += static_cast<int64_t>(n);
        ProgressInfo& info = operation().info;
        info.valueA = roundedPercent(copied, packed);
        info.valueB = roundedPercent(s->progress->passedBefore + copied, s->progress->selectedTotal);
        if (raiseEvent(evProgress) == 0) return false;
    }
    return true;
}

// A work file holding exactly the stored bytes; removed when it goes out of scope.
class WorkFile {
public:
    ~WorkFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool create(int archiveFd, const WalkEntry& e, const std::string& workFolder) {
        int fd = -1;
        path_ = createTempFile(workFolder.empty() ? systemTempFolder() : workFolder, "VQZ", &fd);
        if (path_.empty()) path_ = createTempFile(systemTempFolder(), "VQZ", &fd);
        if (path_.empty()) return false;
        FileHandle out(fd);
        std::vector<uint8_t> piece(kCopyPiece);
        for (uint64_t copied = 0; copied < e.file.packedSize;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyPiece, e.file.packedSize - copied));
            if (!readAt(archiveFd, e.dataOffset() + copied, piece.data(), n) || !writeAll(out.get(), piece.data(), n))
                return false;
            copied += n;
        }
        return true;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The wave codec writes the 44-byte sound header last; the file wants it first, and the first 44
// bytes of the raw output are the header's placeholder. Done in place: the kept tail goes over
// the front and the end is cut off.
bool moveWaveHeaderToFront(const DecodeSink& s) {
    if (s.written < static_cast<int64_t>(kWaveHeader)) return true;
    const int64_t length = std::max<int64_t>(kWaveHeader, s.written - static_cast<int64_t>(kWaveHeader));
    return ::pwrite(s.fd, s.tail, kWaveHeader, 0) == static_cast<ssize_t>(kWaveHeader) &&
           ::ftruncate(s.fd, length) == 0;
}

}  // namespace

int64_t decodedSizeLimit(const WalkEntry& e) {
    const int64_t original = e.file.originalSize;
    return e.file.method == kMethodWave ? original + static_cast<int64_t>(kWaveHeader) : original;
}

bool decodeEntry(int archiveFd, const WalkEntry& e, int targetFd, const std::string& workFolder,
                 const ExtractProgress& progress) {
    DecodeSink sink;
    sink.fd = targetFd;
    sink.progress = &progress;
    sink.limit = decodedSizeLimit(e);
    struct SinkScope {
        explicit SinkScope(DecodeSink* s) { g_sink = s; }
        ~SinkScope() { g_sink = nullptr; }
    } scope(&sink);

    // Sizes are 32-bit signed in the records; a header claiming 2 GiB or more is taken as no size.
    const bool packedPositive = e.file.packedSize > 0 && e.file.packedSize <= static_cast<uint32_t>(kMaxArchiveBytes);
    const bool originalPositive = e.file.originalSize > 0 && e.file.originalSize <= static_cast<uint32_t>(kMaxArchiveBytes);
    if (e.file.level == 0) {
        sink.limit = e.file.packedSize;  // the stored bytes are the file, whatever the header says
        return !originalPositive || copyStored(archiveFd, e, &sink);
    }
    if (!packedPositive || !originalPositive) return true;  // nothing to decode: the target stays empty

    DECOMPRESS_PARA_STRUCT para{};
    para.name = e.name.c_str();
    para.level = e.file.level;
    para.packedSize = static_cast<int32_t>(e.file.packedSize);
    const size_t folderLength = std::min(workFolder.size(), sizeof para.workFolder - 1);
    std::memcpy(para.workFolder, workFolder.data(), folderLength);

    std::vector<uint8_t> memory;
    WorkFile workFile;
    const bool fromMemory = e.name.find(".TIF") != std::string::npos ||
                            (e.file.packedSize < kMemorySourceLimit && e.file.method != kMethodLzma);
    if (fromMemory) {
        memory.resize(e.file.packedSize);  // the walk saw these bytes inside the file
        if (!readAt(archiveFd, e.dataOffset(), memory.data(), memory.size())) return false;
        para.sourceKind = 0;
        para.data = memory.data();
    } else {
        if (!workFile.create(archiveFd, e, workFolder)) return false;
        para.sourceKind = 1;
        para.sourceFile = workFile.path().c_str();
    }

    const DeCompressFileFn decompress = decoderFor(e.file.method).decompress;
    if (!decompress) return false;
    decompress(&para, decodeChunk);  // its result is not used: the test checks data by CRC-32
    if (e.file.method == kMethodWave && !moveWaveHeaderToFront(sink)) return false;
    return !sink.overrun;
}

}  // namespace norvane::vqz
