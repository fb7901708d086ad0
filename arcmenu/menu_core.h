// The file-manager menu in plain C++: which of the three menus a selection gets (extract an
// archive, add one item, add several items), the item texts, and the command each item runs.
// The file-manager modules and the Dolphin helper only translate their selection into paths and
// hand the chosen item back here; no toolkit type crosses this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace arcmenu {

// Whose rules build the menu: files get the file handler's, folders the folder handler's.
enum class HandlerKind { File, Folder };

enum class MenuKind { None, Extract, AddOne, AddMany };

// The context-menu flags of the original shell interface. File managers have none and pass
// kNormalMenu; the rule that skips menus built only for the default verb is kept with them.
constexpr unsigned kNormalMenu = 0x0;
constexpr unsigned kDefaultOnly = 0x1;
constexpr unsigned kVerbsOnly = 0x2;
constexpr unsigned kExplore = 0x4;

// Answers whether a file named "*.exe" is an archive. Returns 1 for an archive (anything else is
// not); see archive_probe.h for the one the modules use.
using ExeProbe = std::function<int(const std::string& path)>;

struct Menu {
    MenuKind kind = MenuKind::None;
    std::vector<std::string> items;  // UTF-8 texts, offset 0 first
    std::vector<std::string> paths;  // the selection the menu was built for, in order
};

// Longest item text in bytes; a longer name is cut at a character boundary and ends in "...".
constexpr size_t kMaxItemTextBytes = 259;

// Builds the menu for the selected paths (absolute, as bytes; a folder path without a trailing
// '/'). The probe is called only for a single file whose extension is ".exe".
Menu BuildMenu(const std::vector<std::string>& paths, HandlerKind handler, unsigned flags,
               const ExeProbe& probe);

// The switch an item runs, without blanks (".11"); empty for an offset the menu lacks.
std::string SwitchFor(MenuKind kind, int offset);

// What the program is started with: its path, the switch and one argument (the selected path, or
// the list file of a several-item selection).
struct Invocation {
    std::vector<std::string> argv;
    std::string listFile;  // the list file written for AddMany, empty otherwise
};

enum class InvokeResult {
    Started,        // the program was started (not waited for)
    NoSuchItem,     // the offset has no command in this menu: nothing happens
    NoProgram,      // no installed program was found: nothing is started
    ListFileFailed, // the list file could not be written: nothing is started
    StartFailed,    // the program could not be started
};

// Runs item `offset` of `menu`: finds the program (program_path.h), writes the list file for
// AddMany (list_file.h) and starts the program without waiting (launcher.h). `invocation`, when
// given, receives what was (or would have been) started.
InvokeResult InvokeCommand(const Menu& menu, int offset, Invocation* invocation = nullptr);

// Parts of the core exposed for their own tests.
namespace detail {
// Name and extension of the last path component; the extension runs from the last dot, dot
// included, but a leading dot starts no extension (".profile" is a name, not an extension).
void SplitName(const std::string& path, std::string* baseName, std::string* extension);
// Whether the extension is one of the archive extensions the extract menu is offered for.
bool IsArchiveExtension(const std::string& extension);
// A name that shows as text: valid UTF-8 stays, anything else is read as GBK.
std::string DisplayName(const std::string& name);
}  // namespace detail

}  // namespace arcmenu
