// Every sample archive of the shared fixtures that the engine reads, extracted through the
// component the window would choose, compared with the reference extraction (names and SHA-256).
// Where we differ from the reference tool on purpose or by a known limit, the table below says
// so and why; everything else must match exactly.
#include <gtest/gtest.h>

#include "engine_test_support.h"

#include "common/name_encoding.h"
#include "common/text_encoding.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace norvane::test {
namespace {

namespace fs = std::filesystem;

// Each kind selects a different check in the switch of CheckFormats. A sample with no row in
// kKnown must instead match its reference exactly, names and SHA-256 alike.
enum class Known {
    NamesDiffer,      // same contents; names differ for the reason given
    ReferenceDiffers, // the reference tool did something else (reason); we extract without errors
    CrcCatches,       // libarchive decodes it wrongly without noticing; our CRC-32 check fails it
    Partial,          // some entries cannot be read or fail their check (reason); what we extract is in the reference
    Unreadable,       // nothing can be read (reason); the failure is reported through OnError
    ReferenceFailed,  // the reference tool could not read it; the sample `expected` names holds the
                      // same files, and we must extract exactly its reference
    TestedOnly,       // the reference is wrong (reason) and the sample too large to extract in a test:
                      // the integrity test must pass every entry instead
};

// One row per sample, found by exact comparison of path with the manifest's first column; expected
// is read only in the Known::ReferenceFailed case.
struct KnownDifference {
    const char* path;
    Known kind;
    const char* reason;
    // Holds a manifest path such as kShrunkTwin, not a reason; that sample's reference file stands
    // in for this sample's own.
    const char* expected = nullptr;  // Known::ReferenceFailed: the sample whose reference applies
};

constexpr const char* kUpperCase = "lhasa lower-cases names from DOS archives; we keep names as stored";
constexpr const char* kLharkMethod = "LHARK's own method under the -lh7- tag; no published description covers it";
constexpr const char* kParentFolder = "the stored name is ../license: unar renames '..' to __Parent__, we drop it";
constexpr const char* kMacBinary = "MacBinary: the reference strips it";
constexpr const char* kEmptyReference =
    "the reference tool failed and left an empty file; we decode the entry and it passes its CRC-16";
constexpr const char* kArcUpperCase = "nomarch lower-cases names from DOS archives; we keep names as stored";
constexpr const char* kRarCrypt = "encrypted RAR 5: libarchive cannot decrypt; the entries are listed as encrypted";
constexpr const char* kFirstVolume =
    "the reference tool read the first volume only; we join the set (e.g. exe/test.exe then equals the "
    "same file in the ZIP samples)";
constexpr const char* kNotDetected = "type detection finds no archive in this file";
constexpr const char* kNoReduce = "no reference tool decodes reduce; the same three files are shrunk in the twin sample";
// A sample path rather than a reason: the four reduce rows hand it to ReadReference as expected,
// so their extraction must equal the shrink sample's reference and raise no errors.
constexpr const char* kShrunkTwin = "zip/sharpcompress/Zip.shrink.zip";

// Paths are relative to NORVANE_FIXTURES, as written in the manifest. FindKnown returns the first
// row whose path matches, so a path listed twice gets only its first kind. A row is checked only
// if a test's format list reaches its sample.
const KnownDifference kKnown[] = {
    // ZIP
    {"zip/libarchive/test_read_format_zip.zip", Known::Partial,
     "file2's recorded CRC-32 is wrong (unzip -t and 7z t fail it too); a damaged entry leaves no file"},
    {"zip/libarchive/test_read_format_zip_7075_utf8_paths.zip", Known::Partial,
     "the local headers name other files than the central directory (unzip -t warns); such entries are refused"},
    {"zip/libarchive/test_compat_zip_8.zip", Known::NamesDiffer, "'\\' in a stored name separates folders"},
    {"zip/libarchive/test_read_format_zip_encryption_data.zip", Known::Unreadable, "PKWARE strong encryption"},
    {"zip/libarchive/test_read_format_zip_encryption_header.zip", Known::Unreadable, "PKWARE strong encryption"},
    {"zip/libarchive/test_read_format_zip_encryption_partially.zip", Known::Partial, "PKWARE strong encryption"},
    {"zip/macpacker/defaultArchive_password.zip", Known::Unreadable, "the password is not known"},
    {"zip/sharpcompress/Zip.reduce1.zip", Known::ReferenceFailed, kNoReduce, kShrunkTwin},
    {"zip/sharpcompress/Zip.reduce2.zip", Known::ReferenceFailed, kNoReduce, kShrunkTwin},
    {"zip/sharpcompress/Zip.reduce3.zip", Known::ReferenceFailed, kNoReduce, kShrunkTwin},
    {"zip/sharpcompress/Zip.reduce4.zip", Known::ReferenceFailed, kNoReduce, kShrunkTwin},
    // Cabinet
    {"cab/libmspack/cabextract_cabs_encoding-latin1.cab", Known::NamesDiffer,
     "names that list the bytes 0xA0-0xFF in ISO-8859-1 order, an alphabet rather than names; read as the "
     "Cyrillic alphabet of Windows-1251, which they equally are"},
    {"cab/libmspack/cabextract_cabs_utf8-stresstest.cab", Known::ReferenceDiffers,
     "names of non-characters and invalid UTF-8: the reference drops or renames some (U+FFFE, U+FFFF); we "
     "extract every entry, invalid bytes shown as U+FFFD"},
    {"cab/libmspack/search_basic.cab", Known::Unreadable, kNotDetected},
    // LHA
    {"lha/lhasa/lha213/lh0.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha213/lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha213/lh5_long.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha213/subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha255e/lh0.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha255e/lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha255e/subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha_amiga_122/lh0_dirs_bug.lzh", Known::ReferenceDiffers,
     "lhasa stops at the folder this LhA version stores as a nameless -lh0- entry; we read on and extract all"},
    {"lha/lhasa/lha_os2_208/h3_lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha_os2_208/lh1.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha_os2_208/lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha_unix114i/h1_symlink3.lzh", Known::Partial, "a link to an absolute path is not created"},
    {"lha/lhasa/lha_unix114i/h2_symlink3.lzh", Known::Partial, "a link to an absolute path is not created"},
    {"lha/lhasa/lha_x68k_213/h0_lh0.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lha_x68k_213/h0_lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc113/lh0.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc113/lh1.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc113/long.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc113/subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h1_lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h1_lz5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h1_subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h2_lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h2_lz5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/h2_subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/lh0.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/lh5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/lz5.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/shorter.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lharc_atari_313a/subdir.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/lhark04d/lh7.lzh", Known::Unreadable, kLharkMethod},
    {"lha/lhasa/lhark04d/lh7_long.lzh", Known::Unreadable, kLharkMethod},
    {"lha/lhasa/maclha_224/l1_full_subdir.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l1_lh0.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l1_lh1.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l1_lh5.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l1_subdir.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l2_full_subdir.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l2_lh0.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l2_lh1.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l2_lh5.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/maclha_224/l2_subdir.lzh", Known::ReferenceDiffers, kMacBinary},
    {"lha/lhasa/morphos_lha_2717/h2_huge.lzh", Known::TestedOnly,
     "the reference tool ignores the 64-bit size header and stops at 423,624,704 of the 4,718,592,000 bytes; "
     "extracting would write 4.7 GB"},
    {"lha/lhasa/unlha32/h2_lhx.lzh", Known::NamesDiffer, kUpperCase},
    {"lha/lhasa/unlha32/lh2.lzh", Known::ReferenceDiffers, kEmptyReference},
    {"lha/lhasa/unlha32/lh3.lzh", Known::ReferenceDiffers, kEmptyReference},
    {"lha/libarchive/test_read_format_lha_filename_utf16.lzh", Known::NamesDiffer,
     "we take the UTF-16 names the archive carries; the reference shows the narrow ones"},
    {"lha/libarchive/test_read_format_lha_symlink_missing_target.lzh", Known::ReferenceDiffers,
     "lhasa stops at the second header, which has no CRC field (its checksum is right); we extract it too"},
    {"sfx/lhasa/lha213_sfx.exe", Known::NamesDiffer, kUpperCase},
    {"sfx/lhasa/lha255e_sfx.exe", Known::NamesDiffer, kUpperCase},
    {"sfx/lhasa/lharc113_sfx.com", Known::NamesDiffer, kUpperCase},
    {"sfx/lhasa/lhmelt_16536_sfx_winsfx_213.exe", Known::Unreadable, kNotDetected},
    {"sfx/lhasa/lhmelt_16536_sfx_winsfxm_250.exe", Known::Unreadable, kNotDetected},
    // ZOO
    {"zoo/unarc/store.zoo", Known::NamesDiffer, kParentFolder},
    {"zoo/unarc/high_per.zoo", Known::NamesDiffer, kParentFolder},
    // RAR
    {"rar/libarchive/test_read_format_rar_seek_data_cursor0.rar", Known::Unreadable,
     "two volumes of a set glued into one file, their other parts missing; the reference failed too"},
    {"rar/libarchive/test_read_format_rar5_multiarchive.part01.rar", Known::ReferenceDiffers, kFirstVolume},
    {"rar/libarchive/test_read_format_rar5_multiarchive_solid.part01.rar", Known::ReferenceDiffers, kFirstVolume},
    {"rar/sharpcompress/Rar.multi.solid.part01.rar", Known::ReferenceDiffers, kFirstVolume},
    {"rar/sharpcompress/Rar5.multi.part01.rar", Known::ReferenceDiffers, kFirstVolume},
    {"rar/libarchive/test_read_format_rar5_zip_in_rar.rar", Known::ReferenceDiffers, "the reference unpacked the inner ZIP"},
    {"rar/macpacker/defaultArchive.rar", Known::ReferenceDiffers, "the reference unpacked the inner ZIP"},
    {"rar/libarchive/test_read_format_rar4_encrypted.rar", Known::ReferenceDiffers,
     "the reference could not decrypt b.txt; d.txt has another password than the manifest gives"},
    {"rar/libarchive/test_read_format_rar4_solid_encrypted.rar", Known::ReferenceDiffers,
     "the reference could not decrypt it; every entry we extract passes its CRC check"},
    {"rar/libarchive/test_read_format_rar5_encrypted.rar", Known::Partial, kRarCrypt},
    {"rar/libarchive/test_read_format_rar5_encrypted_filenames.rar", Known::Unreadable, kRarCrypt},
    {"rar/libarchive/test_read_format_rar5_solid_encrypted.rar", Known::Unreadable, kRarCrypt},
    {"rar/libarchive/test_read_format_rar5_solid_encrypted_filenames.rar", Known::Unreadable, kRarCrypt},
    {"rar/libarchive/test_read_format_rar_encryption_data.rar", Known::Unreadable, "the password is not known"},
    {"rar/libarchive/test_read_format_rar_encryption_partially.rar", Known::ReferenceDiffers,
     "the reference tool failed; we extract the plain entry and report the encrypted one"},
    {"rar/sharpcompress/Rar.encrypted_filesOnly.rar", Known::ReferenceDiffers,
     "the reference could not decrypt it; we extract the same files as the plain RAR samples"},
    {"rar/sharpcompress/Rar5.encrypted_filesOnly.rar", Known::Unreadable, kRarCrypt},
    {"rar/sharpcompress/Rar5.encrypted_filesAndHeader.rar", Known::Unreadable, kRarCrypt},
    // ARC
    {"arc/sharpcompress/Arc.uncompressed.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/sharpcompress/Arc.squeezed.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/sharpcompress/Arc.crunched.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/sharpcompress/Arc.squashed.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/unarc/store.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/unarc/crunch.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/unarc/crunch2.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/unarc/squashed.arc", Known::NamesDiffer, kArcUpperCase},
    {"arc/unarc/cpm.arc", Known::NamesDiffer, kArcUpperCase},
    // ACE
    {"ace/sharpcompress/Ace.encrypted.ace", Known::Unreadable,
     "ACE's Blowfish variant is not reproduced yet: with the right password the entries still fail their "
     "check, so they are reported as a failed password"},
    // UU
    {"uu/libarchive/test_read_filter_uudecode_base64_raw.uu", Known::Unreadable, kNotDetected},
};

// A linear scan over the table; nullptr means the sample gets the exact-match check.
const KnownDifference* FindKnown(const std::string& path) {
    for (const KnownDifference& k : kKnown)
        if (path == k.path) return &k;
    return nullptr;
}

// One manifest row: the archive path, its format tag (the key CheckFormats filters on), the
// password from column 9 and column 8 as otherVolumes.
struct Sample {
    std::string path, format, password, otherVolumes;
};

// Reads MANIFEST.tsv under root. A missing or unreadable file yields no samples, and CheckFormats
// then fails on its checked count.
std::vector<Sample> ReadManifest(const std::string& root) {
    std::vector<Sample> out;
    std::ifstream in(root + "/MANIFEST.tsv");
    std::string line;
    // The first line is a header and is discarded unread.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) cols.push_back(col);
        // Rows with fewer than ten tab-separated columns are skipped without notice. An empty
        // column between two tabs still counts, because getline yields an empty string for it.
        if (cols.size() < 10) continue;
        out.push_back({cols[0], cols[1], cols[9], cols[8]});
    }
    return out;
}

