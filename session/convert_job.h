// Converting an archive into another format: the engine's converter (TArc2Arc) for every format
// the engine reads and writes, and the Vqz format on either side through VqzLib's session. The
// steps are reported through the observer; ConvertLog turns them into the output window's lines.
#pragma once

#include <string>

#include "session/archive_session.h"

namespace norvane::session {

// The targets in the order of the conversion dialog's list: the engine's seven, then Vqz.
enum class ConvertTarget { Bh, Cab, Lha, Zip, Tar, TarGz, Jar, Vqz };
constexpr int kConvertTargetCount = 8;

const char* ConvertTargetName(ConvertTarget target);       // "BlakHole", "Cabinet", ... "Vqz"
const char* ConvertTargetExtension(ConvertTarget target);  // ".BH", ".CAB", ... ".VQZ"
// Whether this build writes the target (a format whose writer is not built yet does not).
bool CanConvertTo(ConvertTarget target);
// The target a file name asks for by its extension (case ignored), or false.
bool ConvertTargetForName(const std::string& path, ConvertTarget* target);
// The target named on the command line: bh, cab, lha (lzh), zip, tar, tgz (tar.gz), jar, vqz.
bool ConvertTargetFromText(const std::string& text, ConvertTarget* target);

// What the conversion tells its front end beside the observer's item lines.
class ConvertListener {
public:
    virtual ~ConvertListener() = default;
    enum Phase { Extracting, Compressing, Testing };
    virtual void phaseStarted(Phase /*phase*/, const std::string& /*archive*/) {}
    virtual void phaseEnded(Phase /*phase*/) {}
    virtual void tempRemoved(const std::string& /*folder*/) {}
};

struct ConvertSettings {
    ConvertTarget target = ConvertTarget::Bh;
    bool test = true;  // test the new archive (not for Cabinet)
};

// Converts source into the new archive target. An existing target is asked about first; a source
// entry that cannot be read ends the conversion with the engine's error and leaves no target.
Result ConvertArchive(const std::string& source, const std::string& target, const ConvertSettings& settings,
                      const std::string& password, SessionObserver& observer, ConvertListener* listener = nullptr);

}  // namespace norvane::session
