// TZipRun: extracts one entry into a private temporary folder and asks the desktop to open it
// (xdg-open, started with an argument vector, never through a shell). Opening the file is the
// job, so the entry's content is handed to the user's default application.
//
// The temporary folders live until the component is destroyed (an application viewing the file
// may still read it after emExecuteNoWait returns); then they are removed.
#pragma once

#include "engine/components/unbase.h"

namespace norvane {

class TZipRun : public TArcComponent {
public:
    explicit TZipRun(std::string name = "ZipRun1");
    ~TZipRun() override;

    bool UseStoredDirs = false;
    TExecMethod ExecutionMethod = emExecuteAndWait;
    std::vector<std::string> Passwords;
    int PasswordAttempts = 3;
    // The program that opens the file; xdg-open unless a caller (or a test) names another.
    std::string Opener = "xdg-open";

    // Extracts the entry named entryName (stored name; '/' or '\' separators) and opens it.
    // True when the file was extracted and the opener started (and, with emExecuteAndWait,
    // ended with status 0). Errors are raised through OnError (25190 when starting failed).
    bool Run(const std::string& entryName);
    // Where the last Run put the file (empty before).
    const std::string& ExtractedFile() const { return extractedFile_; }

    TOnBegin OnExtractBegin;
    TOnProgress OnExtractProgress;
    TOnGetPassword OnGetPassword;
    TNotifyEvent OnExtractDeactivate;

private:
    void ReapFinished();
    std::vector<std::string> tempFolders_;
    std::vector<int> children_;  // openers started without waiting, reaped later
    std::string extractedFile_;
};

}  // namespace norvane
