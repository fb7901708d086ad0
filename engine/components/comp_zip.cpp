// TZip: the ZIP format writer configured from the component's properties.
#include "engine/components/comp_zip.h"

#include "engine/formats/zip/zip_comment.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/crypto/secure_clear.h"
#include "engine/writing/configured_writer.h"

namespace norvane {

bool TZip::SupportsMethod(TCompressMethod method) const {
    return method == cmStore || method == cmDeflate;
}

std::unique_ptr<engine::ArchiveFormatWriter> TZip::NewFormatWriter(const std::string&) {
    engine::zip::ZipWriteSettings settings;
    // SupportsMethod admits only cmStore and cmDeflate, so any other method value reaching here is
    // written as deflate.
    settings.storeOnly = CompressMethod == cmStore;
    settings.deflateType = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.password = Password();
    settings.nameEncoding = NameEncoding;
    // Every Encryption value except zeTraditional, including the default zeWinZipAes256, selects
    // AES-256.
    settings.encryption = Encryption == zeTraditional ? engine::zip::Encryption::Traditional
                                                      : engine::zip::Encryption::Aes256;
    auto writer = std::make_unique<engine::ConfiguredWriter<engine::zip::ZipWriteSettings, engine::zip::ZipFormatWriter>>(settings);
    // The writer is built from settings first, and only then is the password held in the local
    // settings wiped.
    engine::SecureClear(settings.password);
    return writer;
}

int TZip::GetZipCommentLength() {
    std::string text;
    // The length is taken from reading the whole comment text. -1 means reading failed, and
    // GetZipComment has already raised that error.
    return GetZipComment(text) ? static_cast<int>(text.size()) : -1;
}

bool TZip::GetZipComment(std::string& text) {
    engine::WriteFailure failure;
    if (engine::zip::readArchiveComment(ArchiveFile(), &text, &failure)) return true;
    RaiseError(failure.code, failure.fileName, failure.extended);
    return false;
}

bool TZip::SetZipComment(const std::string& text) {
    // A pending Cancel is cleared before anything else happens.
    BeginOperation();
    bool makeWritable = false;
    // When MayWrite refuses, the archive is left untouched. Otherwise its makeWritable answer is
    // passed on to the rewrite.
    if (!MayWrite(ArchiveFile(), &makeWritable)) return false;
    engine::WriteFailure failure;
    const bool ok = engine::zip::replaceArchiveComment(ArchiveFile(), text, TempDir, makeWritable,
                                                       &failure);
    if (!ok) RaiseError(failure.code, failure.fileName, failure.extended);
    return ok;
}

}  // namespace norvane
