// A language file is parsed once into a table and kept while the file's size and modification
// time stay the same, so an edited file still takes effect at the next lookup while repeated
// lookups (list cells, status texts) cost a hash probe instead of a parse of the whole file.
#include "dialogs/language_file.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringView>
#include <optional>
#include <sys/stat.h>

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

QString TableKey(QStringView section, QStringView key) {
    return section.trimmed().toString().toCaseFolded() + QChar(u'\n') + key.trimmed().toString().toCaseFolded();
}

// What tells an edited file apart: size and modification time to the nanosecond.
struct FileStamp {
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> StampOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

struct ParsedFile {
    FileStamp stamp;
    QHash<QString, QString> values;  // "section\nkey", both case-folded; the first line wins
};

ParsedFile Parse(const QString &path, const FileStamp &stamp) {
    ParsedFile parsed;
    parsed.stamp = stamp;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return parsed;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringView section;
    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            inSection = close > 0;
            if (inSection) section = line.mid(1, close - 1);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals <= 0) continue;
        const QString key = TableKey(section, line.left(equals));
        if (!parsed.values.contains(key))
            parsed.values.insert(key, StripQuotes(line.mid(equals + 1).trimmed()).toString());
    }
    return parsed;
}

}  // namespace

QString ReadLanguageValue(const QString &path, const QString &section, const QString &key,
                          const QString &fallback) {
    if (path.isEmpty()) return fallback;
    const std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp) return fallback;

    static QMutex mutex;
    static QHash<QString, ParsedFile> files;
    const QMutexLocker lock(&mutex);
    ParsedFile &parsed = files[path];
    if (!(parsed.stamp == *stamp)) parsed = Parse(path, *stamp);
    const auto found = parsed.values.constFind(TableKey(section, key));
    return found == parsed.values.constEnd() ? fallback : *found;
}

}  // namespace norvane