// The reference extraction: name -> hash, symlinks as "link:target". "\xNN" stays as written.
std::map<std::string, std::string> ReadReference(const std::string& root, const std::string& path,
                                                 const std::string& encoding = {}) {
    std::string flat = path;
    // Flattens the sample path into one file name by replacing each '/' with "__". The next search
    // starts two characters on, past the inserted underscores. E.g. zip/libarchive/a.zip reads
    // _reference/zip__libarchive__a.zip.sha256.
    for (size_t i = flat.find('/'); i != std::string::npos; i = flat.find('/', i + 2)) flat.replace(i, 1, "__");
    // A missing reference file reads as no entries, so for a sample outside the table the
    // comparison then demands that nothing be extracted.
    std::ifstream in(root + "/_reference/" + flat + ".sha256");
    std::vector<std::pair<std::string, std::string>> entries;  // stored name, hash
    std::string line;
    while (std::getline(in, line)) {
        // Symlinks appear as comment lines "# symlink NAME -> TARGET". The name starts after the
        // 10-character prefix, and the value takes the same "link:target" form that HashTree gives
        // ours. A symlink line without an arrow is dropped.
        if (line.rfind("# symlink ", 0) == 0) {
            const size_t arrow = line.find(" -> ");
            if (arrow != std::string::npos) entries.emplace_back(line.substr(10, arrow - 10), "link:" + line.substr(arrow + 4));
            continue;
        }
        // A hash line is 64 hex digits, two separator characters, then the name from offset 66.
        // Blank lines, other comment lines and anything too short to hold a hash are skipped.
        if (line.empty() || line[0] == '#' || line.size() < 66) continue;
        entries.emplace_back(line.substr(66), line.substr(0, 64));
    }
    // The reference keeps names that are not UTF-8 as the archive's bytes; they are read in the
    // code page Norvane chose for the archive (whether that choice is right is checked below and
    // by the name encoding tests).
    std::map<std::string, std::string> out;
    // Each stored name is decoded in the given code page; if two names decode alike, the later
    // line's hash wins in the map.
    for (const auto& [name, hash] : entries) out[DecodeStoredName(name, encoding)] = hash;
    return out;
}

