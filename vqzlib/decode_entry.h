// Turning one file entry's stored bytes back into the file's bytes: a straight copy for level 0,
// otherwise the method's DeCompressFile fed from memory or from a work file, with the wave codec's
// header moved back to the front afterwards. The stored bytes are checked against the header's
// CRC-32 as they are read, and what comes out against the header's original size, so that an
// entry is only ever called good when its bytes are the ones that were added.
#pragma once

#include "vqzlib/archive_walk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvane::vqz {

// The extract operation's counters for valueB.
struct ExtractProgress {
    int64_t passedBefore = 0;   // stored bytes of the selected entries before this one
    int64_t selectedTotal = 0;  // stored bytes of all selected file entries
};

enum class DecodeOutcome {
    Ok,
    BadCrc,        // the stored bytes differ from the header's CRC-32
    BadData,       // the decoder failed, or the bytes it gave differ in number from the header's
    Unreadable,    // the archive could not be read, or a work file not written
    WriteFailed,   // the target could not take the bytes (disk full, ...)
    Stopped,       // the caller answered 0 to a progress event
};

// Decodes the entry into targetFd (open for writing, empty). targetFd < 0 decodes without
// writing, only to check (the test). With progress, evProgress is raised as the bytes come; without
// it no event is raised. The decoded bytes must number the header's original size; only a
// picture from the image codec may come out shorter (the lossy image mode restores a picture that
// may pack tighter than the original), never longer. workFolder holds the work file when the stored bytes go to the codec
// from a file. Anything but Ok leaves the target's content undefined: the caller discards it.
DecodeOutcome decodeEntry(int archiveFd, const WalkEntry& entry, int targetFd, const std::string& workFolder,
                          const ExtractProgress* progress);

// An entry decoded into memory ahead of its turn: what the codec handed over, chunk by chunk with
// its callback values, and how the decode ended, so that writing it later gives exactly the bytes,
// events and outcome decodeEntry gives.
struct DecodedAhead {
    struct Chunk {
        size_t end = 0;  // the chunk's bytes are bytes[previous chunk's end, end)
        int32_t done = 0;
        int32_t total = 0;
        intptr_t context = 0;
    };
    std::optional<DecodeOutcome> before;  // the entry ended before its codec ran
    std::vector<uint8_t> bytes;
    std::vector<Chunk> chunks;
    bool overrun = false;     // the codec went on past the entry's size; bytes stop at it
    bool incomplete = false;  // the chunks could not all be kept (out of memory)
    int32_t codecResult = 0;
};

// How a decode ahead is shared with the thread that writes it while it runs. bytes is reserved
// to the entry's size before the codec runs; from then on bytes and chunks only change with the
// mutex held, changed is notified after each chunk, and bytes.data() stays where it is. So a
// reader who saw a chunk under the mutex may read that chunk's bytes without it.
struct AheadHandOver {
    std::mutex& mutex;
    std::condition_variable& changed;
    const std::atomic<bool>& stop;  // true: the codec gets 0 at its next chunk
};

// Decodes an entry with a level above 0 into `into`, raising no event and touching no operation
// state, so it may run on any thread. Once stop is true the rest of the decode is not to be used.
void decodeIntoMemory(int archiveFd, const WalkEntry& entry, const std::string& workFolder, DecodedAhead& into,
                      const AheadHandOver& handOver);

// The chunks of a decode done ahead, handed to writeDecoded in order.
class DecodedChunks {
public:
    struct Piece {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        DecodedAhead::Chunk values;
    };
    // The next chunk, once the codec has handed it over; nothing once the decode has ended and
    // every chunk was given.
    virtual std::optional<Piece> next() = 0;
    // The writer stops before the end (as the codec would be told to): the decode may stop too.
    virtual void stop() = 0;
    // The ended decode, after next() gave nothing.
    virtual const DecodedAhead& ended() = 0;

protected:
    ~DecodedChunks() = default;
};

// Writes a decode done ahead into targetFd (as decodeEntry would: empty, or below 0 to only
// check) chunk by chunk as they come, raising the progress events it would raise, and gives its
// outcome.
DecodeOutcome writeDecoded(DecodedChunks& chunks, const WalkEntry& entry, int targetFd,
                           const ExtractProgress* progress);

}  // namespace norvane::vqz
