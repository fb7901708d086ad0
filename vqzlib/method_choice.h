// Which codec stores a file: a fixed chain of candidates chosen by the file's extension (upper-
// cased, matched as a substring of each list), its size and the add options, ending in deflate.
// The chain is walked through a runner so that tests can script which attempts succeed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::vqz {

inline constexpr std::string_view kTextList =
    ".TXT.PAS.CPP.C.H.BAS.CLS.HTML.HTM.XML.ASP.PHP.JSP.JS.JAVA.LOG.DEF.DSW.DSP.MAK.RC.PLG.HPP.DEP.RGS.SQL.INC.INI."
    "BEA.CSS.~PAS.MHT.OCX.NSF";
inline constexpr std::string_view kCompressedList = ".ZIP.RAR.ACE.GZ.ARJ.VQZ.BH.CAB.LZH.LHA.Z.ARC.JAR.ZOO";
inline constexpr std::string_view kPictureList = ".BMP.JPG.TIF.PNG";
inline constexpr std::string_view kOfficeList =
    ".DOC.MDB.XLS.PPT.MDF.LDF.RLL.DFM.DOT.RTF.HLP.FRM.PCH.OBJ.IDB.BSC.ILK.PDB.DAT.123.LWP.PRZ";
inline constexpr std::string_view kBlockSortingList = ".BMP.WAV.PSD.RES";

// Files below this size go to LZMA (candidate c) unless an earlier candidate took them.
inline constexpr int64_t kSmallFileLimit = 204800;

// The extension of a path's last component with its dot, ASCII letters upper-cased; empty when
// the name has no dot or ends in one.
std::string upperExtension(std::string_view path);
// The substring rule: ".CP" belongs to the text list because ".CPP" holds it.
bool inList(std::string_view upperExt, std::string_view list);

struct Attempt {
    uint8_t method = 0;
    uint8_t option = 0;        // the codec option (meaningless for the store copier)
    bool storeCopier = false;  // the built-in copier instead of a codec library
    uint8_t headerLevel = 0;   // the header's level when this attempt stores the file
    bool operator==(const Attempt&) const = default;
};

enum class AttemptResult {
    Succeeded,
    Failed,  // the codec refused or failed: the chain goes on
    Error,   // something unexpected went wrong around it: straight to the deflate fallback
};

struct ChoiceInput {
    std::string upperExt;
    int64_t size = 0;
    uint8_t level = 0;      // low byte of AddOptions.level
    int32_t imageMode = 0;  // 1: pictures may go to the lossy image codec
    // Asked only when the chain reaches the picture rule with ".TIF" / ".BMP".
    std::function<bool()> tiffProbeSaysImage;
    std::function<bool()> bitmapHas24Bits;
};

// Runs the attempts in order until one succeeds and returns it; nullopt when the last one (the
// deflate fallback) failed too.
std::optional<Attempt> runMethodChain(const ChoiceInput& in, const std::function<AttemptResult(const Attempt&)>& run);

}  // namespace norvane::vqz
