// The LZH encoder on real files: each file given on stdin (one path per line) is compressed
// alone with -lh5- and -lh7- at the given effort, decoded again and compared, and the totals
// printed as "method bytes_in bytes_out cpu_seconds". The counterpart runs of gzip -9 are made
// by bench/lzh.sh in the same run. Build (after ./scripts/build):
//   g++ -O2 -std=c++20 -I. bench/lzh_codec.cpp build/engine/libnorvane_engine.a \
//       build/engine/libnorvane_detect.a build/common/libnorvane_common.a -o build/bench/lzh_codec
#include "engine/lzh/static_huffman.h"
#include "engine/lzh/static_huffman_encoder.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace norvane::engine;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Totals {
    uint64_t in = 0, out = 0;
    double encode = 0, decode = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string effortName = argc > 1 ? argv[1] : "best";
    const lzh::EncoderEffort effort = effortName == "fast"     ? lzh::EncoderEffort::Fast
                                      : effortName == "normal" ? lzh::EncoderEffort::Normal
                                                               : lzh::EncoderEffort::Best;
    const struct {
        const char* name;
        lzh::StaticHuffmanParams params;
    } methods[] = {{"-lh5-", lzh::kLh5Params}, {"-lh7-", lzh::kLh7Params}};
    Totals totals[2];
    std::string path;
    int failures = 0;
    while (std::getline(std::cin, path)) {
        std::ifstream f(path, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (int m = 0; m < 2; ++m) {
            StringSink packed;
            double t0 = cpuSeconds();
            lzh::StaticHuffmanEncoder encoder(methods[m].params, effort, packed);
            encoder.write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            encoder.finish();
            double t1 = cpuSeconds();
            StringSink unpacked;
            MemorySource in(reinterpret_cast<const uint8_t*>(packed.bytes.data()), packed.bytes.size());
            lzh::StaticHuffmanDecoder decoder(methods[m].params);
            const DecodeStatus s = decoder.decode(in, data.size(), unpacked);
            double t2 = cpuSeconds();
            if (s != DecodeStatus::Ok || unpacked.bytes != data) {
                std::fprintf(stderr, "%s: %s round trip failed\n", path.c_str(), methods[m].name);
                ++failures;
            }
            totals[m].in += data.size();
            totals[m].out += packed.bytes.size();
            totals[m].encode += t1 - t0;
            totals[m].decode += t2 - t1;
        }
    }
    for (int m = 0; m < 2; ++m)
        std::printf("%s-%s %llu %llu %.2f %.2f\n", methods[m].name, effortName.c_str(),
                    static_cast<unsigned long long>(totals[m].in), static_cast<unsigned long long>(totals[m].out),
                    totals[m].encode, totals[m].decode);
    return failures ? 1 : 0;
}
