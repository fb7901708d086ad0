// The three menus, their texts and their commands. Texts are UTF-8; paths are bytes and reach
// the program unchanged as single arguments, never through a shell.
#include "arcmenu/menu_core.h"

#include "arcmenu/launcher.h"
#include "arcmenu/list_file.h"
#include "arcmenu/program_path.h"
#include "common/text_encoding.h"

#include <array>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace arcmenu {
namespace {

constexpr std::array<const char*, 19> kArchiveExtensions = {
    ".vqz", ".zip", ".ace", ".arj", ".arc", ".bh",  ".cab", ".jar", ".lha", ".lzh",
    ".gz",  ".rar", ".tar", ".tgz", ".uue", ".uu",  ".xxe", ".z",   ".zoo"};

bool EqualsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool EndsWithIgnoringCase(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The attribute test: a path whose attributes cannot be read counts as a directory.
bool IsDirectoryOrUnknown(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;
    return S_ISDIR(st.st_mode);
}

// A name cut so that prefix + name + suffix fits kMaxItemTextBytes; the cut falls between
// UTF-8 characters and is marked with "...".
std::string ItemText(const std::string& prefix, const std::string& name, const std::string& suffix) {
    const std::string shown = detail::DisplayName(name);
    if (prefix.size() + shown.size() + suffix.size() <= kMaxItemTextBytes) return prefix + shown + suffix;
    static const std::string kMark = "...";
    const size_t room = kMaxItemTextBytes - prefix.size() - suffix.size() - kMark.size();
    size_t cut = std::min(room, shown.size());
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    return prefix + shown.substr(0, cut) + kMark + suffix;
}

std::vector<std::string> ExtractItems(const std::string& baseName, bool program) {
    std::vector<std::string> items = {
        "解压缩文件...",
        "解压缩到当前目录",
        ItemText(program ? "解压缩到 " : "解压缩到", baseName, "\\"),
    };
    if (program) items.push_back("用Norvane打开 ");
    return items;
}

// The add menus differ only in the blank after the opening quotation mark.
std::vector<std::string> AddItems(const std::string& name, bool oneItem) {
    const std::string open = oneItem ? "\" " : "\"";
    return {
        "添加到压缩包 ...",
        ItemText("添加到 " + open, name, ".vqz\""),
        ItemText("添加到 " + open, name, ".zip\""),
        ItemText("压缩为 " + open, name, ".vqz\"并发邮件"),
        ItemText("压缩为 " + open, name, ".zip\"并发邮件"),
    };
}

// The name that labels the several-item menu: the folder holding the first path, or the root's
// name when it lies directly in the root.
std::string FolderNameOfFirst(const std::string& first) {
    const size_t firstSlash = first.find('/');
    const std::string rest = firstSlash == std::string::npos ? first : first.substr(firstSlash + 1);
    if (rest.find('/') == std::string::npos) return "Drive_root";
    const std::string parent = first.substr(0, first.rfind('/'));
    return LastComponent(parent);
}

bool HasLineBreak(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (p.find_first_of("\r\n") != std::string::npos) return true;
    return false;
}

}  // namespace

namespace detail {

void SplitName(const std::string& path, std::string* baseName, std::string* extension) {
    const std::string name = LastComponent(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *baseName = name;
        extension->clear();
    } else {
        *baseName = name.substr(0, dot);
        *extension = name.substr(dot);
    }
}

bool IsArchiveExtension(const std::string& extension) {
    for (const char* known : kArchiveExtensions)
        if (EqualsIgnoringCase(extension, known)) return true;
    return false;
}

std::string DisplayName(const std::string& name) {
    std::string text = norvane::archiveNameToUtf8(name);
    // Control characters (a line break in a file name) would break the menu's layout.
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return shown;
}

}  // namespace detail

Menu BuildMenu(const std::vector<std::string>& paths, HandlerKind handler, unsigned flags,
               const ExeProbe& probe) {
    Menu menu;
    if ((flags & 0xF) != 0 && (flags & (kVerbsOnly | kExplore)) == 0) return menu;
    if (paths.empty()) return menu;
    menu.paths = paths;
    const std::string& first = paths.front();
    std::string baseName, extension;
    detail::SplitName(first, &baseName, &extension);

    if (paths.size() == 1) {
        std::string name;
        if (handler == HandlerKind::File) {
            if (detail::IsArchiveExtension(extension)) {
                menu.kind = MenuKind::Extract;
                menu.items = ExtractItems(baseName, false);
                return menu;
            }
            if (EqualsIgnoringCase(extension, ".exe") && probe && probe(first) == 1) {
                menu.kind = MenuKind::Extract;
                menu.items = ExtractItems(baseName, true);
                return menu;
            }
            name = baseName;
        } else {
            if (EndsWithIgnoringCase(first, ".zip") && !IsDirectoryOrUnknown(first)) return Menu{};
            name = baseName + extension;
        }
        if (name.empty()) name = "Drive_root";
        menu.kind = MenuKind::AddOne;
        menu.items = AddItems(name, true);
        return menu;
    }

    if (handler == HandlerKind::Folder && EndsWithIgnoringCase(first, ".zip") && !IsDirectoryOrUnknown(first))
        return Menu{};
    // The list file holds one path a line: a path with a line break in it would be read back as
    // other paths, so such a selection gets no menu at all.
    if (HasLineBreak(paths)) return Menu{};
    menu.kind = MenuKind::AddMany;
    menu.items = AddItems(FolderNameOfFirst(first), false);
    return menu;
}

std::string SwitchFor(MenuKind kind, int offset) {
    static const char* const kExtract[] = {".1", ".10", ".2", ".9"};
    static const char* const kAddOne[] = {".3", ".11", ".4", ".12", ".5"};
    static const char* const kAddMany[] = {".6", ".13", ".7", ".14", ".8"};
    if (offset < 0) return {};
    switch (kind) {
    case MenuKind::Extract: return offset < 4 ? kExtract[offset] : "";
    case MenuKind::AddOne: return offset < 5 ? kAddOne[offset] : "";
    case MenuKind::AddMany: return offset < 5 ? kAddMany[offset] : "";
    case MenuKind::None: break;
    }
    return {};
}

InvokeResult InvokeCommand(const Menu& menu, int offset, Invocation* invocation) {
    Invocation local;
    Invocation& run = invocation ? *invocation : local;
    run = Invocation{};
    // Only items the menu shows have a command (the extract menu of an archive by name has three).
    if (offset < 0 || static_cast<size_t>(offset) >= menu.items.size() || menu.paths.empty())
        return InvokeResult::NoSuchItem;
    const std::string switchText = SwitchFor(menu.kind, offset);
    if (switchText.empty()) return InvokeResult::NoSuchItem;
    const std::string program = InstalledProgramPath();
    if (program.empty()) return InvokeResult::NoProgram;
    std::string argument = menu.paths.front();
    if (menu.kind == MenuKind::AddMany) {
        run.listFile = WriteListFile(menu.paths);
        if (run.listFile.empty()) return InvokeResult::ListFileFailed;
        argument = run.listFile;
    }
    run.argv = {program, switchText, argument};
    return StartDetached(run.argv) ? InvokeResult::Started : InvokeResult::StartFailed;
}

}  // namespace arcmenu
