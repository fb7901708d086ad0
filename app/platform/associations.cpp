// mimeapps.list is edited line by line, so the user's other entries, sections and comments stay
// exactly as they were; the file is replaced atomically.
#include "platform/associations.h"

#include "dialogs/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace Associations {
namespace {

// Section names in mimeapps.list files.
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");
// The settings group that keeps, per extension, the application that was the default before this
// program took the type.
const QString kVqzSave = QStringLiteral("FileAssociation/VqzSave");

// QStandardPaths lists the user's writable folder first, so user entries are looked up before
// system ones.
QStringList DataFolders() { return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation); }
QStringList ConfigFolders() { return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation); }

QString DesktopFile(const QString& desktopId) {
    // An empty id or one containing '/' is not looked up.
    if (desktopId.isEmpty() || desktopId.contains(u'/')) return {};
    // The first data folder whose applications folder holds the file wins.
    for (const QString& folder : DataFolders()) {
        const QString path = folder + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as no lines.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // A final newline would leave an empty last element: "a\nb\n" gives ["a", "b"].
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The ids a mimeapps.list-style file lists for the type in that section.
QStringList IdsIn(const QStringList& lines, const QString& section, const QString& mimeType) {
    QString current;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // "[Default Applications]" becomes "Default Applications"; every line after a header
            // belongs to that section until the next one.
            current = line.mid(1, line.size() - 2);
            continue;
        }
        if (current != section) continue;
        const int eq = line.indexOf(u'=');
        // Only the first matching key in the section counts. "x=a.desktop;b.desktop;" gives
        // ["a.desktop", "b.desktop"]; the trailing ';' adds nothing.
        if (eq > 0 && line.left(eq).trimmed() == mimeType)
            return line.mid(eq + 1).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

// The mimeapps.list files in the order the desktop reads them.
QStringList MimeAppsFiles() {
    QStringList desktops;
    // For XDG_CURRENT_DESKTOP "ubuntu:GNOME" the names are ubuntu-mimeapps.list,
    // gnome-mimeapps.list, then mimeapps.list.
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower() + QStringLiteral("-mimeapps.list");
    desktops << QStringLiteral("mimeapps.list");
    QStringList files;
    // Config folders come first, then the applications folder of every data folder, each with all
    // the names above.
    for (const QString& folder : ConfigFolders())
        for (const QString& name : desktops) files << folder + u'/' + name;
    for (const QString& folder : DataFolders())
        for (const QString& name : desktops) files << folder + QStringLiteral("/applications/") + name;
    return files;
}

QString FirstInstalled(const QStringList& ids) {
    for (const QString& id : ids)
        if (!DesktopFile(id.trimmed()).isEmpty()) return id.trimmed();
    return {};
}

// Sets (or with an empty id removes) the type's line under [Default Applications] of the user's
// mimeapps.list.
bool WriteUserDefault(const QString& mimeType, const QString& desktopId) {
    const QString path = UserMimeAppsPath();
    QStringList lines = ReadLines(path);
    // sectionEnd stays at the line count when [Default Applications] is the last section.
    int sectionStart = -1, sectionEnd = lines.size(), existing = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            // The next header after the section ends the scan.
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (line == u'[' + kDefaults + u']') sectionStart = i;
            continue;
        }
        const int eq = line.indexOf(u'=');
        // A later duplicate key in the section overwrites `existing`, so the last one is edited.
        if (sectionStart >= 0 && eq > 0 && line.left(eq).trimmed() == mimeType) existing = i;
    }
    // For example "application/zip=<id>;".
    const QString entry = mimeType + u'=' + desktopId + u';';
    if (existing >= 0) {
        if (desktopId.isEmpty())
            lines.removeAt(existing);
        else
            lines[existing] = entry;
    } else if (!desktopId.isEmpty()) {
        if (sectionStart < 0) {
            // A blank line separates the new section from text that does not already end in one.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
            lines << u'[' + kDefaults + u']' << entry;
        } else {
            int at = sectionEnd;
            while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty()) --at;
            lines.insert(at, entry);
        }
    } else {
        // Removing an entry that is not there changes nothing, and the file is not written.
        return true;
    }
    // The config folder may not exist yet for a new user.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file intact.
    return file.commit();
}

// ".zip" gives "zip" and ".Z" gives "z": the settings key without dot, in lower case.
QString SaveKey(const QString& extension) { return extension.mid(1).toLower(); }

}  // namespace

