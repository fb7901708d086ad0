// The traditional cipher (engine/crypto) and WinZip AES on OpenSSL: PBKDF2-HMAC-SHA1
// with 1000 rounds, AES in counter mode with a little-endian counter starting at 1, and HMAC-SHA1
// over the encrypted data.
#include "engine/formats/zip/zip_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace norvane::engine {

bool ZipCryptoSource::open(const std::string& password, uint8_t check, bool* truncated) {
    cipher_ = std::make_unique<TraditionalZipCipher>(password);
    uint8_t header[TraditionalZipCipher::kHeaderSize];
    size_t have = 0;
    *truncated = false;
    while (have < sizeof header) {
        const int64_t got = inner_.read(header + have, sizeof header - have);
        if (got <= 0) {
            *truncated = true;
            return false;
        }
        have += static_cast<size_t>(got);
    }
    cipher_->decrypt(header, sizeof header);
    const uint8_t last = header[sizeof header - 1];
    OPENSSL_cleanse(header, sizeof header);
    return last == check;
}

int64_t ZipCryptoSource::read(uint8_t* buf, size_t n) {
    const int64_t got = inner_.read(buf, n);
    if (got > 0 && cipher_) cipher_->decrypt(buf, static_cast<size_t>(got));
    return got;
}

struct ZipAesSource::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* macAlg = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    uint8_t counter[16] = {};
    uint8_t stream[16] = {};
    size_t streamUsed = 16;
    int64_t dataPos = 0;
    uint64_t dataLeft = 0;
    ~State() {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macAlg);
        OPENSSL_cleanse(stream, sizeof stream);
    }
};

ZipAesSource::ZipAesSource(const FileSource& file, int64_t offset, uint64_t storedSize, int strength)
    : file_(file), offset_(offset), storedSize_(storedSize), strength_(strength) {}

ZipAesSource::~ZipAesSource() = default;

bool ZipAesSource::open(const std::string& password, bool* truncated) {
    *truncated = false;
    if (strength_ < 1 || strength_ > 3) return false;
    const size_t saltLen = saltLength(strength_);
    const size_t keyLen = saltLen * 2;
    if (storedSize_ < overhead(strength_)) {
        *truncated = true;
        return false;
    }
    uint8_t salt[16 + 2];
    if (!file_.readExact(offset_, salt, saltLen + 2)) {
        *truncated = true;
        return false;
    }
    uint8_t derived[32 + 32 + 2];
    const size_t derivedLen = keyLen * 2 + 2;
    if (!PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt,
                                static_cast<int>(saltLen), 1000, static_cast<int>(derivedLen), derived))
        return false;
    if (std::memcmp(derived + keyLen * 2, salt + saltLen, 2) != 0) {
        OPENSSL_cleanse(derived, sizeof derived);
        return false;
    }
    auto st = std::make_unique<State>();
    const EVP_CIPHER* aes = keyLen == 16 ? EVP_aes_128_ecb() : keyLen == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    st->cipher = EVP_CIPHER_CTX_new();
    st->macAlg = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    st->mac = st->macAlg ? EVP_MAC_CTX_new(st->macAlg) : nullptr;
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    const bool ready = st->cipher && st->mac &&
                       EVP_EncryptInit_ex(st->cipher, aes, nullptr, derived, nullptr) == 1 &&
                       EVP_CIPHER_CTX_set_padding(st->cipher, 0) == 1 &&
                       EVP_MAC_init(st->mac, derived + keyLen, keyLen, params) == 1;
    OPENSSL_cleanse(derived, sizeof derived);
    if (!ready) return false;
    st->dataPos = offset_ + static_cast<int64_t>(saltLen + 2);
    st->dataLeft = storedSize_ - overhead(strength_);
    state_ = std::move(st);
    return true;
}

int64_t ZipAesSource::read(uint8_t* buf, size_t n) {
    State& st = *state_;
    if (st.dataLeft == 0 || n == 0) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, st.dataLeft));
    const int64_t got = file_.readAt(st.dataPos, buf, want);
    if (got <= 0) return -1;
    st.dataPos += got;
    st.dataLeft -= static_cast<uint64_t>(got);
    EVP_MAC_update(st.mac, buf, static_cast<size_t>(got));
    for (int64_t i = 0; i < got; ++i) {
        if (st.streamUsed == 16) {
            for (uint8_t& c : st.counter)
                if (++c != 0) break;
            int outLen = 0;
            EVP_EncryptUpdate(st.cipher, st.stream, &outLen, st.counter, 16);
            st.streamUsed = 0;
        }
        buf[i] ^= st.stream[st.streamUsed++];
    }
    return got;
}

bool ZipAesSource::authentic() {
    State& st = *state_;
    uint8_t expected[10];
    if (st.dataLeft != 0 || !file_.readExact(st.dataPos, expected, sizeof expected)) return false;
    uint8_t mac[EVP_MAX_MD_SIZE];
    size_t macLen = 0;
    if (EVP_MAC_final(st.mac, mac, &macLen, sizeof mac) != 1 || macLen < 10) return false;
    return CRYPTO_memcmp(mac, expected, sizeof expected) == 0;
}

}  // namespace norvane::engine
