// Solid archives: an entry decodes only once every entry before it in its run has gone through
// the decoder. Readers that let the user pick single entries decode the skipped ones into
// nothing first, continuing after the last entry decoded when that one lies in the same run.
#pragma once

#include "engine/formats/reader.h"

#include <cstddef>
#include <functional>
#include <string>

namespace norvane::engine {

struct SolidRunState {
    size_t decodedThrough = ~size_t{0};  // the last entry sent through the decoder, none yet
    bool broken = false;                 // that entry did not end well: no base for the next one
};

// Brings the decoder up to entry k of the run that starts at runStart: decodes the entries that
// take part (takesPart) into nothing with decodeSkipped. Ok when k may decode next; Stopped when
// the user stopped; Failed (err names the damaged entry through nameOf) when an earlier entry of
// the run is damaged.
DataResult CatchUpSolidRun(size_t runStart, size_t k, const SolidRunState& state,
                           const std::function<bool(size_t)>& takesPart,
                           const std::function<DataResult(size_t, DataSink&)>& decodeSkipped,
                           const std::function<std::string(size_t)>& nameOf, ReadError* err);

}  // namespace norvane::engine
