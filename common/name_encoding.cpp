// Scoring the readings of an archive's names. Each candidate code page turns the names' bytes
// outside ASCII into characters and weighs each between 0 (a reading no one would write: a
// box-drawing sign, a symbol glued to a word, a word without vowels) and 1 (a frequent letter of
// the script, a common Chinese character, kana). The score is the weights' mean over those bytes,
// drawn towards the candidate's prior by a few imaginary bytes: 0.9 for GBK when every character
// lies in GB2312, 0.5 for uchardet's verdict when it names a code page of the list, 0.4 for the
// rest. A reading with a character the
// code page does not define, a control character or one from the private use area is out.
#include "common/name_encoding.h"

#include "common/iconv_cache.h"
#include "common/text_encoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <iconv.h>
#include <locale.h>
#include <optional>

namespace norvane {
namespace {

constexpr size_t kSampleLimit = 64 * 1024;  // bytes of names examined at most
constexpr double kPriorBytes = 4.0;         // how many bytes of evidence a prior is worth

enum class Family { Gbk, ShiftJis, Big5, Korean, SingleByte };

struct Candidate {
    std::string name;  // iconv name
    Family family;
};

// In order of preference where scores tie.
const Candidate kCandidates[] = {
    {"GBK", Family::Gbk},          {"CP932", Family::ShiftJis},    {"CP950", Family::Big5},
    {"CP949", Family::Korean},     {"CP437", Family::SingleByte},  {"CP850", Family::SingleByte},
    {"CP866", Family::SingleByte}, {"KOI8-R", Family::SingleByte}, {"CP1251", Family::SingleByte},
    {"CP1252", Family::SingleByte}, {"CP1250", Family::SingleByte},
};

// uchardet's names for the candidates above; any other single-byte verdict joins the candidates.
const char* candidateForVerdict(std::string_view verdict) {
    static const std::pair<const char*, const char*> kMap[] = {
        {"GB18030", "GBK"},        {"GB2312", "GBK"},          {"GBK", "GBK"},           {"SHIFT_JIS", "CP932"},
        {"BIG5", "CP950"},         {"EUC-KR", "CP949"},        {"UHC", "CP949"},         {"IBM866", "CP866"},
        {"KOI8-R", "KOI8-R"},      {"WINDOWS-1251", "CP1251"}, {"WINDOWS-1252", "CP1252"}, {"ISO-8859-1", "CP1252"},
        {"WINDOWS-1250", "CP1250"}, {"ISO-8859-2", "CP1250"},  {"IBM850", "CP850"},      {"IBM437", "CP437"},
    };
    for (const auto& [from, to] : kMap)
        if (verdict == from) return to;
    return nullptr;
}

// The 470-odd characters that make up most of everyday Chinese text and file names.
constexpr const char kCommonHanzi[] =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里"
    "后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两"
    "长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业"
    "最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万"
    "市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系"
    "计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱"
    "让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达"
    "办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未"
    "持音送整片图试友福级读组织设导存据档案照视频乐软游戏料备份载夹建桌序装明报合项划议录知格模板简历课考"
    "答练习材毕验析果统季财预算票订客户销售价单址话邮网站册旅个支服心管规范标准流";

bool isCommonHanzi(char32_t c) {
    static const std::vector<char32_t> set = [] {
        std::vector<char32_t> out;
        const std::u32string decoded = [] {
            std::u32string s;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(kCommonHanzi);
            while (*p) {  // three-byte UTF-8 sequences only
                s.push_back(((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
                p += 3;
            }
            return s;
        }();
        out.assign(decoded.begin(), decoded.end());
        std::sort(out.begin(), out.end());
        return out;
    }();
    return std::binary_search(set.begin(), set.end(), c);
}

// Character classes through glibc's full Unicode tables of the C.UTF-8 locale.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}
bool isLetter(char32_t c) {
    if (c < 0x80) return std::isalpha(static_cast<int>(c));
    const locale_t l = unicodeLocale();
    return l && iswalpha_l(static_cast<wint_t>(c), l);
}
bool isUpper(char32_t c) {
    const locale_t l = unicodeLocale();
    return l ? iswupper_l(static_cast<wint_t>(c), l) : (c < 0x80 && std::isupper(static_cast<int>(c)));
}
bool isLower(char32_t c) {
    const locale_t l = unicodeLocale();
    return l ? iswlower_l(static_cast<wint_t>(c), l) : (c < 0x80 && std::islower(static_cast<int>(c)));
}
char32_t toLower(char32_t c) {
    const locale_t l = unicodeLocale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}
bool isAsciiLetter(int b) { return b < 0x80 && std::isalpha(b); }

bool isCyrillic(char32_t c) { return c >= 0x400 && c <= 0x4FF; }
bool isForbidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD;
}

bool contains(const char32_t* set, char32_t c) {
    for (; *set; ++set)
        if (*set == c) return true;
    return false;
}

// Letters by how often Russian uses them; other Cyrillic letters (Ukrainian, Serbian) less so.
double cyrillicWeight(char32_t c) {
    const char32_t lower = toLower(c);
    if (contains(U"оеаинтсрвлкмдпу", lower)) return 1.0;
    if (contains(U"яыьгзбчйхж", lower)) return 0.75;
    if (contains(U"шюцщэфъё", lower)) return 0.5;
    return 0.3;
}
bool isCyrillicVowel(char32_t c) { return contains(U"аеёиоуыэюя", toLower(c)); }

// Accented letters of the western European languages, and the rest of the Latin extensions.
double latinWeight(char32_t c) {
    return contains(U"äöüßéèêëàâçñíóúáîôûïåøæìòùãõÿ", toLower(c)) ? 1.0 : 0.6;
}

// Converts whole byte sequences to code points; one converter per code page.
class Decoder {
public:
    explicit Decoder(const std::string& encoding) : cd_(CachedConverter("UTF-32LE", encoding.c_str())) {}
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The code points of bytes, or nothing when some byte sequence is not defined.
    std::optional<std::u32string> decode(const uint8_t* bytes, size_t size) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(size * 4 + 8, '\0');
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        size_t inLeft = size;
        char* dst = out.data();
        size_t dstLeft = out.size();
        if (iconv(cd_, &in, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || inLeft) return std::nullopt;
        std::u32string cps((out.size() - dstLeft) / 4, 0);
        std::memcpy(cps.data(), out.data(), cps.size() * 4);
        return cps;
    }
    // The single character that exactly `size` bytes make, or 0.
    char32_t one(const uint8_t* bytes, size_t size) {
        const auto cps = decode(bytes, size);
        return cps && cps->size() == 1 ? (*cps)[0] : 0;
    }

private:
    iconv_t cd_;
};

struct Evidence {
    double weight = 0;    // summed over the bytes outside ASCII
    bool gb2312 = true;   // GBK only: every character lies in GB2312
};

// A character of an East Asian script glued to Latin letters on both sides, or on one, is rare in
// real names and common in misread western ones ("M" + something + "ller").
double gluedFactor(const std::string& name, size_t at, size_t length) {
    const bool before = at > 0 && isAsciiLetter(static_cast<uint8_t>(name[at - 1]));
    const bool after = at + length < name.size() && isAsciiLetter(static_cast<uint8_t>(name[at + length]));
    return before && after ? 0.2 : before || after ? 0.5 : 1.0;
}

// The weight of one double-byte character (or half-width kana) of a multi-byte code page, with
// its length in bytes; nothing when the bytes do not make a defined character.
std::optional<std::pair<double, size_t>> weighMultiByte(Family family, Decoder& decoder, const std::string& name,
                                                         size_t at, Evidence* ev) {
    const auto* p = reinterpret_cast<const uint8_t*>(name.data()) + at;
    const size_t left = name.size() - at;
    const uint8_t lead = p[0];
    if (family == Family::ShiftJis && lead >= 0xA1 && lead <= 0xDF) {
        if (!decoder.one(p, 1)) return std::nullopt;
        return std::make_pair(0.3, size_t{1});  // half-width katakana
    }
    if (left < 2) return std::nullopt;
    const uint8_t trail = p[1];
    const char32_t c = decoder.one(p, 2);
    if (!c || isForbidden(c)) return std::nullopt;
    const unsigned code = (unsigned{lead} << 8) | trail;
    double w = 0.1;
    bool kana = false;
    switch (family) {
        case Family::Gbk:
            if (lead < 0xA1 || trail < 0xA1 || (lead >= 0xAA && lead <= 0xAF) || lead > 0xF7) ev->gb2312 = false;
            if (isCommonHanzi(c)) w = 1.0;
            else if (trail < 0xA1) w = 0.1;
            else if (lead >= 0xB0 && lead <= 0xD7) w = 0.6;  // GB2312 level 1
            else if (lead >= 0xD8 && lead <= 0xF7) w = 0.4;  // level 2
            else if (lead == 0xA1 || lead == 0xA3) w = 0.5;  // punctuation, full-width forms
            else if (lead == 0xA2) w = 0.4;                  // numerals
            else if (lead == 0xA8) w = 0.2;                  // pinyin
            break;
        case Family::ShiftJis:
            kana = lead == 0x82 || lead == 0x83;
            if (kana) w = 1.0;
            else if (lead == 0x81) w = 0.5;
            else if (code >= 0x889F && code <= 0x9872) w = 0.8;  // JIS level 1 kanji
            else if (code >= 0x989F && code <= 0xEAA4) w = 0.5;  // level 2
            else w = 0.2;
            break;
        case Family::Big5:
            if (lead >= 0xA4 && lead <= 0xC6) w = 0.8;       // frequent characters
            else if (lead >= 0xC9 && lead <= 0xF9) w = 0.5;  // less frequent
            else if (lead >= 0xA1 && lead <= 0xA3) w = 0.5;  // symbols
            break;
        case Family::Korean:
            if (lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1) w = 0.8;       // KS X 1001 hangul
            else if (lead >= 0xCA && lead <= 0xFD && trail >= 0xA1) w = 0.4;  // hanja
            else if (lead >= 0xA1 && lead <= 0xAC) w = 0.4;                   // symbols
            else w = 0.3;
            break;
        case Family::SingleByte: break;
    }
    if (!kana) w *= gluedFactor(name, at, 2);
    return std::make_pair(w, size_t{2});
}

bool weighMultiByteName(Family family, Decoder& decoder, const std::string& name, Evidence* ev) {
    for (size_t i = 0; i < name.size();) {
        if (static_cast<uint8_t>(name[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto w = weighMultiByte(family, decoder, name, i, ev);
        if (!w) return false;
        ev->weight += w->first * static_cast<double>(w->second);
        i += w->second;
    }
    return true;
}

// One name read through a single-byte code page: every character outside ASCII weighed, then
// each word (a run of letters) judged as a whole.
bool weighSingleByteName(Decoder& decoder, const std::string& name, Evidence* ev) {
    const auto decoded = decoder.decode(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (!decoded || decoded->size() != name.size()) return false;
    const std::u32string& t = *decoded;
    std::vector<double> w(t.size(), -1);  // -1: ASCII, not weighed
    for (size_t i = 0; i < t.size(); ++i) {
        const char32_t c = t[i];
        if (c < 0x80) continue;
        if (isForbidden(c)) return false;
        if (isCyrillic(c) && isLetter(c)) w[i] = cyrillicWeight(c);
        else if (c >= 0xC0 && c <= 0x24F && isLetter(c)) w[i] = latinWeight(c);
        else if (c >= 0x2500 && c <= 0x259F) w[i] = 0;  // box drawing and blocks
        else if (isLetter(c)) w[i] = 0.3;
        else w[i] = i > 0 && isLetter(t[i - 1]) ? 0.0 : 0.1;  // a sign glued to a word, or apart
    }
    for (size_t a = 0; a < t.size();) {
        if (!isLetter(t[a])) {
            ++a;
            continue;
        }
        size_t b = a;
        size_t cyrillic = 0, nonAscii = 0, vowels = 0, upper = 0, lower = 0;
        while (b < t.size() && isLetter(t[b])) {
            cyrillic += isCyrillic(t[b]);
            vowels += isCyrillic(t[b]) && isCyrillicVowel(t[b]);
            nonAscii += t[b] >= 0x80;
            upper += isUpper(t[b]);
            lower += isLower(t[b]);
            ++b;
        }
        const size_t length = b - a;
        double factor = 1.0;
        if (cyrillic >= 2 && vowels == 0) factor *= 0.3;       // unpronounceable
        if (cyrillic == 1 && length == 1) factor *= 0.5;       // a lone Cyrillic letter
        if (cyrillic && cyrillic < length) factor *= 0.5;      // scripts mixed in one word
        if (!cyrillic && nonAscii >= 2 && nonAscii == length) factor *= 0.3;  // Latin word without ASCII
        const bool capitalised = isUpper(t[a]) && upper == 1;
        if (upper && lower && !capitalised) factor *= 0.5;     // case flipping inside a word
        for (size_t k = a; k < b; ++k)
            if (w[k] >= 0) w[k] *= factor;
        a = b;
    }
    // Names written in capitals (DOS) hold capitals outside ASCII too.
    size_t asciiLetters = 0, asciiUpper = 0;
    for (char32_t c : t)
        if (c < 0x80 && isLetter(c)) ++asciiLetters, asciiUpper += isUpper(c);
    if (asciiLetters >= 2 && asciiUpper == asciiLetters)
        for (size_t i = 0; i < t.size(); ++i)
            if (w[i] >= 0 && isLower(t[i])) w[i] *= 0.5;
    for (double x : w)
        if (x >= 0) ev->weight += x;
    return true;
}

std::optional<Evidence> weigh(const Candidate& candidate, const std::vector<std::string>& names) {
    Decoder decoder(candidate.name);
    if (!decoder.ok()) return std::nullopt;
    Evidence ev;
    for (const std::string& name : names) {
        const bool ok = candidate.family == Family::SingleByte ? weighSingleByteName(decoder, name, &ev)
                                                               : weighMultiByteName(candidate.family, decoder, name, &ev);
        if (!ok) return std::nullopt;
    }
    return ev;
}

std::string uchardetVerdict(const std::vector<std::string>& names) {
    uchardet_t detector = uchardet_new();
    if (!detector) return {};
    for (const std::string& name : names) {
        uchardet_handle_data(detector, name.data(), name.size());
        uchardet_handle_data(detector, "\n", 1);
    }
    uchardet_data_end(detector);
    const char* verdict = uchardet_get_charset(detector);
    std::string out = verdict ? verdict : "";
    uchardet_delete(detector);
    return out;
}

// A code page where every byte is a character of its own.
bool isSingleByte(const std::string& encoding) {
    Decoder decoder(encoding);
    if (!decoder.ok()) return false;
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        const auto one = decoder.decode(&byte, 1);
        if (one && one->size() != 1) return false;
        const uint8_t pair[2] = {byte, 0x41};
        const auto two = decoder.decode(pair, 2);
        if (two && two->size() != 2) return false;  // a lead byte of a double-byte character
    }
    return true;
}

}  // namespace

const std::vector<NameEncodingChoice>& NameEncodingChoices() {
    static const std::vector<NameEncodingChoice> choices = {
        {"GBK", "GBK (简体中文)"},           {"CP950", "Big5 (繁體中文)"},
        {"CP932", "Shift-JIS (日本語)"},     {"CP949", "EUC-KR (한국어)"},
        {"CP866", "CP866 (DOS кириллица)"}, {"KOI8-R", "KOI8-R"},
        {"CP1251", "Windows-1251"},          {"CP437", "CP437 (DOS)"},
        {"CP850", "CP850 (DOS Latin-1)"},    {"CP1252", "Windows-1252"},
        {"CP1250", "Windows-1250"},          {"UTF-8", "UTF-8"},
    };
    return choices;
}

std::string CanonicalNameEncoding(std::string_view name) {
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.empty() || upper.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:") != std::string::npos)
        return {};
    return CachedConverter("UTF-8", upper.c_str()) == reinterpret_cast<iconv_t>(-1) ? std::string() : upper;
}

std::string DetectNameEncoding(const std::vector<std::string>& names) {
    // A sample: the names in order until the limit, each whole.
    std::vector<std::string> sample;
    size_t bytes = 0, foreign = 0;
    for (const std::string& name : names) {
        if (bytes + name.size() > kSampleLimit && !sample.empty()) break;
        sample.push_back(name);
        bytes += name.size();
        for (char c : name) foreign += static_cast<uint8_t>(c) >= 0x80;
    }
    if (foreign == 0) return "GBK";

    std::vector<Candidate> candidates(std::begin(kCandidates), std::end(kCandidates));
    const std::string verdict = uchardetVerdict(sample);
    std::string favoured;
    if (const char* known = candidateForVerdict(verdict)) {
        favoured = known;
    } else if (!verdict.empty() && verdict != "ASCII" && verdict != "UTF-8" && isSingleByte(verdict)) {
        // A code page outside the list competes on its reading alone: on a few short names
        // uchardet's rarer verdicts are too often wrong to tip the balance.
        candidates.push_back({verdict, Family::SingleByte});
    }

    std::string best = "GBK";
    double bestScore = -1;
    for (const Candidate& c : candidates) {
        const auto ev = weigh(c, sample);
        if (!ev) continue;
        const double prior = c.family == Family::Gbk && ev->gb2312 ? 0.9 : c.name == favoured ? 0.5 : 0.4;
        const double score = (ev->weight + kPriorBytes * prior) / (static_cast<double>(foreign) + kPriorBytes);
        if (score > bestScore) {
            bestScore = score;
            best = c.name;
        }
    }
    return best;
}

std::string DecodeStoredName(std::string_view stored, const std::string& encoding) {
    if (isValidUtf8(stored)) return std::string(stored);
    const std::string out = codePageToUtf8(stored, encoding.empty() ? "GBK" : encoding.c_str());
    return out.empty() && !stored.empty() ? gbkToUtf8(stored) : out;
}

}  // namespace norvane
