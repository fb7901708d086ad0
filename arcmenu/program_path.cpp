// Desktop-entry lookup for the program path.
#include "arcmenu/program_path.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace arcmenu {
namespace {

// An unset variable and an empty one both come back as "", so every caller treats them alike and
// falls back to its default.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Empty fields are dropped, so "/a::/b:" gives {"/a", "/b"}; an empty $PATH entry therefore never
// stands for the current folder.
std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ':'))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Requires a regular file that the process may execute; a folder with its execute bits set still
// fails because of the S_ISREG check.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Both a file that cannot be opened and an empty file give "", which InstalledProgramPath reads as
// "no entry here".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The desktop-entry string escapes: \s \n \t \r \\.
std::string UnescapeValue(const std::string& value) {
    // A backslash at the very end has nothing to escape and is copied as is.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // For an unknown escape such as \" both characters are kept, so ProgramOfExec can apply
        // its own quoting rules to them.
        const char next = value[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += next; break;  // kept for the quoting rules below
        }
    }
    return out;
}

}  // namespace

namespace detail {

// Reads only keys inside the [Desktop Entry] group, and the first Exec key found there wins. Any
// later group header ends the group, so Exec lines of action groups are ignored.
std::string ExecOfDesktopEntry(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        // Strips the CR of CRLF line ends so that the header comparison and the returned value
        // carry no trailing '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // rfind(…, 0) is a prefix test. Keys such as TryExec therefore never match, while
        // ExecSomething is rejected at the '=' check.
        if (!inEntry || line.rfind("Exec", 0) != 0) continue;
        size_t pos = 4;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size() || line[pos] != '=') continue;  // ExecSomething=, not Exec=
        ++pos;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        return line.substr(pos);
    }
    return {};
}

// For an unquoted value the program runs to the first blank or tab, so "/opt/n/bin/n %F" gives
// "/opt/n/bin/n". For a quoted value it runs to the closing quote, so blanks inside the quotes are
// kept.
std::string ProgramOfExec(const std::string& exec) {
    const std::string value = UnescapeValue(exec);
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::string program;
    if (i < value.size() && value[i] == '"') {
        for (++i; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            program += value[i];
        }
        // An empty result is what InstalledProgramPath takes to mean that there is no program.
        if (i >= value.size()) return {};  // no closing quotation mark
    } else {
        for (; i < value.size() && value[i] != ' ' && value[i] != '\t'; ++i) program += value[i];
    }
    return program;
}

}  // namespace detail

// Builds the lookup order: the home data folder comes first, then each folder of $XDG_DATA_DIRS.
// When both XDG_DATA_HOME and HOME are empty, only the system folders remain.
std::vector<std::string> XdgDataFolders() {
    std::vector<std::string> folders;
    std::string home = Env("XDG_DATA_HOME");
    if (home.empty() && !Env("HOME").empty()) home = Env("HOME") + "/.local/share";
    if (!home.empty()) folders.push_back(home);
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    for (const std::string& d : SplitColons(dirs)) folders.push_back(d);
    return folders;
}

// The first folder whose norvane.desktop reads as non-empty ends the search, whatever the result;
// later folders are never tried.
std::string InstalledProgramPath() {
    for (const std::string& folder : XdgDataFolders()) {
        const std::string text = ReadFile(folder + "/applications/norvane.desktop");
        if (text.empty()) continue;
        // The first entry found is the one the desktop uses; it decides, even when it is broken.
        const std::string program = detail::ProgramOfExec(detail::ExecOfDesktopEntry(text));
        if (program.empty()) return {};
        // An absolute program is used only if it is an executable regular file; otherwise the
        // result is empty.
        if (program.front() == '/') return IsExecutableFile(program) ? program : std::string();
        // A relative path containing a slash has no base folder to resolve it against, so it
        // counts as no program.
        if (program.find('/') != std::string::npos) return {};  // relative to nothing we know
        // Searches $PATH in its order and returns the first executable match.
        for (const std::string& dir : SplitColons(Env("PATH"))) {
            const std::string candidate = dir + "/" + program;
            if (IsExecutableFile(candidate)) return candidate;
        }
        return {};
    }
    return {};
}

}  // namespace arcmenu
