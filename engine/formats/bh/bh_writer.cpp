// Writing BlakHole entries: header and name first, then the encryption header and the data, then
// the header completed in place with the method, sizes and CRC that the data turned out to have.
#include "engine/formats/bh/bh_writer.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

#include "common/crc.h"
#include "common/dos_time.h"
#include "common/file_attributes.h"
#include "common/text_encoding.h"
#include "engine/crypto/zip_traditional_cipher.h"
#include "engine/formats/zip/zip_writer.h"
#include "engine/writing/deflate_stream.h"
#include "engine/writing/source_reading.h"
#include "engine/writing/store_extensions.h"

namespace norvane::engine::bh {
namespace {

// The size of each read from the source file: 256 KiB.
constexpr size_t kChunk = 256 * 1024;
// Sizes are capped at the 32-bit header fields.
constexpr uint64_t kMaxSize = 0xFFFFFFFFu;
// Files below this size are deflated in memory first and stored when deflate would grow them.
constexpr uint64_t kTrialDeflateBelow = 257;

// A normal deflate sets neither bit; dtDeflateS sets both.
uint8_t deflateFlags(TDeflateType type) {
    switch (type) {
        case dtDeflateS: return kFlagDeflateMaximum | kFlagDeflateFast;
        case dtDeflateF: return kFlagDeflateFast;
        case dtDeflateX: return kFlagDeflateMaximum;
        case dtDeflateN: break;
    }
    return 0;
}

// Returns the part after the last '/', or the whole path when there is no '/'.
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The stored form of a name: '\' between folders, no trailing separator.
std::string storedForm(std::string name) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

}  // namespace

struct BhFormatWriter::NewEntry {
    const SourceItem* item = nullptr;
    SourceFile* source = nullptr;
    Header header;
    std::string name;
    uint64_t headerOffset = 0;
    std::unique_ptr<TraditionalZipCipher> cipher;
    uint32_t knownCrc = 0;  // encryption: the CRC of a first pass over the file
};

bool BhFormatWriter::readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                                   WriteFailure* failure) {
    oldFd_ = fd;
    // Retries after EINTR and returns a short count at end of file and -1 on error, which is what
    // PositionalRead requires.
    const PositionalRead read = [fd](int64_t at, void* buf, size_t n) -> int64_t {
        size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd, static_cast<char*>(buf) + done, n - done, at + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return static_cast<int64_t>(done);
    };
    EntryWalk walk(read, static_cast<int64_t>(size), settings_.startOffset);
    StoredEntry e;
    int code = 0;
    std::string detail;
    for (;;) {
        const EntryWalk::Step step = walk.next(&e, &code, &detail);
        // Each existing entry goes into entries in listing form and into old_ in stored form, at
        // the same index, so copyEntry(index) copies the matching entry. Any damage fails the
        // whole read.
        if (step == EntryWalk::Step::End) return true;
        if (step == EntryWalk::Step::Damaged) {
            failure->set(code, {}, detail);
            return false;
        }
        ExistingEntry x;
        x.name = archiveNameToUtf8(e.name);
        // Stored names are converted to UTF-8, with '\' turned into '/'.
        for (char& c : x.name)
            if (c == '\\') c = '/';
        x.isFolder = (e.header.attributes & kAttrFolder) || (!e.name.empty() && e.name.back() == '\\');
        x.mtime = unixFromDosDateTime(e.header.dosDateTime);
        x.size = e.header.unpackedSize;
        x.rawSize = e.storedSize();
        // Only the low byte of the attributes is passed on.
        x.attributes = e.header.attributes & 0xFF;
        entries->push_back(std::move(x));
        old_.push_back(std::move(e));
    }
}

