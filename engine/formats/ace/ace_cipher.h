// ACE's encryption: Blowfish in CBC mode with a zero starting vector, its 160-bit key the SHA-1
// compression of the password in one block (little-endian words, a padding of its own), and the
// 64-bit blocks read as two little-endian words. Each entry starts the chain afresh.
#pragma once

#include <memory>
#include <string>

#include "engine/io/byte_stream.h"

namespace norvane::engine::ace {

// The decrypted packed bytes of an entry. The source below holds whole 8-byte blocks.
class AceDecryptSource : public ByteSource {
public:
    AceDecryptSource(ByteSource& in, const std::string& password);
    ~AceDecryptSource() override;
    int64_t read(uint8_t* buf, size_t n) override;
    // Passwords longer than one SHA-1 block allows are not accepted by ACE either.
    static bool Usable(const std::string& password);

private:
    struct Key;
    ByteSource& in_;
    std::unique_ptr<Key> key_;
    uint32_t chainL_ = 0, chainR_ = 0;
    uint8_t block_[8] = {};
    size_t blockLeft_ = 0;
};

// The key words derived from a password (exposed for tests).
void AceKeyFromPassword(const std::string& password, uint32_t key[5]);

}  // namespace norvane::engine::ace
