// ustar headers, pax records, padded data and the end-of-archive blocks.
#include "engine/formats/tar/tar_writer.h"

#include <cstring>

#include "common/file_attributes.h"
#include "common/name_encoding.h"
#include "common/text_encoding.h"
#include "engine/writing/source_reading.h"

namespace norvane::engine::tar {
namespace {

constexpr size_t kRecord = 20 * kBlock;  // archives end on a whole record, as tar writes them
constexpr size_t kChunk = 256 * 1024;

// Octal when the value fits the field (with its terminating NUL), else GNU base-256.
void putNumber(char* field, size_t length, uint64_t value) {
    const uint64_t octalLimit = uint64_t{1} << (3 * (length - 1));
    if (value < octalLimit) {
        std::snprintf(field, length, "%0*llo", static_cast<int>(length - 1),
                      static_cast<unsigned long long>(value));
        return;
    }
    std::memset(field, 0, length);
    field[0] = static_cast<char>(0x80);
    for (size_t i = length - 1; i > 0 && value != 0; --i, value >>= 8)
        field[i] = static_cast<char>(value & 0xFF);
}

void putText(char* field, size_t length, const std::string& text) {
    std::memcpy(field, text.data(), std::min(length, text.size()));
}

std::string paxRecord(const std::string& key, const std::string& value) {
    const std::string body = " " + key + "=" + value + "\n";
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) ++length;
    return std::to_string(length) + body;
}

// Splits a long name into ustar's prefix (up to 155 bytes) and name (up to 100 bytes) at a '/'.
bool splitUstarName(const std::string& name, std::string* prefix, std::string* rest) {
    if (name.size() <= 100) {
        prefix->clear();
        *rest = name;
        return true;
    }
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        if (slash <= 155 && name.size() - slash - 1 <= 100 && slash + 1 < name.size()) {
            *prefix = name.substr(0, slash);
            *rest = name.substr(slash + 1);
            return true;
        }
    }
    return false;
}

