// Blowfish itself comes from OpenSSL's low-level interface (its key schedule takes the key bytes
// big-endian, which is how the key words are handed to it here); the key derivation is ACE's own.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "engine/formats/ace/ace_cipher.h"

#include "common/byte_order.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>

namespace norvane::engine::ace {
namespace {

// The 64-byte block must hold the password, the 0x80 byte after it and the 4-byte bit length in
// its last word, so 59 bytes is the most that fits.
constexpr size_t kMaxPassword = 64 - 5;

uint32_t rotl(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

// Holds the Blowfish schedule and wipes it when destroyed. The header declares it only, so
// OpenSSL's types stay inside this file.
struct AceDecryptSource::Key {
    BF_KEY bf;
    ~Key() { OPENSSL_cleanse(&bf, sizeof bf); }
};

bool AceDecryptSource::Usable(const std::string& password) { return password.size() <= kMaxPassword; }

void AceKeyFromPassword(const std::string& password, uint32_t key[5]) {
    uint8_t block[64] = {};
    // Longer passwords are cut to 59 bytes here; Usable lets callers turn them away first. For
    // "abc", n = 3, block[3] = 0x80 and w[15] = 24.
    const size_t n = std::min(password.size(), kMaxPassword);
    std::memcpy(block, password.data(), n);
    block[n] = 0x80;
    uint32_t w[80];
    // Words are read little-endian, and the expansion at 377 XORs four earlier words without
    // rotating them.
    for (int i = 0; i < 15; ++i) w[i] = loadLe32(block + 4 * i);
    w[15] = static_cast<uint32_t>(n << 3);
    for (int i = 16; i < 80; ++i) w[i] = w[i - 16] ^ w[i - 14] ^ w[i - 8] ^ w[i - 3];
    const uint32_t init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint32_t a = init[0], b = init[1], c = init[2], d = init[3], e = init[4];
    // Four groups of 20 rounds, each with its own round function and constant.
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t t = rotl(a, 5) + f + e + w[i] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    // The SHA-1 starting values are added back into the five working words to give the key.
    key[0] = a + init[0];
    key[1] = b + init[1];
    key[2] = c + init[2];
    key[3] = d + init[3];
    key[4] = e + init[4];
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(w, sizeof w);
}

AceDecryptSource::AceDecryptSource(ByteSource& in, const std::string& password) : in_(in), key_(std::make_unique<Key>()) {
    uint32_t words[5];
    AceKeyFromPassword(password, words);
    uint8_t bytes[20];
    // Each key word is written most significant byte first. For example, 0x01020304 becomes 01 02
    // 03 04, the order the Blowfish key schedule takes.
    for (int i = 0; i < 5; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
    BF_set_key(&key_->bf, sizeof bytes, bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    OPENSSL_cleanse(words, sizeof words);
}

AceDecryptSource::~AceDecryptSource() { OPENSSL_cleanse(block_, sizeof block_); }

// CBC decryption one 8-byte block at a time. Short reads from `in_` are gathered until a whole
// block is there. The plain block is kept in block_ and handed out over as many calls as needed. A
// read error returns the bytes already copied, or -1 when there are none.
int64_t AceDecryptSource::read(uint8_t* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (blockLeft_ == 0) {
            uint8_t raw[8];
            size_t got = 0;
            while (got < 8) {
                const int64_t r = in_.read(raw + got, 8 - got);
                if (r < 0) return done ? static_cast<int64_t>(done) : -1;
                if (r == 0) break;
                got += static_cast<size_t>(r);
            }
            if (got < 8) break;  // the end, or a stray tail that is no whole block
            BF_LONG data[2] = {loadLe32(raw), loadLe32(raw + 4)};
            // The ciphertext is saved before BF_decrypt overwrites `data` in place, because it
            // becomes the chain value for the next block.
            const uint32_t cl = data[0], cr = data[1];
            BF_decrypt(data, &key_->bf);
            storeLe32(block_, static_cast<uint32_t>(data[0]) ^ chainL_);
            storeLe32(block_ + 4, static_cast<uint32_t>(data[1]) ^ chainR_);
            chainL_ = cl;
            chainR_ = cr;
            blockLeft_ = 8;
        }
        const size_t take = std::min(blockLeft_, n - done);
        // The first byte not yet handed out is at 8 - blockLeft_; with 3 bytes left that is offset
        // 5.
        std::memcpy(buf + done, block_ + 8 - blockLeft_, take);
        blockLeft_ -= take;
        done += take;
    }
    return static_cast<int64_t>(done);
}

}  // namespace norvane::engine::ace
