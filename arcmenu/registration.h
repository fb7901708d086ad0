// Registering the menu with the file managers: each installed file manager (one whose extension
// folder exists) gets a link to our module in its extension folder, in a fixed order (Nautilus,
// Caja, Nemo). Registration stops at the first link it cannot make and reports failure, leaving
// the links made before it; registering again replaces our links with the same ones.
// Unregistration removes them in the same order and stops at the first one that is missing or
// is not our link, leaving the later ones in place.
#pragma once

#include <string>
#include <vector>

namespace arcmenu {

struct ModuleLink {
    std::string fileManager;      // "nautilus", "caja", "nemo"
    std::string extensionFolder;  // where that file manager loads extension modules from
    std::string linkName;         // file name of the link in that folder
    std::string moduleFile;       // the module the link points to
};

enum class RegistrationResult { Ok, Failed };

struct RegistrationReport {
    RegistrationResult result = RegistrationResult::Ok;
    std::vector<std::string> done;  // links made or removed, in order
    std::string failure;            // what stopped the run, for the user
};

// The links for the modules found in `moduleFolder` (the folder of norvane-menu and the modules),
// with the file managers' extension folders below `root` ("" or "/" for the real system).
std::vector<ModuleLink> ModuleLinks(const std::string& moduleFolder, const std::string& root);

RegistrationReport RegisterModules(const std::vector<ModuleLink>& links);
RegistrationReport UnregisterModules(const std::vector<ModuleLink>& links);

}  // namespace arcmenu
