// TBlakHole, the BlakHole writer: deflate at DeflateType (method 8) or store, the traditional
// ZIP cipher for a Password, and updates and deletions that copy kept entries byte for byte
// (a self-extracting archive keeps its program stub).
#pragma once

#include "engine/components/comp_base.h"

namespace norvane {

class TBlakHole : public TCompBase {
public:
    std::unique_ptr<engine::ArchiveFormatWriter> NewFormatWriter(const std::string& archive) override;
    explicit TBlakHole(std::string name = "BlakHole1")
        : TCompBase(std::move(name), atBh, ".bh", cmDeflate) {}

protected:
    bool SupportsMethod(TCompressMethod method) const override {
        return method == cmStore || method == cmDeflate;
    }
};

}  // namespace norvane
