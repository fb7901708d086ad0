// The Tools jobs' shared pieces (see tool_support.h).
#include "session/tool_support.h"

#include "common/dos_time.h"
#include "engine/model/error_codes.h"

#include <sys/stat.h>

namespace norvane::session {

// Without engine text the message is "error N", prefixed by the file and followed by the detail in
// parentheses when they are present.
std::string EngineErrorMessage(int code, const std::string& file, const std::string& extended) {
    const char* text = EngineErrorText(code);
    std::string s = text ? text : "error " + std::to_string(code);
    if (!file.empty()) s = file + ": " + s;
    if (!extended.empty()) s += " (" + extended + ")";
    return s;
}

ErrorTrap::ErrorTrap(TArcComponent& component) {
    component.OnError = [this](TArcComponent&, const std::string& file, const std::string& extended,
                               const std::string&, int code) {
        // Once an error is held, later ones are ignored unless they are a user cancel, which
        // replaces it so the job reports Cancelled.
        if (code_ != 0 && code != errUserCanceled) return;
        code_ = code;
        text_ = EngineErrorMessage(code, file, extended);
    };
}

Result ErrorTrap::result() const {
    if (code_ == errUserCanceled) return {Outcome::Cancelled, text_};
    return {Outcome::Failed, text_.empty() ? "the operation failed" : text_};
}

OutputQuestions::Answer OutputQuestions::ask(const std::string& path) {
    // After a yes-to-all, every later path is replaced without a question.
    if (all_) return Replace;
    struct stat st {};
    Conflict c;
    c.toolOutput = true;
    c.name = c.existingPath = path;
    // Size and time are filled only when the path can be stat'ed; otherwise they keep Conflict's
    // defaults.
    if (::stat(path.c_str(), &st) == 0) {
        c.existingSize = st.st_size;
        c.existingTime = dosDateTimeFromUnix(st.st_mtime);
    }
    switch (observer_.askConflict(c).choice) {
    case Choice::Yes: return Replace;
    case Choice::YesToAll: all_ = true; return Replace;
    case Choice::Quit: return Stop;
    // No, NoToAll, Rename and any other choice keep the file; NoToAll is not remembered, so the
    // next path is asked about again.
    default: return Keep;
    }
}

bool MayReplaceOutput(const std::string& path, SessionObserver& observer) {
    struct stat st {};
    // lstat makes a dangling symlink count as existing, so it is asked about too; a fresh
    // OutputQuestions carries no earlier yes-to-all.
    if (::lstat(path.c_str(), &st) != 0) return true;
    return OutputQuestions(observer).ask(path) == OutputQuestions::Replace;
}

}  // namespace norvane::session
