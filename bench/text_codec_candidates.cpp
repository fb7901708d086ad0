// Compares candidate coders for the text codec on a list of files (one path per line on stdin):
// brotli at its best setting against LZMA as the LZMA codec's option 3 writes it and against
// LZMA tuned for text. Each file is compressed on its own, as Vqz stores it. Prints total bytes,
// the ratio to the LZMA option 3 baseline and the time of each candidate.
#include <brotli/encode.h>
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

size_t brotliSize(const Bytes& in, int quality, int lgwin) {
    size_t outSize = BrotliEncoderMaxCompressedSize(in.size());
    Bytes out(outSize ? outSize : 64);
    outSize = out.size();
    if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_TEXT, in.size(), in.data(), &outSize, out.data()))
        return 0;
    return outSize;
}

struct LzmaSettings {
    uint32_t lc, lp, pb, dict, nice;
    lzma_match_finder mf;
};

size_t lzmaSize(const Bytes& in, const LzmaSettings& s) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 6);
    opt.lc = s.lc;
    opt.lp = s.lp;
    opt.pb = s.pb;
    opt.dict_size = s.dict;
    opt.nice_len = s.nice;
    opt.mf = s.mf;
    opt.mode = LZMA_MODE_NORMAL;
    lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream st = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&st, f) != LZMA_OK) return 0;
    Bytes out(in.size() + in.size() / 2 + 4096);
    st.next_in = in.data();
    st.avail_in = in.size();
    st.next_out = out.data();
    st.avail_out = out.size();
    lzma_ret r = lzma_code(&st, LZMA_FINISH);
    const size_t size = out.size() - st.avail_out;
    lzma_end(&st);
    return r == LZMA_STREAM_END ? size + 5 : 0;
}

}  // namespace

// Optional arguments: substrings of the candidate names to run (the first always runs: baseline).
int main(int argc, char** argv) {
    std::vector<Bytes> files;
    size_t original = 0;
    for (std::string path; std::getline(std::cin, path);) {
        std::ifstream f(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        original += files.back().size();
    }
    struct Candidate {
        std::string name;
        std::function<size_t(const Bytes&)> size;
    };
    const std::vector<Candidate> candidates = {
        {"lzma option 3 (lc3 lp0 pb2 1MiB bt2 nice273)",
         [](const Bytes& b) { return lzmaSize(b, {3, 0, 2, 1u << 20, 273, LZMA_MF_BT2}); }},
        {"lzma text (lc4 lp0 pb0 16MiB bt4 nice273)",
         [](const Bytes& b) { return lzmaSize(b, {4, 0, 0, 16u << 20, 273, LZMA_MF_BT4}); }},
        {"lzma text (lc3 lp0 pb0 16MiB bt4 nice273)",
         [](const Bytes& b) { return lzmaSize(b, {3, 0, 0, 16u << 20, 273, LZMA_MF_BT4}); }},
        {"brotli q11 lgwin24", [](const Bytes& b) { return brotliSize(b, 11, 24); }},
        {"brotli q10 lgwin24", [](const Bytes& b) { return brotliSize(b, 10, 24); }},
        {"brotli q9 lgwin24", [](const Bytes& b) { return brotliSize(b, 9, 24); }},
        {"brotli q5 lgwin22", [](const Bytes& b) { return brotliSize(b, 5, 22); }},
        {"brotli q6 lgwin22", [](const Bytes& b) { return brotliSize(b, 6, 22); }},
        {"brotli q7 lgwin22", [](const Bytes& b) { return brotliSize(b, 7, 22); }},
        {"brotli q8 lgwin22", [](const Bytes& b) { return brotliSize(b, 8, 22); }},
    };
    std::printf("%zu files, %zu bytes\n", files.size(), original);
    size_t baseline = 0;
    for (const Candidate& c : candidates) {
        bool wanted = argc < 2 || &c == &candidates.front();
        for (int i = 1; i < argc; ++i) wanted = wanted || c.name.find(argv[i]) != std::string::npos;
        if (!wanted) continue;
        const auto start = std::chrono::steady_clock::now();
        size_t total = 0;
        for (const Bytes& b : files) total += c.size(b);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!baseline) baseline = total;
        std::printf("%-48s %11zu bytes  %6.2f%% of baseline  %7.2f s\n", c.name.c_str(), total,
                    100.0 * static_cast<double>(total) / static_cast<double>(baseline), seconds);
    }
}
