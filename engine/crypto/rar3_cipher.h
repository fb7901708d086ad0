// The cipher of RAR 2.9-4.x archives: AES-128-CBC whose key and IV come from SHA-1 over the
// UTF-16LE password and an 8-byte salt, iterated 0x40000 times. Key material lives only inside
// the object and is wiped when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace norvane::engine {

class Rar3Decryptor {
public:
    static constexpr size_t kBlockSize = 16;

    Rar3Decryptor() = default;
    ~Rar3Decryptor();
    Rar3Decryptor(const Rar3Decryptor&) = delete;
    Rar3Decryptor& operator=(const Rar3Decryptor&) = delete;

    // Derives key and IV from the password (UTF-8) and the salt (null: an archive without salt).
    // False when OpenSSL fails.
    bool start(std::string_view password, const uint8_t* salt8);
    // Decrypts whole blocks in place; size must be a multiple of kBlockSize.
    bool decrypt(uint8_t* data, size_t size);

private:
    EVP_CIPHER_CTX* cipher_ = nullptr;
};

}  // namespace norvane::engine
