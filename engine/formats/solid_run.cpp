// See solid_run.h.
#include "engine/formats/solid_run.h"

#include "engine/io/byte_stream.h"
#include "engine/model/error_codes.h"

namespace norvane::engine {

DataResult CatchUpSolidRun(size_t runStart, size_t k, const SolidRunState& state,
                           const std::function<bool(size_t)>& takesPart,
                           const std::function<DataResult(size_t, DataSink&)>& decodeSkipped,
                           const std::function<std::string(size_t)>& nameOf, ReadError* err) {
    const bool upToDate = state.decodedThrough != ~size_t{0} && state.decodedThrough >= runStart && state.decodedThrough < k;
    if (upToDate && state.broken) {
        *err = {errDecompression, "an earlier entry of this solid archive is damaged"};
        return DataResult::Failed;
    }
    for (size_t j = upToDate ? state.decodedThrough + 1 : runStart; j < k; ++j) {
        if (!takesPart(j)) continue;
        CountingSink discard;
        const DataResult r = decodeSkipped(j, discard);
        if (r == DataResult::Stopped) return r;
        if (r != DataResult::Ok) {
            *err = {errDecompression, "an earlier entry of this solid archive is damaged: " + nameOf(j)};
            return DataResult::Failed;
        }
    }
    return DataResult::Ok;
}

}  // namespace norvane::engine
