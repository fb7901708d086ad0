// Which archive commands the window offers for the open archive. The classic types keep their
// fixed rules on substrings of the engine's type name ("RAR", "SFX", "GZ", ...); an own-format
// archive enables its own commands; for the engine-only types (7z, ISO, cpio, deb, rpm, xar, the
// compressed tars), which those rules never meant, the format's capabilities decide. Qt-free.
#pragma once

#include <string>

namespace norvane::session {
struct Capabilities;
}

struct ArchiveCommandState {
    // After the archive opened (EnableArchiveCommands).
    bool add = true;          // menu entry and tool button
    bool addPopup = true;     // popup entry
    bool remove = true;       // menu entry and tool button
    bool removePopup = true;  // popup entry
    bool test = true;         // menu entry and tool button
    bool password = true;
    bool makeSelfExtracting = false;
    bool comment = false;
    // When the list's popup opens (before the selection rules).
    bool popupAddOnOpen = true;
    bool popupDeleteOnOpen = true;
    // The list shows "???" for packed sizes and ratios: the format has none per entry.
    bool packedSizesUnknown = false;
};

// ownFormatOpen: the window's own-format flag (it decides even when the archive failed to open);
// archive: what the open archive allows (its type is atNA when none is open).
ArchiveCommandState DeriveCommandState(bool ownFormatOpen, const norvane::session::Capabilities& archive);

// The open dialog's archive patterns ("*.ace *.arc ... *.vqz *.7z ..."): the classic list the
// window always offered, then every further pattern of the engine's format rows.
std::string OpenDialogArchivePatterns();
