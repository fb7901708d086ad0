// How the writers report why a change to an archive failed: the engine error number, the file it
// concerns and an extended text, handed to OnError once by the component. A write that fails
// never touches the archive, so the first failure is the one worth reporting.
#pragma once

#include <string>

#include "engine/model/error_codes.h"

namespace norvane::engine {

// Numbers the writers raise that the error table names without a symbol of its own.
constexpr int kErrFileIsReadOnly = 25106;  // "File is read-only"

struct WriteFailure {
    int code = 0;
    std::string fileName;
    std::string extended;
    // The failure lies with the source of one new entry (missing, unreadable, changed while
    // read), not with the archive: the job leaves that entry out, reports it and goes on.
    bool sourceOnly = false;

    bool failed() const { return code != 0; }
    // Keeps the first failure: later ones are usually consequences of it.
    void set(int c, std::string file, std::string ext = {}) {
        if (code != 0) return;
        code = c;
        fileName = std::move(file);
        extended = std::move(ext);
    }
};

// The engine number for a failed write with this errno (a full disk or quota is "Disk full").
int writeErrorCode(int err);

}  // namespace norvane::engine
