// The encoder (TUUEncode): UU, XX and Base64 text read back by our decoder, uudecode and uudeview
// to the original bytes, the begin line, volumes within their size that decode when joined, and
// the questions about existing output files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engine/components/uuencode.h"
#include "engine_test_support.h"

using namespace norvane;
using namespace norvane::test;

namespace {

std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

struct Encoded {
    int result = 0;
    std::vector<std::string> volumes;
    std::vector<int> errors;
    std::vector<std::string> asked;
};

Encoded Encode(const std::string& in, const std::string& out, TCompressMethod method, int kbytes = 0,
               std::function<void(TUUEncode&)> configure = {}) {
    Encoded e;
    TUUEncode enc;
    enc.SetArchiveFile(in);
    enc.OutFilename = out;
    enc.CompressMethod = method;
    enc.KBytesPerVolume = kbytes;
    enc.OnError = [&](TArcComponent&, const std::string&, const std::string&, const std::string&, int code) {
        e.errors.push_back(code);
    };
    if (configure) configure(enc);
    e.result = enc.Compress();
    e.volumes = enc.Volumes();
    return e;
}

std::string Joined(const std::vector<std::string>& files) {
    std::string all;
    for (const std::string& f : files) all += ReadFile(f);
    return all;
}

// Our decoder: the joined text as one file, extracted by the UU extractor.
std::string DecodeOurs(const std::string& text, const std::string& name) {
    TempDir t;
    WriteFile(t / "all.uue", text);
    TUUDecode dec;
    const Extraction x = RunExtractor(dec, t / "all.uue", t / "out");
    if (x.count != 1) return "<decoder failed>";
    return ReadFile(t / ("out/" + name));
}

}  // namespace

TEST(UuEncoder, EveryEncodingAndLengthReadsBack) {
    const bool uudecode = HaveTool("uudecode"), uudeview = HaveTool("uudeview");
    for (const TCompressMethod method : {cmUUEncode, cmXXEncode, cmBase64}) {
        for (const size_t size : {0, 1, 2, 44, 45, 46, 57, 58, 100000}) {
            SCOPED_TRACE("method " + std::to_string(method) + ", " + std::to_string(size) + " bytes");
            TempDir t;
            const std::string data = Bytes(size, static_cast<uint32_t>(size));
            WriteFile(t / "data.bin", data);
            ::chmod((t / "data.bin").c_str(), 0640);
            const Encoded e = Encode(t / "data.bin", t / "data.txt", method);
            ASSERT_EQ(e.result, 1);
            const std::string text = ReadFile(t / "data.txt");
            EXPECT_EQ(text.substr(0, text.find('\n')), std::string(method == cmBase64 ? "begin-base64" : "begin") + " 640 data.bin");
            // Our reader tells XX from UU by the first data line, which a block shorter than one
            // full line does not settle; Base64 text is not yet recognised by type detection
            // (uudecode judges it below).
            const bool oursTells = method == cmUUEncode || (method == cmXXEncode && size >= 45);
            if (oursTells) {
                EXPECT_EQ(DecodeOurs(text, "data.bin"), data);
            }
            if (uudecode && method != cmXXEncode) {
                ASSERT_TRUE(Shell("uudecode -o '" + t / "u.bin" + "' '" + t / "data.txt" + "'"));
                EXPECT_EQ(ReadFile(t / "u.bin"), data);
            }
            // uudeview takes a few lines for encoded data; it finds nothing in shorter text, also uuencode's.
            if (uudeview && method != cmBase64 && size >= 1000) {
                ASSERT_TRUE(Shell("mkdir -p '" + t / "v" + "' && uudeview -i -q -p '" + t / "v" + "' '" + t / "data.txt" + "'"));
                EXPECT_EQ(ReadFile(t / "v/data.bin"), data);
            }
        }
    }
}

TEST(UuEncoder, VolumesKeepTheirSizeAndDecodeJoined) {
    TempDir t;
    const std::string data = Bytes(3 * 1024 * 1024, 7);
    WriteFile(t / "big.bin", data);
    struct Case {
        int kbytes;
        TCompressMethod method;
        size_t volumes;
    };
    // 3 MiB of data is 4.1 MiB of text.
    for (const Case c : {Case{100, cmUUEncode, 43}, Case{1433, cmUUEncode, 3}, Case{1433, cmXXEncode, 3}, Case{2867, cmBase64, 2}}) {
        SCOPED_TRACE(std::to_string(c.kbytes) + "K");
        TempDir o;
        const Encoded e = Encode(t / "big.bin", o / "big.uue", c.method, c.kbytes);
        ASSERT_EQ(e.result, 1);
        ASSERT_EQ(e.volumes.size(), c.volumes);
        for (size_t i = 0; i < e.volumes.size(); ++i) {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".%03zu", i + 1);
            EXPECT_EQ(e.volumes[i], o / "big" + suffix);
            EXPECT_LE(std::filesystem::file_size(e.volumes[i]), static_cast<uintmax_t>(c.kbytes) * 1024);
        }
        EXPECT_EQ(Sha256Hex(DecodeOurs(Joined(e.volumes), "big.bin")), Sha256Hex(data));
        if (c.method == cmUUEncode && HaveTool("uudecode")) {
            ASSERT_TRUE(Shell("cat '" + o.path() + "'/big.0* | uudecode -o '" + o / "u.bin" + "'"));
            EXPECT_EQ(Sha256Hex(ReadFile(o / "u.bin")), Sha256Hex(data));
        }
        if (c.method != cmBase64 && HaveTool("uudeview")) {
            ASSERT_TRUE(Shell("mkdir -p '" + o / "v" + "' && uudeview -i -q -p '" + o / "v" + "' '" + o.path() + "'/big.0*"));
            EXPECT_EQ(Sha256Hex(ReadFile(o / "v/big.bin")), Sha256Hex(data));
        }
    }
}

