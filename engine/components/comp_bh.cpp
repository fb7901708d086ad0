// TBlakHole: the BlakHole format writer configured from the component's properties.
#include "engine/components/comp_bh.h"

#include "engine/crypto/secure_clear.h"
#include "engine/formats/bh/bh_writer.h"
#include "engine/writing/configured_writer.h"

namespace norvane {

// storeOnly is set only for cmStore. startOffset is nonzero only for a self-extracting archive
// (atBhExe). The local copy of the password is wiped once the writer has been built from the
// settings.
std::unique_ptr<engine::ArchiveFormatWriter> TBlakHole::NewFormatWriter(const std::string&) {
    engine::bh::BhWriteSettings settings;
    settings.storeOnly = CompressMethod == cmStore;
    settings.deflateType = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.password = Password();
    settings.startOffset = ArcType() == atBhExe ? StartOffset() : 0;
    auto writer = std::make_unique<engine::ConfiguredWriter<engine::bh::BhWriteSettings, engine::bh::BhFormatWriter>>(settings);
    engine::SecureClear(settings.password);
    return writer;
}

}  // namespace norvane
