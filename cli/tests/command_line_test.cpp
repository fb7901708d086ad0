// norvane-cli's command line as users type it, and the progress bar's label.
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/terminal.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace norvane::cli;

// What one parse produced, with everything it wrote to the two streams.
struct Parse {
    ParsedCommandLine parsed;
    std::string out, err;
};

// Prepends the program name as argv[0], as a real process start would; the pointers point into
// args, a by-value parameter that lives until ParseCommandLine returns.
Parse ParseArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "norvane-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    Parse p;
    // Both streams are captured so the tests can check messages as well as the parsed command.
    p.parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(CommandLine, UsualFormsAreUnderstood) {
    struct Case {
        std::vector<std::string> args;
        std::string verb, archive;
        std::vector<std::string> arguments;
        std::optional<std::string> password;
        bool json;
        int level;
        std::string outputDir;
    };
    // Each row lists the arguments, then the expected verb, archive, arguments, password, json
    // flag, level and output folder; the defaults are level 3 and ".". The rows cover options
    // before and after the archive, "-oout" with its value attached, "--" turning "-odd-name" into
    // an argument, a password that is set yet empty, and "-" taken as a comment argument.
    const Case cases[] = {
        {{"l", "a.zip"}, "l", "a.zip", {}, {}, false, 3, "."},
        {{"l", "--json", "a.zip"}, "l", "a.zip", {}, {}, true, 3, "."},
        {{"l", "a.zip", "--json"}, "l", "a.zip", {}, {}, true, 3, "."},
        {{"x", "a.zip", "--password=secret"}, "x", "a.zip", {}, "secret", false, 3, "."},
        {{"x", "--password", "two words", "a.zip", "-o", "out", "docs", "*.txt"},
         "x", "a.zip", {"docs", "*.txt"}, "two words", false, 3, "out"},
        {{"e", "a.zip", "-oout"}, "e", "a.zip", {}, {}, false, 3, "out"},
        {{"a", "n.vqz", "dir", "-l", "0", "f.txt"}, "a", "n.vqz", {"dir", "f.txt"}, {}, false, 0, "."},
        {{"a", "n.zip", "-l1", "--password=p", "--", "-odd-name"}, "a", "n.zip", {"-odd-name"}, "p", false, 1, "."},
        {{"t", "a.rar", "--password", ""}, "t", "a.rar", {}, "", false, 3, "."},
        {{"d", "a.tar", "docs"}, "d", "a.tar", {"docs"}, {}, false, 3, "."},
        {{"c", "a.zip", "-"}, "c", "a.zip", {"-"}, {}, false, 3, "."},
        {{"c", "a.zip", "some words"}, "c", "a.zip", {"some words"}, {}, false, 3, "."},
    };
    for (const Case& c : cases) {
        const Parse p = ParseArgs(c.args);
        // Names the failing row by its first two arguments; every row has at least two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " ...");
        // A row that fails to parse stops the test and prints the error text.
        ASSERT_TRUE(p.parsed.run) << p.err;
        const Command& cmd = p.parsed.command;
        EXPECT_EQ(cmd.verb, c.verb);
        EXPECT_EQ(cmd.archive, c.archive);
        EXPECT_EQ(cmd.arguments, c.arguments);
        EXPECT_EQ(cmd.password, c.password);
        EXPECT_EQ(cmd.json, c.json);
        EXPECT_EQ(cmd.level, c.level);
        EXPECT_EQ(cmd.outputDir, c.outputDir);
    }
    // Flags the table does not cover: path mode 3, no recursion, lossy images and -n.
    const Parse flags = ParseArgs({"a", "n.vqz", "d", "-m", "3", "--no-recurse", "--lossy-images", "-n"});
    ASSERT_TRUE(flags.parsed.run);
    EXPECT_EQ(flags.parsed.command.pathMode, 3);
    EXPECT_TRUE(flags.parsed.command.noRecurse && flags.parsed.command.lossyImages && flags.parsed.command.no);
    EXPECT_TRUE(ParseArgs({"c", "a.zip", "--remove"}).parsed.command.remove);
}

