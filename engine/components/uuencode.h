// TUUEncode: turns the file ArchiveFile into UUencode, XXencode or Base64 text (CompressMethod
// cmUUEncode, cmXXEncode, cmBase64) in OutFilename, optionally in volumes of KBytesPerVolume
// kilobytes (0: one file). A set of volumes is named by VolumeName (name.001, name.002, ...) and
// the parts joined in order are one ordinary encoded file, so common decoders read them back.
//
// Every existing output file is asked about through OnFileExists before anything is written
// (ConfirmOverwrites; without a handler the answer is skip). Skipping any volume of a set skips
// the whole file, since a set with an old part in it would decode to wrong bytes. Each volume is
// written under a temporary name and takes its own name only when complete.
#pragma once

#include "engine/components/component.h"

namespace norvane {

class TUUEncode : public TArcComponent {
public:
    explicit TUUEncode(std::string name = "UUEncode1") : TArcComponent(std::move(name)) {}

    std::string OutFilename;
    TCompressMethod CompressMethod = cmUUEncode;
    // The extension OutFilename gets when it has none (".uue", ".xxe").
    std::string DefaultExt = ".uue";
    int KBytesPerVolume = 0;
    bool ConfirmOverwrites = true;
    // The answer used for existing files when ConfirmOverwrites is false.
    TOverwriteMode OverwriteMode = omOverwrite;
    // The folder stored names are relative to (the input's own folder when empty or unrelated).
    std::string DefaultDir;
    TDeleteOptions DeleteOptions = doAllowUndo;  // kept for the window; the input is never removed
    bool WriteTableToFile = false;               // kept for the window; no table line is written

    // Encodes ArchiveFile: one file, or with a mask in its name ("/data/*.txt") every matching
    // file of that folder, each into its own text named after it, with OutFilename's extension,
    // in OutFilename's folder (or in OutFilename, when that is a folder). Returns the number of
    // files encoded; errors go to OnError.
    int Compress();
    // The volume files the last Compress wrote, in order.
    const std::vector<std::string>& Volumes() const { return volumes_; }

    TOnFileExists OnFileExists;
    TOnBegin OnBegin;
    TOnEnd OnEnd;

private:
    // Encodes one file into output (volumes named after it); count: files in this operation.
    bool EncodeFile(const std::string& input, const std::string& output, int count);

    std::vector<std::string> volumes_;
};

}  // namespace norvane