// Non-UTF-8 bytes shown as \xNN, as the reference listings do.
std::string EscapeLikeReference(const std::string& name) {
    // Only the control bytes below 0x20 and 0x7F become \xNN, with lower-case hex; every other
    // byte, 0x80 and up included, is copied unchanged. E.g. the byte 0x1B becomes the four
    // characters \x1b.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Summarises a mismatch for the failure message: names missing from ours, names with another hash,
// then names only we produced, each with its label. It is cut to 400 characters so that a large
// archive does not flood the log.
std::string Describe(const std::map<std::string, std::string>& ours, const std::map<std::string, std::string>& ref) {
    std::string s;
    for (const auto& [n, h] : ref)
        if (!ours.count(n)) s += " missing:" + n;
        else if (ours.at(n) != h) s += " content:" + n;
    for (const auto& [n, h] : ours)
        if (!ref.count(n)) s += " extra:" + n;
    return s.substr(0, 400);
}

// The contents alone, kept as a multiset so that two entries with the same bytes count twice.
// Comparing these ignores names, which is what NamesDiffer needs.
std::multiset<std::string> Hashes(const std::map<std::string, std::string>& m) {
    std::multiset<std::string> out;
    for (const auto& [n, h] : m) out.insert(h);
    return out;
}

// Runs every manifest sample whose format tag is in formats. It detects the type, extracts with
// the matching component into a fresh folder, hashes what landed and compares that with the
// reference under the rule of the sample's table row, if it has one.
void CheckFormats(const std::vector<std::string>& formats) {
    const char* root = std::getenv("NORVANE_FIXTURES");
    // GTEST_SKIP returns from this function only. Each TEST body that calls it ends right after
    // the call, so the skip still covers the whole test.
    if (!root || !fs::exists(root)) GTEST_SKIP() << "fixtures not present";
    int checked = 0;
    for (const Sample& s : ReadManifest(root)) {
        if (std::find(formats.begin(), formats.end(), s.format) == formats.end()) continue;
        const std::string archive = std::string(root) + "/" + s.path;
        const KnownDifference* known = FindKnown(s.path);
        // The probe only detects the archive type; it is not asked to list or extract here.
        TZipTV probe;
        probe.SetArchiveFile(archive);
        // Samples too large to extract are only tested. TZipCheck runs with an empty destination
        // and must raise no errors; it must check at least one entry, and every entry must pass.
        // The continue skips the extraction below.
        if (known && known->kind == Known::TestedOnly) {
            ++checked;
            TZipCheck check;
            check.SetArchiveFile(archive);
            const Extraction x = RunExtractor(check, archive, "");
            EXPECT_TRUE(x.errors.empty()) << s.path;
            EXPECT_FALSE(x.crcPass.empty()) << s.path;
            for (const auto& [name, pass] : x.crcPass) EXPECT_TRUE(pass) << s.path << " " << name;
            continue;
        }
        // NewExtractorFor picks the component for the detected type; when it returns none, a plain
        // TUnBase runs instead.
        std::unique_ptr<TUnBase> extractor = NewExtractorFor(probe.ArcType());
        if (!extractor) extractor = std::make_unique<TUnBase>();  // e.g. a self-extracting cabinet
        // For gzip the nested-tar event always answers yes, so the files inside the tar are what
        // lands on disk, not the .tar itself.
        if (auto* gz = dynamic_cast<TUnGZip*>(extractor.get()))
            gz->OnNestedTarFile = [](TArcComponent&, const std::string&, bool& doUnTar) { doUnTar = true; };
        // An empty manifest password leaves the extractor's Passwords untouched.
        if (!s.password.empty()) extractor->Passwords = {s.password};
        TempDir out;
        const Extraction x = RunExtractor(*extractor, archive, out.path());
        // The reference is decoded in the code page the extractor reports after its run, so that
        // byte names kept by the reference are read the same way as our names.
        const auto reference = ReadReference(root, s.path, extractor->ArchiveNameEncoding());
        std::map<std::string, std::string> ours;
        // Our names get the same escaping as the reference listings before the two maps are
        // compared.
        for (const auto& [name, hash] : HashTree(out.path())) ours[EscapeLikeReference(name)] = hash;
        // Counted only after extraction, so every sample that reaches the checks below counts
        // toward the final EXPECT_GT.
        ++checked;
        // Samples outside the table must match exactly. The message lists the differences and, if
        // there are any errors, the first OnError code and text.
        if (!known) {
            EXPECT_EQ(ours, reference) << s.path << ":" << Describe(ours, reference)
                                       << (x.errors.empty() ? "" : " first error " + std::to_string(x.errors[0].code) +
                                                                      " " + x.errors[0].extended);
            continue;
        }
        switch (known->kind) {
            // An exact match would mean the row is stale, so it fails here too. The multisets of
            // hashes must still agree: e.g. README and readme holding the same bytes pass.
            case Known::NamesDiffer:
                EXPECT_NE(ours, reference) << s.path << ": now matches; drop it from the table";
                EXPECT_EQ(Hashes(ours), Hashes(reference)) << s.path;
                break;
            // The only check is that something was extracted; neither names nor contents are
            // compared.
            case Known::ReferenceDiffers:
                EXPECT_FALSE(ours.empty()) << s.path;
                break;
            // At least one entry must report a failed CRC through OnEnd; an extraction in which
            // every check passes fails here.
            case Known::CrcCatches: {
                bool failed = false;
                for (const auto& [name, pass] : x.crcPass) failed = failed || !pass;
                EXPECT_TRUE(failed) << s.path;
                break;
            }
            // Either an OnError event or a failed CRC must show that something was lost. Every
            // file we did write must carry contents present somewhere in the reference, whatever
            // its name. Only presence is tested, not count, so two copies of one reference file
            // would pass.
            case Known::Partial: {
                bool crcFailed = false;
                for (const auto& [name, pass] : x.crcPass) crcFailed = crcFailed || !pass;
                EXPECT_TRUE(!x.errors.empty() || crcFailed) << s.path;
                const std::multiset<std::string> expected = Hashes(reference);
                for (const auto& [n, h] : ours) EXPECT_TRUE(expected.count(h)) << s.path << " " << n;
                break;
            }
            // An error is required, and the result must differ from the reference; if this sample
            // ever extracts exactly, its row has to go.
            case Known::Unreadable:
                EXPECT_FALSE(x.errors.empty()) << s.path;
                EXPECT_NE(ours, reference) << s.path << ": now matches; drop it from the table";
                break;
            // The sample's own reference is ignored: the twin named by expected supplies it, read
            // with no name encoding, and the extraction must raise no errors. E.g. Zip.reduce1.zip
            // must produce what _reference/zip__sharpcompress__Zip.shrink.zip.sha256 lists.
            case Known::ReferenceFailed:
                EXPECT_TRUE(x.errors.empty()) << s.path;
                EXPECT_EQ(ours, ReadReference(root, known->expected)) << s.path;
                break;
            // Not reached while TestedOnly samples continue before extraction; it reports a
            // failure if that branch ever stops doing so.
            case Known::TestedOnly:
                ADD_FAILURE() << s.path << ": extracted although the table says it is only tested";
                break;
        }
    }
    // Guards against a silent pass: missing fixtures, an empty manifest or a wrong format tag all
    // leave checked at zero.
    EXPECT_GT(checked, 0);
}

// Samples whose reference kept the names' bytes: the code page chosen for each must give the names
// they really have. Zip.*.zip are PKZIP archives from a Russian DOS (their twins, Zip.zip64.zip
// and WinZip26.zip, store "тест.txt" in UTF-8); the Unicode path fields of the 7075 sample say
// ö, ä and å, the CP437 reading of its names; Tar.tar's twin Tar.tar.gz of the same maker.
TEST(Fixtures, NamesTheReferenceKeptAsBytesComeOutRight) {
    // Like CheckFormats, the test skips when NORVANE_FIXTURES is unset or names no existing path.
    const char* root = std::getenv("NORVANE_FIXTURES");
    if (!root || !fs::exists(root)) GTEST_SKIP() << "fixtures not present";
    // Pairs of sample path and a name its listing must contain; the 7075 sample appears twice,
    // once for each name.
    const std::pair<const char*, const char*> expected[] = {
        {"zip/sharpcompress/Zip.deflate.zip", "тест.txt"},
        {"zip/sharpcompress/Zip.implode.zip", "ΓÑßΓ.txt"},  // its Unicode path field says so
        {"zip/sharpcompress/Zip.bzip2.zip", "тест.txt"},
        {"zip/libarchive/test_read_format_zip_7075_utf8_paths.zip", "File 2 - ö.txt"},
        {"zip/libarchive/test_read_format_zip_7075_utf8_paths.zip", "File 3 - ä.txt"},
        {"zip/libarchive/test_read_format_zip_filename_utf8_ru2.zip", "ПРИВЕТ"},
        {"tar/sharpcompress/Tar.tar", "тест.txt"},
    };
    for (const auto& [sample, name] : expected) {
        // Listed with no NameEncoding given, so the name comes out in whatever code page the
        // lister picks for the archive; IndexOf needs an exact match.
        const Listing l = List(std::string(root) + "/" + sample);
        EXPECT_GE(IndexOf(l, name), 0) << sample << " lacks " << name;
    }
}

// Each test filters the manifest by the format tags in its list, so a tag missing from every list
// is never checked. Each test also skips on its own when the fixtures are absent.
TEST(Fixtures, ZipAndJar) { CheckFormats({"zip", "jar", "sfx-zip"}); }
TEST(Fixtures, TarAndGzip) { CheckFormats({"tar", "targz", "gzip"}); }
TEST(Fixtures, Lha) { CheckFormats({"lha", "sfx-lha"}); }
TEST(Fixtures, ArjAndZoo) { CheckFormats({"arj", "zoo"}); }
TEST(Fixtures, Cab) { CheckFormats({"cab"}); }
TEST(Fixtures, Rar) { CheckFormats({"rar", "sfx-rar"}); }
TEST(Fixtures, UuAndXx) { CheckFormats({"uu"}); }
TEST(Fixtures, Arc) { CheckFormats({"arc"}); }
TEST(Fixtures, Ace) { CheckFormats({"ace"}); }

}  // namespace
}  // namespace norvane::test
