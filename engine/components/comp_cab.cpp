// TMakeCab: the Cabinet format writer configured from the component's properties.
#include "engine/components/comp_cab.h"

#include "engine/formats/cab/cab_writer.h"

namespace norvane {

int TMakeCab::CompressFiles(const std::string& archive, bool makeWritable) {
    if (!Password().empty()) {
        RaiseError(errUnsupportedArcType, archive, "Password: cabinets cannot be encrypted");
        return 0;
    }
    engine::cab::CabWriteSettings settings;
    settings.storeOnly = CompressMethod == cmStore;
    settings.archivePath = archive;
    settings.spoolFolder = TempDir;
    engine::cab::CabFormatWriter writer(settings);
    return UpdateArchive(archive, makeWritable, writer);
}

}  // namespace norvane
