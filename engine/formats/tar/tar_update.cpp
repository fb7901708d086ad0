// Walking tar headers block by block to find where each entry's blocks begin and end.
#include "engine/formats/tar/tar_update.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace norvane::engine::tar {
namespace {

// Extension data (pax records, GNU long names) is read into memory: keep it bounded.
constexpr uint64_t kMaxExtensionSize = 1 << 20;

bool readAt(int fd, uint64_t offset, size_t size, char* out) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint64_t padded(uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

// Is there a real header (valid checksum, a name) in any block from pos on?
bool headerFollows(int fd, uint64_t pos, uint64_t fileSize) {
    char block[kBlock];
    for (; pos + kBlock <= fileSize; pos += kBlock) {
        if (!readAt(fd, pos, kBlock, block)) return false;
        if (block[0] != '\0' && checksumMatches(block)) return true;
    }
    return false;
}

std::string fieldText(const char* field, size_t length) {
    return std::string(field, strnlen(field, length));
}

// pax records "LEN key=value\n": the keys an update needs.
void parsePax(const std::string& data, std::string* path, uint64_t* size, bool* hasSize,
              time_t* mtime, bool* hasMtime) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t space = data.find(' ', at);
        if (space == std::string::npos) return;
        const uint64_t length = std::strtoull(data.c_str() + at, nullptr, 10);
        if (length == 0 || at + length > data.size() || space >= at + length) return;
        const std::string record = data.substr(space + 1, at + length - space - 2);
        const size_t eq = record.find('=');
        if (eq != std::string::npos) {
            const std::string key = record.substr(0, eq), value = record.substr(eq + 1);
            if (key == "path") {
                *path = value;
            } else if (key == "size") {
                *size = std::strtoull(value.c_str(), nullptr, 10);
                *hasSize = true;
            } else if (key == "mtime") {
                *mtime = static_cast<time_t>(std::strtoll(value.c_str(), nullptr, 10));
                *hasMtime = true;
            }
        }
        at += length;
    }
}

}  // namespace

bool isZeroBlock(const char* b) {
    return std::all_of(b, b + kBlock, [](char c) { return c == 0; });
}

