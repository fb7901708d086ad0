// TTar: the tar format writer with the component's owner names.
#include "engine/components/comp_tar.h"

#include "engine/formats/tar/tar_writer.h"

namespace norvane {

int TTar::CompressFiles(const std::string& archive, bool makeWritable) {
    engine::tar::TarWriteSettings settings;
    settings.userName = UnixUName;
    settings.groupName = UnixGName;
    settings.nameEncoding = NameEncoding;
    engine::tar::TarFormatWriter writer(settings);
    return UpdateArchive(archive, makeWritable, writer);
}

}  // namespace norvane
