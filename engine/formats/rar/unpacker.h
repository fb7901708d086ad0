// The decoders of RAR 1.5-4.x data behind one interface, so that the RAR reader picks one by the
// version an entry needs and keeps it from entry to entry in a solid archive (the window and the
// tables carry over). Decoders see plain packed bytes: decryption happens before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/formats/reader.h"
#include "engine/io/byte_stream.h"

namespace norvane::engine::rar {

// The packed bytes of one entry (decrypted, joined across volumes), read front to back: 0 at the
// end of the entry's data, -1 on a read error.
using PackedInput = ByteSource;

// Packed bytes already in memory (filter programs inside a stream, tests, fuzzing). The bytes
// must outlive the input.
using MemoryInput = MemorySource;

enum class UnpackStatus {
    Ok,       // unpackedSize bytes were written
    Damaged,  // the data is not a valid stream for this version (or ends early)
    Stopped,  // the sink asked to stop
};

class Unpacker {
public:
    virtual ~Unpacker() = default;
    // Decodes one entry of unpackedSize bytes into sink. solid: the entry continues the previous
    // entry's window and tables (set for every entry but the first of a solid archive). After
    // Damaged the decoder's state is undefined until an entry with solid == false.
    virtual UnpackStatus unpack(PackedInput& in, uint64_t unpackedSize, bool solid, DataSink& sink) = 0;
};

// Decoders for the unpack versions a RAR 1.5-4.x file header names.
std::unique_ptr<Unpacker> MakeUnpacker15();  // version 15
std::unique_ptr<Unpacker> MakeUnpacker20();  // versions 20 and 26
std::unique_ptr<Unpacker> MakeUnpacker29();  // versions 29 and 36

// The decoder for a file header's unpack version, or null when none reads it.
std::unique_ptr<Unpacker> MakeUnpacker(uint8_t version);

}  // namespace norvane::engine::rar
