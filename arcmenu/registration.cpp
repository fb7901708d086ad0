// Links are made under a temporary name and renamed into place, so a file manager starting at
// that moment finds either the old link or the new one.
#include "arcmenu/registration.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef NORVANE_NAUTILUS_EXTENSION_DIR
// Default extension folders, used only when the build defines none of its own.
#define NORVANE_NAUTILUS_EXTENSION_DIR "/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"
#endif
#ifndef NORVANE_CAJA_EXTENSION_DIR
#define NORVANE_CAJA_EXTENSION_DIR "/usr/lib/x86_64-linux-gnu/caja/extensions-2.0"
#endif
#ifndef NORVANE_NEMO_EXTENSION_DIR
#define NORVANE_NEMO_EXTENSION_DIR "/usr/lib/x86_64-linux-gnu/nemo/extensions-3.0"
#endif

namespace arcmenu {
namespace {

// Uses stat, so a symbolic link that points at a folder also counts as one.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a dangling symbolic link counts as absent here even though IsLink sees
// it.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Trailing slashes of root are removed before the absolute folder is appended. "" and "/" both
// leave the folder unchanged, and "/tmp/r/" with "/usr/lib/x" gives "/tmp/r/usr/lib/x".
std::string Joined(const std::string& root, const char* folder) {
    std::string base = root;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + folder;
}

// Reads errno, so it must run right after the failing call; at the rename failure it is called
// before the unlink that could change errno.
std::string ErrorText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Our link is a symbolic link; anything else under our name was put there by someone else.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Keeps the Nautilus, Caja, Nemo order of the table. Registration and unregistration both walk in
// this order and stop at the first failure.
std::vector<ModuleLink> ModuleLinks(const std::string& moduleFolder, const std::string& root) {
    const struct {
        const char* fileManager;
        const char* folder;
    } kFileManagers[] = {
        {"nautilus", NORVANE_NAUTILUS_EXTENSION_DIR},
        {"caja", NORVANE_CAJA_EXTENSION_DIR},
        {"nemo", NORVANE_NEMO_EXTENSION_DIR},
    };
    std::vector<ModuleLink> links;
    for (const auto& fm : kFileManagers) {
        // For example, "caja" gives libnorvane-caja.so.
        const std::string name = std::string("libnorvane-") + fm.fileManager + ".so";
        const std::string module = moduleFolder + "/" + name;
        if (!Exists(module)) continue;  // built without that file manager's extension library
        links.push_back({fm.fileManager, Joined(root, fm.folder), name, module});
    }
    return links;
}

// A target that exists but is not a symbolic link stops the run. Any existing symbolic link,
// whatever it points to, is replaced.
RegistrationReport RegisterModules(const std::vector<ModuleLink>& links) {
    RegistrationReport report;
    for (const ModuleLink& link : links) {
        // This skip counts as neither success nor failure, and the link does not appear in
        // report.done.
        if (!IsFolder(link.extensionFolder)) continue;  // that file manager is not installed
        const std::string target = link.extensionFolder + "/" + link.linkName;
        if (Exists(target) && !IsLink(target)) {
            report.result = RegistrationResult::Failed;
            report.failure = "cannot link " + target + ": a file that is not Norvane's link is in the way";
            return report;
        }
        // Builds the link beside the target and renames it over the target. A leftover ".new" from
        // an earlier interrupted run is removed first, so that symlink does not fail because the
        // name already exists.
        const std::string temporary = target + ".new";
        ::unlink(temporary.c_str());
        if (::symlink(link.moduleFile.c_str(), temporary.c_str()) != 0) {
            report.result = RegistrationResult::Failed;
            report.failure = ErrorText("cannot link", target);
            return report;
        }
        // rename replaces an existing target link in one step.
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            report.result = RegistrationResult::Failed;
            report.failure = ErrorText("cannot link", target);
            ::unlink(temporary.c_str());
            return report;
        }
        report.done.push_back(target);
    }
    return report;
}

// A link that is already missing counts as a failure, so a second unregister run stops at the
// first installed file manager.
RegistrationReport UnregisterModules(const std::vector<ModuleLink>& links) {
    RegistrationReport report;
    for (const ModuleLink& link : links) {
        if (!IsFolder(link.extensionFolder)) continue;
        const std::string target = link.extensionFolder + "/" + link.linkName;
        // Any symbolic link under our name is removed, without checking its target; a regular file
        // under that name is left alone.
        if (!IsLink(target)) {
            report.result = RegistrationResult::Failed;
            report.failure = Exists(target) ? "not removing " + target + ": it is not Norvane's link"
                                            : "cannot unlink " + target + ": it does not exist";
            return report;
        }
        if (::unlink(target.c_str()) != 0) {
            report.result = RegistrationResult::Failed;
            report.failure = ErrorText("cannot unlink", target);
            return report;
        }
        report.done.push_back(target);
    }
    return report;
}

}  // namespace arcmenu
