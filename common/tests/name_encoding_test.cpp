// The choice of an archive's code page from its names: names written in each code page the
// archives of the shared samples and of everyday use hold must be read back in that code page,
// short Chinese names included (GBK is preferred where it reads well), and the user's own choice
// of a code page must be understood whatever its spelling.
#include "common/name_encoding.h"
#include "common/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

using namespace norvane;

namespace {

// UTF-8 text in a code page, as an archiver on that system would have stored it.
std::string Encode(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* dst = out.data();
    EXPECT_NE(iconv(cd, &in, &inLeft, &dst, &outLeft), static_cast<size_t>(-1)) << utf8 << " in " << encoding;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

struct Case {
    const char* encoding;
    std::vector<std::string> names;  // UTF-8
};

// Every list must be read in the code page it was written in (or one that reads it identically).
void ExpectReadBack(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<std::string> stored;
        for (const std::string& n : c.names) stored.push_back(Encode(n, c.encoding));
        const std::string chosen = DetectNameEncoding(stored);
        for (size_t i = 0; i < stored.size(); ++i)
            EXPECT_EQ(DecodeStoredName(stored[i], chosen), c.names[i]) << c.encoding << " read as " << chosen;
    }
}

}  // namespace

TEST(NameEncoding, ChineseNamesLongAndShortAreGbk) {
    ExpectReadBack({
        {"GBK", {"中文.txt"}},
        {"GBK", {"新建文件夹/说明书.pdf"}},
        {"GBK", {"张三.jpg"}},
        {"GBK", {"琪琪.jpg"}},
        {"GBK", {"鑫淼.doc"}},
        {"GBK", {"刘洋.doc"}},
        {"GBK", {"陈静"}},
        {"GBK", {"煜"}},
        {"GBK", {"欣怡.doc"}},
        {"GBK", {"报告 2023年度.xlsx", "照片/旅游/海边.jpg"}},
        {"GBK", {"readme.txt", "源代码/主程序.c", "源代码/头文件.h"}},
        {"GBK", {"毕业论文（最终版）.docx", "【重要】通知.txt"}},
        {"GBK", {"歌曲/周杰伦 - 稻香.mp3"}},
    });
}

TEST(NameEncoding, JapaneseRussianAndWesternNamesInTheirCodePages) {
    ExpectReadBack({
        {"CP932", {"表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        {"CP932", {"新しいフォルダ", "テスト.txt"}},
        {"CP932", {"きょきゅんきゃんきゅ_wav.frq"}},
        {"CP932", {"大阪の写真/画像1.jpg"}},
        {"CP866", {"ПРИВЕТ", "привет"}},
        {"CP866", {"тест.txt"}},
        {"CP866", {"Мои документы", "Рабочий стол/отчет.txt"}},
        {"CP866", {"ДОКУМЕНТ.DOC"}},
        {"KOI8-R", {"ПРИВЕТ", "привет"}},
        {"KOI8-R", {"Мои документы/Рабочий стол"}},
        {"KOI8-R", {"ДОКУМЕНТ.DOC"}},
        {"CP1251", {"Отчет за 2023 год.doc"}},
        {"CP1251", {"Новая папка/фото.jpg"}},
        {"CP437", {"File 2 - ö.txt", "File 3 - ä.txt", "File 4 - å.txt"}},
        {"CP437", {"Müller.txt"}},
        {"CP437", {"MÜLLER.TXT"}},
        {"CP437", {"Größe.txt", "RÉSUMÉ.DOC"}},
        {"CP437", {"Ärger/Übung.txt"}},
        {"CP850", {"Ñandú.txt"}},
        {"CP1252", {"Résumé.doc", "Ärger/Übung.txt"}},
        {"CP950", {"資料夾", "繁體中文.doc"}},
    });
}

TEST(NameEncoding, UserChoicesAndDecoding) {
    EXPECT_EQ(CanonicalNameEncoding("gbk"), "GBK");
    EXPECT_EQ(CanonicalNameEncoding("koi8-r"), "KOI8-R");
    EXPECT_EQ(CanonicalNameEncoding("cp866"), "CP866");
    EXPECT_EQ(CanonicalNameEncoding("shift_jis"), "SHIFT_JIS");
    EXPECT_EQ(CanonicalNameEncoding("utf-8"), "UTF-8");
    EXPECT_EQ(CanonicalNameEncoding("klingon"), "");
    EXPECT_EQ(CanonicalNameEncoding("GBK//IGNORE"), "");  // a code page, not iconv options
    for (const NameEncodingChoice& c : NameEncodingChoices()) EXPECT_EQ(CanonicalNameEncoding(c.name), c.name);

    // UTF-8 stays as it is; other bytes are decoded, undefined ones become U+FFFD.
    EXPECT_EQ(DecodeStoredName("\xE4\xB8\xAD.txt", "CP866"), "\xE4\xB8\xAD.txt");
    EXPECT_EQ(DecodeStoredName("\xE2\xA5\xE1\xE2.txt", "CP866"), "тест.txt");
    EXPECT_EQ(DecodeStoredName("\xD6\xD0\xCE\xC4", ""), "中文");
    EXPECT_EQ(DecodeStoredName("a\x81z", "CP1252"), "a\xEF\xBF\xBDz");
    // No names outside ASCII: nothing to decide, the default holds.
    EXPECT_EQ(DetectNameEncoding({}), "GBK");
    EXPECT_EQ(DetectNameEncoding({"plain.txt"}), "GBK");
}
