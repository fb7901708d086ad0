// norvane-cli: list, add, extract, test, delete and comment archives from a terminal. This file
// runs the parsed command on the archive's session (session/) and maps outcomes to exit codes;
// parsing is command_line.cpp, printing and questions terminal_observer.cpp and listing_output.cpp.
#include "cli/command_line.h"
#include "cli/listing_output.h"
#include "cli/terminal.h"
#include "cli/terminal_observer.h"
#include "common/freed_memory.h"
#include "common/text_encoding.h"
#include "session/archive_session.h"
#include "session/convert_job.h"
#include "session/tool_jobs.h"

#include <iostream>
#include <iterator>

namespace norvane::cli {
namespace {

using session::Choice;
using session::Outcome;
using session::Result;

// These are the process exit codes. Usage errors from parsing use 2 as well.
enum ExitCode {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitMissing = 3,
    kExitDamaged = 4,
    kExitCancelled = 5,
};

// The final return covers any value outside the listed outcomes.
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

// Prints only on failure. The message passes terminalSafe because it can carry archive paths and
// names.
int report(const Result& r) {
    if (!r.ok()) std::cerr << "norvane-cli: " << terminalSafe(r.message) << "\n";
    return exitCodeFor(r.outcome);
}

int usage(const std::string& verb, const std::string& message) {
    std::cerr << "norvane-cli: " << message << "\nTry 'norvane-cli " << verb << " --help'.\n";
    return kExitUsage;
}

// Without -y or -n the policy is Rename, which is neither "to all" choice, so each conflict is put
// to the observer.
Choice conflictPolicy(const Command& c) { return c.yes ? Choice::YesToAll : c.no ? Choice::NoToAll : Choice::Rename; }

// -y and -n answer the tools' question about an existing output file.
class ToolObserver : public TerminalObserver {
public:
    // Keeps a reference, so the Command must outlive the observer.
    explicit ToolObserver(const Command& c) : c_(c) {}
    session::ConflictAnswer askConflict(const session::Conflict& conflict) override {
        if (c_.yes) return {Choice::YesToAll, {}};
        if (c_.no) return {Choice::NoToAll, {}};
        return TerminalObserver::askConflict(conflict);
    }

private:
    const Command& c_;
};

int runTool(const Command& c) {
    ToolObserver observer(c);
    StopOnInterrupt();
    if (c.verb == "convert") {
        session::ConvertSettings s;
        // The target comes from --format when it is given, otherwise from the output file's name.
        const bool known = c.format.empty() ? session::ConvertTargetForName(c.output, &s.target)
                                            : session::ConvertTargetFromText(c.format, &s.target);
        if (!known)
            return usage(c.verb, c.format.empty() ? "cannot tell the format from " + c.output + "'s name: give --format"
                                                  : "unknown format " + c.format + " (bh cab lha zip tar tgz jar vqz)");
        s.test = c.test;
        return report(session::ConvertArchive(c.archive, c.output, s, c.password.value_or(""), observer));
    }
    if (c.verb == "repair") {
        session::RepairReport found;
        const Result r = session::RepairZip(c.archive, c.output, observer, found);
        // The counts are printed even for a failed repair, as long as candidates were found.
        if (r.ok() || found.candidates > 0)
            std::cout << "\n" << found.candidates << " candidates found, " << found.kept << " entries kept"
                      << (found.damaged ? ", " + std::to_string(found.damaged) + " of them with damaged data" : "")
                      << "\n";
        return report(r);
    }
    session::EncodeSettings s;
    // --base64 takes precedence over --xx, and with neither the method is UUencode.
    s.method = c.base64 ? cmBase64 : c.xx ? cmXXEncode : cmUUEncode;
    if (!c.volumeSize.empty()) {
        // A size that does not parse yields zero or less, which is a usage error.
        s.kbytesPerVolume = session::VolumeSizeFromText(c.volumeSize);
        if (s.kbytesPerVolume <= 0) return usage(c.verb, "--volume-size takes 100K, 720K, 1.2M, 1.4M, 2.8M or a number of kilobytes");
    }
    return report(session::EncodeFile(c.archive, c.output, s, observer, nullptr));
}

int run(const Command& c) {
    if (c.verb == "convert" || c.verb == "repair" || c.verb == "encode") return runTool(c);
    // The session is chosen for the archive path. The password is set only when one was given,
    // while the name encoding is always passed on, an empty one meaning per archive.
    std::unique_ptr<session::ArchiveSession> archive = session::MakeSession(c.archive);
    if (c.password) archive->setPassword(*c.password);
    archive->setNameEncoding(c.encoding);
    TerminalObserver observer;

    if (c.verb == "l") {
        ArchiveListing listing;
        // listing collects the entries, and its summary receives the totals and the comment.
        if (Result r = archive->list(listing, listing.summary); !r.ok()) return report(r);
        c.json ? printJson(std::cout, c.archive, listing) : printTable(std::cout, c.archive, listing);
        return kExitOk;
    }
    if (c.verb == "a") {
        session::AddSettings s;
        s.level = c.level;
        s.pathMode = c.pathMode;
        s.recurse = !c.noRecurse;
        s.lossyImages = c.lossyImages;
        s.onConflict = conflictPolicy(c);
        StopOnInterrupt();  // stop cleanly: the archive stays as it was
        return report(archive->add(c.arguments, s, observer));
    }
    if (c.verb == "x" || c.verb == "e") {
        session::ExtractSettings s;
        s.destination = c.outputDir;
        // "e" extracts without stored folders, while "x" keeps them.
        s.flatten = c.verb == "e";
        s.onConflict = conflictPolicy(c);
        return report(archive->extract(c.arguments, s, observer));
    }
    if (c.verb == "t") {
        session::TestReport test;
        const Result r = archive->test(observer, test);
        // Success prints "Result 0", and a damaged archive prints the engine's code and text.
        // Other outcomes get only report's message.
        if (r.ok()) std::cout << "Result 0: " << test.explanation << "\n";
        if (r.outcome == Outcome::ArchiveDamaged) std::cout << "Result " << test.code << ": " << test.explanation << "\n";
        return report(r);
    }
    if (c.verb == "d") {
        StopOnInterrupt();
        return report(archive->remove(c.arguments, observer));
    }
    // c: show, set or remove the comment.
    if (c.remove) return report(archive->setComment("", observer));
    if (c.arguments.empty()) {
        std::string text;
        if (Result r = archive->readComment(text); !r.ok()) return report(r);
        if (!text.empty()) std::cout << terminalSafe(archiveNameToUtf8(text), true) << "\n";
        return kExitOk;
    }
    std::string text = c.arguments[0];
    // "-" reads the whole of stdin as the comment.
    if (text == "-") text.assign(std::istreambuf_iterator<char>(std::cin), {});
    if (text.empty()) return usage(c.verb, "an empty comment: use --remove to remove it");
    return report(archive->setComment(text, observer));
}

}  // namespace
}  // namespace norvane::cli

int main(int argc, char** argv) {
    using namespace norvane::cli;
    // Called first, before parsing allocates anything.
    norvane::keepFreedMemoryForReuse();
    // With no arguments the general help goes to stderr, and the exit code is the usage code 2.
    if (argc < 2) {
        const char* help[] = {argv[0], "--help"};
        ParseCommandLine(2, help, std::cerr, std::cerr);
        return kExitUsage;
    }
    // Any exception from parsing or running becomes a message on stderr and exit code 1.
    try {
        const ParsedCommandLine parsed = ParseCommandLine(argc, argv, std::cout, std::cerr);
        return parsed.run ? run(parsed.command) : parsed.exitCode;
    } catch (const std::exception& e) {
        std::cerr << "norvane-cli: " << e.what() << "\n";
        return kExitFailed;
    }
}
