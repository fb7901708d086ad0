// TTar, the tar writer: ustar entries (pax where ustar falls short) owned by UnixUName and
// UnixGName, symbolic links kept as links, and updates that copy kept entries block for block.
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

class TTar : public TCompBase {
public:
    std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive) override;
    explicit TTar(std::string name = "Tar1")
        : TCompBase(std::move(name), atTar, ".tar", cmTarred) {}

    std::string UnixUName = "root";
    std::string UnixGName = "root";

protected:
    bool SupportsMethod(TCompressMethod method) const override { return method == cmTarred; }
    bool KeepsLinks() const override { return true; }
};

}  // namespace norvane
