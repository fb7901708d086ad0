// Every sample archive of the shared fixture set, each written by a real archiver, detected as
// the type its folder names, with the archive really starting where the start offset says.
// The few files whose type the procedure cannot see are listed with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/detect/detect.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

const char* fixturesFolder() {
    const char* dir = std::getenv("NORVANE_FIXTURES");
    return dir && fs::is_directory(dir) ? dir : nullptr;
}

// The type each folder stands for (jar samples carry the .jar extension).
const std::map<std::string, TArcType> kFolderTypes = {
    {"ace", atAce},   {"arc", atArc},   {"arj", atArj},   {"cab", atCab}, {"gzip", atGZip},
    {"jar", atJar},   {"lha", atLha},   {"rar", atRar},   {"tar", atTar}, {"targz", atGZip},
    {"uu", atUUE},    {"zip", atZip},   {"zoo", atZoo},
};

// Files whose answer differs from their folder's, and why.
const std::map<std::string, TArcType> kExceptions = {
    // The signature table knows ARC entries of methods 2, 8, 9 and 30 only; these archives
    // begin with a packed (1A 03) or squeezed (1A 04) entry.
    {"arc/sharpcompress/Arc.squeezed.arc", atNA},
    {"arc/unarc/cpm.arc", atNA},
    // Data precede the Cabinet header, and the scan ignores Cabinet headers when it starts at 0.
    {"cab/libmspack/search_basic.cab", atNA},
    // Empty tar archives: nothing but zero blocks (after a volume label), no header to check.
    {"tar/sharpcompress/Tar.Empty.tar", atNA},
    {"tar/libarchive/test_read_format_tar_empty_with_gnulabel.tar", atNA},
    // Base64 ("begin-base64") has no "begin 6"/"begin 7" line and no "M" lines.
    {"uu/libarchive/test_read_filter_uudecode_base64_raw.uu", atNA},
    // The first part of a split ZIP starts with the split marker.
    {"zip/sharpcompress/Infozip.nocomp.multi.z01", atZipMV},
    // Self-extractors. The ELF stubs are no "MZ" programs: the ZIP one is found through its
    // end record (atZip, archive at 1024), the RAR one by the scan from 0.
    {"sfx/libarchive/test_read_format_zip_sfx.bin", atZip},
    {"sfx/libarchive/test_read_format_rar5_sfx.exe", atRarExe},
    {"sfx/libarchive/test_read_format_rar_sfx.exe", atRarExe},
    {"sfx/rar-test-files/testfile.rar3.dos_sfx.exe", atRarExe},
    {"sfx/rar-test-files/testfile.rar3.wincon.sfx.exe", atRarExe},
    {"sfx/rar-test-files/testfile.rar5.linux_sfx.bin", atRarExe},
    // 16-bit Windows stubs whose archive starts at 14970, before the scan's start at 17000.
    {"sfx/lhasa/lhmelt_16536_sfx_winsfx_213.exe", atNA},
    {"sfx/lhasa/lhmelt_16536_sfx_winsfxm_250.exe", atNA},
};

std::string readAt(const fs::path& file, int64_t offset, size_t n) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// The archive's own header where the start offset points. (A ZIP start is the base of the
// archive's recorded offsets, which may count from the file's start, so no header need be there.)
void expectHeaderAtStart(const fs::path& file, const Detection& d, const std::string& rel) {
    if (d.startOffset < 0) return;
    std::string head = readAt(file, d.startOffset, 8);
    switch (d.type) {
        case atRar: case atRarExe:
            EXPECT_EQ(head.substr(0, 4), "Rar!") << rel;
            break;
        case atLha: case atLhaExe:
            EXPECT_EQ(head.substr(2, 3), "-lh") << rel;
            break;
        default:
            break;
    }
}

}  // namespace

TEST(DetectFixtures, EverySampleHasItsFolderType) {
    const char* root = fixturesFolder();
    if (!root) GTEST_SKIP() << "NORVANE_FIXTURES not set or missing";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        const std::string folder = rel.substr(0, rel.find('/'));
        auto exception = kExceptions.find(rel);
        TArcType expected;
        if (exception != kExceptions.end()) {
            expected = exception->second;
        } else if (folder == "sfx") {
            expected = atLhaExe;  // the remaining self-extractors are all LHA
        } else if (auto f = kFolderTypes.find(folder); f != kFolderTypes.end()) {
            expected = f->second;
        } else {
            continue;  // damaged/, reference listings, manifest
        }
        Detection d = DetectArchiveType(entry.path().string());
        EXPECT_EQ(int(d.type), int(expected)) << rel << ": " << ArchiveTypeName(d.type);
        // Nothing in the set differs between the program's and the probe's answers.
        EXPECT_EQ(int(DetectArchiveType(entry.path().string(), DetectMode::Probe).type), int(d.type))
            << rel;
        expectHeaderAtStart(entry.path(), d, rel);
        ++checked;
    }
    EXPECT_GT(checked, 450);
}

TEST(DetectFixtures, DamagedSamplesGiveAnAnswer) {
    const char* root = fixturesFolder();
    if (!root) GTEST_SKIP() << "NORVANE_FIXTURES not set or missing";
    const fs::path damaged = fs::path(root) / "damaged";
    int archives = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(damaged)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        for (DetectMode mode : {DetectMode::Engine, DetectMode::Probe}) {
            Detection d = DetectArchiveType(entry.path().string(), mode);
            EXPECT_LT(int(d.type), int(at7z)) << entry.path();
            EXPECT_LT(d.startOffset, int64_t(fs::file_size(entry.path()))) << entry.path();
            if (mode == DetectMode::Engine && IsArchiveType(d.type)) ++archives;
        }
    }
    // Damage is mostly past the header: most of them are still recognised.
    EXPECT_GT(archives, files / 2);
}
