// The session observer of norvane-cli: says what happened to each item on stdout, draws the
// progress bar on stderr, and asks the questions on the terminal (stdin; passwords on /dev/tty
// without echo). At the end of stdin every question is answered no.
#pragma once

#include "cli/terminal.h"
#include "session/session_observer.h"

namespace norvane::cli {

class TerminalObserver : public session::SessionObserver {
public:
    void itemStarted(session::Step step, const std::string& name) override;
    void itemDone(session::Step step, const std::string& name, int64_t size, int64_t packedSize) override;
    void itemFailed(session::Step step, const std::string& name, const std::string& reason) override;
    void progress(int itemPercent, int overallPercent) override;
    void tested(const std::string& name, bool ok) override;
    session::ConflictAnswer askConflict(const session::Conflict& conflict) override;
    bool askPassword(const std::string& entryName, std::string& password) override;
    bool askNextVolume(std::string& volumePath, bool exists) override;
    bool askWriteReadOnly(const std::string& archive) override;
    bool interrupted() const override;

private:
    // A new name beside the file in the way that names nothing yet; no answer skips the file.
    session::ConflictAnswer askNewName(const session::Conflict& conflict);

    ProgressBar bar_;
};

// Ctrl-C or SIGTERM from now on asks the running job to stop (the archive stays as it was).
void StopOnInterrupt();

}  // namespace norvane::cli
