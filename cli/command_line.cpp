// The verbs and options of norvane-cli as CLI11 subcommands.
#include "cli/command_line.h"

#include "common/name_encoding.h"

#include <CLI/CLI.hpp>

#include <ostream>

#ifndef NORVANE_VERSION
// When the build does not define NORVANE_VERSION, --version prints "norvane-cli unknown" instead
// of failing to compile.
#define NORVANE_VERSION "unknown"
#endif

namespace norvane::cli {
namespace {

// The "bad usage" exit code from the footer's table; ParseCommandLine returns it for every parse
// error except --help and --version.
constexpr int kExitUsage = 2;

// The raw string begins with a newline, so the footer starts on a line of its own below the option
// list in the top-level help.
constexpr const char* kFooter = R"(
Formats: ARCHIVE.vqz is Norvane's own format. Any other archive goes to the multi-format engine:
l, x, e and t read ZIP, JAR, tar (also .bz2/.xz/.zst), gzip, LHA, Cabinet, RAR, UU/XX text, 7z,
ISO 9660, cpio, deb, rpm and xar; a and d write ZIP, JAR and tar (a also gzip), c the ZIP comment.
convert reads all of those and writes every format the engine writes, tar.gz and Vqz.

When a target exists (a file on extracting, an entry on adding):
  -y             replace all without asking
  -n             never replace
  otherwise the question is asked on stdin: y(es) n(o) a(ll) s(kip all) r(ename, extracting
  only: the new name goes beside the file) q(uit). At the end of stdin the answer is no:
  nothing is replaced without a yes.

Patterns select entries: a folder name selects it and everything under it, "*.*" every entry,
"*.txt" every .txt entry, "docs/*.txt" the .txt entries under docs; otherwise the exact name.
Default for x and e: every entry.

Names that an archive stores in an unstated code page (old ZIP, LHA, RAR, tar, ...) are read in
the one their bytes suggest, GBK where it reads as well as any; --encoding CODEPAGE names it.

Exit codes:
  0  success
  1  the operation failed (writing failed, some items could not be processed,
     the destination is a file)
  2  bad usage
  3  the archive does not exist
  4  the archive is damaged or not an archive Norvane reads (for t: a check failed)
  5  cancelled (answer q, or Ctrl-C while adding or deleting)

'norvane-cli VERB --help' describes one verb.)";

// Shared by a, x, e, t and convert through passwordOption(); d, c, repair and encode take no
// password.
constexpr const char* kPasswordHelp =
    "the password for encrypted entries (x, e, t) or for new ones (a); without it an encrypted "
    "entry asks on the terminal, without echo";

// Attached only to subcommands made by verb(), so convert, repair and encode have no --encoding
// option.
constexpr const char* kEncodingHelp =
    "the code page of stored names that do not state one (gbk, cp932, cp949, cp950, cp866, koi8-r, "
    "cp1251, cp437, cp850, ...); default: chosen for each archive from its names";

// A code page iconv decodes, stored as iconv spells it.
const CLI::Validator kCodePage(
    [](std::string& name) {
        // An empty result means CanonicalNameEncoding did not recognise the name, and the
        // non-empty message makes CLI11 reject the option. Otherwise the name is rewritten, so
        // c.encoding holds the canonical spelling rather than what the user typed.
        const std::string canonical = CanonicalNameEncoding(name);
        if (canonical.empty()) return "unknown code page: " + name;
        name = canonical;
        return std::string();
    },
    "CODEPAGE");

CLI::App* verb(CLI::App& app, Command& c, const char* name, const char* description) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->add_option("ARCHIVE", c.archive, "the archive")->required();
    sub->add_option("--encoding", c.encoding, kEncodingHelp)->check(kCodePage);
    sub->callback([&c, name] { c.verb = name; });
    return sub;
}

// Passing both -y and -n is a parse error, which ends with exit code 2.
void conflictOptions(CLI::App* sub, Command& c) {
    CLI::Option* yes = sub->add_flag("-y", c.yes, "replace existing targets without asking");
    CLI::Option* no = sub->add_flag("-n", c.no, "never replace an existing target");
    yes->excludes(no);
}

void passwordOption(CLI::App* sub, Command& c) { sub->add_option("--password", c.password, kPasswordHelp); }

}  // namespace