TEST(UuEncoder, ExistingOutputsAreAskedAboutFirst) {
    TempDir t;
    WriteFile(t / "in.bin", Bytes(300 * 1024, 3));
    WriteFile(t / "in.002", "an old second part");
    const auto ask = [](TOverwriteMode answer, std::vector<std::string>* asked) {
        return [=](TUUEncode& enc) {
            enc.OnFileExists = [=](TArcComponent&, const std::string& name, TDateTime, TOverwriteMode& mode) {
                asked->push_back(name);
                mode = answer;
            };
        };
    };
    // No: nothing at all is written (a set with an old part in it would decode wrongly).
    std::vector<std::string> asked;
    Encoded e = Encode(t / "in.bin", t / "in.uue", cmUUEncode, 100, ask(omSkip, &asked));
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.errors, std::vector<int>{errSkippedFile});
    EXPECT_EQ(asked, std::vector<std::string>{t / "in.002"});
    EXPECT_FALSE(std::filesystem::exists(t / "in.001"));
    EXPECT_EQ(ReadFile(t / "in.002"), "an old second part");
    // Without a handler the answer is no as well.
    e = Encode(t / "in.bin", t / "in.uue", cmUUEncode, 100);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(ReadFile(t / "in.002"), "an old second part");
    // Yes replaces it.
    asked.clear();
    e = Encode(t / "in.bin", t / "in.uue", cmUUEncode, 100, ask(omOverwrite, &asked));
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.volumes.size(), 5u);
    EXPECT_NE(ReadFile(t / "in.002"), "an old second part");
    // ConfirmOverwrites off (the Ignore answer): replaced without a question.
    asked.clear();
    e = Encode(t / "in.bin", t / "in.uue", cmUUEncode, 100, [&](TUUEncode& enc) {
        ask(omSkip, &asked)(enc);
        enc.ConfirmOverwrites = false;
    });
    EXPECT_EQ(e.result, 1);
    EXPECT_TRUE(asked.empty());
    // The input itself is never an output.
    e = Encode(t / "in.bin", t / "in.bin", cmUUEncode);
    EXPECT_EQ(e.errors, std::vector<int>{errSameInOutNames});
}

TEST(UuEncoder, AMaskEncodesEveryMatchingFileIntoItsOwnText) {
    TempDir t;
    WriteFile(t / "in/a.txt", Bytes(3000, 1));
    WriteFile(t / "in/b.txt", Bytes(70, 2));
    WriteFile(t / "in/c.bin", Bytes(10, 3));
    WriteFile(t / "in/sub/d.txt", Bytes(10, 4));  // masks do not reach into subfolders
    struct Case {
        std::string out;
        std::vector<std::string> texts;  // relative to t
    };
    for (const Case& c : {Case{t / "texts/", {"texts/a.txt.uue", "texts/b.txt.uue"}},
                          Case{t / "texts/*.xxe", {"texts/a.txt.xxe", "texts/b.txt.xxe"}},
                          Case{t / "texts/all.b64", {"texts/a.txt.b64", "texts/b.txt.b64"}}}) {
        SCOPED_TRACE(c.out);
        std::filesystem::remove_all(t / "texts");
        std::filesystem::create_directories(t / "texts");
        const Encoded e = Encode(t / "in/*.txt", c.out, cmUUEncode);
        EXPECT_EQ(e.result, 2);
        EXPECT_TRUE(e.errors.empty());
        std::vector<std::string> expected;
        for (const std::string& rel : c.texts) expected.push_back(t / rel);
        EXPECT_EQ(e.volumes, expected);
        EXPECT_EQ(DecodeOurs(ReadFile(expected[0]), "a.txt"), Bytes(3000, 1));
        EXPECT_EQ(DecodeOurs(ReadFile(expected[1]), "b.txt"), Bytes(70, 2));
    }
    // A mask that matches nothing is an error, not an empty success.
    const Encoded none = Encode(t / "in/*.doc", t / "texts/", cmUUEncode);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.errors, std::vector<int>{errFileNotFound});
}
