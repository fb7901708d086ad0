// The end of an LHA or ZOO entry's decoding, as a reader reports it.
#include "engine/formats/lzh_entry.h"

#include "engine/model/error_codes.h"

namespace norvane::engine {

DataResult DecodeCrc16Entry(lzh::Decoder& decoder, ByteSource& in, uint64_t size, const uint16_t* crc,
                            const std::string& name, DataSink& sink, ReadError* err) {
    Crc16CheckingSink checked(sink);
    const DecodeStatus status = decoder.decode(in, size, checked);
    if (status == DecodeStatus::Stopped) return DataResult::Stopped;
    if (status != DecodeStatus::Ok) {
        *err = {DecodeErrorCode(status), name};
        return DataResult::Failed;
    }
    if (checked.count() != size) {
        *err = {errFileSizeDifferent, name};
        return DataResult::Failed;
    }
    return !crc || checked.crc() == *crc ? DataResult::Ok : DataResult::CrcMismatch;
}

}  // namespace norvane::engine
