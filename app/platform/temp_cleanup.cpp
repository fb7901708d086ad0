// View folders and the wave codec's work files: made during a run, removed at its end.
#include "platform/temp_cleanup.h"

#include "common/temp_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <unistd.h>

namespace TempCleanup {

namespace {
// A function-local static, built on first use, holds every view folder this process made until
// RemoveLeftovers clears it.
QStringList& registry() {
    static QStringList folders;
    return folders;
}
}  // namespace

QDateTime ProcessStartTime() {
    static const QDateTime start = QDateTime::currentDateTime();
    return start;
}

QString CreateViewFolder() {
    // Called only for its side effect: the first call pins the start time, so it is never later
    // than the first view folder.
    ProcessStartTime();
    const std::string folder = norvane::createTempFolder(norvane::systemTempFolder(), "VQZ");
    if (folder.empty()) return QString();
    const QString path = QString::fromStdString(folder);
    registry().append(path);
    return path;
}

QStringList ViewFolders() { return registry(); }

void RemoveLeftovers(const QString& tempFolder, const QDateTime& since) {
    for (const QString& folder : std::as_const(registry())) {
        const QFileInfo info(folder);
        // A registered path that is now a link is skipped, so the recursive removal never follows
        // it elsewhere.
        if (info.isDir() && !info.isSymLink()) QDir(folder).removeRecursively();
    }
    registry().clear();

    // Only this user's files written at or after since are removed; "wav" may stand anywhere in
    // the name, in any case, so "codecWAVwork" counts.
    const uint me = uint(getuid());
    QDirIterator it(tempFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) continue;
        if (!info.fileName().contains(QLatin1String("wav"), Qt::CaseInsensitive)) continue;
        if (info.ownerId() != me || info.lastModified() < since) continue;
        QFile::remove(info.absoluteFilePath());
    }
}

}  // namespace TempCleanup
