// Entries are written header first with the sizes and checksum still open, then the data
// streamed through the encoder, then the header written again in place with its real values.
// Packed data that does not come out smaller than the file is replaced by the file stored.
#include "engine/formats/lha/lha_writer.h"

#include "common/byte_order.h"
#include "common/crc.h"
#include "common/name_encoding.h"
#include "common/text_encoding.h"
#include "engine/model/entry.h"
#include "engine/lzh/static_huffman_encoder.h"
#include "engine/writing/store_extensions.h"

#include <cstring>

#include "common/source_file.h"
#include "engine/writing/source_reading.h"

namespace norvane::engine::lha {
namespace {

// Each call to readSource hands the take callback in writeFile at most this many bytes of the
// source file.
constexpr size_t kChunk = 256 * 1024;
// Goes into byte 23 of every level 2 header as the system id.
constexpr uint8_t kUnixSystem = 'U';
// Files at least this large get the 64-bit size header up front (packing may grow them).
constexpr uint64_t kLargeFrom = 0xFF000000u;

// The size field counts its own 2 bytes, the type byte and the data: a name "a.txt" gives 5 + 3 =
// 8.
void appendExtension(std::string& header, uint8_t type, const std::string& data) {
    // Each extension is preceded by its own size, which the one before it ends with.
    appendLe16(header, static_cast<uint16_t>(data.size() + 3));
    header.push_back(static_cast<char>(type));
    header += data;
}

// Turns folder separators into 0xFF and closes the field with one more: "docs/img" becomes "docs",
// 0xFF, "img", 0xFF.
std::string folderField(const std::string& folder) {
    std::string out = folder;
    for (char& c : out)
        if (c == '/') c = '\xFF';
    return out + '\xFF';
}

// Lets the encoder write packed bytes straight into the archive being written, so packed data is
// never held in memory.
class OutputSink : public DataSink {
public:
    explicit OutputSink(OutputFile& out) : out_(out) {}
    bool write(const uint8_t* data, size_t size) override { return out_.write(data, size); }

private:
    OutputFile& out_;
};

// dtDeflateN and any value not listed fall through to Normal.
lzh::EncoderEffort effortFor(TDeflateType type) {
    switch (type) {
        case dtDeflateS: case dtDeflateF: return lzh::EncoderEffort::Fast;
        case dtDeflateX: return lzh::EncoderEffort::Best;
        case dtDeflateN: break;
    }
    return lzh::EncoderEffort::Normal;
}

}  // namespace

// Bytes 0–23 are the fixed part: total size (0–1), method (2–6), 32-bit packed and original sizes
// (7–14), time (15–18), level 2 (20), data CRC (21–22) and system id (23). The extensions follow.
// The length depends only on mode, folder, name and largeSizes, so a rebuild with new sizes and
// CRC has the same length.
std::string LevelTwoHeader(const EntryFields& f) {
    std::string h;
    h.resize(24);
    std::memcpy(&h[2], f.method.data(), 5);
    storeLe32(reinterpret_cast<uint8_t*>(&h[7]), static_cast<uint32_t>(f.packedSize));
    storeLe32(reinterpret_cast<uint8_t*>(&h[11]), static_cast<uint32_t>(f.originalSize));
    // Clamps the time to the 32-bit field: −5 becomes 0.
    const int64_t t = f.mtime < 0 ? 0 : f.mtime > 0xFFFFFFFFll ? 0xFFFFFFFFll : f.mtime;
    storeLe32(reinterpret_cast<uint8_t*>(&h[15]), static_cast<uint32_t>(t));
    h[19] = 0x20;
    h[20] = 2;
    storeLe16(reinterpret_cast<uint8_t*>(&h[21]), f.dataCrc);
    h[23] = static_cast<char>(kUnixSystem);
    // The first extension sits at 24 (size), 26 (type) and 27–28 (data), so its zeroed data is
    // where the header CRC later goes.
    appendExtension(h, 0x00, std::string(2, '\0'));  // the header's CRC, filled in last
    std::string mode;
    appendLe16(mode, f.unixMode);
    appendExtension(h, 0x50, mode);
    if (!f.folder.empty()) appendExtension(h, 0x02, folderField(f.folder));
    appendExtension(h, 0x01, f.name);
    if (f.largeSizes) {
        std::string sizes;
        appendLe64(sizes, f.packedSize);
        appendLe64(sizes, f.originalSize);
        appendExtension(h, 0x42, sizes);
    }
    // A size of 0 where the next extension's size would be ends the chain.
    appendLe16(h, 0);  // no further extension
    // A total whose low byte is 0 would read as the end of the archive to old readers.
    if ((h.size() & 0xFF) == 0) h.push_back('\0');
    // The total is stored after the padding, so it counts the pad byte, and before the CRC, so the
    // CRC covers it.
    storeLe16(reinterpret_cast<uint8_t*>(&h[0]), static_cast<uint16_t>(h.size()));
    // Computed while bytes 27–28 are still zero.
    const uint16_t crc = crc16Arc(h.data(), h.size());
    storeLe16(reinterpret_cast<uint8_t*>(&h[27]), crc);
    return h;
}

// Keeps fd for copyEntry and records each entry's span from its header to the end of its data. Any
// header that is not a readable entry, or whose data runs past the file's end, fails the whole
// call.
bool LhaFormatWriter::readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries, WriteFailure* failure) {
    oldFd_ = fd;
    old_.clear();
    FileSource file;
    if (!file.openDescriptor(fd)) {
        failure->set(errReadingFile, "LHA archive");
        return false;
    }
    std::vector<LhaHeader> headers;
    int64_t at = 0;
    while (at < static_cast<int64_t>(size)) {
        LhaHeader h;
        const HeaderStatus s = ReadLhaHeader(file, at, &h);
        if (s == HeaderStatus::End) break;
        if (s != HeaderStatus::Entry || h.dataOffset + static_cast<int64_t>(h.packedSize) > file.size()) {
            // Nothing is changed in an archive whose every entry cannot be accounted for.
            failure->set(s == HeaderStatus::BadChecksum ? errHeaderCrc : errBadFileHeader, "LHA header at offset " + std::to_string(at));
            return false;
        }
        // The next header is expected right after this entry's packed data.
        at = h.dataOffset + static_cast<int64_t>(h.packedSize);
        headers.push_back(std::move(h));
    }
    // Names in the archive's code page read as the lister reads them, so that patterns and
    // replaced files find them.
    std::string encoding = settings_.nameEncoding;
    // Only names that are not valid UTF-8 take part in the detection. If every name is UTF-8, the
    // encoding stays empty.
    if (encoding.empty()) {
        std::vector<std::string> codePageNames;
        for (const LhaHeader& h : headers)
            if (!isValidUtf8(LhaStoredName(h))) codePageNames.push_back(LhaStoredName(h));
        if (!codePageNames.empty()) encoding = DetectNameEncoding(codePageNames);
    }
    for (const LhaHeader& h : headers) {
        ExistingEntry e;
        e.name = LhaDisplayName(h, encoding);
        e.isFolder = h.isDirectory;
        if (e.isFolder && (e.name.empty() || e.name.back() != '/')) e.name += '/';
        // A Unix time in the header is preferred over the DOS date and time.
        e.mtime = h.hasUnixTime ? static_cast<time_t>(h.unixTime) : UnixFromDateTime(DateTimeFromDos(h.dosTime));
        e.size = h.originalSize;
        // Header plus data: a header at 100 whose data starts at 150 and has 1000 packed bytes
        // spans 1050 bytes.
        e.rawSize = static_cast<uint64_t>(h.dataOffset + static_cast<int64_t>(h.packedSize) - h.offset);
        e.attributes = h.hasDosAttributes ? h.dosAttributes : 0;
        if (h.isDirectory) e.attributes |= 0x10;
        // old_ is filled in the same order as the entries appended here, and copyEntry looks spans
        // up by that position.
        old_.push_back({h.offset, e.rawSize});
        entries->push_back(std::move(e));
    }
    return true;
}

