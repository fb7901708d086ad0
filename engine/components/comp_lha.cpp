// TLha: the LHA format writer configured from the component's properties.
#include "engine/components/comp_lha.h"

#include "engine/formats/lha/lha_writer.h"
#include "engine/writing/configured_writer.h"

namespace norvane {

std::unique_ptr<engine::ArchiveFormatWriter> TLha::NewFormatWriter(const std::string& archive) {
    if (!Password().empty()) {
        // The format has no encryption; writing the files in the clear would betray the user.
        RaiseError(errUnsupportedArcType, archive, "LHA archives cannot be encrypted");
        return nullptr;
    }
    engine::lha::LhaWriteSettings settings;
    settings.method = CompressMethod;
    settings.effort = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.nameEncoding = NameEncoding;
    return std::make_unique<engine::ConfiguredWriter<engine::lha::LhaWriteSettings, engine::lha::LhaFormatWriter>>(settings);
}

}  // namespace norvane
