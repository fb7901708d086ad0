// Language files are small (a few hundred lines) and read on every lookup, so the whole file is
// read at once and scanned line by line; nothing is kept between calls, which lets an edited file
// take effect at once.
#include "dialogs/language_file.h"

#include <QFile>
#include <QStringView>

namespace norvane {

namespace {

QStringView StripQuotes(QStringView value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

QString ReadLanguageValue(const QString &path, const QString &section, const QString &key,
                          const QString &fallback) {
    if (path.isEmpty()) return fallback;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fallback;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const QString wantedSection = section.trimmed();
    const QString wantedKey = key.trimmed();
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) continue;
            inSection =
                line.mid(1, close - 1).trimmed().compare(wantedSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        if (line.left(equals).trimmed().compare(wantedKey, Qt::CaseInsensitive) != 0) continue;
        return StripQuotes(line.mid(equals + 1).trimmed()).toString();
    }
    return fallback;
}

}  // namespace norvane
