// norvane-cli: list, add, extract, test, delete and comment archives from a terminal. This file
// parses the command line, prints, asks and maps outcomes to exit codes; the archive work is done
// by a backend (archive_backend.h), today the Vqz one on libVqzLib.so.
#include "cli/archive_backend.h"
#include "cli/engine_backend.h"
#include "cli/listing_output.h"
#include "cli/terminal.h"
#include "cli/vqz_backend.h"
#include "common/text_encoding.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>

namespace norvane::cli {

std::unique_ptr<ArchiveBackend> backendFor(const std::string& archive, const std::string& password) {
    std::string ext = std::filesystem::path(archive).extension().string();
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext == ".vqz") return makeVqzBackend();
    return makeEngineBackend(password);
}

namespace {

namespace fs = std::filesystem;

enum ExitCode {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitMissing = 3,
    kExitDamaged = 4,
    kExitCancelled = 5,
};

constexpr const char* kHelp = R"(Usage: norvane-cli COMMAND ARCHIVE [OPTIONS] [ARGUMENTS]

Commands:
  l ARCHIVE [--json]              list the entries (a table, or JSON for scripts)
  a ARCHIVE PATH... [options]     add files and folders (the archive is created when missing)
      -l 0..3        level: 0 store, 1 fast, 2 normal, 3 best (default 3)
      -m 1|2|3       stored paths: 1 names only, 2 relative to each PATH (default),
                     3 full path without the leading /
      --no-recurse   add a folder's own files but not its subfolders
      --lossy-images pictures go to the image codec, which may change pixels
  x ARCHIVE [-o DIR] [PATTERN...] extract with folders into DIR (default: the current folder)
  e ARCHIVE [-o DIR] [PATTERN...] extract without folders
  t ARCHIVE                       test every entry's header and data checksum
  d ARCHIVE PATTERN...            delete the selected entries
  c ARCHIVE [TEXT | - | --remove] show the comment, set it (- reads it from stdin), remove it

Formats: ARCHIVE.vqz is Norvane's own format. Any other archive goes to the multi-format engine:
l, x, e and t read ZIP, JAR, tar (also .bz2/.xz/.zst), gzip, LHA, Cabinet, RAR, UU/XX text, 7z,
ISO 9660, cpio, deb, rpm and xar; a and d write ZIP, JAR and tar (a also gzip), c the ZIP comment.
  --password PW  the password for encrypted entries (x, e, t) or for new ones (a); without it,
                 an encrypted entry asks on the terminal, without echo

When a target exists (a file on extracting, an entry on adding):
  -y             replace all without asking
  -n             never replace
  otherwise the question is asked on stdin: y(es) n(o) a(ll) s(kip all) r(ename, extracting
  only) q(uit). At the end of stdin the answer is no: nothing is replaced without a yes.

Patterns select entries: a folder name selects it and everything under it, "*.*" every entry,
"*.txt" every .txt entry, "docs/*.txt" the .txt entries under docs; otherwise the exact name.
Default for x and e: every entry.

Exit codes:
  0  success
  1  the operation failed (writing failed, some items could not be processed,
     the destination is a file)
  2  bad usage
  3  the archive does not exist
  4  the archive is damaged or not an archive Norvane reads (for t: a check failed)
  5  cancelled (answer q, or Ctrl-C while adding or deleting)
)";

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

struct UsageError {
    std::string message;
};

int exitCodeFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok: return kExitOk;
    case Outcome::ArchiveMissing: return kExitMissing;
    case Outcome::ArchiveDamaged: return kExitDamaged;
    case Outcome::Cancelled: return kExitCancelled;
    case Outcome::Failed: return kExitFailed;
    }
    return kExitFailed;
}

std::string describe(int64_t size, uint32_t dosTime) {
    return std::to_string(size) + " bytes, " + formatDosDateTime(dosTime);
}

// Prints what happens and asks the questions on the terminal.
class TerminalObserver : public OperationObserver {
public:
    explicit TerminalObserver(std::string destination = {}) : destination_(std::move(destination)) {}

