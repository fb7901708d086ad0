// norvane-cli's command line, parsed with CLI11: one subcommand per verb with its own options and
// --help, --version, and the usual forms (--password=PW, options before or after the archive,
// "--" before arguments that start with '-').
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace norvane::cli {

struct Command {
    std::string verb;                    // l a x e t d c, convert repair encode
    std::string archive;                 // convert: SOURCE, repair: DAMAGED.zip, encode: FILE
    std::string output;                  // convert: TARGET, repair: OUT.zip, encode: OUT
    std::vector<std::string> arguments;  // PATHs (a), PATTERNs (x e d), TEXT (c)
    bool json = false, yes = false, no = false, noRecurse = false, lossyImages = false, remove = false;
    int level = 3;
    int pathMode = 2;
    std::string outputDir = ".";
    std::optional<std::string> password;
    std::string format;                  // convert: the target format (default: from TARGET's name)
    bool test = false;                   // convert: test the new archive
    bool xx = false, base64 = false;     // encode: XXencode or Base64 instead of UUencode
    std::string volumeSize;              // encode: 100K 720K 1.2M 1.4M 2.8M or N kilobytes
    std::string encoding;  // iconv name of the code page of stored names; empty: chosen per archive
};

struct ParsedCommandLine {
    bool run = false;  // false: nothing to run, exit with exitCode (help, version, bad usage)
    int exitCode = 0;
    Command command;
};

// Parses argv; help and version go to out, usage errors to err (exit code 2).
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace norvane::cli
