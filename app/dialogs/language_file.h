// Reads one value from a language file (.lng): an INI text in UTF-8 with sections in brackets and
// "key=value" lines. Sections and keys compare without regard to case, the first match wins, and
// blanks around keys and values are dropped, as the language files have always been read.
// An edited file is read again at the next lookup.
#pragma once

#include <QString>

namespace norvane {

// The value of `key` in `section` of the INI file at `path`, or `fallback` when the file, the
// section or the key is missing. A value wrapped in one pair of double or single quotes loses them.
QString ReadLanguageValue(const QString &path, const QString &section, const QString &key,
                          const QString &fallback);

}  // namespace norvane
