// The verdict on one decoded entry.
#include "engine/formats/entry_verdict.h"

#include "engine/model/error_codes.h"

namespace norvane::engine {

// Ranks the checks so that one result comes back: overflow first, then a user stop, then the
// decoder's status, then the checksum, then the byte count; only an entry passing every check is
// Ok.
DataResult EntryVerdict(DecodeStatus status, const CheckingSink& checked, const LimitSink& limited, uint64_t size,
                        std::optional<uint32_t> crc, const char* method, ReadError* err) {
    const bool crcOk = !crc || checked.crc() == *crc;
    if (limited.overflow()) {
        *err = {errFileSizeDifferent, "more data than recorded"};
        // Even with too much data, a wrong checksum is reported as a CRC mismatch, with the
        // overflow text left in *err.
        return crcOk ? DataResult::Failed : DataResult::CrcMismatch;
    }
    if (status == DecodeStatus::Stopped) return DataResult::Stopped;
    if (status != DecodeStatus::Ok) {
        *err = {DecodeErrorCode(status), method};
        return DataResult::Failed;
    }
    if (!crcOk) return DataResult::CrcMismatch;
    if (checked.count() != size) {
        *err = {errFileSizeDifferent, "less data than recorded"};
        return DataResult::Failed;
    }
    return DataResult::Ok;
}

}  // namespace norvane::engine
