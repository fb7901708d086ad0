// TLha: the LHA format writer configured from the component's properties.
#include "engine/components/comp_lha.h"

#include "engine/formats/lha/lha_writer.h"

namespace norvane {

int TLha::CompressFiles(const std::string& archive, bool makeWritable) {
    if (!Password().empty()) {
        // The format has no encryption; writing the files in the clear would betray the user.
        RaiseError(errUnsupportedArcType, archive, "LHA archives cannot be encrypted");
        return 0;
    }
    engine::lha::LhaWriteSettings settings;
    settings.method = CompressMethod;
    settings.effort = DeflateType;
    settings.storeExtensions = StoreFilesOfType;
    settings.nameEncoding = NameEncoding;
    engine::lha::LhaFormatWriter writer(settings);
    return UpdateArchive(archive, makeWritable, writer);
}

}  // namespace norvane
