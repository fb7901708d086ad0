// ACE's LZ77 coder (ACE 1.0, and the base of every ACE 2.0 mode): blocks of Huffman-coded symbols,
// each block sending its own two tables (symbols and lengths) and its symbol count. Symbols are
// literals, copies at one of the last four distances, copies at a distance given by its bit width,
// and (ACE 2.0) a mode change carrying the next mode's parameters.
//
// The dictionary is kept apart from the output: ACE 2.0 feeds it the raw LZ77 bytes of the delta
// and exe modes (whose output is transformed afterwards) and the output of the sound and picture
// modes (which bypass LZ77). It outlives an entry, so that solid entries refer back into it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/formats/ace/ace_huffman.h"
#include "engine/methods/bit_input.h"

namespace norvane::engine::ace {

// The modes of ACE 2.0 and their parameters, as a mode change carries them.
struct AceMode {
    enum : uint8_t { Lz77 = 0, Delta = 1, Exe = 2, Sound8 = 3, Sound16 = 4, Sound32A = 5, Sound32B = 6, Picture = 7 };
    uint8_t mode = Lz77;
    uint8_t deltaDistance = 0;  // Delta: bytes per record
    uint32_t deltaLength = 0;   // Delta: bytes in the block
    uint8_t exeMode = 0;        // Exe: 0 for 16-bit targets, else 32-bit
};

AceMode ReadAceMode(BitInput& in);

enum class Lz77Status { Ok, ModeChange, Damaged };

class AceLz77 {
public:
    static constexpr unsigned kDictionaryBits = 22;

    AceLz77();
    // Starts an entry: forgets the symbols and distances of the last one; without solid, the
    // dictionary too.
    void startEntry(bool solid);
    // Decodes up to want bytes into out (appended). Stops early at a mode change (ModeChange,
    // *next set). A copy that runs past want is finished by the next call.
    Lz77Status read(BitInput& in, size_t want, std::vector<uint8_t>& out, AceMode* next);
    // Bytes that another mode produced, recorded as history for later copies.
    void record(const uint8_t* data, size_t size);

private:
    struct Symbol {
        uint16_t code;
        uint16_t length;
        uint32_t distance;
        AceMode mode;
    };
    bool readBlock(BitInput& in);
    void put(uint8_t c, std::vector<uint8_t>& out) {
        dict_[pos_] = c;
        pos_ = (pos_ + 1) & kMask;
        ++used_;
        out.push_back(c);
    }

    static constexpr size_t kSize = size_t{1} << kDictionaryBits;
    static constexpr size_t kMask = kSize - 1;
    std::vector<uint8_t> dict_;
    size_t pos_ = 0;
    size_t used_ = 0;  // bytes written since the dictionary was last cleared
    std::vector<Symbol> block_;
    size_t next_ = 0;  // first symbol of block_ not yet used
    uint32_t history_[4] = {};
    uint32_t pendingLength_ = 0, pendingDistance_ = 0;
    AceHuffman symbols_, lengths_;
};

}  // namespace norvane::engine::ace
