// The command rules by type name, the capabilities for the engine-only types, and the open
// dialog's patterns.
#include "core/command_state.h"

#include "engine/formats/registry.h"
#include "session/archive_session.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <vector>

namespace {

// Plain, case-sensitive substring test: a type name contains one of parts anywhere, so "SFX"
// matches any name containing those three letters.
bool containsAny(const std::string& name, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (name.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// Starts from the defaults of ArchiveCommandState, so any flag a branch below leaves alone keeps
// its default value.
ArchiveCommandState DeriveCommandState(bool ownFormatOpen, const norvane::session::Capabilities& archive) {
    ArchiveCommandState s;
    if (ownFormatOpen) {
        s.comment = true;
        s.password = false;
        // Returns early with only comment and password changed, so the archive's capabilities are
        // never consulted for an own-format archive.
        return s;  // Make-self-extracting stays off
    }
    const std::string type = norvane::ArchiveTypeName(archive.type);
    const bool readOnly = containsAny(type, {"RAR", "ACE", "SFX", "CAB"});
    if (readOnly) s.add = s.addPopup = s.remove = s.removePopup = s.test = s.password = false;
    s.makeSelfExtracting = containsAny(type, {"RAR", "ACE", "ZIP", "BH", "LHA"});
    // This rule turns off add, remove and removePopup but leaves addPopup and test as the
    // read-only rule left them.
    if (type.find("GZ") != std::string::npos) s.add = s.remove = s.removePopup = false;
    s.comment = type.find("ZIP") != std::string::npos;
    s.popupAddOnOpen = s.popupDeleteOnOpen = !readOnly;
    s.packedSizesUnknown = archive.type == norvane::atCab;

    // For engine-only types, the capabilities replace what the substring rules decided for add,
    // remove, test, password, comment and packed sizes; makeSelfExtracting alone keeps its
    // substring result.
    if (norvane::IsEngineOnlyType(archive.type)) {
        s.add = s.addPopup = s.popupAddOnOpen = archive.add;
        s.remove = s.removePopup = s.popupDeleteOnOpen = archive.remove;
        s.test = archive.format.test;
        s.password = archive.format.encrypt;
        s.comment = archive.format.comment;
        s.packedSizesUnknown = !archive.format.packedSizes;
    }
    return s;
}

std::string OpenDialogArchivePatterns() {
    std::vector<std::string> patterns = {"*.ace", "*.arc", "*.arj", "*.bh",  "*.cab", "*.gz",  "*.jar",
                                         "*.lha", "*.lzh", "*.rar", "*.tar", "*.tgz", "*.uue", "*.uu",
                                         "*.xxe", "*.z",   "*.zip", "*.zoo", "*.vqz"};
    // Engine patterns already in the classic list are skipped, so each pattern appears once and
    // the classic order comes first; if the engine gives "*.zip" and "*.7z", only "*.7z" is
    // appended.
    for (const std::string& p : norvane::engine::DialogPatterns())
        if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) patterns.push_back(p);
    std::ostringstream joined;
    // Joined by single spaces with none before the first pattern.
    for (size_t i = 0; i < patterns.size(); ++i) joined << (i ? " " : "") << patterns[i];
    return joined.str();
}
