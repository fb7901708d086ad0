// The format rows and what is derived from them: the extractor and writer of every type, the
// writable and testable sets, the capabilities, new-archive extensions and dialog patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/components/compressors.h"
#include "engine/components/unbase.h"
#include "engine/formats/registry.h"

using namespace norvane;
using engine::ExtractorClass;
using engine::WriterClass;

namespace {

struct TypeFacts {
    TArcType type;
    ExtractorClass extractor;
    const char* extractorName;  // the component NewExtractorFor makes, "" for none
    WriterClass writer;
    const char* writerName;     // the component NewCompressorFor makes, "" for none
    bool write, encrypt, comment, packedSizes;
};

// Every type the engine reads, with what the program may do with it.
const TypeFacts kTypes[] = {
    {atZip, ExtractorClass::UnZip, "UnZip1", WriterClass::Zip, "Zip1", true, true, true, true},
    {atZipExe, ExtractorClass::UnZip, "UnZip1", WriterClass::None, "", true, true, true, true},
    {atZipMV, ExtractorClass::UnZip, "UnZip1", WriterClass::None, "", true, true, true, true},
    {atZipDS, ExtractorClass::None, "", WriterClass::None, "", true, true, true, true},
    {atJar, ExtractorClass::UnJar, "UnJar1", WriterClass::Jar, "Jar1", true, true, true, true},
    {atJarExe, ExtractorClass::None, "", WriterClass::None, "", true, true, true, true},
    {atTar, ExtractorClass::UnTar, "UnTar1", WriterClass::Tar, "Tar1", true, false, false, true},
    {atTarGZip, ExtractorClass::UnTar, "UnTar1", WriterClass::None, "", false, false, false, false},
    {atTarBZip2, ExtractorClass::UnTar, "UnTar1", WriterClass::None, "", false, false, false, false},
    {atTarXz, ExtractorClass::UnTar, "UnTar1", WriterClass::None, "", false, false, false, false},
    {atTarZstd, ExtractorClass::UnTar, "UnTar1", WriterClass::None, "", false, false, false, false},
    {atGZip, ExtractorClass::UnGZip, "UnGZip1", WriterClass::GZip, "GZip1", true, false, false, true},
    // Self-extracting LHA is read like plain LHA, never changed.
    {atLha, ExtractorClass::UnLha, "UnLha1", WriterClass::Lha, "Lha1", true, false, false, true},
    {atLhaExe, ExtractorClass::UnLha, "UnLha1", WriterClass::None, "", true, false, false, true},
    {atLzh, ExtractorClass::UnLha, "UnLha1", WriterClass::Lha, "Lha1", true, false, false, true},
    {atLzhExe, ExtractorClass::UnLha, "UnLha1", WriterClass::None, "", true, false, false, true},
    {atArj, ExtractorClass::UnArj, "UnArj1", WriterClass::None, "", false, false, false, true},
    {atArjExe, ExtractorClass::UnArj, "UnArj1", WriterClass::None, "", false, false, false, true},
    {atZoo, ExtractorClass::UnZoo, "UnZoo1", WriterClass::None, "", false, false, false, true},
    {atBh, ExtractorClass::UnBh, "UnBh1", WriterClass::BlakHole, "BlakHole1", true, true, false, true},
    {atBhExe, ExtractorClass::UnBh, "UnBh1", WriterClass::None, "", true, true, false, true},
    {atCab, ExtractorClass::UnCab, "UnCab1", WriterClass::MakeCab, "MakeCab1", true, false, false, false},
    {atCabExe, ExtractorClass::None, "", WriterClass::None, "", true, false, false, false},
    {atRar, ExtractorClass::UnRar, "UnRar1", WriterClass::None, "", false, false, false, true},
    {atRarExe, ExtractorClass::UnRar, "UnRar1", WriterClass::None, "", false, false, false, true},
    {atUUE, ExtractorClass::UUDecode, "UUDecode1", WriterClass::None, "", false, false, false, true},
    {atArc, ExtractorClass::UnArc, "UnArc1", WriterClass::None, "", false, false, false, true},
    {atArcExe, ExtractorClass::UnArc, "UnArc1", WriterClass::None, "", false, false, false, true},
    {atPak, ExtractorClass::UnArc, "UnArc1", WriterClass::None, "", false, false, false, true},
    {atPakExe, ExtractorClass::UnArc, "UnArc1", WriterClass::None, "", false, false, false, true},
    {atAce, ExtractorClass::UnACE, "UnACE1", WriterClass::None, "", false, false, false, true},
    {atAceExe, ExtractorClass::UnACE, "UnACE1", WriterClass::None, "", false, false, false, true},
    {at7z, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, false},
    {atIso, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, true},
    {atCpio, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, true},
    {atDeb, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, true},
    {atRpm, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, false},
    {atXar, ExtractorClass::UnArchive, "UnArchive1", WriterClass::None, "", false, false, false, false},
};

}  // namespace

