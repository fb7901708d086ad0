// TBlakHole: the BlakHole format writer configured from the component's properties.
#include "engine/components/comp_bh.h"

#include "engine/crypto/secure_clear.h"
#include "engine/formats/bh/bh_writer.h"

namespace norvane {

int TBlakHole::CompressFiles(const std::string& archive, bool makeWritable) {
    engine::bh::BhWriteSettings settings;
    settings.storeOnly = CompressMethod == cmStore;
    settings.deflateType = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.password = Password();
    settings.startOffset = ArcType() == atBhExe ? StartOffset() : 0;
    engine::bh::BhFormatWriter writer(settings);
    const int processed = UpdateArchive(archive, makeWritable, writer);
    engine::SecureClear(settings.password);
    return processed;
}

}  // namespace norvane
