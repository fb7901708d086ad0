// TLha, the LHA writer (Lha1): entries packed with -lh5- (cmFrozen5) or -lh6- (cmFrozen6, the
// default) at the effort DeflateType asks for, or stored (cmStore, and StoreFilesOfType);
// level 2 headers; updates and deletes that copy kept entries as they are. LHA has no
// encryption: a Password is refused with 25244 rather than ignored.
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

class TLha : public TCompBase {
public:
    std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive) override;
    explicit TLha(std::string name = "Lha1") : TCompBase(std::move(name), atLha, ".lha", cmFrozen6) {}

protected:
    bool SupportsMethod(TCompressMethod method) const override {
        return method == cmStore || method == cmFrozen5 || method == cmFrozen6;
    }
};

}  // namespace norvane