bool checksumMatches(const char* b) {
    uint64_t stored = 0;
    if (!parseNumericField(b + 148, 8, &stored)) return false;
    unsigned long unsignedSum = 0;
    long signedSum = 0;  // some old writers summed signed chars
    for (size_t i = 0; i < kBlock; ++i) {
        const char c = (i >= 148 && i < 156) ? ' ' : b[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return stored == unsignedSum || static_cast<long>(stored) == signedSum;
}

bool parseNumericField(const char* field, size_t length, uint64_t* value) {
    const auto* b = reinterpret_cast<const unsigned char*>(field);
    if (b[0] & 0x80) {  // GNU base-256 (positive values only)
        if (b[0] != 0x80) return false;
        uint64_t v = 0;
        for (size_t i = 1; i < length; ++i) {
            if (v >> 56) return false;
            v = (v << 8) | b[i];
        }
        *value = v;
        return true;
    }
    size_t i = 0;
    while (i < length && field[i] == ' ') ++i;
    uint64_t v = 0;
    bool digits = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (v >> 60) return false;
        v = v * 8 + static_cast<uint64_t>(field[i] - '0');
        digits = true;
    }
    if (i < length && field[i] != ' ' && field[i] != '\0') return false;
    *value = v;
    return digits || i == length || field[i] == '\0' || field[i] == ' ';
}

bool readStoredTar(int fd, uint64_t fileSize, std::vector<StoredUnit>* units,
                   WriteFailure* failure) {
    const std::string label;  // the archive itself: the caller names it
    char block[kBlock];
    uint64_t pos = 0;
    // What extension headers said about the next real header.
    std::string longName, paxPath;
    uint64_t paxSize = 0;
    bool hasPaxSize = false, hasPaxMtime = false, pending = false;
    time_t paxMtime = 0;
    uint64_t unitStart = 0;

    while (pos + kBlock <= fileSize) {
        if (!readAt(fd, pos, kBlock, block)) {
            failure->set(errReadingFile, label);
            return false;
        }
        if (isZeroBlock(block)) {
            if (pending) break;  // extension headers with no entry after them
            // A second archive appended after the end would be lost by rewriting: such an
            // archive is left alone. Other bytes there (padding, junk) are not entries.
            if (headerFollows(fd, pos + kBlock, fileSize)) {
                failure->set(errBadFileHeader, label, "data after the end of the archive");
                return false;
            }
            return true;
        }
        if (!checksumMatches(block)) {
            failure->set(errHeaderCrc, label, std::to_string(pos));
            return false;
        }
        if (!pending) unitStart = pos;
        const char type = block[156];
        uint64_t size = 0;
        if (!parseNumericField(block + 124, 12, &size)) {
            failure->set(errBadFileHeader, label, std::to_string(pos));
            return false;
        }
        uint64_t dataStart = pos + kBlock;
        if (type == 'x' || type == 'L' || type == 'K') {
            if (size > kMaxExtensionSize || dataStart + padded(size) > fileSize) {
                failure->set(errUnexpectedEof, label);
                return false;
            }
            std::string data(size, '\0');
            if (!readAt(fd, dataStart, size, data.data())) {
                failure->set(errReadingFile, label);
                return false;
            }
            if (type == 'x') parsePax(data, &paxPath, &paxSize, &hasPaxSize, &paxMtime, &hasPaxMtime);
            if (type == 'L') longName = data.c_str();
            pending = true;
            pos = dataStart + padded(size);
            continue;
        }
        if (type == 'S' && static_cast<unsigned char>(block[482]) != 0) {
            // GNU sparse: further sparse-map blocks precede the data while their flag is set.
            char extension[kBlock];
            do {
                if (dataStart + kBlock > fileSize || !readAt(fd, dataStart, kBlock, extension)) {
                    failure->set(errUnexpectedEof, label);
                    return false;
                }
                dataStart += kBlock;
            } while (extension[504] != 0);
        }
        if (hasPaxSize) size = paxSize;
        // Links, devices, fifos and folders carry no data whatever their size field says.
        if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6')
            size = (type == '1' && hasPaxSize) ? size : 0;
        const uint64_t end = dataStart + padded(size);
        if (end > fileSize || end < dataStart) {
            failure->set(errUnexpectedEof, label);
            return false;
        }
        StoredUnit unit;
        unit.offset = unitStart;
        unit.size = end - unitStart;
        unit.typeflag = type;
        unit.global = type == 'g';
        unit.dataSize = size;
        uint64_t number = 0;
        if (parseNumericField(block + 136, 12, &number)) unit.mtime = static_cast<time_t>(number);
        if (hasPaxMtime) unit.mtime = paxMtime;
        if (parseNumericField(block + 100, 8, &number)) unit.mode = static_cast<uint32_t>(number);
        if (!paxPath.empty()) {
            unit.name = paxPath;
        } else if (!longName.empty()) {
            unit.name = longName;
        } else {
            unit.name = fieldText(block, 100);
            const std::string prefix = fieldText(block + 345, 155);
            if (std::memcmp(block + 257, "ustar", 5) == 0 && !prefix.empty() &&
                std::memcmp(block + 257, "ustar  ", 7) != 0)  // old GNU uses that area otherwise
                unit.name = prefix + "/" + unit.name;
        }
        units->push_back(std::move(unit));
        longName.clear();
        paxPath.clear();
        hasPaxSize = hasPaxMtime = pending = false;
        pos = end;
    }
    if (pending) {
        failure->set(errUnexpectedEof, label);
        return false;
    }
    return true;
}

}  // namespace norvane::engine::tar
