// Decodes one ACE entry: stored, ACE 1.0 LZ77, or ACE 2.0 "blocked" data, where LZ77 alternates
// with modes that transform its output (delta: records of a fixed size stored as byte planes of
// differences; exe: x86 call and jump targets stored relative to their position) or replace it
// (sound, picture). The LZ77 dictionary outlives an entry, for solid archives.
#pragma once

#include <cstdint>
#include <string>

#include "engine/formats/ace/ace_lz77.h"
#include "engine/io/byte_stream.h"

namespace norvane::engine::ace {

enum class AceMethod : uint8_t { Stored = 0, Lz77 = 1, Blocked = 2 };

enum class AceStatus {
    Ok,           // size bytes were written
    Damaged,      // the data is no valid stream (or ends early)
    Unsupported,  // a mode this decoder does not read (*what names it)
    Stopped,      // the sink asked to stop
};

class AceDecoder {
public:
    // Decodes an entry of size bytes from packed (decrypted already) into sink. solid: the entry
    // continues the previous one's dictionary.
    AceStatus unpack(ByteSource& packed, AceMethod method, uint64_t size, bool solid, DataSink& sink,
                     std::string* what);

private:
    AceStatus unpackStored(ByteSource& packed, uint64_t size, DataSink& sink);
    AceStatus unpackBlocked(BitInput& in, uint64_t size, bool modesAllowed, DataSink& sink, std::string* what);

    AceLz77 lz77_;
};

// Rewrites the call and jump targets of an exe-mode block in place; fileOffset is where data
// starts in the entry. Returns how many bytes at the end are held back: an opcode whose operand
// lies beyond the block (only when more of the same mode follows: final is false).
size_t UnfilterExe(uint8_t* data, size_t size, uint64_t fileOffset, bool rel32, bool final);

// Undoes the delta mode in place: a running sum over the bytes (carried in *last from block to
// block of the entry), then the planes of distance bytes each interleaved back into records.
// False when the block does not split into whole planes.
bool UnfilterDelta(std::vector<uint8_t>& data, unsigned distance, uint8_t* last);

}  // namespace norvane::engine::ace
