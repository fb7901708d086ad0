// The traditional PKWARE stream cipher of ZIP ("ZipCrypto"): weak, but the only encryption some
// readers (unzip among them) understand, so the ZIP writer offers it beside WinZip AES, and the
// ZIP reader decrypts with it. Keys are wiped when the cipher is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace norvane::engine {

class TraditionalZipCipher {
public:
    static constexpr size_t kHeaderSize = 12;

    explicit TraditionalZipCipher(std::string_view password);
    ~TraditionalZipCipher();
    TraditionalZipCipher(const TraditionalZipCipher&) = delete;
    TraditionalZipCipher& operator=(const TraditionalZipCipher&) = delete;

    // The encrypted 12-byte header that precedes the data: 11 random bytes and the high byte of
    // the entry's CRC, which readers check the password against. False when no random bytes
    // could be had.
    bool makeHeader(uint32_t crc, uint8_t header[kHeaderSize]);
    void encrypt(uint8_t* data, size_t size);
    void decrypt(uint8_t* data, size_t size);

private:
    void updateKeys(uint8_t plain);
    uint8_t keystreamByte() const;

    uint32_t keys_[3];
};

}  // namespace norvane::engine
