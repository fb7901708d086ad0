// TZip: the ZIP format writer configured from the component's properties.
#include "engine/components/comp_zip.h"

#include "engine/formats/zip/zip_comment.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/crypto/secure_clear.h"

namespace norvane {

bool TZip::SupportsMethod(TCompressMethod method) const {
    return method == cmStore || method == cmDeflate;
}

int TZip::CompressFiles(const std::string& archive, bool makeWritable) {
    engine::zip::ZipWriteSettings settings;
    settings.storeOnly = CompressMethod == cmStore;
    settings.deflateType = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.password = Password();
    settings.nameEncoding = NameEncoding;
    settings.encryption = Encryption == zeTraditional ? engine::zip::Encryption::Traditional
                                                      : engine::zip::Encryption::Aes256;
    engine::zip::ZipFormatWriter writer(settings);
    const int processed = UpdateArchive(archive, makeWritable, writer);
    engine::SecureClear(settings.password);
    return processed;
}

int TZip::GetZipCommentLength() {
    std::string text;
    return GetZipComment(text) ? static_cast<int>(text.size()) : -1;
}

bool TZip::GetZipComment(std::string& text) {
    engine::WriteFailure failure;
    if (engine::zip::readArchiveComment(ArchiveFile(), &text, &failure)) return true;
    RaiseError(failure.code, failure.fileName, failure.extended);
    return false;
}

bool TZip::SetZipComment(const std::string& text) {
    BeginOperation();
    bool makeWritable = false;
    if (!MayWrite(ArchiveFile(), &makeWritable)) return false;
    engine::WriteFailure failure;
    const bool ok = engine::zip::replaceArchiveComment(ArchiveFile(), text, TempDir, makeWritable,
                                                       &failure);
    if (!ok) RaiseError(failure.code, failure.fileName, failure.extended);
    return ok;
}

}  // namespace norvane
