// Decryption layers for ZIP entries: the traditional PKWARE cipher and WinZip AES (AE-1, AE-2,
// 128/192/256-bit keys). Each wraps the entry's byte range and yields plain compressed data.
// Keys live only inside these objects; passwords are never copied elsewhere.
#pragma once

#include <memory>
#include <string>

#include "engine/crypto/zip_traditional_cipher.h"
#include "engine/io/byte_stream.h"

namespace norvane::engine {

// The traditional cipher. The 12-byte header is consumed by open(); check is the byte the last
// header byte must decrypt to (the CRC's high byte, or the time's high byte with a data
// descriptor). A wrong password is caught with probability 255/256; the CRC catches the rest.
class ZipCryptoSource : public ByteSource {
public:
    explicit ZipCryptoSource(ByteSource& inner) : inner_(inner) {}
    // False when the header cannot be read (*truncated) or the check byte differs.
    bool open(const std::string& password, uint8_t check, bool* truncated);
    int64_t read(uint8_t* buf, size_t n) override;

private:
    ByteSource& inner_;
    std::unique_ptr<TraditionalZipCipher> cipher_;
};

// WinZip AES: salt, 2-byte password verifier, AES-CTR data, 10-byte HMAC-SHA1 code. The file
// range given must cover exactly the entry's stored bytes.
class ZipAesSource : public ByteSource {
public:
    ZipAesSource(const FileSource& file, int64_t offset, uint64_t storedSize, int strength);
    ~ZipAesSource() override;
    // False when the password verifier differs (wrong password) or the range is too short.
    bool open(const std::string& password, bool* truncated);
    int64_t read(uint8_t* buf, size_t n) override;
    // After all data was read: whether the authentication code matched.
    bool authentic();
    // Bytes the encryption adds to the stored size (salt, verifier and code).
    static uint64_t overhead(int strength) { return saltLength(strength) + 2 + 10; }
    static size_t saltLength(int strength) { return strength == 1 ? 8 : strength == 2 ? 12 : 16; }

private:
    struct State;
    const FileSource& file_;
    int64_t offset_;
    uint64_t storedSize_;
    int strength_;
    std::unique_ptr<State> state_;
};

}  // namespace norvane::engine
