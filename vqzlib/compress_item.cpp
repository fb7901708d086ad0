// The compression adapters: the chunk callback given to every CompressFile, the store copier
// (1 MiB pieces, context 0) and the glue between the method chain and the codec libraries.
// The chunk callback has no pointer of ours (its context belongs to the codec), so the item being
// compressed is reached through a per-thread pointer: workers compress items of their own.
#include "vqzlib/compress_item.h"

#include "common/source_file.h"
#include "vqzlib/codec_binding.h"
#include "vqzlib/container.h"
#include "vqzlib/method_choice.h"
#include "vqzlib/operation.h"

#include <fcntl.h>
#include <vector>

namespace norvane::vqz {
namespace {

constexpr size_t kStoreCopierPiece = 1048576;

struct CompressSink {
    OutputBuffer* output = nullptr;
    const AddProgress* progress = nullptr;
    ChunkRecorder* recorder = nullptr;
    int64_t inputPosition = 0;
    int64_t packedCount = 0;
    bool outputFailed = false;
};

thread_local CompressSink* g_sink = nullptr;

int32_t NORVANE_STDCALL compressChunk(intptr_t context, DLL_CALLBACK_STRUCT* c) {
    CompressSink* s = g_sink;
    if (!s || !c) return 0;
    if (c->chunk && c->length > 0) {
        if (!s->output->append(c->chunk, static_cast<size_t>(c->length))) {
            s->outputFailed = true;
            return 0;
        }
        s->packedCount += c->length;
    }
    s->inputPosition = c->done;
    const ChunkEvent event{c->done, c->total, context};
    return s->recorder ? s->recorder->record(event) : raiseChunkProgress(event, *s->progress);
}

// The built-in method 0: the file's bytes as they are, through the same callback as a codec. A
// file that changes while it is copied fails, like one that cannot be read.
int32_t NORVANE_STDCALL storeCopier(COMPRESS_PARA_STRUCT* para, ChunkCallback callback) {
    SourceFile in;
    if (in.open(para->sourcePath) != SourceStatus::Ok || in.size() > static_cast<uint64_t>(kMaxArchiveBytes)) return 0;
    const auto total = static_cast<int32_t>(in.size());
    int32_t done = 0;
    const auto hand = [&](uint8_t* piece, size_t n) {
        done += static_cast<int32_t>(n);
        DLL_CALLBACK_STRUCT c{total, done, static_cast<int32_t>(n), piece};
        return callback(0, &c) != 0;
    };
    return in.readAll(kStoreCopierPiece, hand) == SourceStatus::Ok ? 1 : 0;
}

// Bits per pixel of a bitmap: the 16-bit value at offset 28.
bool bitmapHas24Bits(const std::string& path) {
    FileHandle in = openForReading(path);
    uint8_t bits[2];
    return in.valid() && readAt(in.get(), 28, bits, 2) && loadLe16(bits) == 24;
}

bool tiffProbeSaysImage(const std::string& path) {
    const ProbeTiffFn probe = codecTable().probeTiff;
    if (!probe) return false;
    int32_t takeIt = 0;
    probe(path.c_str(), &takeIt);
    return takeIt == 1;
}

}  // namespace

int32_t raiseChunkProgress(const ChunkEvent& event, const AddProgress& progress) {
    ProgressInfo& info = operation().info;
    if (event.total > 0) {
        info.valueA = roundedPercent(event.done, event.total);
        info.valueB = roundedPercent(progress.finishedBytes + event.done, progress.totalBytes);
    } else {
        info.valueA = 0;
    }
    return raiseEvent(evProgress, event.context);
}

std::unique_ptr<CompressedItem> compressItem(const std::string& path, int64_t size, uint8_t level,
                                             int32_t imageMode, const AddProgress& progress,
                                             ChunkRecorder* recorder) {
    auto item = std::make_unique<CompressedItem>(size);
    CompressSink sink;
    sink.output = &item->output;
    sink.progress = &progress;
    sink.recorder = recorder;
    struct SinkScope {
        explicit SinkScope(CompressSink* s) { g_sink = s; }
        ~SinkScope() { g_sink = nullptr; }
    } scope(&sink);

    static const char kEmpty[] = "";
    const auto run = [&](const Attempt& a) {
        item->output.clear();
        sink.inputPosition = 0;
        sink.packedCount = 0;
        sink.outputFailed = false;
        const CompressFileFn fn = a.storeCopier ? storeCopier : codecTable().byMethod[a.method].compress;
        if (!fn) return AttemptResult::Failed;
        COMPRESS_PARA_STRUCT para{};
        para.sourcePath = path.c_str();
        para.option = a.option;
        para.extra = kEmpty;
        const int32_t result = fn(&para, compressChunk);
        if (sink.outputFailed) return AttemptResult::Error;
        return (result & 0xFFFF) ? AttemptResult::Succeeded : AttemptResult::Failed;
    };

    ChoiceInput in;
    in.upperExt = upperExtension(path);
    in.size = size;
    in.level = level;
    in.imageMode = imageMode;
    in.tiffProbeSaysImage = [&] { return tiffProbeSaysImage(path); };
    in.bitmapHas24Bits = [&] { return bitmapHas24Bits(path); };
    const std::optional<Attempt> stored = runMethodChain(in, run);
    if (!stored) return nullptr;

    item->method = stored->method;
    item->level = stored->headerLevel;
    item->finalInputPosition = sink.inputPosition;
    if (static_cast<int64_t>(item->output.size()) >= size && !stored->storeCopier) {
        // Not smaller: keep the file's own bytes (the store copier's output already is them).
        item->output.clear();
        item->storeFileItself = true;
        item->level = 0;
    }
    return item;
}


CompressedSource compressSource(const std::string& path, uint8_t level, int32_t imageMode,
                                const AddProgress& progress, ChunkRecorder* recorder) {
    CompressedSource r;
    auto source = std::make_unique<SourceFile>();
    if (source->open(path) != SourceStatus::Ok || source->size() > static_cast<uint64_t>(kMaxArchiveBytes)) return r;
    const int64_t size = static_cast<int64_t>(source->size());
    if (recorder) recorder->opened(size);
    r.item = compressItem(path, size, level, imageMode, progress, recorder);
    if (r.item && !source->unchangedAt(path)) r.item.reset();
    r.source = std::move(source);
    return r;
}

}  // namespace norvane::vqz
