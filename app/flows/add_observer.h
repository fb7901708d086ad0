// The window's answers while files are added: an entry already in the archive is replaced without
// asking; two new files of one name ask the rename question (or skip silently for a direct add,
// with a line in the output window, or after Skip All); a gzip file in the way asks Yes, No,
// Cancel or Ignore; the read-only question and the progress come from the base classes.
#pragma once

#include "flows/progress_observer.h"

class TAddObserver : public TProgressObserver {
public:
    using TProgressObserver::TProgressObserver;

    // Direct adds never ask about duplicate names (SilentRenames).
    bool silentRenames = false;
    // Set by Skip All; the caller keeps it for the whole operation.
    bool* skipAllRenames = nullptr;
    // Files the job added.
    int added = 0;

    void itemDone(norvane::session::Step step, const std::string& name, int64_t size, int64_t packed) override;
    norvane::session::ConflictAnswer askConflict(const norvane::session::Conflict& conflict) override;
    norvane::session::ConflictAnswer askDuplicate(const std::string& name) override;
};
