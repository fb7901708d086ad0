// Compressing one file for the archive: runs the method chain with the codec libraries (or the
// built-in store copier), collects the output through the chunk callback, raises evProgress, and
// falls back to the file's own bytes when the compressed form is not smaller.
#pragma once

#include "common/source_file.h"
#include "vqzlib/output_buffer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace norvane::vqz {

// The add operation's byte counters, read by the chunk callback for valueB.
struct AddProgress {
    int64_t finishedBytes = 0;  // input bytes of the items finished before the current one
    int64_t totalBytes = 0;     // what the scan found, less failed and kept items
};

struct CompressedItem {
    explicit CompressedItem(int64_t sourceSize) : output(sourceSize) {}
    uint8_t method = 0;
    uint8_t level = 0;              // header level: 0 when the stored bytes are the file's own
    bool storeFileItself = false;   // stored bytes = the source file, read again when writing
    OutputBuffer output;            // the stored bytes otherwise
    int64_t finalInputPosition = 0; // the last `done` the successful codec reported
};

// One chunk callback of a codec, kept for raising evProgress later on the caller's thread.
struct ChunkEvent {
    int32_t done = 0;
    int32_t total = 0;
    intptr_t context = 0;
};

// Where a compression on a worker thread leaves its chunk callbacks instead of raising events:
// record() keeps each one and returns the reply the codec gets (0 once the work is to stop).
class ChunkRecorder {
public:
    virtual ~ChunkRecorder() = default;
    virtual int32_t record(const ChunkEvent& event) = 0;
    // The file was opened with this size, before any chunk callback.
    virtual void opened(int64_t size) { (void)size; }
};

// Null when no method could store the file. Without a recorder every chunk callback raises
// evProgress on this thread (and the reply goes back to the codec); with one, no event is raised
// and the operation state is not touched, so it may run on any thread.
std::unique_ptr<CompressedItem> compressItem(const std::string& path, int64_t size, uint8_t level,
                                             int32_t imageMode, const AddProgress& progress,
                                             ChunkRecorder* recorder = nullptr);

// A file opened for the archive and its compressed form. source null: it could not be opened
// (or is too large for an archive); item null: no method could store it, or it changed while the
// codecs read it. The open source stays with the writer, which reads it again when the file's own
// bytes are stored.
struct CompressedSource {
    std::unique_ptr<SourceFile> source;
    std::unique_ptr<CompressedItem> item;
};

// Opens path and compresses it with the size found at opening; recorder as for compressItem.
CompressedSource compressSource(const std::string& path, uint8_t level, int32_t imageMode,
                                const AddProgress& progress, ChunkRecorder* recorder = nullptr);

// evProgress for one chunk callback of the current item, with valueA and valueB as a codec's
// callback sets them; returns the reply.
int32_t raiseChunkProgress(const ChunkEvent& event, const AddProgress& progress);

}  // namespace norvane::vqz
