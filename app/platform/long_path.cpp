// ExpandLongPath and IsOnCdRom on a POSIX file system.
#include "platform/long_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

// Only "~" alone or a leading "~/" becomes the home folder, and "~user" is not expanded. For any
// other '~', every component holding one must exist, or an empty text is returned. For example,
// "/tmp/a~1/b" comes back unchanged only if /tmp/a~1 exists.
QString ExpandLongPath(const QString& path) {
    if (path.isEmpty() || !path.contains(u'~')) return path;
    QString result = path;
    if (result == QLatin1String("~"))
        result = QDir::homePath();
    else if (result.startsWith(QLatin1String("~/")))
        result = QDir::homePath() + result.mid(1);
    if (!result.contains(u'~')) return result;

    // Look every remaining component holding '~' up literally.
    const QStringList parts = result.split(u'/');
    QString prefix;
    for (int i = 0; i < parts.size(); ++i) {
        // For an absolute path the first part is empty, so prefix grows "", "/tmp", "/tmp/a~1". A
        // relative path is looked up from the current folder.
        prefix += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (parts[i].contains(u'~') && !QFileInfo(prefix).exists()) return QString();
    }
    return result;
}

bool IsOnCdRom(const QString& path) {
    if (path.isEmpty()) return false;
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // The walk goes up to the nearest existing ancestor, so a file not yet created is judged by
    // its folder. Reaching the root without finding one gives false.
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) return false;
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    if (!storage.isValid()) return false;
    const QByteArray type = storage.fileSystemType().toLower();
    // The file system type is compared in lower case.
    return type == "iso9660" || type == "udf";
}
