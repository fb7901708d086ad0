// The window's answers while entries are read out of an archive (extracting, viewing, dragging
// out, testing): the overwrite question, the password question (the entry's bare name), the next
// volume as an input box, and a block of lines in the output window when headers are damaged.
// Progress and failed items come from TProgressObserver; the test adds one line per entry.
#pragma once

#include "flows/progress_observer.h"

class TExtractObserver : public TProgressObserver {
public:
    using TProgressObserver::TProgressObserver;

    // Files written.
    int extracted = 0;

    void itemDone(norvane::session::Step step, const std::string& name, int64_t size, int64_t packed) override;
    norvane::session::ConflictAnswer askConflict(const norvane::session::Conflict& conflict) override;
    bool askPassword(const std::string& entryName, std::string& password) override;
    bool askNextVolume(std::string& volumePath, bool exists) override;
    void headersDamaged(bool localMissing, bool centralMissing, bool endingMissing) override;
};

// The test's lines: "name ...OK" or "name ...FAILED" per entry, "...cancelled by the user" for
// the entry a Cancel stopped.
class TTestObserver : public TExtractObserver {
public:
    using TExtractObserver::TExtractObserver;

    void itemStarted(norvane::session::Step step, const std::string& name) override;
    void tested(const std::string& name, bool ok) override;
    // Marks the entry under test when the test was cancelled.
    void Cancelled();

private:
    std::string current_;  // started, no verdict yet
};
