// Choosing a compressor from the format rows.
#include "engine/components/compressors.h"

#include "engine/components/comp_gzip.h"
#include "engine/components/comp_lha.h"
#include "engine/components/comp_tar.h"
#include "engine/components/comp_zip.h"

namespace norvane {

std::unique_ptr<TCompBase> NewCompressor(engine::WriterClass writer) {
    using engine::WriterClass;
    // MakeCab, BlakHole and None have no compressor, and neither does any value not listed here.
    // All of them yield null.
    switch (writer) {
        case WriterClass::Zip: return std::make_unique<TZip>();
        case WriterClass::Jar: return std::make_unique<TJar>();
        case WriterClass::Tar: return std::make_unique<TTar>();
        case WriterClass::GZip: return std::make_unique<TGZip>();
        case WriterClass::Lha: return std::make_unique<TLha>();
        case WriterClass::MakeCab: case WriterClass::BlakHole:
        case WriterClass::None:
            break;
    }
    return nullptr;
}

// The type is mapped to its row's writer class. A type whose row names no writer gives None, and
// so null.
std::unique_ptr<TCompBase> NewCompressorFor(TArcType type) { return NewCompressor(engine::WriterClassFor(type)); }

std::unique_ptr<TCompBase> NewCompressorForNewArchive(const std::string& path) {
    // The new archive's type comes from its name, and the same chain follows. For example, ".jar"
    // leads to TJar if the rows map it to WriterClass::Jar.
    return NewCompressorFor(engine::TypeForNewArchive(path));
}

}  // namespace norvane
