// The menu core on its own: the edge cases of the three menus with the commands they start, the
// shell flags, the folder handler's ZIP rule, texts that must be cut, the program lookup and the
// probe's deadline.
#include "arcmenu/archive_probe.h"
#include "arcmenu/menu_core.h"
#include "arcmenu/program_path.h"
#include "arcmenu/tests/menu_test_support.h"
#include "common/text_encoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace arcmenu;
using namespace menu_test;

namespace {

// Keeps the selection's order, which is also the line order the list file is checked against
// below.
std::vector<std::string> PathsOf(const MenuCase& c) {
    std::vector<std::string> paths;
    for (const Selected& s : c.selection) paths.push_back(s.path);
    return paths;
}

// Like the modules and norvane-menu run, chooses the handler from the first selected item only.
Menu MenuFor(const MenuCase& c) {
    const HandlerKind kind = c.selection.front().folder ? HandlerKind::Folder : HandlerKind::File;
    return BuildMenu(PathsOf(c), kind, kNormalMenu, SharedArchiveProbe());
}

}  // namespace

// Needs the zip tool and is skipped without it. For each edge case it checks the item texts and
// then, when the case names an item, runs that item.
TEST(MenuCore, EdgeCasesGiveTheirItemsAndCommands) {
    if (!detect_test::haveTool("zip")) GTEST_SKIP() << "zip not installed";
    PrivateDesktop desktop;
    TempDir dir;
    for (const MenuCase& c : EdgeCases(dir)) {
        SCOPED_TRACE(c.name);
        const Menu menu = MenuFor(c);
        EXPECT_EQ(menu.items, c.items);
        // A negative run marks a case that is checked only for its items.
        if (c.run < 0) continue;
        Invocation run;
        // The Invocation is filled in so the list file name can be compared with what the program
        // received.
        ASSERT_EQ(InvokeCommand(menu, c.run, &run), InvokeResult::Started);
        const std::vector<std::string> argv = desktop.NextArgv();
        // Several-item selections pass the list file as the single argument; all other selections
        // pass the first selected path.
        const std::string argument = c.listFile ? run.listFile : c.selection.front().path;
        EXPECT_EQ(argv, (std::vector<std::string>{c.expectedSwitch, argument}));
        if (!c.listFile) continue;
        EXPECT_EQ(std::filesystem::path(run.listFile).parent_path(), desktop.ListFolder());
        // Checks the prefix of the list file name only.
        EXPECT_EQ(std::filesystem::path(run.listFile).filename().string().substr(0, 3), "dud");
        std::string expected;
        // Each path ends in CRLF, so the paths "/a" and "/b" give "/a\r\n/b\r\n".
        for (const std::string& p : PathsOf(c)) expected += p + "\r\n";
        EXPECT_EQ(ReadAll(run.listFile), expected);
    }
}

// The folder handler offers no menu for a real .zip file, whether it is selected alone or with
// another file. A folder named y.zip still gets the add menu, and the file handler gives the
// extract menu for the same .zip file.
TEST(MenuCore, ShellFlagsAndTheFolderHandlersZipRule) {
    TempDir dir;
    const std::string zipFile = dir.write("x.zip", detect_test::bytes("PK"));
    std::filesystem::create_directories(dir.file("y.zip"));
    const std::string doc = dir.write("report.doc", detect_test::bytes("d"));
    // An empty probe; none of these selections is a single ".exe" file, so it is never called.
    const ExeProbe noProbe;

    EXPECT_EQ(BuildMenu({zipFile}, HandlerKind::Folder, kNormalMenu, noProbe).kind, MenuKind::None);
    EXPECT_EQ(BuildMenu({zipFile, doc}, HandlerKind::Folder, kNormalMenu, noProbe).kind, MenuKind::None);
    EXPECT_EQ(BuildMenu({dir.file("y.zip")}, HandlerKind::Folder, kNormalMenu, noProbe).kind, MenuKind::AddOne);
    // A path whose attributes cannot be read counts as a folder, so it gets the add menu.
    EXPECT_EQ(BuildMenu({dir.file("gone.zip")}, HandlerKind::Folder, kNormalMenu, noProbe).kind, MenuKind::AddOne);
    EXPECT_EQ(BuildMenu({zipFile}, HandlerKind::File, kNormalMenu, noProbe).kind, MenuKind::Extract);

    // kDefaultOnly alone and 0x8 give no items. kDefaultOnly combined with kVerbsOnly or kExplore,
    // kVerbsOnly alone and 0x10 keep all five items of the add menu.
    const struct {
        unsigned flags;
        size_t items;
    } flagCases[] = {
        {kDefaultOnly, 0}, {0x8, 0}, {kDefaultOnly | kVerbsOnly, 5}, {kDefaultOnly | kExplore, 5},
        {kVerbsOnly, 5},   {0x10, 5},
    };
    for (const auto& f : flagCases)
        EXPECT_EQ(BuildMenu({doc}, HandlerKind::File, f.flags, noProbe).items.size(), f.items) << f.flags;
}

