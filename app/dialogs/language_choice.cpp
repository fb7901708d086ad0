// The language rule reads the settings store each time it is asked, because the settings dialog
// asks again after the user changed the language.
#include "dialogs/language_choice.h"

#include "dialogs/settings_store.h"
#include "dialogs/standard_captions.h"

#include <QCoreApplication>

namespace norvane {

QString LanguageFilePath(int languageIndex) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/Language/");
    switch (languageIndex) {
    case 0: return folder + QStringLiteral("Chinese.lng");
    case 1: return folder + QStringLiteral("English.lng");
    default: return QString();
    }
}

QString SelectLanguageFile() {
    QString choice = QStringLiteral("0");
    if (!IsFirstStart()) {
        choice = ReadSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"))
                     .value_or(QStringLiteral("0"));
    }
    if (choice == u"0") {
        SetStandardCaptions(StandardCaptionsChinese);
        return LanguageFilePath(0);
    }
    if (choice == u"1") {
        SetStandardCaptions(StandardCaptionsLibrary);
        return LanguageFilePath(1);
    }
    return QString();
}

}  // namespace norvane
