// The type enumeration's names and the archive types, checked against what the window relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/detect/arc_type.h"

using namespace norvane;

// Names are compared byte for byte, atMsGZ's tab included. The width loop starts at 1 because
// atNA's name has eleven characters, one more than every other defined type.
TEST(ArcType, DisplayNamesAreFixedWidth) {
    EXPECT_STREQ(ArchiveTypeName(atNA), "Not avail. ");
    EXPECT_STREQ(ArchiveTypeName(atMsGZ), "MsGZ     \t");
    EXPECT_STREQ(ArchiveTypeName(atBhExe), "BH  SFX   ");
    EXPECT_STREQ(ArchiveTypeName(atJarExe), "JJAR SFX  ");
    EXPECT_STREQ(ArchiveTypeName(atZoo), "ZOO       ");
    EXPECT_STREQ(ArchiveTypeName(atXar), "XAR       ");
    EXPECT_STREQ(ArchiveTypeName(static_cast<TArcType>(kArcTypeCount)), "");
    for (int t = 1; t < kArcTypeCount; ++t)
        EXPECT_EQ(std::strlen(ArchiveTypeName(static_cast<TArcType>(t))), 10u) << t;
}

// Every type from at7z to the last is checked, so a new engine-only type whose name holds one of
// these words fails here.
TEST(ArcType, EngineOnlyNamesDoNotLookLikeClassicFormats) {
    // The window decides by substrings of the name what an archive is.
    for (int t = at7z; t < kArcTypeCount; ++t) {
        std::string name = ArchiveTypeName(static_cast<TArcType>(t));
        for (const char* word : {"RAR", "ACE", "SFX", "CAB", "GZ", "ZIP", "BH", "LHA"})
            EXPECT_EQ(name.find(word), std::string::npos) << name << " holds " << word;
    }
}

TEST(ArcType, ArchiveAndEngineOnlyTypes) {
    // These are the defined types that are a result but not an archive.
    const std::set<int> nonArchive = {atNA, atUnsupported, atFileOpenErr, atUnknown};
    // The loop runs over every byte value, so values past kArcTypeCount must be neither archive
    // types nor engine-only types.
    for (int t = 0; t <= 255; ++t) {
        TArcType type = static_cast<TArcType>(t);
        bool defined = t < kArcTypeCount;
        EXPECT_EQ(IsArchiveType(type), defined && !nonArchive.count(t)) << t;
        EXPECT_EQ(IsEngineOnlyType(type), defined && t >= at7z) << t;
    }
}
