// TZip and TJar, the ZIP writers: deflate at DeflateType or store, WinZip AES-256 for a Password
// (or the traditional cipher, for readers that lack AES), updates that copy kept entries as they
// are, and the archive comment for the comment window. TJar is TZip making ".jar" files.
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

// How entries are encrypted when a Password is set.
enum TZipEncryption : uint8_t {
    zeWinZipAes256,  // strong; opened by 7-Zip, WinZip and most current tools
    zeTraditional,   // weak PKWARE cipher; for old readers (unzip among them) that lack AES
};

class TZip : public TCompBase {
public:
    std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive) override;
    explicit TZip(std::string name = "Zip1")
        : TCompBase(std::move(name), atZip, ".zip", cmDeflate) {}

    TZipEncryption Encryption = zeWinZipAes256;

    // The comment of the archive named by ArchiveFile: its length in bytes (-1 when the file is
    // not a readable ZIP archive, error raised), its text.
    int GetZipCommentLength();
    bool GetZipComment(std::string& text);
    // Replaces the comment (an empty text removes it) and keeps every entry byte for byte.
    // Asks OnNonWriteableArchive for a read-only archive. False on failure (error raised).
    bool SetZipComment(const std::string& text);

protected:
    TZip(std::string name, TArcType type, std::string defaultExt)
        : TCompBase(std::move(name), type, std::move(defaultExt), cmDeflate) {}

    bool SupportsMethod(TCompressMethod method) const override;
};

class TJar : public TZip {
public:
    explicit TJar(std::string name = "Jar1") : TZip(std::move(name), atJar, ".jar") {}
};

}  // namespace norvane
