// The message catalogue: every text the program sets at run time is looked up by an identifier
// such as "M86" in section "Messages" of the language file in use. A missing file or key is no
// error: the message then reads as its own identifier.
#pragma once

#include <QString>

namespace norvane {

// The text of message `id` from the current language file, or `id` itself. An edited language
// file takes effect at the next call.
QString GetMessageText(const QString &id);

// The language file that GetMessageText reads. The main window sets it to its language
// component's file whenever that changes (start-up, settings confirmed); empty means none.
void SetMessageLanguageFile(const QString &path);
QString MessageLanguageFile();

}  // namespace norvane
