// Extract one entry to a private folder, then hand it to the desktop's opener. The opener is
// started with posix_spawnp and an argument vector, so no shell ever sees the entry's name.
#include "engine/components/ziprun.h"

#include "common/safe_path.h"
#include "common/temp_file.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

extern char** environ;

namespace norvane {

TZipRun::TZipRun(std::string name) : TArcComponent(std::move(name)) {}

TZipRun::~TZipRun() {
    ReapFinished();
    for (const std::string& folder : tempFolders_) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

void TZipRun::ReapFinished() {
    std::erase_if(children_, [](int pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool TZipRun::Run(const std::string& entryName) {
    BeginOperation();
    ReapFinished();
    extractedFile_.clear();
    const std::string folder = createTempFolder(systemTempFolder(), "nvr");
    if (folder.empty()) {
        RaiseError(errCreatingDir, entryName, systemTempFolder());
        return false;
    }
    tempFolders_.push_back(folder);

    TUnBase extractor(Name);
    extractor.SetArchiveFile(ArchiveFile());
    extractor.ExtractDir = folder;
    extractor.FileSpec = {entryName};
    extractor.RecurseDirs = false;
    extractor.UseStoredDirs = UseStoredDirs;
    extractor.OverwriteMode = omOverwrite;
    extractor.Passwords = Passwords;
    extractor.PasswordAttempts = PasswordAttempts;
    extractor.OnError = [this](TArcComponent&, const std::string& f, const std::string& x, const std::string& v, int c) {
        RaiseError(c, f, x, v);
    };
    extractor.OnBegin = [this](TArcComponent&, const std::string& f, int n, bool& go) {
        if (OnExtractBegin) OnExtractBegin(*this, f, n, go);
    };
    extractor.OnProgress = [this](TArcComponent& sender, uint8_t a, uint8_t b) {
        if (OnExtractProgress) OnExtractProgress(*this, a, b);
        if (CancelRequested()) sender.Cancel();
    };
    if (OnGetPassword)
        extractor.OnGetPassword = [this](TArcComponent&, const std::string& f, std::string& p, bool& again) {
            OnGetPassword(*this, f, p, again);
        };
    const int count = extractor.Extract();
    if (OnExtractDeactivate) OnExtractDeactivate(*this);
    const std::string confined = confineEntryName(entryName);
    const std::string rel = UseStoredDirs ? confined : confined.substr(confined.rfind('/') + 1);
    SafeDestination dest(folder, false);
    struct ::stat st {};
    if (count == 0 || rel.empty() || !dest.stat(rel, &st) || !S_ISREG(st.st_mode)) {
        RaiseError(errFileNotFound, entryName);
        if (OnDeactivate) OnDeactivate(*this);
        return false;
    }
    extractedFile_ = dest.fullPath(rel);

    const std::string opener = Opener.empty() ? std::string("xdg-open") : Opener;
    char* const argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(extractedFile_.c_str()), nullptr};
    pid_t pid = 0;
    bool ok = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) == 0;
    if (ok && ExecutionMethod == emExecuteAndWait) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else if (ok) {
        children_.push_back(pid);
    }
    if (!ok) RaiseError(errCommandExec, extractedFile_, opener);
    if (OnDeactivate) OnDeactivate(*this);
    return ok;
}

}  // namespace norvane
