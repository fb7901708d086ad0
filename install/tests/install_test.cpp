// cmake --install into a temporary prefix, as scripts/install does it, then scripts/uninstall:
// what is installed is valid for the desktop's tools, the desktop opens a .vqz with the program,
// the menu is linked into the file managers, and the uninstall takes away exactly what came.
#include "arcmenu/registration.h"
#include "engine/detect/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using detect_test::TempDir;

namespace {

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory() || entry.is_symlink()) files.insert(entry.path().lexically_relative(root).string());
    return files;
}

// Files the desktop's database tools make from what is installed; they are refreshed, not removed.
bool IsDatabaseFile(const std::string& relative) {
    return relative == "share/applications/mimeinfo.cache" ||
           (relative.rfind("share/mime/", 0) == 0 && relative.rfind("share/mime/packages/", 0) != 0);
}

}  // namespace

TEST(Install, IntoATemporaryPrefixAndOutAgain) {
    for (const char* tool : {"desktop-file-validate", "xmllint", "xdg-mime", "gio", "update-mime-database"})
        if (!detect_test::haveTool(tool)) GTEST_SKIP() << tool << " not installed";
    TempDir work;
    const std::string prefix = work.file("prefix"), root = work.file("root"), log = work.file("argv.log");
    // Every file manager "installed" below the temporary root.
    const auto modules = arcmenu::ModuleLinks(NORVANE_BIN_DIR, root);
    for (const auto& module : modules) fs::create_directories(module.extensionFolder);
    const std::string env = "NORVANE_MENU_ROOT=" + Quoted(root) + " XDG_DATA_HOME=" + Quoted(prefix + "/share") +
                            " XDG_CONFIG_HOME=" + Quoted(work.file("config")) + " XDG_DATA_DIRS=/usr/share ";

    ASSERT_EQ(Shell(env + "cmake --install " + Quoted(NORVANE_BUILD_DIR) + " --prefix " + Quoted(prefix) + " >/dev/null 2>&1"), 0);
    const std::set<std::string> installed = FilesUnder(prefix);
    for (const char* expected : {"bin/norvane", "bin/norvane-cli", "bin/norvane-menu", "lib/norvane/norvane",
                                 "lib/norvane/libVqzLib.so", "lib/norvane/libArcProbe.so", "lib/norvane/Language/Chinese.lng",
                                 "lib/norvane/Language/English.lng", "lib/norvane/Help/zh/index.html",
                                 "lib/norvane/Help/en/index.html", "share/applications/norvane.desktop",
                                 "share/mime/packages/norvane.xml", "share/icons/hicolor/scalable/apps/norvane.svg",
                                 "share/kio/servicemenus/norvane-add.desktop", "share/kio/servicemenus/norvane-extract.desktop"})
        EXPECT_TRUE(installed.count(expected)) << expected;
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(prefix + "/share/applications/norvane.desktop")), 0);
    EXPECT_EQ(Shell("xmllint --noout " + Quoted(prefix + "/share/mime/packages/norvane.xml") + " 2>/dev/null"), 0);
    // The installed program starts from its link in bin/ and finds its libraries beside itself.
    EXPECT_EQ(Shell(Quoted(prefix + "/bin/norvane-cli") + " l /nonexistent.zip >/dev/null 2>&1"), 3);

    // Each file manager loads the module through a link made by norvane-menu register.
    size_t links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_symlink() && fs::read_symlink(entry.path()).parent_path() == prefix + "/lib/norvane") ++links;
    EXPECT_EQ(links, modules.size());

    // The desktop names the program for .vqz and starts it (a stand-in) for a double-click.
    const std::string query = "sh -c " + Quoted(env + "xdg-mime query default application/x-vqz") + " > " + Quoted(work.file("q"));
    ASSERT_EQ(Shell(query), 0);
    std::ifstream q(work.file("q"));
    std::string answer;
    std::getline(q, answer);
    EXPECT_EQ(answer, "norvane.desktop");

    const std::string entry = prefix + "/share/applications/norvane.desktop";
    ASSERT_EQ(Shell("sed -i 's|^Exec=.*|Exec=" + std::string(RECORDER_PATH) + " %f|' " + Quoted(entry)), 0);
    const std::string archive = work.write("photos.vqz", detect_test::bytes("..-ICF-"));
    ASSERT_EQ(Shell(env + "NORVANE_ARGV_LOG=" + Quoted(log) + " gio open " + Quoted(archive) + " 2>/dev/null"), 0);
    for (int i = 0; i < 400 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream argv(log, std::ios::binary);
    std::string first;
    std::getline(argv, first, '\0');
    EXPECT_EQ(first, archive);

    // Out again: the menu's links and every installed file go; the databases are refreshed.
    ASSERT_EQ(Shell(env + Quoted(std::string(NORVANE_SOURCE_DIR) + "/scripts/uninstall") + " --prefix " + Quoted(prefix) +
                  " >/dev/null"),
              0);
    for (const std::string& file : FilesUnder(prefix)) EXPECT_TRUE(IsDatabaseFile(file)) << file << " is left";
    for (const auto& entry : fs::recursive_directory_iterator(root)) EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_FALSE(fs::exists(prefix + "/lib/norvane"));
}