    void itemStarted(const std::string& verb, const std::string& name) override {
        if (verb != "scanning") verb_ = verb;
        bar_.setLabel(verb + " " + terminalSafe(name));
    }
    void itemDone(const std::string& name, int64_t size, int64_t packedSize) override {
        bar_.clear();
        std::cout << (verb_ == "adding" ? "added     " : "extracted ") << terminalSafe(name);
        if (packedSize >= 0) std::cout << "  (" << size << " -> " << packedSize << " bytes)";
        std::cout << "\n";
    }
    void itemFailed(const std::string& name, const std::string& reason) override {
        bar_.clear();
        std::cout.flush();
        std::cerr << "cannot " << (verb_ == "adding" ? "add " : "extract ") << terminalSafe(name) << ": "
                  << reason << "\n";
    }
    void progress(int itemPercent, int overallPercent) override {
        bar_.update(overallPercent >= 0 ? overallPercent : itemPercent);
    }
    void tested(const std::string& name, bool ok) override {
        bar_.clear();
        std::cout << (ok ? "OK   " : "BAD  ") << terminalSafe(name) << "\n";
    }
    bool interrupted() const override { return g_interrupted != 0; }

    ConflictAnswer askConflict(const Conflict& c) override {
        bar_.clear();
        std::cout.flush();
        const std::string name = terminalSafe(c.name);
        std::string question;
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
        case 'r': return askNewName();
        default: return {Choice::No, {}};  // 'n', or no answer at all
        }
    }

private:
    // A new relative name that names nothing yet under the destination; no answer skips the file.
    ConflictAnswer askNewName() {
        for (std::string line;;) {
            if (!askLine("New name (empty to skip): ", line) || line.empty()) return {Choice::No, {}};
            const fs::path rel = fs::path(line).lexically_normal();
            bool escapes = rel.is_absolute() || rel.empty();
            for (const auto& part : rel) escapes = escapes || part == "..";
            if (escapes) {
                std::cerr << "The name must stay inside the destination folder.\n";
                continue;
            }
            std::error_code ec;
            if (fs::exists(fs::symlink_status(fs::path(destination_) / rel, ec))) {
                std::cerr << "That name exists too.\n";
                continue;
            }
            return {Choice::Rename, rel.string()};
        }
    }

    ProgressBar bar_;
    std::string verb_;
    std::string destination_;
};

// The command line after the command word: options and their values, and the plain arguments.
struct Arguments {
    std::vector<std::string> plain;
    bool json = false, yes = false, no = false, noRecurse = false, lossyImages = false, remove = false;
    std::optional<int> level, pathMode;
    std::optional<std::string> outputDir;
    std::optional<std::string> password;
};

int parseNumber(const std::string& option, const std::string& value, int low, int high) {
    if (value.size() != 1 || value[0] < '0' + low || value[0] > '0' + high)
        throw UsageError{option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high)};
    return value[0] - '0';
}

Arguments parseArguments(int argc, char** argv, int first) {
    Arguments a;
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            a.plain.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--json") {
            a.json = true;
        } else if (arg == "-y") {
            a.yes = true;
        } else if (arg == "-n") {
            a.no = true;
        } else if (arg == "--no-recurse") {
            a.noRecurse = true;
        } else if (arg == "--lossy-images") {
            a.lossyImages = true;
        } else if (arg == "--remove") {
            a.remove = true;
        } else if (arg == "-l") {
            a.level = parseNumber(arg, value(), 0, 3);
        } else if (arg == "-m") {
            a.pathMode = parseNumber(arg, value(), 1, 3);
        } else if (arg == "-o") {
            a.outputDir = value();
        } else if (arg == "--password") {
            a.password = value();
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    if (a.yes && a.no) throw UsageError{"-y and -n exclude each other"};
    return a;
}

Choice conflictPolicy(const Arguments& a) {
    return a.yes ? Choice::YesToAll : a.no ? Choice::NoToAll : Choice::Rename;
}

int report(const Result& r) {
    if (r.outcome != Outcome::Ok) std::cerr << "norvane-cli: " << terminalSafe(r.message) << "\n";
    return exitCodeFor(r.outcome);
}

