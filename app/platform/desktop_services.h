// The manual and the maker's home page, opened with the desktop's default programs. The manual is
// HTML in the Help folder beside the program, one page per language (Help/zh/index.html,
// Help/en/index.html) following the language setting; dialogs open it at their help keyword's
// topic. It may be absent.
#pragma once

#include <QString>
#include <QUrl>

namespace DesktopServices {

// <program folder>/Help/<zh|en>/index.html for the language in use.
QString HelpFilePath();
// The manual's address at the topic of a dialog's help keyword (e.g. "设置对话框"); the start of
// the manual for a keyword it does not know.
QUrl HelpTopicUrl(const QString& keyword);
// Opens the manual's contents; false when there is none or the desktop cannot open it.
bool OpenHelpContents();
// Opens the manual at a help keyword's topic.
bool OpenHelpTopic(const QString& keyword);
// The home page address: the "HomePage" setting under "Miscellaneous", or the maker's address.
QString HomePageAddress();
bool OpenHomePage();

}  // namespace DesktopServices