TEST(Registry, EveryTypeHasItsComponentsAndCapabilities) {
    for (const TypeFacts& t : kTypes) {
        SCOPED_TRACE(ArchiveTypeName(t.type));
        const engine::FormatHandler* row = engine::HandlerForType(t.type);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->caps.read);
        EXPECT_TRUE(row->caps.test);
        EXPECT_NE(row->openReader, nullptr);
        EXPECT_EQ(row->caps.write, t.write);
        EXPECT_EQ(row->caps.encrypt, t.encrypt);
        EXPECT_EQ(row->caps.comment, t.comment);
        EXPECT_EQ(row->caps.packedSizes, t.packedSizes);

        EXPECT_EQ(engine::ExtractorClassFor(t.type), t.extractor);
        const std::unique_ptr<TUnBase> x = NewExtractorFor(t.type);
        EXPECT_EQ(x ? x->Name : std::string(), t.extractorName);
        EXPECT_EQ(engine::WriterClassFor(t.type), t.writer);
        const std::unique_ptr<TCompBase> w = NewCompressorFor(t.type);
        EXPECT_EQ(w ? w->Name : std::string(), t.writerName);
    }
    // The rows cover exactly these types, each once.
    std::set<int> covered;
    for (const engine::FormatHandler* row : engine::AllFormats())
        for (const engine::TypeRole& role : row->types) EXPECT_TRUE(covered.insert(role.type).second) << int(role.type);
    EXPECT_EQ(covered.size(), std::size(kTypes));
}

TEST(Registry, RowsClaimOnlyWhatTheirComponentsDo) {
    for (const engine::FormatHandler* row : engine::AllFormats()) {
        SCOPED_TRACE(row->name);
        bool writes = false;
        for (const engine::TypeRole& role : row->types) {
            if (role.extractor != ExtractorClass::None) {
                EXPECT_TRUE(row->caps.read);
            }
            if (role.writer == WriterClass::None) continue;
            writes = true;
            // A writer that is named must exist and make a type of this row it is named for,
            // with that type's extension (LHA's one writer serves atLha and atLzh).
            std::unique_ptr<TCompBase> w = NewCompressor(role.writer);
            ASSERT_NE(w, nullptr);
            ASSERT_NE(role.newArchiveExt, nullptr);
            const engine::TypeRole* made = engine::RoleForType(w->ArcType());
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(engine::HandlerForType(w->ArcType()), row);
            EXPECT_EQ(made->writer, role.writer);
            EXPECT_EQ(w->DefaultExt, made->newArchiveExt);
        }
        EXPECT_EQ(row->caps.write, writes);
        EXPECT_FALSE(row->dialogPatterns.empty());
    }
}

TEST(Registry, ExtractorsAcceptTheTypesTheirReaderReads) {
    struct Case {
        ExtractorClass extractor;
        TArcType type;
        bool accepted;
    };
    const Case cases[] = {
        {ExtractorClass::UnZip, atZip, true},    {ExtractorClass::UnZip, atJar, true},
        {ExtractorClass::UnJar, atZipExe, true}, {ExtractorClass::UnTar, atTarXz, true},
        {ExtractorClass::UnTar, atZip, false},   {ExtractorClass::UnArchive, at7z, true},
        {ExtractorClass::UnArchive, atTar, false}, {ExtractorClass::UnGZip, atTar, false},
        {ExtractorClass::UnArj, atArjExe, true}, {ExtractorClass::UnZoo, atArj, false},
        {ExtractorClass::UnBh, atBhExe, true},
        {ExtractorClass::UnArc, atPak, true},    {ExtractorClass::UnACE, atArc, false},
        {ExtractorClass::None, atZip, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::ExtractorReadsType(c.extractor, c.type), c.accepted)
            << int(c.extractor) << " " << ArchiveTypeName(c.type);
}

TEST(Registry, TypeSets) {
    const std::set<int> writable = {atBh, atCab, atGZip, atJar, atLha, atLzh, atTar, atZip};
    const std::set<int> untestable = {atNA,  atUnsupported, atFileOpenErr, atUnknown, atHA,
                                      atJarExe, atMsGZ, atPak, atPakExe};
    for (int t = 0; t <= 255; ++t) {
        TArcType type = static_cast<TArcType>(t);
        bool defined = t < kArcTypeCount;
        EXPECT_EQ(engine::IsWritableType(type), writable.count(t) > 0) << t;
        EXPECT_EQ(engine::IsTestableType(type), defined && !untestable.count(t)) << t;
    }
}

TEST(Registry, NewArchiveTypeFollowsTheExtension) {
    const std::pair<const char*, TArcType> cases[] = {
        {"a.zip", atZip},  {"DIR/A.ZIP", atZip}, {"lib.jar", atJar},  {"b.tar", atTar},
        {"c.tar.gz", atGZip}, {"d.gz", atGZip},  {"e.rar", atNA},     {"f.lzh", atLzh},  {"F.LHA", atLha},
        {"g.cab", atCab},  {"h.7z", atNA},       {"i.BH", atBh},       {"zip", atNA},       {"", atNA},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(engine::TypeForNewArchive(path), type) << path;
    EXPECT_EQ(NewCompressorForNewArchive("x.rar"), nullptr);
    EXPECT_EQ(NewCompressorForNewArchive("x.tar")->Name, "Tar1");
    EXPECT_EQ(NewCompressorForNewArchive("x.lzh")->Name, "Lha1");
}

TEST(Registry, DialogPatternsNameEveryReadableFormatOnce) {
    const std::vector<std::string> patterns = engine::DialogPatterns();
    for (const char* p : {"*.zip", "*.jar", "*.tar", "*.gz", "*.tgz", "*.lha", "*.lzh", "*.arj", "*.zoo", "*.cab", "*.rar", "*.uue", "*.7z", "*.bh",
                          "*.iso", "*.tar.xz", "*.tar.zst", "*.tar.bz2", "*.cpio", "*.deb", "*.rpm", "*.xar"})
        EXPECT_EQ(std::count(patterns.begin(), patterns.end(), p), 1) << p;
    for (const std::string& p : patterns) {
        EXPECT_EQ(p.rfind("*.", 0), 0u) << p;
        EXPECT_EQ(p.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ;|"), std::string::npos) << p;
    }
}
