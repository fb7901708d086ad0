// The parts of the component contract the window relies on as data: error texts, attribute
// text, ratio, date-time.
#include <gtest/gtest.h>

#include "engine/model/entry.h"
#include "engine/model/error_codes.h"

#include <cstdlib>

namespace norvane {
namespace {

TEST(ErrorTable, HasEveryRowInOrderWithItsExactText) {
    ASSERT_EQ(EngineErrorCount(), 115);
    for (int i = 1; i < EngineErrorCount(); ++i) EXPECT_LT(EngineErrorCodeAt(i - 1), EngineErrorCodeAt(i));
    // The texts are shown as they stand, spelling included.
    const std::pair<int, const char*> rows[] = {
        {25101, "64 bit hearder"},
        {25179, "EOF not found"},
        {25194, "FileSize exceeds OS's support"},
        {25241, "Line found before 'BEGIN'"},
        {25249, "Inconsistant local header"},
        {25270, "Required event not assigned"},
        {25281, "Open paran, but no close paran"},
        {26517, "Invalid password"},
        {26522, "Password failed"},
        {26899, "Directory does not exist... Create?"},
    };
    for (const auto& [code, text] : rows) EXPECT_STREQ(EngineErrorText(code), text) << code;
    EXPECT_EQ(EngineErrorText(25105), nullptr);
    EXPECT_EQ(EngineErrorText(0), nullptr);
}

TEST(AttributeText, FollowsTheDosAndUnixRules) {
    struct Case {
        TArcType type;
        uint32_t attr;
        uint8_t host;
        char fill;
        const char* text;
    };
    const Case cases[] = {
        {atZip, 0x10, kHostDos, '_', "d____"},       // a DOS directory entry
        {atZip, 0x20, kHostDos, '_', "a____"},
        {atZip, 0x30, kHostDos, '_', "d____"},       // d replaces a
        {atZip, 0x27, kHostDos, '-', "arsh-"},
        {atZip, 0x4022, kHostDos, '_', "a__e_"},     // e replaces h
        {atLha, 0x01, kHostUnix, '_', "_r___"},      // only ACE and RAR use the Unix form
        {atRar, 041755, kHostUnix, '-', "drwxr-xr-x"},
        {atRarExe, 0104755, kHostUnix, '-', "-rwsr-xr-x"},
        {atAce, 02640, kHostUnix, '_', "_rw_r_S___"},
        {atRar, 01007, kHostUnix, '.', ".......rwx"},
        {atRar, 0x20, kHostDos, '_', "a____"},       // RAR made on DOS: DOS form
        {atNA, 0x20, kHostDos, '_', ""},
        {atUnknown, 0x20, kHostDos, '_', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttributeText(c.type, c.attr, c.host, c.fill), c.text) << c.type << " " << std::oct << c.attr;
}

TEST(Ratio, IsSpaceSavedRoundedHalfToEven) {
    struct Case {
        uint64_t unpacked, packed;
        int ratio;
    };
    const Case cases[] = {
        {0, 0, 0},          // empty file
        {100, 100, 0},      // stored
        {100, 150, 0},      // grew
        {100, 25, 75},
        {200, 1, 100},      // 99.5 -> 100 (even)
        {200, 3, 98},       // 98.5 -> 98 (even)
        {3, 2, 33},
        {3, 1, 67},
        {UINT64_MAX, 0, 100},  // no overflow in the product
    };
    for (const Case& c : cases) EXPECT_EQ(ArchiveRatio(c.unpacked, c.packed), c.ratio) << c.unpacked << "/" << c.packed;
}

TEST(DateTime, CountsDaysFrom1899InLocalTime) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // 2000-01-01 00:00:00 local is day 36526.
    EXPECT_DOUBLE_EQ(DateTimeFromDos((20u << 25) | (1u << 21) | (1u << 16)), 36526.0);
    const double noon = DateTimeFromDos((20u << 25) | (1u << 21) | (1u << 16) | (12u << 11));
    EXPECT_DOUBLE_EQ(noon, 36526.5);
    const time_t t = 946699200;  // 2000-01-01 04:00 UTC = 12:00 in Shanghai
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(t), 36526.5);
    EXPECT_EQ(UnixFromDateTime(36526.5), t);
    EXPECT_EQ(DosFromDateTime(36526.5), (20u << 25) | (1u << 21) | (1u << 16) | (12u << 11));
    EXPECT_EQ(DosFromDateTime(DateTimeFromDos(0x5A6B3C2Du)), 0x5A6B3C2Du);  // even seconds survive
    EXPECT_EQ(DosFromDateTime(1000.0), (0u << 25) | (1u << 21) | (1u << 16));  // before 1980
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace norvane
