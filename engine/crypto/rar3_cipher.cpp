// RAR 2.9-4.x key derivation and AES-128-CBC decryption through OpenSSL's EVP interface. The
// derivation feeds password+salt and a 3-byte round counter into one running SHA-1; the IV takes
// the last digest byte of every 0x4000th round, the key the first four digest words byte-swapped.
#include "engine/crypto/rar3_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

namespace norvane::engine {
namespace {

constexpr uint32_t kRounds = 0x40000;
constexpr size_t kMaxPasswordChars = 127;

// The password as UTF-16LE code units, as the format hashes it.
std::vector<uint8_t> utf16le(std::string_view utf8) {
    std::vector<uint8_t> out;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size() && chars < kMaxPasswordChars; ++chars) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        uint32_t c = b;
        size_t len = 1;
        if (b >= 0xF0 && i + 3 < utf8.size()) {
            c = ((b & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) | (utf8[i + 3] & 0x3Fu);
            len = 4;
        } else if (b >= 0xE0 && i + 2 < utf8.size()) {
            c = ((b & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            len = 3;
        } else if (b >= 0xC0 && i + 1 < utf8.size()) {
            c = ((b & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            len = 2;
        }
        i += len;
        auto unit = [&out](uint32_t u) {
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        };
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace

Rar3Decryptor::~Rar3Decryptor() { EVP_CIPHER_CTX_free(cipher_); }

bool Rar3Decryptor::start(std::string_view password, const uint8_t* salt8) {
    std::vector<uint8_t> seed = utf16le(password);
    if (salt8) seed.insert(seed.end(), salt8, salt8 + 8);
    uint8_t iv[16] = {}, key[16] = {}, digest[EVP_MAX_MD_SIZE];
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_MD_CTX* snapshot = EVP_MD_CTX_new();
    bool ok = sha && snapshot && EVP_DigestInit_ex(sha, EVP_sha1(), nullptr) == 1;
    for (uint32_t i = 0; ok && i < kRounds; ++i) {
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
        ok = EVP_DigestUpdate(sha, seed.data(), seed.size()) == 1 && EVP_DigestUpdate(sha, counter, 3) == 1;
        if (ok && i % (kRounds / 16) == 0) {
            ok = EVP_MD_CTX_copy_ex(snapshot, sha) == 1 && EVP_DigestFinal_ex(snapshot, digest, nullptr) == 1;
            iv[i / (kRounds / 16)] = digest[19];
        }
    }
    ok = ok && EVP_DigestFinal_ex(sha, digest, nullptr) == 1;
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) key[w * 4 + b] = digest[w * 4 + 3 - b];
    EVP_MD_CTX_free(sha);
    EVP_MD_CTX_free(snapshot);
    EVP_CIPHER_CTX_free(cipher_);
    cipher_ = ok ? EVP_CIPHER_CTX_new() : nullptr;
    ok = cipher_ && EVP_DecryptInit_ex(cipher_, EVP_aes_128_cbc(), nullptr, key, iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1;
    OPENSSL_cleanse(seed.data(), seed.size());
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    OPENSSL_cleanse(digest, sizeof digest);
    return ok;
}

bool Rar3Decryptor::decrypt(uint8_t* data, size_t size) {
    if (!cipher_ || size % kBlockSize) return false;
    int produced = 0;
    return EVP_DecryptUpdate(cipher_, data, &produced, data, static_cast<int>(size)) == 1 &&
           static_cast<size_t>(produced) == size;
}

}  // namespace norvane::engine
