// Writing ZIP entries: local header first with placeholders, then the data (deflated ahead on
// worker threads, or streamed through zlib) through the cipher, then the header patched with the
// real checksum and sizes.
#include "engine/formats/zip/zip_writer.h"

#include "common/name_encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/crc.h"
#include "common/dos_time.h"
#include "common/file_attributes.h"
#include "common/text_encoding.h"
#include "engine/crypto/winzip_aes.h"
#include "engine/crypto/zip_traditional_cipher.h"
#include "common/byte_order.h"
#include "engine/writing/deflate_stream.h"
#include "engine/writing/source_reading.h"
#include "engine/writing/store_extensions.h"

namespace norvane::engine::zip {
namespace {

// Source reads and the pieces of ahead-deflated data both go out in 256 KiB steps, so progress is
// advanced and cancellation checked at that granularity.
constexpr size_t kChunk = 256 * 1024;
// Sources at least this large get zip64 sizes in their local header up front: deflate may grow
// incompressible data slightly, and the header is written before the data.
constexpr uint64_t kZip64ReserveFrom = 0xFF000000u;

// General-purpose flag bits 1 and 2 record the deflate option: Super fast sets both (0x6), Fast
// only bit 2, Maximum only bit 1, and Normal or any other value leaves both clear.
uint16_t deflateFlags(TDeflateType type) {
    switch (type) {
        case dtDeflateS: return 0x6;
        case dtDeflateF: return 0x4;
        case dtDeflateX: return 0x2;
        case dtDeflateN: break;
    }
    return 0;
}

// Only times from 0 to 0x7FFFFFFF get the field; others get no extra field. Its data is one flag
// byte plus a 4-byte time, the 5 bytes readDirectory checks for before trusting bit 0.
std::string timestampExtra(time_t mtime) {
    if (mtime < 0 || mtime > 0x7FFFFFFF) return {};
    std::string data(1, '\x01');  // modification time present
    appendLe32(data, static_cast<uint32_t>(mtime));
    return extraField(kExtraTimestamp, data);
}

// The header's method is kMethodAes, so the real data method (store or deflate) travels here after
// the version, the "AE" tag and the strength byte.
std::string aesExtra(uint16_t actualMethod) {
    std::string data;
    appendLe16(data, 2);  // AE-2: no CRC stored
    data += "AE";
    data.push_back(static_cast<char>(WinZipAesEncryptor::kStrength256));
    appendLe16(data, actualMethod);
    return extraField(kExtraAes, data);
}

// Gives the text after the last slash, or the whole path when there is none: "a/b.txt" gives
// "b.txt", and "dir/" gives "".
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// dtDeflateN and any unlisted value fall through to level 6.
int deflateLevel(TDeflateType type) {
    switch (type) {
        case dtDeflateS: return 1;
        case dtDeflateF: return 3;
        case dtDeflateX: return 9;
        case dtDeflateN: break;
    }
    return 6;
}

int libdeflateLevel(TDeflateType type) {
    switch (type) {
        case dtDeflateS: return 1;
        case dtDeflateF: return 4;
        case dtDeflateX: return 8;
        case dtDeflateN: break;
    }
    return 6;
}

// Carries one entry through writeEntry and through its retry as stored data; record is filled step
// by step and is pushed to central_ only once the header has been patched.
struct ZipFormatWriter::EntryWrite {
    const SourceItem* item = nullptr;
    SourceFile* source = nullptr;  // null for a folder
    CentralRecord record;  // name, times and attributes filled before writing
    bool deflate = false;
    bool encrypt = false;
    bool reserveZip64 = false;
    uint32_t knownCrc = 0;  // traditional encryption: computed in a first pass
};

ZipFormatWriter::ZipFormatWriter(const ZipWriteSettings& settings) : settings_(settings) {}
ZipFormatWriter::~ZipFormatWriter() = default;

// The descriptor is kept in oldFd_ because start and copyEntry later copy raw byte ranges from it,
// so it has to stay open until those calls are done.
bool ZipFormatWriter::readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                                    WriteFailure* failure) {
    oldFd_ = fd;
    if (!readStoredArchive(fd, size, &old_, failure)) return false;
    // Names in the archive's code page read as the lister reads them, so that patterns and
    // replaced files find them.
    std::string encoding = settings_.nameEncoding;
    // Only names with no UTF-8 flag, no Unicode path field and invalid UTF-8 feed detection, so
    // names whose encoding is already known cannot skew it. If no such name exists, encoding stays
    // empty.
    if (encoding.empty()) {
        std::vector<std::string> codePageNames;
        for (const StoredEntry& e : old_.entries)
            if (nameInCodePage(e.central)) codePageNames.push_back(e.central.name);
        if (!codePageNames.empty()) encoding = DetectNameEncoding(codePageNames);
    }
    for (const StoredEntry& e : old_.entries) {
        const CentralRecord& r = e.central;
        ExistingEntry x;
        x.name = shownName(r, encoding);
        // The name's trailing slash or backslash marks a folder. Otherwise the directory bit
        // counts only when the host byte (the upper byte of versionMadeBy) is 0, so 0x0314 (host
        // 3) skips the attribute test.
        x.isFolder = (!r.name.empty() && (r.name.back() == '/' || r.name.back() == '\\')) ||
                     ((r.versionMadeBy >> 8) == 0 && (r.externalAttributes & kAttrDirectory));
        std::string ut;
        // The extended timestamp wins when its flag byte has bit 0 set and its 4-byte time
        // follows. Otherwise the DOS date-time, with its coarser resolution, is converted.
        if (findExtraField(r.extra, kExtraTimestamp, &ut) && ut.size() >= 5 && (ut[0] & 1))
            x.mtime = static_cast<time_t>(loadLe32(reinterpret_cast<const uint8_t*>(ut.data()) + 1));
        else
            x.mtime = unixFromDosDateTime(r.dosDateTime);
        x.size = r.uncompressedSize;
        x.rawSize = e.rawSize;
        x.attributes = r.externalAttributes & 0xFF;
        entries->push_back(std::move(x));
    }
    return true;
}

// Copies the bytes before the first entry from offset 0 unchanged. For a new or empty archive
// prefixSize is 0 and nothing is written.
bool ZipFormatWriter::start(OutputFile& out, WriteFailure* failure) {
    if (old_.prefixSize > 0 && !out.copyFrom(oldFd_, 0, old_.prefixSize)) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

// The local header, data and any descriptor are copied verbatim. Only the central record's offset
// changes, to where the copy now starts. Its extra already lacks the old zip64 field, so
// serializeCentral adds a fresh one if the new offset needs it.
bool ZipFormatWriter::copyEntry(size_t index, OutputFile& out, WriteFailure* failure) {
    const StoredEntry& e = old_.entries.at(index);
    CentralRecord r = e.central;
    r.localHeaderOffset = out.position();
    if (!out.copyFrom(oldFd_, e.central.localHeaderOffset, e.rawSize)) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    central_.push_back(std::move(r));
    return true;
}

// Queues the files that addEntry may deflate for DeflateAhead and maps each item to its job index.
// Files that are skipped here, or all files if this is never called, go through the streaming
// path.
void ZipFormatWriter::upcoming(const std::vector<const SourceItem*>& files) {
    if (settings_.storeOnly) return;
    std::vector<DeflateAhead::Job> jobs;
    for (const SourceItem* item : files) {
        if (item->isFolder() || item->st.st_size <= 0 || uint64_t(item->st.st_size) > DeflateAhead::kMaxFile) continue;
        if (hasStoredExtension(item->diskPath, settings_.storeExtensions)) continue;  // stored as it is
        aheadIndex_[item] = jobs.size();
        jobs.push_back({item->diskPath, uint64_t(item->st.st_size)});
    }
    if (!jobs.empty()) ahead_ = std::make_unique<DeflateAhead>(std::move(jobs), libdeflateLevel(settings_.deflateType));
}

bool ZipFormatWriter::addEntry(const SourceItem& item, const std::string& storedName,
                               OutputFile& out, DataProgress& progress, WriteFailure* failure) {
    EntryWrite entry;
    entry.item = &item;
    CentralRecord& r = entry.record;
    r.name = storedName;
    r.dosDateTime = dosDateTimeFromUnix(item.st.st_mtime);
    r.externalAttributes = (static_cast<uint32_t>(item.st.st_mode) << 16) |
                           windowsAttributes(item.st, baseName(item.diskPath));
    r.extra = timestampExtra(item.st.st_mtime);
    // ASCII-only names are valid UTF-8 too, so they also get the flag. writeEntry keeps this bit
    // and rebuilds all the others.
    if (isValidUtf8(storedName)) r.flags |= kFlagUtf8;

    if (item.isFolder()) {
        // A folder goes through writeEntry with no source: neither data branch runs, so its CRC
        // and both sizes end up 0.
        if (r.name.back() != '/') r.name += '/';
        r.localHeaderOffset = out.position();
        return writeEntry(entry, out, progress, failure);
    }

    SourceFile source;
    if (!openSource(source, item.diskPath, true, failure)) return false;
    entry.source = &source;

    const uint64_t size = source.size();
    entry.encrypt = !settings_.password.empty();
    entry.deflate = !settings_.storeOnly && size > 0 && !hasStoredExtension(storedName, settings_.storeExtensions);
    entry.reserveZip64 = size >= kZip64ReserveFrom;
    // The CRC from this first read is compared in writeEntry with the CRC of the read that is
    // actually written, which catches a file that changed in between.
    if (entry.encrypt && settings_.encryption == Encryption::Traditional) {
        // The cipher's header holds the CRC, which a first pass over the file finds.
        UncountedPass uncounted(progress);
        if (!readSource(source, item.diskPath, kChunk, [](uint8_t*, size_t) { return true; }, uncounted,
                        nullptr, failure))
            return false;
        entry.knownCrc = source.crc();
    }
    // Recorded before the header is written, so writeEntry can patch the header at this offset and
    // truncate back to it for the stored retry.
    r.localHeaderOffset = out.position();
    if (!writeEntry(entry, out, progress, failure)) return false;
    return true;
}

bool ZipFormatWriter::writeEntry(EntryWrite& entry, OutputFile& out, DataProgress& progress,
                                 WriteFailure* failure) {
    CentralRecord& r = entry.record;
    const bool aes = entry.encrypt && settings_.encryption == Encryption::Aes256;
    const uint16_t dataMethod = entry.deflate ? kMethodDeflate : kMethodStore;
    // Every flag but UTF-8 is rebuilt on each call, so the retry that stores the data drops the
    // deflate option bits.
    r.method = aes ? kMethodAes : dataMethod;
    r.flags = static_cast<uint16_t>((r.flags & kFlagUtf8) | (entry.encrypt ? kFlagEncrypted : 0) |
                                    (entry.deflate ? deflateFlags(settings_.deflateType) : 0));
    r.versionNeeded = aes ? kVersionAes : entry.reserveZip64 ? kVersionZip64 : kVersionDefault;
    const std::string centralExtra = timestampExtra(entry.item->st.st_mtime) +
                                     (aes ? aesExtra(dataMethod) : std::string());
    std::string localExtra = centralExtra;
    // The zip64 field goes first in the local extra, so its 16 zero bytes start 4 bytes after the
    // name. That is where the real sizes are patched in later. The central extra never carries it.
    if (entry.reserveZip64) localExtra = extraField(kExtraZip64, std::string(16, '\0')) + localExtra;

    // Fails with the output's own failure if the output failed, or otherwise as an encryption
    // failure, because emit returns false for either cause.
    auto failWrite = [&]() {
        if (out.failed())
            failure->set(out.failure().code, out.failure().fileName);
        else
            failure->set(errUnknown, entry.item->diskPath, "encryption");
        return false;
    };
    std::string header;
    appendLe32(header, kLocalHeaderSignature);
    appendLe16(header, r.versionNeeded);
    appendLe16(header, r.flags);
    appendLe16(header, r.method);
    appendLe32(header, r.dosDateTime);
    // The CRC sits 14 bytes into the header (signature 4, version 2, flags 2, method 2, date-time
    // 4), the offset of the later 12-byte patch.
    appendLe32(header, 0);  // CRC and sizes follow the data
    appendLe32(header, entry.reserveZip64 ? kMax32 : 0);
    appendLe32(header, entry.reserveZip64 ? kMax32 : 0);
    appendLe16(header, static_cast<uint16_t>(r.name.size()));
    appendLe16(header, static_cast<uint16_t>(localExtra.size()));
    if (!out.write(header) || !out.write(r.name) || !out.write(localExtra)) return failWrite();
    // Taken after the header, so stored covers any cipher preamble, the data and any AES
    // authentication code.
    const uint64_t dataStart = out.position();

    WinZipAesEncryptor aesCipher;
    std::unique_ptr<TraditionalZipCipher> pkCipher;
    size_t overhead = 0;
    // overhead counts the cipher bytes around the data, so stored minus overhead can be compared
    // with the input size.
    if (aes) {
        if (!aesCipher.start(settings_.password)) {
            failure->set(errUnknown, entry.item->diskPath, "encryption");
            return false;
        }
        if (!out.write(aesCipher.preamble(), WinZipAesEncryptor::kPreambleSize)) return failWrite();
        overhead = WinZipAesEncryptor::kOverhead;
    } else if (entry.encrypt) {
        pkCipher = std::make_unique<TraditionalZipCipher>(settings_.password);
        uint8_t head[TraditionalZipCipher::kHeaderSize];
        if (!pkCipher->makeHeader(entry.knownCrc, head)) {
            failure->set(errUnknown, entry.item->diskPath, "encryption");
            return false;
        }
        if (!out.write(head, sizeof head)) return failWrite();
        overhead = TraditionalZipCipher::kHeaderSize;
    }
    // Encrypts the buffer in place before writing it. Deflater output and stored data both pass
    // through here, so encryption always applies to what is actually stored.
    auto emit = [&](uint8_t* data, size_t size) {
        if (aes && !aesCipher.encrypt(data, size)) {
            failure->set(errUnknown, entry.item->diskPath, "encryption");
            return false;
        }
        if (pkCipher) pkCipher->encrypt(data, size);
        return out.write(data, size);
    };

    uint64_t consumed = 0;
    DeflateAhead::Result early;
    // take is only reached for items queued by upcoming. Any result not ready, or made from
    // another file state, leaves early empty and sends the entry down the streaming path.
    if (entry.deflate && ahead_) {
        const auto it = aheadIndex_.find(entry.item);
        if (it != aheadIndex_.end()) early = ahead_->take(it->second);
        // Deflated from another state of the file than the one opened here: read it again.
        if (early.ready && !early.sameFileAs(entry.source->status())) early = DeflateAhead::Result{};
    }
    if (early.ready) {
        // Deflated ahead: hand the data on in pieces, counting the input they stand for.
        for (size_t at = 0; at < early.deflated.size(); at += kChunk) {
            const size_t n = std::min(kChunk, early.deflated.size() - at);
            // Input is attributed in proportion to output. With 1,000,000 input bytes deflated to
            // 600,000, the three pieces count 436,906, then 873,813 − 436,906 = 436,907, then
            // 1,000,000 − 873,813 = 126,187, summing exactly to the input size.
            const uint64_t input = early.size * (at + n) / early.deflated.size() - consumed;
            consumed += input;
            if (!progress.advance(input)) {
                failure->set(errUserCanceled, entry.item->diskPath);
                return false;
            }
            if (!emit(early.deflated.data() + at, n)) return failWrite();
        }
        consumed = early.size;
        // The data was read ahead: the file must still be the one read, as a reading here would find.
        if (!entry.source->unchangedAt(entry.item->diskPath)) {
            setSourceFailure(SourceStatus::Changed, entry.item->diskPath, failure);
            return false;
        }
    } else if (entry.source) {
        // consumed counts the bytes read, which become the uncompressed size. With deflate, take
        // feeds the deflater, whose output reaches emit; without it, take calls emit directly.
        DeflateStream deflater;
        if (entry.deflate && !deflater.start(deflateLevel(settings_.deflateType), emit)) {
            failure->set(errOutOfMemory, entry.item->diskPath);
            return false;
        }
        const auto take = [&](uint8_t* data, size_t size) {
            consumed += size;
            return entry.deflate ? deflater.write(data, size) : emit(data, size);
        };
        if (!readSource(*entry.source, entry.item->diskPath, kChunk, take, progress, &out, failure)) return false;
        // Flushes the deflater's last output through emit; without this the stored stream would be
        // cut short.
        if (entry.deflate && !deflater.finish()) return failWrite();
    }
    // The authentication code follows the encrypted data and is part of stored.
    if (aes) {
        uint8_t code[WinZipAesEncryptor::kAuthCodeSize];
        if (!aesCipher.finish(code)) {
            failure->set(errUnknown, entry.item->diskPath, "encryption");
            return false;
        }
        if (!out.write(code, sizeof code)) return failWrite();
    }
    const uint64_t stored = out.position() - dataStart;

    // Deflate that did not shrink the file: store it instead (the reader's work is less too).
    // The second pass reads the file again without counting it twice.
    if (entry.deflate && stored - overhead > consumed) {
        if (!out.truncate(r.localHeaderOffset)) return failWrite();
        entry.deflate = false;
        UncountedPass recount(progress);
        return writeEntry(entry, out, recount, failure);
    }
    // The CRC comes from the ahead-deflate result, else from the source's CRC over the bytes it
    // read; a folder with no source gets 0.
    const uint32_t crc = early.ready ? early.crc : entry.source ? entry.source->crc() : 0;
    // The traditional cipher header already holds knownCrc, so a different CRC from this read
    // means the file changed since the first pass.
    if (entry.encrypt && !aes && crc != entry.knownCrc) {
        setSourceFailure(SourceStatus::Changed, entry.item->diskPath, failure);
        return false;
    }
    // Without the reserved zip64 field, the local header has only 32-bit size fields, so a size
    // that reached kMax32 fails the entry instead of being truncated.
    if (!entry.reserveZip64 && (stored >= kMax32 || consumed >= kMax32)) {
        failure->set(errFileSizeDifferent, entry.item->diskPath);
        return false;
    }

    // An AES entry keeps 0 in both headers' CRC fields, and its check rests on the authentication
    // code.
    r.crc = aes ? 0 : crc;
    r.compressedSize = stored;
    r.uncompressedSize = consumed;
    uint8_t fields[12];
    storeLe32(fields, r.crc);
    // With the reservation, the 32-bit fields stay at kMax32 and the real sizes go to the zip64
    // field, uncompressed first and then compressed.
    storeLe32(fields + 4, entry.reserveZip64 ? kMax32 : static_cast<uint32_t>(stored));
    storeLe32(fields + 8, entry.reserveZip64 ? kMax32 : static_cast<uint32_t>(consumed));
    if (!out.patch(r.localHeaderOffset + 14, fields, sizeof fields)) return failWrite();
    if (entry.reserveZip64) {
        uint8_t sizes[16];
        storeLe64(sizes, consumed);
        storeLe64(sizes + 8, stored);
        // Points past the fixed header, the name, and the zip64 field's 4-byte id and size, since
        // that field is first in localExtra.
        if (!out.patch(r.localHeaderOffset + kLocalHeaderSize + r.name.size() + 4, sizes,
                       sizeof sizes))
            return failWrite();
    }
    // Only the central extra is kept for the record; serializeCentral adds zip64 values itself
    // when a size or the offset needs them.
    r.extra = centralExtra;
    central_.push_back(r);
    return true;
}

// Directory records follow central_'s order, which is the order in which entries were copied or
// written. A failed write stops the loop and is reported through out.failed(). The end record
// carries the old archive's comment, which is empty for a new archive.
bool ZipFormatWriter::finish(OutputFile& out, WriteFailure* failure) {
    const uint64_t directoryOffset = out.position();
    for (const CentralRecord& r : central_)
        if (!out.write(serializeCentral(r))) break;
    const uint64_t directorySize = out.position() - directoryOffset;
    if (!out.write(serializeEnd(central_.size(), directoryOffset, directorySize, old_.comment)) ||
        out.failed()) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

}  // namespace norvane::engine::zip
