// ARC and PAK archives: a chain of members, each a 0x1A byte, a method byte and a fixed header,
// ended by 0x1A 0x00. Members carry a CRC-16 of their data. Encryption leaves no mark in the
// header: the packed bytes are XORed with the password (upper-cased, as ARC on DOS did; the
// password as given is tried first), so a member that fails its check is tried
// again with the passwords on offer (when the destination can start over).
#include "engine/formats/arc/arc_reader.h"

#include "common/crc.h"
#include "common/text_encoding.h"
#include "engine/crypto/secure_clear.h"
#include "engine/formats/arc/crunch.h"
#include "engine/formats/password_attempts.h"
#include "engine/formats/arc/rle90.h"
#include "engine/formats/arc/squeeze.h"
#include "engine/io/byte_stream.h"
#include "engine/methods/decoders.h"
#include "engine/model/error_codes.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace norvane::engine {
namespace {

constexpr uint8_t kMark = 0x1A;
constexpr size_t kHeaderSize = 29;     // mark, method, name[13], size, date, time, crc, length
constexpr size_t kOldHeaderSize = 25;  // method 1: no length field, the data is stored
constexpr uint8_t kLastMethod = 11;    // 10 and 11 are the PAK extensions

const char* const kMethodNames[] = {"End",      "Stored",   "Stored",   "Packed",  "Squeezed", "Crunched",
                                    "Crunched", "Crunched", "Crunched", "Squashed", "Crushed", "Distilled"};

struct Member {
    std::string name;
    uint8_t method = 0;
    uint32_t packedSize = 0, length = 0, dosTime = 0;
    uint16_t crc = 0;
    int64_t headerOffset = 0, dataOffset = 0;
};

struct Walk {
    std::vector<Member> members;
    ReadError error;
};

Walk WalkMembers(const FileSource& file, int64_t pos) {
    Walk w;
    for (;;) {
        uint8_t h[kHeaderSize];
        const int64_t got = file.readAt(pos, h, sizeof h);
        if (got < 2 || h[0] != kMark) {
            // Some writers leave the end mark out; the file simply ends after the last member.
            if (got == 0 && !w.members.empty()) return w;
            w.error = {got < 2 ? errUnexpectedEof : errBadFileHeader, "ARC member header"};
            return w;
        }
        if (h[1] == 0) return w;
        if (h[1] > kLastMethod) {
            w.error = {errBadFileHeader, "ARC member header"};
            return w;
        }
        const size_t headerSize = h[1] == 1 ? kOldHeaderSize : kHeaderSize;
        if (got < static_cast<int64_t>(headerSize)) {
            w.error = {errUnexpectedEof, "ARC member header"};
            return w;
        }
        Member m;
        m.method = h[1];
        m.name.assign(reinterpret_cast<const char*>(h + 2), strnlen(reinterpret_cast<const char*>(h + 2), 13));
        m.packedSize = loadLe32(h + 15);
        m.dosTime = (uint32_t{loadLe16(h + 19)} << 16) | loadLe16(h + 21);
        m.crc = loadLe16(h + 23);
        m.length = h[1] == 1 ? m.packedSize : loadLe32(h + 25);
        m.headerOffset = pos;
        m.dataOffset = pos + static_cast<int64_t>(headerSize);
        pos = m.dataOffset + m.packedSize;
        w.members.push_back(std::move(m));
        if (pos > file.size()) {
            w.error = {errUnexpectedEof, w.members.back().name};
            return w;
        }
    }
}

// XORs the packed bytes with the password, restarting it at every member.
class GarbledSource : public ByteSource {
public:
    GarbledSource(ByteSource& in, const std::string& key) : in_(in), key_(key) {}
    int64_t read(uint8_t* buf, size_t n) override {
        const int64_t got = in_.read(buf, n);
        for (int64_t i = 0; i < got; ++i) {
            buf[i] ^= static_cast<uint8_t>(key_[at_]);
            at_ = (at_ + 1) % key_.size();
        }
        return got;
    }

private:
    ByteSource& in_;
    const std::string& key_;
    size_t at_ = 0;
};

class ArcReader : public ArchiveReader {
public:
    ~ArcReader() override { SecureClear(password_); }
    bool open(const ReaderSource& src, ReadError* err) {
        if (!file_.open(src.path)) {
            *err = {errOpeningFile, src.path};
            return false;
        }
        nameEncoding_ = src.nameEncoding;
        walk_ = WalkMembers(file_, std::max<int64_t>(0, src.startOffset));
        if (walk_.members.empty() && walk_.error.code) {
            *err = walk_.error;
            return false;
        }
        return true;
    }

    bool next(TArcEntry* entry, ReadError* err) override {
        *err = {};
        if (index_ < walk_.members.size()) {
            describe(walk_.members[index_++], entry);
            dataRead_ = false;
            return true;
        }
        if (index_ == walk_.members.size()) {
            ++index_;
            *err = walk_.error;
        }
        return false;
    }

