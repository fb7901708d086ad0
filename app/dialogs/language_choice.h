// Which language file the program uses: Chinese (index 0) unless the settings ask for English
// (index 1). The files lie beside the program under Language/.
#pragma once

#include <QString>

namespace norvane {

// The program's folder + "/Language/Chinese.lng" or "/Language/English.lng"; empty for any other
// index.
QString LanguageFilePath(int languageIndex);

// The full path of the language file to use, switching the standard captions to match. On a
// first start the language is Chinese; afterwards "Miscellaneous/Language" decides ("0" Chinese,
// "1" English, missing Chinese). Any other value chooses no file: the result is empty and the
// standard captions stay as they are.
QString SelectLanguageFile();

}  // namespace norvane