bool BhFormatWriter::start(OutputFile& out, WriteFailure* failure) {
    // A self-extracting archive keeps its program in front of the entries.
    if (oldFd_ >= 0 && settings_.startOffset > 0 &&
        !out.copyFrom(oldFd_, 0, static_cast<uint64_t>(settings_.startOffset))) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

bool BhFormatWriter::copyEntry(size_t index, OutputFile& out, WriteFailure* failure) {
    const StoredEntry& e = old_.at(index);
    // The header, name, extra field and data are copied byte for byte from the old archive. at()
    // throws on an index that readDirectory did not produce.
    if (!out.copyFrom(oldFd_, static_cast<uint64_t>(e.offset), e.storedSize())) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

bool BhFormatWriter::addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                              DataProgress& progress, WriteFailure* failure) {
    NewEntry entry;
    entry.item = &item;
    entry.name = storedForm(storedName);
    // An empty name, or one too long for the 16-bit header length, is refused.
    if (entry.name.empty() || entry.name.size() > 0xFFFF - kHeaderSize) {
        failure->set(errInvalidFileName, item.diskPath);
        return false;
    }
    Header& h = entry.header;
    h.dosDateTime = dosDateTimeFromUnix(item.st.st_mtime);
    h.attributes = static_cast<uint16_t>(windowsAttributes(item.st, baseName(item.diskPath)));
    h.nameLength = static_cast<uint16_t>(entry.name.size());
    // The header's offset is remembered so that the header can be patched once the data has been
    // written.
    entry.headerOffset = out.position();

    auto writeHeader = [&] {
        uint8_t bytes[kHeaderSize];
        serializeHeader(h, bytes);
        return out.patch(entry.headerOffset, bytes, sizeof bytes);
    };
    // A folder is written once, with zero sizes and no data, and is never patched.
    if (item.isFolder()) {
        h.attributes |= kAttrFolder;
        uint8_t bytes[kHeaderSize];
        serializeHeader(h, bytes);
        if (!out.write(bytes, sizeof bytes) || !out.write(entry.name)) {
            failure->set(out.failure().code, out.failure().fileName);
            return false;
        }
        return true;
    }

    SourceFile source;
    if (!openSource(source, item.diskPath, true, failure)) return false;
    entry.source = &source;
    if (source.size() > kMaxSize) {
        failure->set(errMaxFileSize, item.diskPath, "BlakHole sizes end at 4 GiB");
        return false;
    }
    h.unpackedSize = static_cast<uint32_t>(source.size());
    // The entry is stored instead of deflated when the file is empty, when storing is forced, or
    // when its extension is on the store list.
    const bool store = source.size() == 0 || settings_.storeOnly ||
                       hasStoredExtension(storedName, settings_.storeExtensions);
    h.method = store ? kMethodStored : kMethodDeflate;

    if (!settings_.password.empty()) {
        // The cipher's header carries the CRC's high byte, so the CRC comes first.
        UncountedPass uncounted(progress);
        // Encryption needs a first pass over the file, which progress does not count and which
        // only computes the CRC.
        if (!readSource(source, item.diskPath, kChunk, [](uint8_t*, size_t) { return true; }, uncounted, nullptr,
                        failure))
            return false;
        entry.knownCrc = source.crc();
        entry.cipher = std::make_unique<TraditionalZipCipher>(settings_.password);
        h.flags |= kFlagEncrypted;
    }

    // This placeholder holds the method as planned and zero sizes; writeHeader overwrites it after
    // the data with the final method, sizes, CRC and flags.
    uint8_t placeholder[kHeaderSize];
    serializeHeader(h, placeholder);
    if (!out.write(placeholder, sizeof placeholder) || !out.write(entry.name)) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    if (!writeFileData(entry, out, progress, failure)) return false;
    if (!writeHeader()) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

bool BhFormatWriter::writeFileData(NewEntry& entry, OutputFile& out, DataProgress& progress,
                                   WriteFailure* failure) {
    Header& h = entry.header;
    const std::string& path = entry.item->diskPath;
    // dataStart is taken before the cipher header, so packedSize includes its 12 bytes.
    const uint64_t dataStart = out.position();
    auto outFailed = [&] {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    };
    if (entry.cipher) {
        uint8_t head[TraditionalZipCipher::kHeaderSize];
        if (!entry.cipher->makeHeader(entry.knownCrc, head)) {
            failure->set(errUnknown, path, "encryption");
            return false;
        }
        if (!out.write(head, sizeof head)) return outFailed();
    }
    // Everything that leaves here goes through the cipher, when there is one.
    auto emit = [&](uint8_t* data, size_t size) {
        if (entry.cipher) entry.cipher->encrypt(data, size);
        return out.write(data, size);
    };

    // A file under 257 bytes is deflated into memory, and its raw bytes are kept beside the
    // result.
    const bool trial = h.method == kMethodDeflate && h.unpackedSize < kTrialDeflateBelow;
    std::string small;  // the file's bytes, for the trial
    DeflateStream deflater;
    std::string deflated;
    // Outside the trial, deflate output goes straight through emit.
    const bool streaming = h.method == kMethodDeflate && !trial;
    if (h.method == kMethodDeflate) {
        DeflateStream::Sink sink = streaming ? DeflateStream::Sink(emit)
                                             : DeflateStream::Sink([&](uint8_t* d, size_t n) {
                                                   deflated.append(reinterpret_cast<char*>(d), n);
                                                   return true;
                                               });
        if (!deflater.start(zip::deflateLevel(settings_.deflateType), std::move(sink))) {
            failure->set(errOutOfMemory, path);
            return false;
        }
    }
    const auto take = [&](uint8_t* p, size_t n) {
        if (trial) small.append(reinterpret_cast<const char*>(p), n);
        // Each chunk read feeds either the deflater or emit; during a trial it is also copied into
        // small.
        return h.method == kMethodDeflate ? deflater.write(p, n) : emit(p, n);
    };
    // A source that vanishes, cannot be read or changes while read fails as sourceOnly: the job
    // drops what was written of this entry and leaves it out.
    if (!readSource(*entry.source, path, kChunk, take, progress, &out, failure)) return false;
    if (h.method == kMethodDeflate && !deflater.finish()) {
        // A finish that fails is an output error if the output file failed, and is otherwise
        // counted as running out of memory.
        if (out.failed()) return outFailed();
        failure->set(errOutOfMemory, path);
        return false;
    }

    if (trial) {
        // Deflate that grows a small file is not worth its cost: the bytes are stored instead.
        std::string& chosen = deflated.size() > small.size() ? small : deflated;
        if (&chosen == &small) h.method = kMethodStored;
        if (!chosen.empty() && !emit(reinterpret_cast<uint8_t*>(chosen.data()), chosen.size())) return outFailed();
    }
    // The cipher header already carries the first pass's CRC byte, so a second pass with a
    // different CRC means the file changed while it was read.
    if (entry.cipher && entry.source->crc() != entry.knownCrc) {
        setSourceFailure(SourceStatus::Changed, path, failure);
        return false;
    }
    const uint64_t packed = out.position() - dataStart;
    // packed includes the 12-byte cipher header and must fit the 32-bit field.
    if (packed > kMaxSize) {
        failure->set(errMaxFileSize, path, "BlakHole sizes end at 4 GiB");
        return false;
    }
    h.packedSize = static_cast<uint32_t>(packed);
    h.crc = entry.source->crc();
    // Deflate flags are set only when the method stayed deflate; a trial that switched to stored
    // gets none.
    if (h.method == kMethodDeflate) h.flags |= deflateFlags(settings_.deflateType);
    return true;
}

}  // namespace norvane::engine::bh
