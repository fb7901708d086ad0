// TMakeCab, the Cabinet writer: one cabinet, MSZIP (cmMsZip; cmDeflate means the same, MSZIP
// being deflate in 32 KiB blocks) or stored (cmStore). Updates and deletions write the kept
// files again with their content, names, times and attributes (engine/formats/cab/cab_writer.h).
// Cabinets have no encryption: a Password is refused (25244) rather than ignored.
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

class TMakeCab : public TCompBase {
public:
    std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive) override;
    explicit TMakeCab(std::string name = "MakeCab1")
        : TCompBase(std::move(name), atCab, ".cab", cmMsZip) {}

protected:
    bool SupportsMethod(TCompressMethod method) const override {
        return method == cmMsZip || method == cmDeflate || method == cmStore;
    }
};

}  // namespace norvane
