// What norvane-cli prints and asks while a session job runs.
#include "cli/terminal_observer.h"

#include "session/rename_target.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>

namespace norvane::cli {
namespace {

namespace fs = std::filesystem;
using session::Choice;
using session::ConflictAnswer;
using session::Step;

// Written only by the signal handler and read by interrupted(); it lives in an unnamed namespace
// and nothing in this file resets it, so once set it stays set for the rest of the process.
volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

const char* presentTense(Step step) {
    switch (step) {
    case Step::Scanning: return "scanning";
    case Step::Adding: return "adding";
    case Step::Extracting: return "extracting";
    case Step::Testing: return "testing";
    case Step::Deleting: return "deleting";
    }
    // Reached only for a value outside the listed enumerators, which then gets an empty word.
    return "";
}

// Ten characters wide, so that the names line up.
const char* pastTense(Step step) {
    switch (step) {
    case Step::Adding: return "added     ";
    case Step::Extracting: return "extracted ";
    case Step::Deleting: return "deleted   ";
    case Step::Testing: return "tested    ";
    case Step::Scanning: return "scanned   ";
    }
    return "";
}

const char* infinitive(Step step) {
    switch (step) {
    case Step::Adding: return "add";
    case Step::Extracting: return "extract";
    case Step::Deleting: return "delete";
    case Step::Testing: return "test";
    case Step::Scanning: return "read";
    }
    return "";
}

// For example "1200 bytes, " followed by the DOS time, or by 19 blanks when there is none.
std::string describe(int64_t size, uint32_t dosTime) {
    return std::to_string(size) + " bytes, " + formatDosDateTime(dosTime);
}

// Reads a password from the terminal with echo off; false without a terminal or at its end.
bool askPasswordOnTerminal(const std::string& entryName, std::string& password) {
    // Opens the controlling terminal itself, so the password is read there even when stdin or
    // stdout is redirected; O_CLOEXEC keeps the descriptor out of child processes.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return false;
    const std::string prompt = "Password for " + terminalSafe(entryName) + ": ";
    (void)!::write(tty, prompt.data(), prompt.size());
    termios saved {};
    // When the descriptor is no terminal, echo is left as it is and the line is still read.
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        // Only echo is turned off; canonical mode stays, so the terminal still edits the line and
        // hands it over at Enter.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(tty, TCSANOW, &quiet);
    }
    password.clear();
    char c = 0;
    bool gotLine = false;
    // Byte by byte up to the newline; end of input first leaves what was typed in password but
    // makes the call return false.
    while (::read(tty, &c, 1) == 1) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
        password += c;
    }
    // The saved settings come back on both exits of the loop, before the descriptor is closed.
    if (isTerminal) ::tcsetattr(tty, TCSANOW, &saved);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return gotLine;
}

}  // namespace

void StopOnInterrupt() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);  // a polite stop from outside ends the same way
}

void TerminalObserver::itemStarted(Step step, const std::string& name) {
    bar_.setLabel(std::string(presentTense(step)) + " " + terminalSafe(name));
}

void TerminalObserver::itemDone(Step step, const std::string& name, int64_t size, int64_t packedSize) {
    // The bar is wiped first so the stdout line does not start in the middle of it.
    bar_.clear();
    std::cout << pastTense(step) << terminalSafe(name);
    // A negative size or packed size leaves out the parenthesis.
    if (size >= 0 && packedSize >= 0) std::cout << "  (" << size << " -> " << packedSize << " bytes)";
    std::cout << "\n";
}

void TerminalObserver::itemFailed(Step step, const std::string& name, const std::string& reason) {
    bar_.clear();
    // Flushing stdout before writing to stderr keeps the lines in order when both reach the same
    // terminal.
    std::cout.flush();
    std::cerr << "cannot " << infinitive(step) << " " << terminalSafe(name) << ": " << reason << "\n";
}

void TerminalObserver::progress(int itemPercent, int overallPercent) {
    // A negative overall percentage means there is none, and the item's own is shown instead.
    bar_.update(overallPercent >= 0 ? overallPercent : itemPercent);
}

void TerminalObserver::tested(const std::string& name, bool ok) {
    bar_.clear();
    std::cout << (ok ? "OK   " : "BAD  ") << terminalSafe(name) << "\n";
}

bool TerminalObserver::interrupted() const { return g_interrupted != 0; }

ConflictAnswer TerminalObserver::askConflict(const session::Conflict& c) {
    bar_.clear();
    std::cout.flush();
    const std::string name = terminalSafe(c.name);
    std::string question;
    // Only extraction offers [r]ename; the allowed letters passed to askLetter follow the same
    // split.
    if (c.extracting) {
        question = "File " + name + " exists (" + describe(c.existingSize, c.existingTime) +
                   ").\nOverwrite it with the archive's (" + describe(c.incomingSize, c.incomingTime) +
                   ")? [y]es [n]o [a]ll [s]kip all [r]ename [q]uit: ";
    } else {
        question = "Entry " + name + " exists in the archive (" + describe(c.existingSize, c.existingTime) +
                   ").\nReplace it with (" + describe(c.incomingSize, c.incomingTime) +
                   ")? [y]es [n]o [a]ll [s]kip all [q]uit: ";
    }
    switch (askLetter(question, c.extracting ? "ynasrq" : "ynasq")) {
    case 'y': return {Choice::Yes, {}};
    case 'a': return {Choice::YesToAll, {}};
    case 's': return {Choice::NoToAll, {}};
    case 'q': return {Choice::Quit, {}};
    case 'r': return askNewName(c);
    default: return {Choice::No, {}};  // 'n', or no answer at all
    }
}

ConflictAnswer TerminalObserver::askNewName(const session::Conflict& c) {
    for (std::string line;;) {
        // End of input or an empty line skips the file. A target that comes back empty is refused
        // with the folder message and the name is asked again.
        if (!askLine("New name beside it (empty to skip): ", line) || line.empty()) return {Choice::No, {}};
        const std::string target = session::RenameTarget(c.existingPath, line);
        if (target.empty()) {
            std::cerr << "The name must stay in the folder of " << terminalSafe(c.name) << ".\n";
            continue;
        }
        std::error_code ec;
        // symlink_status also finds a dangling link, and the error_code form keeps a failing check
        // from throwing.
        if (fs::exists(fs::symlink_status(target, ec))) {
            std::cerr << "That name exists too.\n";
            continue;
        }
        // The answer carries the name as typed, not the resolved target.
        return {Choice::Rename, line};
    }
}

bool TerminalObserver::askPassword(const std::string& entryName, std::string& password) {
    bar_.clear();
    return askPasswordOnTerminal(entryName, password);
}

bool TerminalObserver::askNextVolume(std::string& volumePath, bool exists) {
    bar_.clear();
    std::string line;
    const std::string question = "The volume " + terminalSafe(volumePath) +
                                 (exists ? " does not continue the set" : " is missing") +
                                 ". Its path (empty to stop): ";
    if (!askLine(question, line) || line.empty()) return false;
    // The caller gets the typed path in place of the old one.
    volumePath = line;
    return true;
}

bool TerminalObserver::askWriteReadOnly(const std::string& archive) {
    bar_.clear();
    // Only 'y' writes; 'n' and end of input both refuse.
    return askLetter("The archive " + terminalSafe(archive) + " is read-only. Write it anyway? [y]es [n]o: ", "yn") ==
           'y';
}

}  // namespace norvane::cli