    DataResult readData(DataSink& sink, PasswordSource* passwords, ReadError* err) override {
        *err = {};
        if (index_ == 0 || index_ > walk_.members.size() || dataRead_) return DataResult::Failed;
        dataRead_ = true;
        const Member& m = walk_.members[index_ - 1];
        if (m.dataOffset + m.packedSize > file_.size()) {
            *err = {errUnexpectedEof, m.name};
            return DataResult::Failed;
        }
        if (m.method >= 5 && m.method <= 7) {
            *err = {errUnsupportedMethod, "ARC method " + std::to_string(m.method) + " (static LZW crunching)"};
            return DataResult::Failed;
        }
        if (m.method >= 10) {
            *err = {errUnsupportedMethod, std::string("PAK method ") + kMethodNames[m.method]};
            return DataResult::Failed;
        }
        DataResult result = decode(m, nullptr, sink, err);
        if (result != DataResult::CrcMismatch && result != DataResult::Failed) return result;
        bool retriedKnown = false;
        // Perhaps encrypted: the password that opened an earlier member first, then those on offer.
        if (!password_.empty() && sink.restart()) {
            retriedKnown = true;
            ReadError again;
            const DataResult r = decode(m, &password_, sink, &again);
            if (r == DataResult::Ok || r == DataResult::Stopped) {
                *err = again;
                return r;
            }
        }
        bool retried = retriedKnown;
        if (passwords && sink.restart()) {
            retried = true;
            std::string opener;  // the password as it opened the member (perhaps upper-cased)
            ReadError again;
            const DataResult r = TryPasswords(
                passwords, m.name,
                [&](const std::string& password, ReadError* attemptErr) -> std::optional<DataResult> {
                    if (password.empty()) return std::nullopt;
                    DataResult tried = decode(m, &password, sink, attemptErr);
                    // ARC on DOS upper-cased the password before using it.
                    std::string upper = password;
                    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                    bool upperTried = false;
                    if (tried != DataResult::Ok && tried != DataResult::Stopped && upper != password && sink.restart()) {
                        upperTried = true;
                        *attemptErr = {};
                        tried = decode(m, &upper, sink, attemptErr);
                    }
                    if (tried == DataResult::Ok || tried == DataResult::Stopped) {
                        SecureClear(opener);
                        opener = upperTried && tried == DataResult::Ok ? upper : password;
                        SecureClear(upper);
                        return tried;
                    }
                    SecureClear(upper);
                    if (sink.restart()) return std::nullopt;
                    return tried;  // the destination cannot start over: no further tries
                },
                &again);
            if (r == DataResult::Ok || r == DataResult::Stopped) {
                SecureClear(password_);
                password_ = std::move(opener);
                *err = again;
                return r;
            }
            SecureClear(opener);
        }
        // No password helped: what reaches the destination is the member as stored.
        if (retried && sink.restart()) result = decode(m, nullptr, sink, err);
        return result;
    }

    int64_t position() const override {
        return index_ > 0 && index_ <= walk_.members.size() ? walk_.members[index_ - 1].dataOffset : file_.size();
    }

private:
    void describe(const Member& m, TArcEntry* out) const {
        TArcEntry t;
        SetStoredName(&t, m.name, nameEncoding_);
        t.PackedSize = m.packedSize;
        t.UnpackedSize = m.length;
        t.CRC = m.crc;
        t.MethodCode = m.method;
        t.MethodName = kMethodNames[m.method];
        t.DateTime = DateTimeFromDos(m.dosTime);
        t.ModTime = UnixFromDateTime(t.DateTime);
        t.ExternalAttr = 0x20;
        t.HeaderOffset = m.headerOffset;
        *out = std::move(t);
    }

    DataResult decode(const Member& m, const std::string* password, DataSink& sink, ReadError* err) const {
        RangeSource range(file_, m.dataOffset, m.packedSize);
        std::unique_ptr<GarbledSource> garbled;
        if (password) garbled = std::make_unique<GarbledSource>(range, *password);
        ByteSource& in = garbled ? static_cast<ByteSource&>(*garbled) : range;
        Crc16CheckingSink checked(sink);  // ARC's CRC-16 is LHA's
        LimitSink bounded(checked, m.length);
        arc::Rle90Sink unpacked(bounded);
        DecodeStatus status = DecodeStatus::Ok;
        switch (m.method) {
            case 1: case 2: status = copyStored(in, bounded); break;
            case 3: status = copyStored(in, unpacked); break;
            case 4: status = arc::Unsqueeze(in, unpacked); break;
            case 8: status = arc::Uncrunch(in, unpacked, arc::kCrunched); break;
            case 9: status = arc::Uncrunch(in, bounded, arc::kSquashed); break;
            default: status = DecodeStatus::Corrupt; break;
        }
        if (status == DecodeStatus::Ok && !unpacked.finish()) status = DecodeStatus::Stopped;
        if (status == DecodeStatus::Stopped && bounded.overflow()) status = DecodeStatus::Corrupt;
        if (status != DecodeStatus::Ok) {
            if (status == DecodeStatus::Stopped) return DataResult::Stopped;
            *err = {DecodeErrorCode(status), m.name};
            return DataResult::Failed;
        }
        if (checked.count() != m.length) {
            *err = {errFileSizeDifferent, m.name};
            return DataResult::Failed;
        }
        return checked.crc() == m.crc ? DataResult::Ok : DataResult::CrcMismatch;
    }

    std::string nameEncoding_;
    FileSource file_;
    Walk walk_;
    size_t index_ = 0;
    bool dataRead_ = false;
    std::string password_;  // the one that opened an earlier member; wiped when the reader goes
};

}  // namespace

std::unique_ptr<ArchiveReader> OpenArcReader(const ReaderSource& src, ReadError* err) {
    auto reader = std::make_unique<ArcReader>();
    if (!reader->open(src, err)) return nullptr;
    return reader;
}

bool LooksLikeArcArchive(const std::string& path) {
    FileSource file;
    if (!file.open(path)) return false;
    const Walk w = WalkMembers(file, 0);
    if (w.error.code || w.members.empty()) return false;
    // Every member's name is printable text ending inside its field, as ARC writes it.
    for (const Member& m : w.members) {
        if (m.name.empty() || m.method > kLastMethod) return false;
        for (unsigned char c : m.name)
            if (c < 0x20) return false;
    }
    return true;
}

}  // namespace norvane::engine
