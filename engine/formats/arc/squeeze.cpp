// Walks the stored tree bit by bit. A child index outside the tree or a stream that ends before
// the end-of-file symbol is damage; every step consumes a bit, so no tree can stall the walk.
#include "engine/formats/arc/squeeze.h"

#include "common/byte_order.h"
#include "engine/formats/arc/byte_reader.h"

#include <array>
#include <vector>

namespace norvane::engine::arc {

namespace {
constexpr int kMaxNodes = 256;
constexpr int kEndOfFile = 256;
}  // namespace

DecodeStatus Unsqueeze(ByteSource& in, DataSink& out) {
    ByteReader r(in);
    uint8_t head[2];
    if (r.read(head, 2) != 2) return r.failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
    const int nodes = loadLe16(head);
    if (nodes > kMaxNodes) return DecodeStatus::Corrupt;
    std::vector<std::array<int16_t, 2>> tree(static_cast<size_t>(nodes));
    for (auto& node : tree) {
        uint8_t n[4];
        if (r.read(n, 4) != 4) return r.failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        node[0] = static_cast<int16_t>(loadLe16(n));
        node[1] = static_cast<int16_t>(loadLe16(n + 2));
    }
    if (nodes == 0) return DecodeStatus::Ok;  // an empty file

    std::vector<uint8_t> buf;
    buf.reserve(32 * 1024);
    int node = 0;
    for (;;) {
        const int byte = r.get();
        if (byte < 0) return r.failed() ? DecodeStatus::ReadError : DecodeStatus::Truncated;
        for (int bit = 0; bit < 8; ++bit) {
            const int child = tree[static_cast<size_t>(node)][(byte >> bit) & 1];
            if (child >= 0) {
                if (child >= nodes) return DecodeStatus::Corrupt;
                node = child;
                continue;
            }
            const int symbol = -(child + 1);
            if (symbol == kEndOfFile) {
                return buf.empty() || out.write(buf.data(), buf.size()) ? DecodeStatus::Ok : DecodeStatus::Stopped;
            }
            if (symbol > kEndOfFile) return DecodeStatus::Corrupt;
            buf.push_back(static_cast<uint8_t>(symbol));
            node = 0;
        }
        if (buf.size() >= 32 * 1024) {
            if (!out.write(buf.data(), buf.size())) return DecodeStatus::Stopped;
            buf.clear();
        }
    }
}

}  // namespace norvane::engine::arc