bool LhaFormatWriter::copyEntry(size_t index, OutputFile& out, WriteFailure* failure) {
    // at() throws std::out_of_range for an index past the recorded entries.
    const Stored& s = old_.at(index);
    if (!out.copyFrom(oldFd_, static_cast<uint64_t>(s.offset), s.length)) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

// Splits the stored name at its last '/' after trailing slashes are dropped: "a/b/c.txt/" gives
// folder "a/b" and name "c.txt".
bool LhaFormatWriter::addEntry(const SourceItem& item, const std::string& storedName, OutputFile& out,
                               DataProgress& progress, WriteFailure* failure) {
    EntryFields fields;
    std::string name = storedName;
    while (!name.empty() && name.back() == '/') name.pop_back();
    const size_t slash = name.rfind('/');
    fields.folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    fields.name = slash == std::string::npos ? name : name.substr(slash + 1);
    fields.mtime = item.st.st_mtime;
    fields.unixMode = static_cast<uint16_t>(item.st.st_mode & 0xFFFF);
    // A folder gets only a header: the whole path goes in the folder field, and its sizes and CRC
    // stay zero.
    if (item.isFolder()) {
        fields.method = "-lhd-";
        fields.folder = name;
        fields.name.clear();
        if (!out.write(LevelTwoHeader(fields))) {
            failure->set(out.failure().code, out.failure().fileName);
            return false;
        }
        return true;
    }
    SourceFile source;
    if (!openSource(source, item.diskPath, true, failure)) return false;
    // The mode is taken again from the opened file, replacing the one from the item.
    fields.unixMode = static_cast<uint16_t>(source.status().st_mode & 0xFFFF);
    // Decided from the size at opening, before packing, because the header's length must not
    // change when it is patched.
    fields.largeSizes = source.size() >= kLargeFrom;
    // Empty files, cmStore and extensions on the store list are written as -lh0-.
    const bool pack = settings_.method != cmStore && source.size() > 0 &&
                      !hasStoredExtension(storedName, settings_.storeExtensions);
    return writeFile(item, source, fields, pack, out, progress, failure);
}

// Writes a header with zero sizes and CRC, streams the data, then patches the header at headerAt
// once the real values are known.
bool LhaFormatWriter::writeFile(const SourceItem& item, SourceFile& source, EntryFields fields, bool pack,
                                OutputFile& out, DataProgress& progress, WriteFailure* failure) {
    auto failWrite = [&]() {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    };
    // Any method other than cmFrozen5 packs with the lh6 parameters.
    const lzh::StaticHuffmanParams& params = settings_.method == cmFrozen5 ? lzh::kLh5Params : lzh::kLh6Params;
    fields.method = !pack ? "-lh0-" : settings_.method == cmFrozen5 ? "-lh5-" : "-lh6-";
    // Both the truncate for the stored retry and the final patch start here.
    const uint64_t headerAt = out.position();
    if (!out.write(LevelTwoHeader(fields))) return failWrite();
    const uint64_t dataAt = out.position();

    OutputSink sink(out);
    std::unique_ptr<lzh::StaticHuffmanEncoder> encoder;
    if (pack) encoder = std::make_unique<lzh::StaticHuffmanEncoder>(params, effortFor(settings_.effort), sink);
    Crc16Arc crc;
    // The CRC is taken over the file's own bytes before any packing.
    const auto take = [&](uint8_t* data, size_t size) {
        crc.update(data, size);
        return encoder ? encoder->write(data, size) : out.write(data, size);
    };
    if (!readSource(source, item.diskPath, kChunk, take, progress, &out, failure)) return false;
    // Flushes the encoder's last buffered output before the packed length is measured.
    if (encoder && !encoder->finish()) return failWrite();
    // The source reader saw exactly the size the file had when it was opened.
    const uint64_t consumed = source.size();
    const uint64_t packed = out.position() - dataAt;
    // Equal sizes also count as no gain: 1000 bytes packed to 1000 are stored. The retry passes
    // pack as false, so it cannot come back here.
    if (pack && packed >= consumed) {
        // Packing did not pay: the file goes in stored; the second reading is not counted again.
        if (!out.truncate(headerAt)) return failWrite();
        UncountedPass recount(progress);
        return writeFile(item, source, fields, false, out, recount, failure);
    }
    // A file under kLargeFrom has no 64-bit field, so packed data past 32 bits cannot be recorded.
    if (!fields.largeSizes && packed > 0xFFFFFFFFu) {
        failure->set(errFileSizeDifferent, item.diskPath, "packed data past 4 GiB without the 64-bit size field");
        return false;
    }
    fields.packedSize = packed;
    fields.originalSize = consumed;
    fields.dataCrc = crc.value();
    const std::string header = LevelTwoHeader(fields);
    // Overwrites the placeholder header with one of the same length.
    return out.patch(headerAt, header.data(), header.size()) || failWrite();
}

// A single zero byte after the last entry marks the archive's end.
bool LhaFormatWriter::finish(OutputFile& out, WriteFailure* failure) {
    if (out.write(std::string(1, '\0'))) return true;
    failure->set(out.failure().code, out.failure().fileName);
    return false;
}

}  // namespace norvane::engine::lha
