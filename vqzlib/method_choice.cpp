// The candidate chain. Level 0 stores everything. Otherwise: a text, b already compressed (store),
// c small file (LZMA option 2, never for ".BMP"), d picture, e ".WAV", f office (LZMA option 1),
// g block-sorting list, and h deflate when nothing succeeded or an attempt went wrong.
#include "vqzlib/method_choice.h"

#include "vqzlib/codec_binding.h"

namespace norvane::vqz {

std::string upperExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == leaf.size()) return {};
    std::string ext(leaf.substr(dot));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

bool inList(std::string_view upperExt, std::string_view list) {
    return !upperExt.empty() && list.find(upperExt) != std::string_view::npos;
}

std::optional<Attempt> runMethodChain(const ChoiceInput& in, const std::function<AttemptResult(const Attempt&)>& run) {
    const uint8_t L = in.level;
    const auto codec = [L](uint8_t method, uint8_t option) { return Attempt{method, option, false, L}; };
    const Attempt store{kMethodStore, 0, true, 0};
    const Attempt deflate = codec(kMethodDeflate, static_cast<uint8_t>(L + 1));

    if (L == 0) {
        if (run(store) == AttemptResult::Succeeded) return store;
        return std::nullopt;
    }

    // Each step returns true when the chain is over (an attempt succeeded or went wrong).
    std::optional<Attempt> stored;
    bool wentWrong = false;
    const auto attempt = [&](const Attempt& a) {
        const AttemptResult r = run(a);
        if (r == AttemptResult::Succeeded) stored = a;
        if (r == AttemptResult::Error) wentWrong = true;
        return stored.has_value() || wentWrong;
    };

    const std::string& E = in.upperExt;
    bool smallFileFailed = false;
    const auto chain = [&] {
        if (inList(E, kTextList) && attempt(codec(kMethodText, static_cast<uint8_t>(L + 1)))) return;
        if (inList(E, kCompressedList) && attempt(store)) return;
        if (in.size < kSmallFileLimit && E != ".BMP") {
            if (attempt(codec(kMethodLzma, 2))) return;
            smallFileFailed = true;
        }
        if (inList(E, kPictureList)) {
            const bool probe = E == ".TIF" && in.tiffProbeSaysImage && in.tiffProbeSaysImage();
            Attempt picture;
            if (in.imageMode == 1 || probe)
                picture = codec(kMethodImage, smallFileFailed ? 2 : L);
            else if (E == ".BMP")
                picture = codec(kMethodBlockSorting, (in.bitmapHas24Bits && in.bitmapHas24Bits()) ? 3 : 1);
            else
                picture = deflate;
            if (attempt(picture)) return;
        }
        if (E == ".WAV" && attempt(codec(kMethodWave, static_cast<uint8_t>(L + 1)))) return;
        if (inList(E, kOfficeList) && attempt(codec(kMethodLzma, 1))) return;
        if (inList(E, kBlockSortingList) && attempt(codec(kMethodBlockSorting, 1))) return;
    };
    chain();
    if (stored) return stored;
    if (run(deflate) == AttemptResult::Succeeded) return deflate;
    return std::nullopt;
}

}  // namespace norvane::vqz