std::string headerBlock(const std::string& name, const std::string& prefix, char type,
                        uint32_t mode, uint64_t uid, uint64_t gid, uint64_t size, uint64_t mtime,
                        const std::string& linkName, const TarWriteSettings& settings) {
    std::string block(kBlock, '\0');
    char* b = block.data();
    putText(b, 100, name);
    putNumber(b + 100, 8, mode & 07777);
    putNumber(b + 108, 8, uid);
    putNumber(b + 116, 8, gid);
    putNumber(b + 124, 12, size);
    putNumber(b + 136, 12, mtime);
    b[156] = type;
    putText(b + 157, 100, linkName);
    std::memcpy(b + 257, "ustar\0" "00", 8);
    putText(b + 265, 32, settings.userName);
    putText(b + 297, 32, settings.groupName);
    putText(b + 345, 155, prefix);
    std::memset(b + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    std::snprintf(b + 148, 8, "%06o", sum);
    b[155] = ' ';
    return block;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string paddingFor(uint64_t size) {
    return std::string((kBlock - size % kBlock) % kBlock, '\0');
}

}  // namespace

std::string entryHeaders(const SourceItem& item, const std::string& storedName,
                         const TarWriteSettings& settings) {
    const bool folder = item.isFolder();
    const char type = folder ? '5' : item.isLink ? '2' : '0';
    std::string name = storedName;
    if (folder && name.back() != '/') name += '/';
    const uint64_t size = type == '0' ? static_cast<uint64_t>(item.st.st_size) : 0;
    const uint64_t mtime = item.st.st_mtime > 0 ? static_cast<uint64_t>(item.st.st_mtime) : 0;
    const uint64_t uid = settings.userName == "root" ? 0 : item.st.st_uid;
    const uint64_t gid = settings.groupName == "root" ? 0 : item.st.st_gid;

    std::string pax, prefix, rest;
    if (!splitUstarName(name, &prefix, &rest)) {
        pax += paxRecord("path", name);
        prefix.clear();
        rest = name.substr(0, 100);
    }
    if (item.linkTarget.size() > 100) pax += paxRecord("linkpath", item.linkTarget);
    if (size >= (uint64_t{1} << 33)) pax += paxRecord("size", std::to_string(size));
    if (!pax.empty() && !isValidUtf8(name)) pax = paxRecord("hdrcharset", "BINARY") + pax;

    std::string out;
    if (!pax.empty()) {
        const std::string paxName = "PaxHeader/" + baseName(name).substr(0, 90);
        out += headerBlock(paxName, "", 'x', 0644, 0, 0, pax.size(), mtime, "", settings);
        out += pax + paddingFor(pax.size());
    }
    out += headerBlock(rest, prefix, type, item.st.st_mode, uid, gid, size, mtime,
                       item.linkTarget.substr(0, 100), settings);
    return out;
}

bool TarFormatWriter::readDirectory(int fd, uint64_t size, std::vector<ExistingEntry>* entries,
                                    WriteFailure* failure) {
    oldFd_ = fd;
    if (!readStoredTar(fd, size, &old_, failure)) return false;
    // Names that are not UTF-8 read in the code page the lister reads them in.
    std::string encoding = settings_.nameEncoding;
    if (encoding.empty()) {
        std::vector<std::string> codePageNames;
        for (const StoredUnit& u : old_)
            if (!u.global && !isValidUtf8(u.name)) codePageNames.push_back(u.name);
        if (!codePageNames.empty()) encoding = DetectNameEncoding(codePageNames);
    }
    for (const StoredUnit& u : old_) {
        ExistingEntry e;
        // Global headers get a name no pattern or new file can produce, so they always stay.
        e.name = u.global ? std::string("\0global", 7) : DecodeStoredName(u.name, encoding);
        e.isFolder = u.typeflag == '5' || (!u.name.empty() && u.name.back() == '/');
        e.mtime = u.mtime;
        e.size = u.dataSize;
        e.rawSize = u.size;
        e.attributes = e.isFolder ? kAttrDirectory : kAttrArchive;
        if (!(u.mode & 0200)) e.attributes |= kAttrReadOnly;
        entries->push_back(std::move(e));
    }
    return true;
}

bool TarFormatWriter::copyEntry(size_t index, OutputFile& out, WriteFailure* failure) {
    const StoredUnit& u = old_.at(index);
    if (!out.copyFrom(oldFd_, u.offset, u.size)) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

bool TarFormatWriter::addEntry(const SourceItem& item, const std::string& storedName,
                               OutputFile& out, DataProgress& progress, WriteFailure* failure) {
    auto failWrite = [&]() {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    };
    if (item.isFolder() || item.isLink)
        return out.write(entryHeaders(item, storedName, settings_)) || failWrite();
    // The header promises the size the file has when it is opened; a file that then changes is
    // left out (the job drops what was written of it), so header and data always agree.
    SourceFile source;
    if (!openSource(source, item.diskPath, false, failure)) return false;
    SourceItem current = item;
    current.st = source.status();
    if (!out.write(entryHeaders(current, storedName, settings_))) return failWrite();
    const auto take = [&](uint8_t* data, size_t size) { return out.write(data, size); };
    if (!readSource(source, item.diskPath, kChunk, take, progress, &out, failure)) return false;
    return out.write(paddingFor(source.size())) || failWrite();
}

bool TarFormatWriter::finish(OutputFile& out, WriteFailure* failure) {
    const uint64_t end = out.position() + 2 * kBlock;
    const uint64_t total = (end + kRecord - 1) / kRecord * kRecord;
    if (!out.write(std::string(total - out.position(), '\0'))) {
        failure->set(out.failure().code, out.failure().fileName);
        return false;
    }
    return true;
}

}  // namespace norvane::engine::tar
