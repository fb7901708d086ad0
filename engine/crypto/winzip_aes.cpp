// WinZip AES (AE-2) on OpenSSL: PBKDF2 for the keys, AES-256 in ECB over counter blocks for the
// counter mode (the counter is little-endian, which OpenSSL's own CTR mode does not offer), and
// HMAC-SHA1 through the EVP_MAC interface.
#include "engine/crypto/winzip_aes.h"

#include <cstring>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace norvane::engine {
namespace {

constexpr int kKeySize = 32;
constexpr int kRounds = 1000;

}  // namespace

WinZipAesEncryptor::~WinZipAesEncryptor() { release(); }

void WinZipAesEncryptor::release() {
    EVP_CIPHER_CTX_free(cipher_);  // frees and wipes the expanded key
    EVP_MAC_CTX_free(mac_);
    cipher_ = nullptr;
    mac_ = nullptr;
    OPENSSL_cleanse(keystream_, sizeof keystream_);
    OPENSSL_cleanse(counter_, sizeof counter_);
}

bool WinZipAesEncryptor::start(std::string_view password) {
    if (RAND_bytes(preamble_, kSaltSize) != 1) return false;
    return derive(password);
}

bool WinZipAesEncryptor::derive(std::string_view password) {
    release();
    uint8_t derived[2 * kKeySize + kVerifierSize];
    bool ok = PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                     preamble_, kSaltSize, kRounds, sizeof derived, derived) == 1;
    if (ok) {
        std::memcpy(preamble_ + kSaltSize, derived + 2 * kKeySize, kVerifierSize);
        cipher_ = EVP_CIPHER_CTX_new();
        ok = cipher_ && EVP_EncryptInit_ex(cipher_, EVP_aes_256_ecb(), nullptr, derived, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1;
    }
    if (ok) {
        EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        mac_ = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
        EVP_MAC_free(hmac);
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
        ok = mac_ && EVP_MAC_init(mac_, derived + kKeySize, kKeySize, params) == 1;
    }
    OPENSSL_cleanse(derived, sizeof derived);
    keystreamUsed_ = sizeof keystream_;
    return ok;
}

bool WinZipAesEncryptor::refillKeystream() {
    uint8_t blocks[sizeof keystream_];
    for (size_t b = 0; b < sizeof keystream_; b += 16) {
        for (uint8_t& byte : counter_)  // little-endian increment
            if (++byte != 0) break;
        std::memcpy(blocks + b, counter_, 16);
    }
    int produced = 0;
    const bool ok = EVP_EncryptUpdate(cipher_, keystream_, &produced, blocks, sizeof blocks) == 1 &&
                    produced == static_cast<int>(sizeof keystream_);
    keystreamUsed_ = 0;
    return ok;
}

bool WinZipAesEncryptor::encrypt(uint8_t* data, size_t size) {
    if (!cipher_ || !mac_) return false;
    for (size_t i = 0; i < size; ++i) {
        if (keystreamUsed_ == sizeof keystream_ && !refillKeystream()) return false;
        data[i] ^= keystream_[keystreamUsed_++];
    }
    return EVP_MAC_update(mac_, data, size) == 1;
}

bool WinZipAesEncryptor::finish(uint8_t code[kAuthCodeSize]) {
    if (!mac_) return false;
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t length = 0;
    const bool ok = EVP_MAC_final(mac_, full, &length, sizeof full) == 1 && length >= kAuthCodeSize;
    if (ok) std::memcpy(code, full, kAuthCodeSize);
    release();
    return ok;
}

}  // namespace norvane::engine
