// Folder paths of the open archive and the one-level derivation of child folders from them.
#include "core/folder_paths.h"

#include "core/item_sort.h"

#include <algorithm>

namespace {

bool ciThenExactLess(const QString& a, const QString& b) {
    const int ci = QString::compare(a, b, Qt::CaseInsensitive);
    if (ci != 0) return ci < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// Components of a path: one leading '\' dropped, split at '\', an empty last piece dropped.
// Only the piece at `wanted` and whether more follow it are needed, so nothing is allocated
// beyond that one piece.
struct ComponentProbe {
    bool has = false;       // the path has a component number `wanted`
    bool hasMore = false;   // ... and at least one more after it
    QStringView name;
};

ComponentProbe probeComponent(QStringView path, int wanted) {
    ComponentProbe probe;
    if (path.startsWith(u'\\')) path = path.mid(1);
    if (path.endsWith(u'\\')) path.chop(1);  // the empty last piece
    if (path.isEmpty()) return probe;
    int index = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype sep = path.indexOf(u'\\', start);
        if (index == wanted) {
            probe.has = true;
            probe.name = sep < 0 ? path.mid(start) : path.mid(start, sep - start);
            probe.hasMore = sep >= 0;
            return probe;
        }
        if (sep < 0) return probe;
        start = sep + 1;
        ++index;
    }
}

int componentCount(QStringView path) {
    if (path.startsWith(u'\\')) path = path.mid(1);
    if (path.endsWith(u'\\')) path.chop(1);
    if (path.isEmpty()) return 0;
    return int(path.count(u'\\')) + 1;
}

}  // namespace

void FolderPathSet::add(const QString& path) {
    if (members_.contains(path)) return;
    members_.insert(path);
    paths_.push_back(path);
    dirty_ = true;
}

QString FolderPathSet::intern(const QString& path) {
    const auto found = members_.constFind(path);
    if (found != members_.constEnd()) return *found;
    add(path);
    return path;
}

void FolderPathSet::clear() {
    paths_.clear();
    members_.clear();
    dirty_ = false;
}

const std::vector<QString>& FolderPathSet::sorted() const {
    if (dirty_) {
        std::sort(paths_.begin(), paths_.end(), ciThenExactLess);
        dirty_ = false;
    }
    return paths_;
}

std::vector<TNodeItem> FolderChildren(const FolderPathSet& set, const QString& parent) {
    std::vector<TNodeItem> result;
    QHash<QString, size_t> seen;  // recorded parent + '\n' + name -> position in result
    const std::vector<QString>& paths = set.sorted();
    const int depth = componentCount(parent);

    QString prefix;
    auto first = paths.begin();
    if (!parent.isEmpty()) {
        prefix = parent.endsWith(u'\\') ? parent : parent + u'\\';
        // Every path beginning with prefix lies in one run of the case-insensitive order.
        first = std::lower_bound(paths.begin(), paths.end(), prefix, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    }

    for (auto it = first; it != paths.end(); ++it) {
        const QString& path = *it;
        if (!parent.isEmpty()) {
            if (!path.startsWith(prefix, Qt::CaseInsensitive)) break;
            if (!path.startsWith(prefix)) continue;
        }
        const ComponentProbe probe = probeComponent(path, depth);
        if (!probe.has) continue;

        QString recordedParent;
        if (parent.isEmpty())
            recordedParent = path.startsWith(u'\\') ? QStringLiteral("\\") : QString();
        else
            recordedParent = (path.startsWith(u'\\') && !parent.startsWith(u'\\')) ? u'\\' + parent : parent;

        const QString name = probe.name.toString();
        const QString key = recordedParent + u'\n' + name;
        const auto found = seen.constFind(key);
        if (found != seen.constEnd()) {
            if (probe.hasMore) result[*found].HasChildren = true;
            continue;
        }
        seen.insert(key, result.size());
        result.push_back(TNodeItem{-1, name, recordedParent, probe.hasMore});
    }
    // The tree lists folders in the order the file list sorts names: as people read them.
    std::stable_sort(result.begin(), result.end(),
                     [](const TNodeItem& a, const TNodeItem& b) { return CompareText(a.Name, b.Name) < 0; });
    return result;
}

QString NodeFolderPath(const NodeRegistry& registry, int index) {
    if (index < 0 || size_t(index) >= registry.size()) return QString();
    const TNodeItem& node = registry[size_t(index)];
    if (node.ParentPath.isEmpty()) return node.Name + u'\\';
    if (node.ParentPath.endsWith(u'\\')) return node.ParentPath + node.Name + u'\\';
    return node.ParentPath + u'\\' + node.Name + u'\\';
}

QString NodeFullPath(const TNodeItem& node) {
    if (node.ParentPath.isEmpty()) return node.Name;
    if (node.ParentPath == QLatin1String("\\")) return u'\\' + node.Name;
    return node.ParentPath + u'\\' + node.Name;
}
