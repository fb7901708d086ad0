// The packed bytes of one RAR 1.5-4.x entry as its decoder reads them: the entry's stretches in
// each volume joined, and decrypted when the entry is encrypted.
#pragma once

#include <memory>
#include <vector>

#include "engine/crypto/rar3_cipher.h"
#include "engine/formats/rar/rar4_blocks.h"
#include "engine/formats/rar/unpacker.h"

namespace norvane::engine::rar {

class EntryInput : public PackedInput {
public:
    // cipher: a started decryptor, or null for plain data. The parts of an encrypted entry hold
    // whole cipher blocks.
    EntryInput(const FileSource& file, const std::vector<DataPart>& parts, std::unique_ptr<Rar3Decryptor> cipher);
    int64_t read(uint8_t* data, size_t size) override;
    // True when a read failed because the file had fewer bytes than the headers promise.
    bool truncated() const { return truncated_; }

private:
    int64_t readRaw(uint8_t* data, size_t size);

    const FileSource& file_;
    const std::vector<DataPart>& parts_;
    std::unique_ptr<Rar3Decryptor> cipher_;
    size_t part_ = 0;
    uint64_t usedInPart_ = 0;
    // Decrypted bytes not yet handed out (reads need not be multiples of the block size).
    uint8_t block_[Rar3Decryptor::kBlockSize] = {};
    size_t blockLeft_ = 0;
    bool truncated_ = false;
};

}  // namespace norvane::engine::rar
