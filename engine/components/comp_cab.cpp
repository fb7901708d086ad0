// TMakeCab: the Cabinet format writer configured from the component's properties.
#include "engine/components/comp_cab.h"

#include "engine/formats/cab/cab_writer.h"
#include "engine/writing/configured_writer.h"

namespace norvane {

// A Password is refused before any settings are built, so the null writer makes CompressFiles
// return 0. Both cmMsZip and cmDeflate leave storeOnly false, and an empty TempDir is passed on as
// the spool folder.
std::unique_ptr<engine::ArchiveFormatWriter> TMakeCab::NewFormatWriter(const std::string& archive) {
    if (!Password().empty()) {
        RaiseError(errUnsupportedArcType, archive, "Password: cabinets cannot be encrypted");
        return nullptr;
    }
    engine::cab::CabWriteSettings settings;
    settings.storeOnly = CompressMethod == cmStore;
    settings.archivePath = archive;
    settings.spoolFolder = TempDir;
    return std::make_unique<engine::ConfiguredWriter<engine::cab::CabWriteSettings, engine::cab::CabFormatWriter>>(settings);
}

}  // namespace norvane
