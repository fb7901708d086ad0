// TTar: the tar format writer with the component's owner names.
#include "engine/components/comp_tar.h"

#include "engine/formats/tar/tar_writer.h"
#include "engine/writing/configured_writer.h"

namespace norvane {

std::unique_ptr<engine::ArchiveFormatWriter> TTar::NewFormatWriter(const std::string&) {
    engine::tar::TarWriteSettings settings;
    settings.userName = UnixUName;
    settings.groupName = UnixGName;
    settings.nameEncoding = NameEncoding;
    return std::make_unique<engine::ConfiguredWriter<engine::tar::TarWriteSettings, engine::tar::TarFormatWriter>>(settings);
}

}  // namespace norvane