const QList<HandledType>& HandledTypes() {
    // The same table as install/handled_types.cmake, which the desktop entry is made from.
    static const QList<HandledType> types = {
        {QStringLiteral(".ace"), QStringLiteral("application/x-ace")},
        {QStringLiteral(".arc"), QStringLiteral("application/x-arc")},
        {QStringLiteral(".arj"), QStringLiteral("application/x-arj")},
        {QStringLiteral(".bh"), QStringLiteral("application/x-blakhole")},
        {QStringLiteral(".cab"), QStringLiteral("application/vnd.ms-cab-compressed")},
        {QStringLiteral(".gz"), QStringLiteral("application/gzip")},
        {QStringLiteral(".jar"), QStringLiteral("application/x-java-archive")},
        {QStringLiteral(".lha"), QStringLiteral("application/x-lha")},
        {QStringLiteral(".lzh"), QStringLiteral("application/x-lha")},
        {QStringLiteral(".rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral(".tar"), QStringLiteral("application/x-tar")},
        {QStringLiteral(".tgz"), QStringLiteral("application/x-compressed-tar")},
        {QStringLiteral(".uue"), QStringLiteral("text/x-uuencode")},
        {QStringLiteral(".uu"), QStringLiteral("text/x-uuencode")},
        {QStringLiteral(".xxe"), QStringLiteral("application/x-xxencode")},
        {QStringLiteral(".z"), QStringLiteral("application/x-compress")},
        {QStringLiteral(".zip"), QStringLiteral("application/zip")},
        {QStringLiteral(".zoo"), QStringLiteral("application/x-zoo")},
        {QStringLiteral(".vqz"), QStringLiteral("application/x-vqz")},
    };
    return types;
}

QString MimeTypeOf(const QString& extension) {
    for (const HandledType& type : HandledTypes())
        if (type.extension.compare(extension, Qt::CaseInsensitive) == 0) return type.mimeType;
    return {};
}

bool ProgramInstalled() { return !DesktopFile(QLatin1String(kDesktopId)).isEmpty(); }

QString UserMimeAppsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString DefaultApplication(const QString& mimeType) {
    const QStringList files = MimeAppsFiles();
    // [Default Applications] in every file is searched before [Added Associations] in any file,
    // and an id counts only if its desktop file is installed.
    for (const QString& section : {kDefaults, kAdded}) {
        for (const QString& file : files) {
            const QString id = FirstInstalled(IdsIn(ReadLines(file), section, mimeType));
            if (!id.isEmpty()) return id;
        }
    }
    // Without an explicit choice, the system's mimeinfo.cache in each data folder decides.
    for (const QString& folder : DataFolders()) {
        const QString id = FirstInstalled(
            IdsIn(ReadLines(folder + QStringLiteral("/applications/mimeinfo.cache")), QStringLiteral("MIME Cache"), mimeType));
        if (!id.isEmpty()) return id;
    }
    return {};
}

QString ApplicationName(const QString& desktopId) {
    const QStringList lines = ReadLines(DesktopFile(desktopId));
    const QString locale = QLocale().name();  // e.g. zh_CN
    // For locale zh_CN the keys tried are Name[zh_CN], Name[zh], then Name.
    const QStringList keys = {QStringLiteral("Name[%1]").arg(locale),
                              QStringLiteral("Name[%1]").arg(locale.section(u'_', 0, 0)), QStringLiteral("Name")};
    for (const QString& key : keys) {
        const QStringList value = IdsIn(lines, QStringLiteral("Desktop Entry"), key);
        if (!value.isEmpty()) return value.join(u';');
    }
    return {};
}

bool BelongsToProgram(const QString& extension) {
    const QString type = MimeTypeOf(extension);
    // True only when the effective default is this program's own desktop id.
    return !type.isEmpty() && DefaultApplication(type) == QLatin1String(kDesktopId);
}

bool HasKey(const QString& extension) {
    const QString type = MimeTypeOf(extension);
    // True when any installed application handles the type.
    return !type.isEmpty() && !DefaultApplication(type).isEmpty();
}

void RegisterFileType(const QString& extension) {
    const QString type = MimeTypeOf(extension);
    if (type.isEmpty() || !ProgramInstalled()) return;
    const QString former = DefaultApplication(type);
    // The former default is saved unless it is this program's own, so a later unregister can give
    // the type back to it.
    if (!former.isEmpty() && !former.startsWith(QStringLiteral("norvane"), Qt::CaseInsensitive))
        norvane::WriteSettingString(kVqzSave, SaveKey(extension), former);
    WriteUserDefault(type, QLatin1String(kDesktopId));
}

void UnregisterFileType(const QString& extension) {
    const QString type = MimeTypeOf(extension);
    if (type.isEmpty() || !BelongsToProgram(extension)) return;
    const std::optional<QString> former = norvane::ReadSettingString(kVqzSave, SaveKey(extension));
    // The saved application is restored; without one the type's line is removed, and the desktop's
    // other files decide again.
    WriteUserDefault(type, former.value_or(QString()));
    norvane::RemoveSetting(kVqzSave, SaveKey(extension));
}

bool AssociationsNeedAttention() {
    if (!ProgramInstalled()) return false;
    for (const HandledType& type : HandledTypes())
        if (!HasKey(type.extension)) RegisterFileType(type.extension);
    for (const HandledType& type : HandledTypes())
        if (HasKey(type.extension) && !BelongsToProgram(type.extension)) return true;
    return false;
}

bool CheckAssociationsAtStart() {
    // Without a stored setting the check is on.
    return norvane::ReadSettingBool(QStringLiteral("FileAssociation"), QStringLiteral("CheckFileAssociation"))
        .value_or(true);
}

void NotifyShell() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString applications = data + QStringLiteral("/applications");
    const QString mime = data + QStringLiteral("/mime");
    // Each tool runs only when it is installed and its folder exists; QProcess::execute waits
    // until it has finished.
    if (QFileInfo(applications).isDir() && !QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
        QProcess::execute(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applications});
    if (QFileInfo(mime + QStringLiteral("/packages")).isDir() &&
        !QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        QProcess::execute(QStringLiteral("update-mime-database"), {mime});
}

}  // namespace Associations