// Each refusal must give exit code 2 and an error that names the program and points to --help.
TEST(CommandLine, WrongUsageIsRefusedWithExitCodeTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"z", "a.zip"},                     // no such verb
        {"l"},                              // no archive
        {"l", "a.zip", "extra"},            // l takes no patterns
        {"l", "a.zip", "-o", "dir"},        // -o belongs to x and e
        {"a", "a.zip"},                     // nothing to add
        {"a", "a.zip", "f", "-l", "7"},     // level out of range
        {"a", "a.zip", "f", "-m", "0"},
        {"x", "a.zip", "-y", "-n"},         // exclude each other
        {"d", "a.zip"},                     // nothing to delete
        {"d", "a.zip", "x", "--password=p"},
        {"c", "a.zip", "text", "--remove"},
        {"c", "a.zip", "one", "two"},
        {"t", "a.zip", "--json"},
    };
    for (const auto& args : cases) {
        const Parse p = ParseArgs(args);
        // Only the verb labels a failure here, so rows that share a verb look alike in the output.
        EXPECT_FALSE(p.parsed.run) << args[0];
        EXPECT_EQ(p.parsed.exitCode, 2) << args[0];
        EXPECT_NE(p.err.find("norvane-cli: "), std::string::npos) << args[0];
        EXPECT_NE(p.err.find("--help"), std::string::npos) << args[0];
    }
}

TEST(CommandLine, HelpPerVerbAndVersion) {
    const Parse version = ParseArgs({"--version"});
    EXPECT_FALSE(version.parsed.run);
    EXPECT_EQ(version.parsed.exitCode, 0);
    // rfind from position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(version.out.rfind("norvane-cli ", 0), 0u) << version.out;

    const Parse all = ParseArgs({"--help"});
    EXPECT_EQ(all.parsed.exitCode, 0);
    EXPECT_NE(all.out.find("Exit codes"), std::string::npos);
    // Each verb must appear in the general help indented by two spaces and followed by a blank.
    for (const char* verb : {"l", "a", "x", "e", "t", "d", "c"})
        EXPECT_NE(all.out.find(std::string("  ") + verb + " "), std::string::npos) << verb;

    // Each verb's own help must mention one option or word specific to that verb and must leave
    // out the "Exit codes" section of the general help.
    const struct {
        const char* verb;
        const char* mentions;
    } verbs[] = {{"l", "--json"}, {"a", "--lossy-images"}, {"x", "-o"}, {"e", "PATTERN"},
                 {"t", "--password"}, {"d", "PATTERN"}, {"c", "--remove"}};
    for (const auto& v : verbs) {
        const Parse p = ParseArgs({v.verb, "--help"});
        EXPECT_FALSE(p.parsed.run) << v.verb;
        EXPECT_EQ(p.parsed.exitCode, 0) << v.verb;
        EXPECT_NE(p.out.find(v.mentions), std::string::npos) << v.verb << "\n" << p.out;
        EXPECT_EQ(p.out.find("Exit codes"), std::string::npos) << v.verb;  // its own help, not the whole
    }
}

// Widths count characters, not bytes. Traces: "ab", two wide characters and "cd" make 6; width 6
// fits, width 5 keeps 2 ("...cd"), width 4 keeps 1 ("...d"). The long name has 11 + 50 = 61
// characters, so width 40 keeps the last 37 wide ones. Three wide characters are 9 bytes yet fit
// width 3 unchanged, and width 2 leaves "..." alone.
TEST(ProgressLabel, NeverCutsAMultiByteCharacter) {
    const std::string cjk = "\xE4\xB8\xAD";  // one character, three bytes
    std::string longName = "extracting ";
    for (int i = 0; i < 50; ++i) longName += cjk;
    struct Case {
        std::string label;
        size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {"adding a.txt", 40, "adding a.txt"},
        {cjk + cjk + cjk, 3, cjk + cjk + cjk},
        {"ab" + cjk + cjk + "cd", 5, "..." + std::string("cd")},
        {"ab" + cjk + cjk + "cd", 6, "ab" + cjk + cjk + "cd"},
        {"ab" + cjk + cjk + "cd", 4, "..." + std::string("d")},
        {"abc" + cjk + cjk + "cd", 6, "..." + cjk + "cd"},
        {longName, 40, "..." + [&] {
             std::string tail;
             for (int i = 0; i < 37; ++i) tail += cjk;
             return tail;
         }()},
        {"abcdef", 2, "..."},
    };
    // A failure shows the label that went wrong.
    for (const Case& c : cases) EXPECT_EQ(FitLabel(c.label, c.width), c.expected) << c.label;
}

}  // namespace
