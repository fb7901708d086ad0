// The help file and the maker's home page, opened with the desktop's default programs. The help
// file is an HTML file in the Help folder beside the program; it may be absent.
#pragma once

#include <QString>

namespace DesktopServices {

// <program folder>/Help/VqzHelp.html
QString HelpFilePath();
// Opens the help file's contents; false when there is none or the desktop cannot open it.
bool OpenHelpContents();
// The home page address: the "HomePage" setting under "Miscellaneous", or the maker's address.
QString HomePageAddress();
bool OpenHomePage();

}  // namespace DesktopServices
