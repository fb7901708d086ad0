// Pure string rules; the only file-system questions are whether a path names a file or a folder.
#include "flows/add_naming.h"

#include <QDir>
#include <QFileInfo>

namespace AddNaming {

namespace {

// Trailing slashes are stripped but a lone "/" is kept: "/a//" gives "/a", and "/" stays "/".
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

const QString kDriveRoot = QStringLiteral("/Drive_root");

}  // namespace

// An absolute name is only cleaned. A relative name containing '/' resolves against the current
// directory, not `folder` ("sub/x.vqz" gives <cwd>/sub/x.vqz). A bare name goes into `folder` when
// that is an existing directory, otherwise into the current directory ("x.vqz" with "/data" gives
// "/data/x.vqz").
QString CompleteArchiveName(const QString& name, const QString& folder) {
    if (name.isEmpty()) return name;
    if (QFileInfo(name).isAbsolute()) return QDir::cleanPath(name);
    if (name.contains(u'/')) return QDir::cleanPath(QDir::current().absoluteFilePath(name));
    const QString base = QFileInfo(folder).isDir() ? folder : QDir::currentPath();
    return QDir::cleanPath(base + u'/' + name);
}

QString ReplaceExtension(const QString& path, const QString& extension) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must lie inside the last name and not be its first character. So "/a/.profile" gives
    // "/a/.profile.vqz", and "/a.b/c" gives "/a.b/c.vqz".
    const QString stem = dot > slash && dot > slash + 1 ? path.left(dot) : path;
    return stem + extension;
}

QString ArchiveForPath(const QString& path, const QString& extension) {
    QString name = QDir::cleanPath(path);
    if (name == QLatin1String("/")) name = kDriveRoot;
    // The file test uses the path as given, while the name built is the cleaned one.
    if (QFileInfo(path).isFile()) return ReplaceExtension(name, extension);
    return name + extension;
}

QString PendingItem(const QString& path) {
    if (QFileInfo(path).isFile()) return path;
    return path.endsWith(u'/') ? path : path + u'/';
}

QString ListArchiveBase(const QString& firstLine) {
    // "/dl/pics/a.jpg" splits into dl, pics, a.jpg, which gives "/" + "dl/pics" + "/" + "pics" =
    // "/dl/pics/pics". Fewer than two parts, for example "/a.jpg" or an empty line, gives
    // /Drive_root.
    const QStringList parts = WithoutTrailingSlash(firstLine).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2) return kDriveRoot;
    return u'/' + parts.mid(0, parts.size() - 1).join(u'/') + u'/' + parts[parts.size() - 2];
}

QString ProposalForItem(const QString& path) {
    // A trailing '/' marks a folder even when the path does not exist. The root "/" survives
    // WithoutTrailingSlash and becomes /Drive_root.vqz.
    if (path.endsWith(u'/') || QFileInfo(path).isDir()) {
        const QString folder = WithoutTrailingSlash(path);
        return (folder == QLatin1String("/") ? kDriveRoot : folder) + QStringLiteral(".vqz");
    }
    return ReplaceExtension(path, QStringLiteral(".vqz"));
}

QString ProposalForArchive(const QString& path) {
    const QString extension = QFileInfo(path).suffix().isEmpty() ? QString() : u'.' + QFileInfo(path).suffix();
    const QString upper = extension.toUpper();
    // The comparison is case-insensitive: "/x/b.RAR" gives "/x/b(2).vqz", and "/x/a.zip" gives
    // "/x/a(2).zip".
    if (upper == QLatin1String(".RAR") || upper == QLatin1String(".ACE"))
        return ReplaceExtension(path, QStringLiteral("(2).vqz"));
    return ReplaceExtension(path, QStringLiteral("(2)") + extension);
}

QString ProposalForSeveral(const QString& lastPath) {
    // "/data/pics/x/" gives "/data/pics" and then "/data/pics/pics.vqz". An item directly under
    // "/" gives "/Drive_root.vqz".
    const QString folder = QFileInfo(WithoutTrailingSlash(lastPath)).absolutePath();
    if (folder == QLatin1String("/")) return kDriveRoot + QStringLiteral(".vqz");
    return folder + u'/' + QFileInfo(folder).fileName() + QStringLiteral(".vqz");
}

}  // namespace AddNaming
