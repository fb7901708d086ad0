// The catalogue keeps only the path of the language file; the lookup itself is the INI reader's.
#include "dialogs/message_catalogue.h"

#include "dialogs/language_file.h"

namespace norvane {

namespace {
QString &CurrentFile() {
    static QString path;
    return path;
}
}  // namespace

QString GetMessageText(const QString &id) {
    return ReadLanguageValue(CurrentFile(), QStringLiteral("Messages"), id, id);
}

void SetMessageLanguageFile(const QString &path) { CurrentFile() = path; }

QString MessageLanguageFile() { return CurrentFile(); }

}  // namespace norvane
