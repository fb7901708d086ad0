// What the Tools jobs share: the engine's first error as a session Result, and the question
// before an existing output file is replaced.
#pragma once

#include <string>

#include "engine/components/component.h"
#include "session/archive_session.h"

namespace norvane::session {

// Hooks the component's OnError and keeps the first error (a cancel wins over what follows it).
class ErrorTrap {
public:
    explicit ErrorTrap(TArcComponent& component);
    bool any() const { return code_ != 0; }
    int code() const { return code_; }
    // The error as a Result: Cancelled for 25443, Failed otherwise (with the engine's text).
    Result result() const;
    const std::string& text() const { return text_; }

private:
    int code_ = 0;
    std::string text_;
};

// The engine's text for an error number with its detail.
std::string EngineErrorMessage(int code, const std::string& file, const std::string& extended);

// Asks about existing outputs, remembering "all" for the rest of the job.
class OutputQuestions {
public:
    enum Answer { Replace, Keep, Stop };
    explicit OutputQuestions(SessionObserver& observer) : observer_(observer) {}
    Answer ask(const std::string& path);

private:
    SessionObserver& observer_;
    bool all_ = false;
};

// True when path does not exist or the user agreed to replace it.
bool MayReplaceOutput(const std::string& path, SessionObserver& observer);

}  // namespace norvane::session