// The extension starts at the last dot, so "a.tar.gz" splits into "a.tar" and ".gz". "/" gives two
// empty parts, and a trailing dot gives the extension ".".
TEST(MenuCore, NamesAndExtensions) {
    const struct {
        const char* path;
        const char* base;
        const char* extension;
    } cases[] = {
        {"/d/report.doc", "report", ".doc"}, {"/d/a.tar.gz", "a.tar", ".gz"}, {"/d/.profile", ".profile", ""},
        {"/d/Makefile", "Makefile", ""},     {"/", "", ""},                   {"/d/x.", "x", "."},
    };
    for (const auto& c : cases) {
        std::string base, extension;
        detail::SplitName(c.path, &base, &extension);
        EXPECT_EQ(base, c.base) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
    // Matching ignores case (".TGZ" passes), and ".7z" is not one of the extract extensions.
    EXPECT_TRUE(detail::IsArchiveExtension(".TGZ"));
    EXPECT_TRUE(detail::IsArchiveExtension(".Z"));
    EXPECT_FALSE(detail::IsArchiveExtension(".7z"));
    EXPECT_FALSE(detail::IsArchiveExtension(""));

    // A dot file is named after itself, not after the root.
    const Menu dotFile = BuildMenu({"/home/ann/.profile"}, HandlerKind::File, kNormalMenu, {});
    // The whole ".profile" is the base name, so the item reads ".profile.vqz" rather than ".vqz".
    EXPECT_EQ(dotFile.items[1], "添加到 \" .profile.vqz\"");
}

// 120 three-byte characters make 360 bytes, past the 259-byte limit. Every item must fit, must not
// split a character, and the cut name must end in "..." ahead of ".vqz".
TEST(MenuCore, LongAndControlCharacterNamesStayWithinTheTextLimit) {
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "长";  // 360 bytes of UTF-8
    const Menu menu = BuildMenu({"/d/" + longName + ".txt"}, HandlerKind::File, kNormalMenu, {});
    ASSERT_EQ(menu.items.size(), 5u);
    for (const std::string& text : menu.items) {
        EXPECT_LE(text.size(), kMaxItemTextBytes);
        EXPECT_TRUE(norvane::isValidUtf8(text)) << text;
    }
    EXPECT_EQ(menu.items[1].substr(menu.items[1].size() - 8), "....vqz\"");
    EXPECT_EQ(menu.items[1].rfind("添加到 \" 长长", 0), 0u);

    // The tab comes out as U+FFFD (bytes EF BF BD) in the item text.
    const Menu tab = BuildMenu({"/d/a\tb.txt"}, HandlerKind::File, kNormalMenu, {});
    EXPECT_EQ(tab.items[1], "添加到 \" a\xEF\xBF\xBD" "b.vqz\"");
}

// Offset 3 exists only in the extract menu of a program file. An offset of -1 and an empty Menu
// also give NoSuchItem.
TEST(MenuCore, ItemsWithoutCommandAndMissingProgramStartNothing) {
    PrivateDesktop desktop;
    TempDir dir;
    const std::string rar = dir.write("a.rar", detect_test::bytes("Rar!"));
    const Menu extract = BuildMenu({rar}, HandlerKind::File, kNormalMenu, {});
    EXPECT_EQ(InvokeCommand(extract, 3), InvokeResult::NoSuchItem);  // only program files have "open"
    EXPECT_EQ(InvokeCommand(extract, -1), InvokeResult::NoSuchItem);
    EXPECT_EQ(InvokeCommand(Menu{}, 0), InvokeResult::NoSuchItem);

    // Three entries yield NoProgram: one with no Exec line, one naming a missing file, and one
    // naming a file that is not executable.
    desktop.WriteEntry("Name[en]=no Exec line\n");
    EXPECT_EQ(InvokeCommand(extract, 0), InvokeResult::NoProgram);
    desktop.WriteEntry("Exec=" + dir.path() + "/missing-program %f\n");
    EXPECT_EQ(InvokeCommand(extract, 0), InvokeResult::NoProgram);
    desktop.WriteEntry("Exec=" + rar + " %f\n");  // exists, but cannot be run
    EXPECT_EQ(InvokeCommand(extract, 0), InvokeResult::NoProgram);
    // The argv recorder never ran, so its log was never created.
    EXPECT_FALSE(std::filesystem::exists(desktop.ArgvLog()));
}

// Quoted programs keep their blanks, \s turns into a blank that ends an unquoted word, and an
// unclosed quote gives "".
TEST(MenuCore, ProgramOfTheDesktopEntry) {
    const struct {
        const char* exec;
        const char* program;
    } cases[] = {
        {"/opt/norvane/bin/norvane %F", "/opt/norvane/bin/norvane"},
        {"\"/home/ann/my programs/norvane\" %F", "/home/ann/my programs/norvane"},
        {"\"/opt/a\\\\\"b\\\\\\\\c/norvane\"", "/opt/a\"b\\c/norvane"},
        {"/opt/with\\sblank/norvane", "/opt/with"},  // \\s is a blank, and a blank ends the word
        {"\"/opt/unterminated %F", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::ProgramOfExec(c.exec), c.program) << c.exec;

    // The Exec line of the action group is ignored, and TryExec does not count as Exec. Blanks
    // around '=' are allowed.
    EXPECT_EQ(detail::ExecOfDesktopEntry("[Desktop Action x]\nExec=/wrong\n[Desktop Entry]\nTryExec=/t\n"
                                         "Exec = /right %F\n"),
              "/right %F");
    EXPECT_EQ(detail::ExecOfDesktopEntry("[Desktop Entry]\nName=x\n"), "");
}

namespace {
// Sleeps two seconds, far past the 100 ms deadline given to the probe below.
int32_t SlowIsArc(const char*) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return 1;
}
int32_t AlwaysArchive(const char*) { return 1; }
}  // namespace

// The slow probe must give -1 within one second instead of waiting out its two-second answer.
TEST(MenuCore, ProbeAnswersInTimeOrCountsAsNoArchive) {
    TempDir dir;
    const std::string exe = dir.write("slow.exe", detect_test::mzStub(100));
    ArchiveProbe slow(SlowIsArc, std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(slow(exe), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // While that question still hangs, the next one is not even asked.
    ArchiveProbe quick(AlwaysArchive, std::chrono::milliseconds(500));
    EXPECT_EQ(quick(exe), -1);
    // Once it has finished, questions are asked again.
    int answer = -1;
    // Polls every 50 ms for up to 20 s, until the slow call has finished and the quick probe
    // answers 1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer != 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answer = quick(exe);
    }
    EXPECT_EQ(answer, 1);

    // A pipe named like a program is never opened (opening it would block).
    const std::string fifo = dir.file("pipe.exe");
    // Both the quick probe and the shared probe must give -1 for a FIFO named like a program.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(quick(fifo), -1);
    EXPECT_EQ(SharedArchiveProbe()(fifo), -1);
}
