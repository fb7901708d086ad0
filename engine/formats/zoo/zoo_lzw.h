// ZOO's method 1: LZW with codes of 9 to 13 bits read least significant bit first; code 256
// clears the table, 257 ends the data, new strings start at 258.
#pragma once

#include "engine/lzh/lzh_decoder.h"

#include <vector>

namespace norvane::engine::zoo {

class LzwDecoder : public lzh::Decoder {
public:
    LzwDecoder();
    DecodeStatus decode(ByteSource& in, uint64_t size, DataSink& out) override;

private:
    std::vector<uint16_t> prefix_;
    std::vector<uint8_t> suffix_;
    std::vector<uint8_t> stack_;
};

}  // namespace norvane::engine::zoo
