// Encoding bytes as UUencode, XXencode or Base64 text: the "begin" line with the file's mode and
// name, the data lines (45 bytes a line for UU/XX, 57 for Base64, as common encoders write them)
// and the closing lines. Volumes are cut between lines, so every part holds whole lines only and
// the parts joined in order are one ordinary encoded file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/uue/uu_codec.h"

namespace norvane::engine {

class TextEncoder {
public:
    explicit TextEncoder(TextEncoding encoding) : encoding_(encoding) {}

    // Bytes a full data line carries.
    size_t bytesPerLine() const { return encoding_ == TextEncoding::Base64 ? 57 : 45; }
    // Length in characters (with the line break) of a data line carrying n bytes.
    size_t lineLength(size_t n) const;
    // "begin 644 name\n" (or "begin-base64 ..."); control characters in the name become '_'.
    std::string beginLine(unsigned mode, const std::string& name) const;
    // Appends the line for n (1..bytesPerLine) bytes.
    void appendLine(const uint8_t* data, size_t n, std::string& out) const;
    // The lines that close the data ("`\nend\n", "+\nend\n" or "====\n").
    std::string endLines() const;

private:
    TextEncoding encoding_;
};

// How an encoded file of size bytes splits into volumes of at most volumeBytes (0: one volume).
// volumeStarts[i] is the first data line of volume i (the begin line goes with volume 0, the end
// lines with the last). Empty when a volume cannot hold even one line besides what must go with it.
struct VolumePlan {
    uint64_t lines = 0;
    std::vector<uint64_t> volumeStarts;
};
VolumePlan PlanVolumes(const TextEncoder& encoder, uint64_t size, size_t beginLength, uint64_t volumeBytes);

// The name of volume index (0-based) of count: the output itself when there is one volume,
// otherwise the output with its extension replaced by .001, .002, ... (three digits at least).
std::string VolumeName(const std::string& output, size_t index, size_t count);

}  // namespace norvane::engine
