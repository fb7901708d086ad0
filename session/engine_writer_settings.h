// How the window's add dialogs configure an engine writer: every writer property they set, carried
// to the session as they are, so that a new ZIP made from the dialog is the one the dialog
// described (paths from the first item's folder, empty folders, hidden folders, archives inside
// stored as they are, the chosen strength and date rule). Without these settings a session's add
// uses the plain AddSettings (norvane-cli and the direct adds of the command line).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/formats/registry.h"
#include "engine/model/enums.h"

namespace norvane::session {

struct EngineWriterSettings {
    // The writer of a new archive, as the dialog chose it from the name's extension. An archive
    // that exists already is always changed by the writer of its own detected type.
    engine::WriterClass writer = engine::WriterClass::None;
    TSwitch mode = swAdd;
    TDateAttribute dateAttribute = daSysDate;
    TStoredDirNames storedDirNames = sdExplorer_UserDefineDefaultDir;
    std::string defaultDir;  // base of sdExplorer_UserDefineDefaultDir
    bool recurse = true;
    bool storeEmptySubDirs = true;
    bool includeHiddenDirs = true;
    bool encryptHeaders = false;
    TztvFileAttrs attributes{fsZeroAttr, fsArchive, fsDirectory, fsHidden, fsReadOnly, fsSysFile};
    // Strength 0 stores; 1 to 3 choose the deflate type and leave the writer's method as it is.
    std::optional<TCompressMethod> method;
    std::optional<TDeflateType> deflateType;
    // Extensions (".ZIP") of files stored without compression.
    std::vector<std::string> storeFilesOfType;
    std::string tempDir;  // folder of the temporary archive; empty: the archive's own folder
};

}  // namespace norvane::session
