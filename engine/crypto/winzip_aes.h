// WinZip AES encryption of ZIP entries (AE-2, 256-bit keys): PBKDF2-HMAC-SHA1 with 1000 rounds
// over a random 16-byte salt gives the AES key, the HMAC key and a 2-byte password verifier; data
// is encrypted with AES in counter mode (little-endian counter from 1) and authenticated by the
// first 10 bytes of HMAC-SHA1 over the encrypted data. Key material is wiped on destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace norvane::engine {

class WinZipAesEncryptor {
public:
    static constexpr size_t kSaltSize = 16;
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kAuthCodeSize = 10;
    // What encryption adds to an entry's stored size.
    static constexpr size_t kOverhead = kSaltSize + kVerifierSize + kAuthCodeSize;
    static constexpr uint8_t kStrength256 = 3;

    WinZipAesEncryptor() = default;
    ~WinZipAesEncryptor();
    WinZipAesEncryptor(const WinZipAesEncryptor&) = delete;
    WinZipAesEncryptor& operator=(const WinZipAesEncryptor&) = delete;

    // Draws a fresh salt and derives the keys. False when randomness or OpenSSL fails.
    bool start(std::string_view password);
    // Salt followed by the password verifier: the bytes that precede the encrypted data.
    const uint8_t* preamble() const { return preamble_; }
    static constexpr size_t kPreambleSize = kSaltSize + kVerifierSize;

    // Encrypts in place and feeds the result to the authentication code.
    bool encrypt(uint8_t* data, size_t size);
    // The authentication code that follows the encrypted data.
    bool finish(uint8_t code[kAuthCodeSize]);

private:
    bool derive(std::string_view password);
    bool refillKeystream();
    void release();

    uint8_t preamble_[kPreambleSize] = {};
    uint8_t counter_[16] = {};
    uint8_t keystream_[16 * 256] = {};
    size_t keystreamUsed_ = sizeof keystream_;
    EVP_CIPHER_CTX* cipher_ = nullptr;
    EVP_MAC_CTX* mac_ = nullptr;
};

}  // namespace norvane::engine
