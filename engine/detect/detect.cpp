// The detection procedure: leading-zero and executable handling, the signature table, the text
// and tar tests, the ZIP end-record search and the signature scan, in their fixed order, so that
// every file gets the same answer in the program and in the probe library.
#include "engine/detect/detect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/detect/buffer_tests.h"
#include "engine/detect/file_reader.h"
#include "engine/detect/pe_strings.h"
#include "engine/detect/signature_scan.h"
#include "engine/detect/signature_table.h"
#include "engine/detect/spanned_volume.h"
#include "engine/detect/zip_end_record.h"

namespace norvane {

namespace {

using namespace detect;

constexpr int64_t kMinimumSize = 20;
constexpr size_t kWorkingBuffer = 32767;
constexpr int64_t kLhaAfterZerosOffset = 128;
constexpr size_t kLhaAfterZerosMinimum = 133;
constexpr int64_t kStubPositions[] = {6674, 6867, 7716, 8601, 13138};
constexpr int64_t kLhaStubTag = 1947;
constexpr int64_t kZipStubPositions[] = {7612, 25661};
constexpr uint16_t kFirstOffsetString = 1;
constexpr uint16_t kLastOffsetString = 7;
constexpr size_t kOffsetStringChars = 5;
constexpr size_t kResourceProbeBytes = 14;
constexpr int64_t kExecutableScanStart = 17000;

bool hasAceMagicAt7(const uint8_t* bytes, size_t size) {
    return size >= 14 && std::memcmp(bytes + 7, "**ACE**", 7) == 0;
}

bool isZipFamily(TArcType t) { return t == atJar || t == atJarExe || t == atZip || t == atZipExe; }

bool hasJarExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".jar";
}

class Detector {
public:
    Detector(const std::string& path, DetectMode mode) : path_(path), mode_(mode), file_(path) {}

    const Detection& result() const { return result_; }

    void run() {
        if (!file_.ok() || file_.size() < kMinimumSize) return;
        file_.readAt(0, kWorkingBuffer, buffer_);
        if (buffer_.size() < static_cast<size_t>(kMinimumSize)) return;
        if (buffer_[0] == 'M' && buffer_[1] == 'Z')
            executableTests();
        else
            plainTests();
        if (result_.type == atZip && hasJarExtension(path_)) result_.type = atJar;
    }

private:
    // The end-record search is asked for by several steps; its answer does not change.
    const ZipEndRecord& endRecord() {
        if (!endRecord_) {
            endRecord_ = SearchZipEndRecord(file_);
            result_.zipEndRecordOffset = endRecord_->recordOffset;
            result_.zipSpanned = endRecord_->spanned;
        }
        return *endRecord_;
    }

    // Runs the search and takes its start offset when it found one.
    bool takeEndRecordStart() {
        const ZipEndRecord& er = endRecord();
        if (er.start < 0) return false;
        result_.startOffset = er.start;
        return true;
    }

    TArcType spannedSetType() {
        return mode_ == DetectMode::Probe ? atZipMV : SpannedSetType(path_);
    }

    // The type a table match stands for, running the spanned-set test where the table asks.
    TArcType resolve(const SignatureMatch& m) {
        switch (m.zipSet) {
            case ZipSetCheck::AfterEndRecord:
                endRecord();
                return spannedSetType();
            case ZipSetCheck::Direct:
                return spannedSetType();
            case ZipSetCheck::None:
                break;
        }
        return m.type;
    }

    void plainTests() {
        size_t p = 0;
        if (buffer_[0] == 0) {
            while (p < buffer_.size() && buffer_[p] == 0) ++p;
            if (buffer_.size() - p >= kLhaAfterZerosMinimum && buffer_[130] == '-' &&
                buffer_[131] == 'l') {
                result_.type = atLha;
                result_.startOffset = kLhaAfterZerosOffset;
                return;
            }
        }

        SignatureMatch m;
        if (buffer_.size() - p >= 4) m = ClassifySignature(&buffer_[p], SignatureContext::Plain, mode_);
        if (m.matched) {
            result_.type = resolve(m);
            if (m.fixedOffset >= 0) result_.startOffset = m.fixedOffset;
            if (IsArchiveType(result_.type)) result_.signatureOffset = static_cast<int64_t>(p);
        }
        const TArcType t = result_.type;
        if (m.matched && (t == atFileOpenErr || t == atUnknown)) return;
        if (isZipFamily(t)) {
            if (!takeEndRecordStart()) result_.startOffset = static_cast<int64_t>(p);
        } else if (t == atZipDS || t == atZipMV) {
            takeEndRecordStart();
        } else if (hasAceMagicAt7(buffer_.data(), buffer_.size())) {
            setAce();
        }
        if (IsArchiveType(result_.type)) return;

        if (hasAceMagicAt7(buffer_.data(), buffer_.size())) {
            setAce();
        } else if (LooksLikeEncodedText(buffer_.data(), buffer_.size())) {
            result_.type = atUUE;
        } else if (LooksLikeTar(buffer_.data(), buffer_.size(), file_.size())) {
            result_.type = atTar;
        } else {
            const ZipEndRecord& er = endRecord();
            if (er.start > 0) {
                result_.startOffset = er.start;
                result_.type = er.spanned ? spannedSetType() : atZip;
            } else {
                if (er.start == 0) result_.startOffset = 0;
                takeScanHit(ScanForSignatures(file_, 0));
            }
        }
    }

