// Where the program lives: the Exec line of the installed desktop entry norvane.desktop, looked up
// in the XDG data folders like any desktop entry. Read each time a command runs, so a program
// installed or moved while the file manager runs is found.
#pragma once

#include <string>
#include <vector>

namespace arcmenu {

// The program of the first norvane.desktop found under applications/ of $XDG_DATA_HOME (default
// ~/.local/share), then of each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
// A program named without a folder is looked up in $PATH. Empty when there is no entry, no Exec
// line or no executable program.
std::string InstalledProgramPath();

// The data folders in lookup order.
std::vector<std::string> XdgDataFolders();

namespace detail {
// The program of an Exec value: its first argument, unquoted by the desktop-entry rules (the
// value's own escapes first, then double quotes with \" \` \$ \\ inside).
std::string ProgramOfExec(const std::string& exec);
// The Exec value of the [Desktop Entry] group of a desktop file's text; empty when absent.
std::string ExecOfDesktopEntry(const std::string& text);
}  // namespace detail

}  // namespace arcmenu
