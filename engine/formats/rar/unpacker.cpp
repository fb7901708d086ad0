// The one place that maps a RAR file header's unpack version to its decoder.
#include "engine/formats/rar/unpacker.h"

namespace norvane::engine::rar {

std::unique_ptr<Unpacker> MakeUnpacker(uint8_t version) {
    switch (version) {
        case 15:
            return MakeUnpacker15();
        case 20:
        case 26:  // 2.6 only marks files over 2 GiB; the stream is 2.0's
            return MakeUnpacker20();
        case 29:
        case 36:  // 3.6 changed nothing in the stream; the version marks large-file support
            return MakeUnpacker29();
        default:
            return nullptr;
    }
}

}  // namespace norvane::engine::rar
