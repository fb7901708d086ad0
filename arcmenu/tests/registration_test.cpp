// norvane-menu register / unregister below a temporary root: registering twice, unregistering,
// and the run that stops at its first failure.
#include "arcmenu/registration.h"
#include "engine/detect/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using detect_test::TempDir;

namespace {

int RunTool(const std::string& arguments) {
    const int status = std::system((std::string("'") + MENU_TOOL_PATH + "' " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ToolFolder() { return fs::path(MENU_TOOL_PATH).parent_path().string(); }

bool IsOurLink(const arcmenu::ModuleLink& link) {
    const fs::path target = fs::path(link.extensionFolder) / link.linkName;
    return fs::is_symlink(target) && fs::read_symlink(target) == link.moduleFile;
}

bool Present(const arcmenu::ModuleLink& link) {
    return fs::symlink_status(fs::path(link.extensionFolder) / link.linkName).type() != fs::file_type::not_found;
}

}  // namespace

TEST(Registration, RegisterTwiceThenUnregister) {
    TempDir root;
    const auto links = arcmenu::ModuleLinks(ToolFolder(), root.path());
    if (links.empty()) GTEST_SKIP() << "no file-manager module was built";
    for (const auto& link : links) fs::create_directories(link.extensionFolder);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RunTool("register --root '" + root.path() + "'"), 0);
        for (const auto& link : links) EXPECT_TRUE(IsOurLink(link)) << link.fileManager << " round " << round;
        size_t entries = 0;
        for (const auto& link : links)
            entries += static_cast<size_t>(std::distance(fs::directory_iterator(link.extensionFolder), {}));
        EXPECT_EQ(entries, links.size());  // nothing left over from the replaced links
    }
    ASSERT_EQ(RunTool("unregister --root '" + root.path() + "'"), 0);
    for (const auto& link : links) EXPECT_FALSE(Present(link)) << link.fileManager;
    // Nothing is registered any more: the first missing link stops the run.
    EXPECT_EQ(RunTool("unregister --root '" + root.path() + "'"), 1);
    EXPECT_EQ(RunTool("frobnicate"), 2);
}

TEST(Registration, FileManagersThatAreNotInstalledAreSkipped) {
    TempDir root;
    const auto links = arcmenu::ModuleLinks(ToolFolder(), root.path());
    if (links.empty()) GTEST_SKIP() << "no file-manager module was built";
    fs::create_directories(links.back().extensionFolder);
    ASSERT_EQ(RunTool("register --root '" + root.path() + "'"), 0);
    EXPECT_TRUE(IsOurLink(links.back()));
    for (size_t i = 0; i + 1 < links.size(); ++i) EXPECT_FALSE(fs::exists(links[i].extensionFolder));
    EXPECT_EQ(RunTool("unregister --root '" + root.path() + "'"), 0);
}

TEST(Registration, StopsAtTheFirstFailure) {
    TempDir root;
    const auto links = arcmenu::ModuleLinks(ToolFolder(), root.path());
    if (links.size() < 3) GTEST_SKIP() << "needs all three file-manager modules";
    for (const auto& link : links) fs::create_directories(link.extensionFolder);

    // Someone else's file under our name in the second folder: the first link is made, the run
    // stops there and the third is never made.
    const fs::path foreign = fs::path(links[1].extensionFolder) / links[1].linkName;
    std::ofstream(foreign) << "not ours";
    EXPECT_EQ(RunTool("register --root '" + root.path() + "'"), 1);
    EXPECT_TRUE(IsOurLink(links[0]));
    EXPECT_FALSE(Present(links[2]));

    // Unregistering removes the first, stops at the foreign file and leaves everything after it.
    fs::remove(foreign);
    ASSERT_EQ(RunTool("register --root '" + root.path() + "'"), 0);
    fs::remove(foreign);
    std::ofstream(foreign) << "not ours";
    EXPECT_EQ(RunTool("unregister --root '" + root.path() + "'"), 1);
    EXPECT_FALSE(Present(links[0]));
    EXPECT_TRUE(fs::is_regular_file(foreign));
    EXPECT_TRUE(IsOurLink(links[2]));
}