void onlyOptions(const std::string& command, const Arguments& a, std::initializer_list<bool> allowedSet,
                 size_t maxPlain) {
    size_t set = 0;
    for (bool b : {a.json, a.yes, a.no, a.noRecurse, a.lossyImages, a.remove, a.level.has_value(),
                   a.pathMode.has_value(), a.outputDir.has_value(), a.password.has_value()})
        set += b;
    size_t allowed = 0;
    for (bool b : allowedSet) allowed += b;
    if (set != allowed) throw UsageError{"an option given does not apply to " + command};
    if (a.plain.size() > maxPlain) throw UsageError{"too many arguments for " + command};
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kHelp;
        return kExitUsage;
    }
    if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        std::cout << kHelp;
        return kExitOk;
    }
    const std::string command = argv[1];
    if (argc < 3) throw UsageError{"no archive given"};
    const std::string archive = argv[2];
    const Arguments a = parseArguments(argc, argv, 3);
    std::unique_ptr<ArchiveBackend> backend = backendFor(archive, a.password.value_or(""));

    if (command == "l") {
        onlyOptions(command, a, {a.json}, 0);
        ArchiveListing listing;
        if (Result r = backend->list(archive, listing); r.outcome != Outcome::Ok) return report(r);
        a.json ? printJson(std::cout, archive, listing) : printTable(std::cout, archive, listing);
        return kExitOk;
    }
    if (command == "a") {
        onlyOptions(command, a,
                    {a.yes, a.no, a.noRecurse, a.lossyImages, a.level.has_value(), a.pathMode.has_value(),
                     a.password.has_value()},
                    SIZE_MAX);
        if (a.plain.empty()) throw UsageError{"a needs at least one PATH to add"};
        AddSettings s;
        s.level = a.level.value_or(3);
        s.pathMode = a.pathMode.value_or(2);
        s.recurse = !a.noRecurse;
        s.lossyImages = a.lossyImages;
        s.onConflict = conflictPolicy(a);
        TerminalObserver observer;
        std::signal(SIGINT, onInterrupt);  // stop cleanly: the archive stays as it was
        std::signal(SIGTERM, onInterrupt);
        return report(backend->add(archive, a.plain, s, observer));
    }
    if (command == "x" || command == "e") {
        onlyOptions(command, a, {a.yes, a.no, a.outputDir.has_value(), a.password.has_value()}, SIZE_MAX);
        ExtractSettings s;
        s.destination = a.outputDir.value_or(".");
        s.flatten = command == "e";
        s.onConflict = conflictPolicy(a);
        TerminalObserver observer(s.destination);
        return report(backend->extract(archive, a.plain, s, observer));
    }
    if (command == "t") {
        onlyOptions(command, a, {a.password.has_value()}, 0);
        TerminalObserver observer;
        TestReport test;
        const Result r = backend->test(archive, observer, test);
        if (r.outcome == Outcome::Ok) std::cout << "Result 0: " << test.explanation << "\n";
        if (r.outcome == Outcome::ArchiveDamaged) std::cout << "Result " << test.code << ": " << test.explanation << "\n";
        return report(r);
    }
    if (command == "d") {
        onlyOptions(command, a, {}, SIZE_MAX);
        if (a.plain.empty()) throw UsageError{"d needs at least one PATTERN"};
        TerminalObserver observer;
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
        return report(backend->remove(archive, a.plain, observer));
    }
    if (command == "c") {
        onlyOptions(command, a, {a.remove}, a.remove ? 0 : 1);
        if (a.remove) return report(backend->setComment(archive, ""));
        if (a.plain.empty()) {
            ArchiveListing listing;
            if (Result r = backend->list(archive, listing); r.outcome != Outcome::Ok) return report(r);
            if (!listing.comment.empty()) std::cout << terminalSafe(archiveNameToUtf8(listing.comment), true) << "\n";
            return kExitOk;
        }
        std::string text = a.plain[0];
        if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
        if (text.empty()) throw UsageError{"an empty comment: use --remove to remove it"};
        return report(backend->setComment(archive, text));
    }
    throw UsageError{"unknown command " + command};
}

}  // namespace
}  // namespace norvane::cli

int main(int argc, char** argv) {
    try {
        return norvane::cli::run(argc, argv);
    } catch (const norvane::cli::UsageError& e) {
        std::cerr << "norvane-cli: " << e.message << "\nTry 'norvane-cli --help'.\n";
        return norvane::cli::kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "norvane-cli: " << e.what() << "\n";
        return norvane::cli::kExitFailed;
    }
}
