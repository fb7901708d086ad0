// The captions of Qt's standard message boxes and stock buttons, switched between Qt's own
// English texts and the program's Chinese ones. While Chinese is chosen a translator installed on
// the application answers Qt's standard button texts; the message-box title words, which Qt
// leaves to the caller, come from StandardCaption().
#pragma once

#include <QString>

namespace norvane {

// Modes of SetStandardCaptions.
enum StandardCaptionsMode {
    StandardCaptionsRecord = -1,  // remember the library's own texts (nothing to do with Qt)
    StandardCaptionsLibrary = 0,  // Qt's own texts
    StandardCaptionsChinese = 1,  // the program's Chinese texts
};

// Switches the captions; any other mode does nothing. Needs a QCoreApplication for modes 0, 1.
void SetStandardCaptions(int mode);

// True while the Chinese captions are in force.
bool StandardCaptionsAreChinese();

// The 27 captions, in the order the program has always listed them: stock buttons first, then
// the words of message boxes.
enum class StandardCaptionId {
    ButtonOk = 1, ButtonCancel, ButtonYes, ButtonNo, ButtonHelp, ButtonClose, ButtonIgnore,
    ButtonRetry, ButtonAbort, ButtonAll,
    Warning, Error, Information, Confirm, Yes, No, Ok, Cancel, Help, NoHelpAvailable, HelpTitle,
    Abort, Retry, Ignore, All, NoToAll, YesToAll,
};

// The caption as it reads now: the library text (e.g. "Warning") or, while Chinese is chosen,
// the Chinese one ("警告"). Use it for the titles of message boxes.
QString StandardCaption(StandardCaptionId id);

// The library text and the Chinese text of a caption.
QString StandardCaptionLibraryText(StandardCaptionId id);
QString StandardCaptionChineseText(StandardCaptionId id);

}  // namespace norvane
