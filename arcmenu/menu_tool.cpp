// norvane-menu: registers and unregisters the file-manager menu (install and uninstall call it),
// and runs one menu command for file managers that start programs instead of loading modules
// (the Dolphin service menu).
//
//   norvane-menu register   [--root DIR]   link the modules into each installed file manager
//   norvane-menu unregister [--root DIR]   remove those links
//   norvane-menu run ITEM PATH...          run a menu item for the selection PATH...
//
// ITEM: extract-dialog, extract-here, extract-folder, open, add-dialog, add-vqz, add-zip,
// mail-vqz, mail-zip. Exit codes: 0 done, 1 failed (registration stopped, or the item is not in
// the selection's menu, or nothing could be started), 2 bad usage.
#include "arcmenu/archive_probe.h"
#include "arcmenu/menu_core.h"
#include "arcmenu/registration.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Usage() {
    std::fputs("usage: norvane-menu register|unregister [--root DIR]\n"
               "       norvane-menu run ITEM PATH...\n",
               stderr);
    return 2;
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

int Registration(bool doRegister, int argc, char** argv) {
    std::string root;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            root = argv[++i];
        else
            return Usage();
    }
    const auto links = arcmenu::ModuleLinks(ProgramFolder(), root);
    const arcmenu::RegistrationReport report =
        doRegister ? arcmenu::RegisterModules(links) : arcmenu::UnregisterModules(links);
    for (const std::string& path : report.done)
        std::printf("%s %s\n", doRegister ? "linked" : "unlinked", path.c_str());
    if (report.result == arcmenu::RegistrationResult::Failed) {
        std::fprintf(stderr, "norvane-menu: %s\n", report.failure.c_str());
        return 1;
    }
    return 0;
}

struct NamedItem {
    const char* name;
    bool extract;
    int offset;
};
constexpr NamedItem kItems[] = {
    {"extract-dialog", true, 0}, {"extract-here", true, 1}, {"extract-folder", true, 2}, {"open", true, 3},
    {"add-dialog", false, 0},    {"add-vqz", false, 1},     {"add-zip", false, 2},
    {"mail-vqz", false, 3},      {"mail-zip", false, 4},
};

int Run(int argc, char** argv) {
    if (argc < 4) return Usage();
    const NamedItem* item = nullptr;
    for (const NamedItem& candidate : kItems)
        if (std::strcmp(candidate.name, argv[2]) == 0) item = &candidate;
    if (!item) return Usage();
    std::vector<std::string> paths(argv + 3, argv + argc);
    struct stat st {};
    const bool folder = ::stat(paths.front().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const arcmenu::Menu menu =
        arcmenu::BuildMenu(paths, folder ? arcmenu::HandlerKind::Folder : arcmenu::HandlerKind::File,
                           arcmenu::kNormalMenu, arcmenu::SharedArchiveProbe());
    if ((menu.kind == arcmenu::MenuKind::Extract) != item->extract || menu.kind == arcmenu::MenuKind::None) {
        std::fprintf(stderr, "norvane-menu: %s is not offered for this selection\n", item->name);
        return 1;
    }
    switch (arcmenu::InvokeCommand(menu, item->offset)) {
    case arcmenu::InvokeResult::Started: return 0;
    case arcmenu::InvokeResult::NoSuchItem:
        std::fprintf(stderr, "norvane-menu: %s is not offered for this selection\n", item->name);
        return 1;
    case arcmenu::InvokeResult::NoProgram:
        std::fputs("norvane-menu: norvane.desktop names no program that can be started\n", stderr);
        return 1;
    case arcmenu::InvokeResult::ListFileFailed:
        std::fputs("norvane-menu: the list file could not be written\n", stderr);
        return 1;
    case arcmenu::InvokeResult::StartFailed:
        std::fputs("norvane-menu: the program could not be started\n", stderr);
        return 1;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "register") == 0) return Registration(true, argc, argv);
    if (std::strcmp(argv[1], "unregister") == 0) return Registration(false, argc, argv);
    if (std::strcmp(argv[1], "run") == 0) return Run(argc, argv);
    return Usage();
}