// The result has three outcomes. For --help and --version, the text goes to out and the exit code
// from app.exit() is returned with run false. A parse error writes a message and a help hint to
// err and returns exit code 2. Otherwise run is set true and the caller acts on parsed.command.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    ParsedCommandLine parsed;
    Command& c = parsed.command;
    CLI::App app{"Norvane's archiver on the command line.", "norvane-cli"};
    app.set_version_flag("--version", std::string("norvane-cli ") + NORVANE_VERSION);
    // With exactly one subcommand required, running with no verb, or with two, is a usage error
    // rather than an empty command.
    app.require_subcommand(1);

    CLI::App* list = verb(app, c, "l", "list the entries (a table, or JSON for scripts)");
    list->add_flag("--json", c.json, "JSON for scripts instead of the table");

    CLI::App* add = verb(app, c, "a", "add files and folders (the archive is created when missing)");
    add->add_option("PATH", c.arguments, "files and folders to add")->required();
    // CLI::Range rejects values outside 0..3, so "-l 4" ends with exit code 2 before any archive
    // is touched.
    add->add_option("-l", c.level, "level: 0 store, 1 fast, 2 normal, 3 best (default 3)")->check(CLI::Range(0, 3));
    add->add_option("-m", c.pathMode, "stored paths: 1 names only, 2 relative to each PATH (default), 3 the full path without the leading /")
        ->check(CLI::Range(1, 3));
    add->add_flag("--no-recurse", c.noRecurse, "add a folder's own files but not its subfolders");
    add->add_flag("--lossy-images", c.lossyImages, "pictures go to the image codec, which may change pixels");
    conflictOptions(add, c);
    passwordOption(add, c);

    // x and e get identical options. Only the name stored in c.verb tells the caller whether to
    // keep folders.
    for (const auto& [name, description] :
         {std::pair{"x", "extract with folders into DIR (default: the current folder)"},
          std::pair{"e", "extract without folders into DIR (default: the current folder)"}}) {
        CLI::App* extract = verb(app, c, name, description);
        extract->add_option("PATTERN", c.arguments, "the entries to extract (default: every entry)");
        extract->add_option("-o", c.outputDir, "the destination folder (created when missing)");
        conflictOptions(extract, c);
        passwordOption(extract, c);
    }

    CLI::App* test = verb(app, c, "t", "test every entry's header and data checksum");
    passwordOption(test, c);

    CLI::App* remove = verb(app, c, "d", "delete the selected entries");
    remove->add_option("PATTERN", c.arguments, "the entries to delete")->required();

    CLI::App* comment = verb(app, c, "c", "show the comment, set it (TEXT, or - to read it from stdin), or remove it");
    // expected(0, 1) makes TEXT optional: "c ARCHIVE" with no TEXT and no --remove shows the
    // comment. --remove cannot be combined with TEXT.
    CLI::Option* text = comment->add_option("TEXT", c.arguments, "the new comment; - reads it from stdin")->expected(0, 1);
    comment->add_flag("--remove", c.remove, "remove the comment")->excludes(text);
    // convert, repair and encode are not built with verb() because their first positional has
    // another name and they take no --encoding. Each sets c.verb in its own callback.
    CLI::App* convert = app.add_subcommand("convert", "convert an archive into another format (a new archive)");
    convert->add_option("SOURCE", c.archive, "the archive to convert")->required();
    convert->add_option("TARGET", c.output, "the new archive")->required();
    convert->add_option("--format", c.format, "bh, cab, lha, zip, tar, tgz, jar or vqz (default: from TARGET's extension)");
    convert->add_flag("--test", c.test, "test the new archive afterwards");
    conflictOptions(convert, c);
    passwordOption(convert, c);
    convert->callback([&c] { c.verb = "convert"; });

    CLI::App* repair = app.add_subcommand("repair", "rebuild a damaged ZIP archive from its local headers");
    repair->add_option("DAMAGED", c.archive, "the damaged ZIP archive")->required();
    repair->add_option("OUT", c.output, "the new archive")->required();
    conflictOptions(repair, c);
    repair->callback([&c] { c.verb = "repair"; });

    CLI::App* encode = app.add_subcommand("encode", "encode a file as UUencode (default), XXencode or Base64 text");
    encode->add_option("FILE", c.archive, "the file to encode; a quoted mask ('*.txt') encodes every matching file, each into its own text in OUT's folder (OUT a folder, or a name whose extension they take)")->required();
    encode->add_option("OUT", c.output, "the text file (volumes: OUT's name with .001, .002, ...)")->required();
    CLI::Option* xx = encode->add_flag("--xx", c.xx, "XXencode");
    encode->add_flag("--base64", c.base64, "Base64")->excludes(xx);
    encode->add_option("--volume-size", c.volumeSize, "split into volumes: 100K, 720K, 1.2M, 1.4M, 2.8M or N kilobytes");
    conflictOptions(encode, c);
    encode->callback([&c] { c.verb = "encode"; });
    app.footer(kFooter);  // after the verbs, which would copy it into their own help

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version by throwing an error that carries the success code.
        // app.exit() then prints the help or version text and returns that code.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {  // --help, --version
            parsed.exitCode = app.exit(e, out, err);
            return parsed;
        }
        // The hint names the subcommands parsed so far, for example "Try 'norvane-cli x --help'."
        // after a bad x option, or just "norvane-cli" when no verb was reached.
        std::string where = "norvane-cli";
        for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
        err << "norvane-cli: " << e.what() << "\nTry '" << where << " --help'.\n";
        parsed.exitCode = kExitUsage;
        return parsed;
    }
    // run stays false on both early returns above, so the caller runs a verb only after a parse
    // with no errors.
    parsed.run = true;
    return parsed;
}

}  // namespace norvane::cli