    void setAce() {
        result_.type = atAce;
        result_.signatureOffset = -1;
    }

    void takeScanHit(const ScanHit& hit) {
        if (!hit.found) return;
        result_.type = hit.type;
        if (mode_ == DetectMode::Probe && hit.type == atCabExe) result_.type = atUnsupported;
        result_.startOffset = hit.offset;
        if (hit.zipLocal) takeEndRecordStart();
    }

    // Takes a match found inside an executable at offset; true when it decides the type.
    bool takeEmbedded(const SignatureMatch& m, int64_t offset, bool onlyArchiveTypes) {
        if (!m.matched) return false;
        TArcType t = resolve(m);
        if (onlyArchiveTypes && !IsArchiveType(t)) return false;
        result_.type = t;
        result_.startOffset = m.fixedOffset >= 0 ? m.fixedOffset : offset;
        return true;
    }

    void executableTests() {
        if (fixedStubPositions()) return;
        if (stringResourceOffsets()) return;
        if (dosImageEnd()) return;
        const ZipEndRecord& er = endRecord();
        if (er.start >= 0) result_.startOffset = er.start;
        if (er.start > 0) {
            result_.type = atZipExe;
            return;
        }
        takeScanHit(ScanForSignatures(file_, kExecutableScanStart));
    }

    bool found(TArcType type, int64_t offset) {
        result_.type = type;
        result_.startOffset = offset;
        return true;
    }

    bool fixedStubPositions() {
        const int64_t size = file_.size();
        std::vector<uint8_t> b;
        for (int64_t pos : kStubPositions) {
            if (size < pos + 3) break;
            file_.readAt(pos, 2, b);
            if (b.size() < 2 || b[0] != 0x1A) continue;
            if (b[1] == 0x08 || b[1] == 0x09) return found(atArcExe, pos);
            if (b[1] == 0x0A || b[1] == 0x0B) return found(atPakExe, pos);
        }
        if (size > kLhaStubTag + 2) {
            file_.readAt(kLhaStubTag, 6, b);
            if (b.size() >= 5 && b[0] == '-' && b[1] == 'l' && b[2] == 'h' && b[4] == '-')
                return found(atLhaExe, kLhaStubTag - 2);
        }
        for (int64_t pos : kZipStubPositions) {
            if (size <= pos + 4) continue;
            file_.readAt(pos, 4, b);
            if (b.size() == 4 && std::memcmp(b.data(), "PK\x03\x04", 4) == 0)
                return found(atZipExe, pos);
        }
        return false;
    }

    // Self-extractor stubs name their archive's offset as a decimal number in a string resource.
    bool stringResourceOffsets() {
        PeStringResources resources(file_);
        for (uint16_t id = kFirstOffsetString; id <= kLastOffsetString; ++id) {
            std::optional<std::u16string> text = resources.string(id, kOffsetStringChars);
            if (!text || text->empty()) return false;
            int64_t offset = 0;
            for (char16_t c : *text) {
                if (c < u'0' || c > u'9') return false;
                offset = offset * 10 + (c - u'0');
            }
            if (offset >= file_.size()) return false;
            std::vector<uint8_t> b = file_.readAt(offset, kResourceProbeBytes);
            if (hasAceMagicAt7(b.data(), b.size())) return found(atAceExe, offset);
            if (b.size() < kResourceProbeBytes) continue;
            SignatureMatch m = ClassifySignature(b.data(), SignatureContext::Embedded, mode_);
            if (!takeEmbedded(m, offset, false)) continue;
            if (isZipFamily(result_.type)) takeEndRecordStart();
            return true;
        }
        return false;
    }

    // The archive of many stubs follows the DOS image, whose length the MZ header records.
    bool dosImageEnd() {
        const int64_t lastPageBytes = loadLe16(&buffer_[2]);
        const int64_t pages = loadLe16(&buffer_[4]);
        int64_t end = pages * 512 + lastPageBytes - 512;
        if (end <= 0 || end + 4 >= file_.size()) return false;
        std::vector<uint8_t> b = file_.readAt(end, 4);
        if (b.size() == 4 && b[2] == 0x60 && b[3] == 0xEA) end += 2;
        result_.startOffset = end;
        file_.readAt(end, 4, b);
        if (b.size() < 4 || std::memcmp(b.data(), "PK\x03\x04", 4) == 0) return false;
        SignatureMatch m = ClassifySignature(b.data(), SignatureContext::Embedded, mode_);
        return takeEmbedded(m, end, true);
    }

    std::string path_;
    DetectMode mode_;
    FileReader file_;
    std::vector<uint8_t> buffer_;
    std::optional<ZipEndRecord> endRecord_;
    Detection result_;
};

}  // namespace

Detection DetectArchiveType(const std::string& path, DetectMode mode) {
    try {
        Detector detector(path, mode);
        try {
            detector.run();
        } catch (...) {
            // A read error ends the procedure with what was found so far; the probe library
            // answers "no archive" after any failure.
            if (mode == DetectMode::Probe) return Detection{};
        }
        return detector.result();
    } catch (...) {
        return Detection{};
    }
}

}  // namespace norvane
