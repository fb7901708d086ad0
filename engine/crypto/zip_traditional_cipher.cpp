// Traditional PKWARE encryption as the ZIP application note describes it (section 6.1).
#include "engine/crypto/zip_traditional_cipher.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <zlib.h>

namespace norvane::engine {
namespace {

uint32_t crc32Byte(uint32_t crc, uint8_t b) {
    const z_crc_t* table = get_crc_table();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

}  // namespace

TraditionalZipCipher::TraditionalZipCipher(std::string_view password)
    : keys_{305419896u, 591751049u, 878082192u} {
    for (char c : password) updateKeys(static_cast<uint8_t>(c));
}

TraditionalZipCipher::~TraditionalZipCipher() { OPENSSL_cleanse(keys_, sizeof keys_); }

void TraditionalZipCipher::updateKeys(uint8_t plain) {
    keys_[0] = crc32Byte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crc32Byte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

uint8_t TraditionalZipCipher::keystreamByte() const {
    const uint32_t temp = static_cast<uint16_t>(keys_[2] | 2);  // unsigned: the product exceeds int
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

bool TraditionalZipCipher::makeHeader(uint32_t crc, uint8_t header[kHeaderSize]) {
    if (RAND_bytes(header, kHeaderSize - 1) != 1) return false;
    header[kHeaderSize - 1] = static_cast<uint8_t>(crc >> 24);
    encrypt(header, kHeaderSize);
    return true;
}

void TraditionalZipCipher::encrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t plain = data[i];
        data[i] = plain ^ keystreamByte();
        updateKeys(plain);
    }
}

void TraditionalZipCipher::decrypt(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        data[i] ^= keystreamByte();
        updateKeys(data[i]);
    }
}

}  // namespace norvane::engine
