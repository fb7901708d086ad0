// The folders of the open archive and the folder nodes derived from them. The folder tree and the
// folder rows of the file list are computed from this sorted path set alone, never by scanning
// the entries, and only one level at a time.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

// Sorted, duplicate-free set of folder paths ("a\b\", "" for the root). Order: case-insensitive,
// then exact text, so that names differing only in case stay distinct folders (file names here
// are case-sensitive) while the tree still lists them in a natural order.
class FolderPathSet {
public:
    void add(const QString& path);
    // Adds path and returns the set's own copy, so that records of one folder share one string.
    QString intern(const QString& path);
    void clear();
    int size() const { return int(paths_.size()); }
    bool contains(const QString& path) const { return members_.contains(path); }
    // The paths in sorted order; sorting happens once after a batch of additions.
    const std::vector<QString>& sorted() const;

private:
    mutable std::vector<QString> paths_;
    mutable bool dirty_ = false;
    QSet<QString> members_;
};

// A folder the tree has met. Index is its position in the node registry.
struct TNodeItem {
    int Index = -1;
    QString Name;        // one path component
    QString ParentPath;  // "a\b" (no trailing '\'), empty at the top, "\" for a top folder stored as "\x"
    bool HasChildren = false;
};

using NodeRegistry = std::vector<TNodeItem>;

// The direct subfolders of parent (empty: the top level), each once, in the order people read
// names (locale-aware, ignoring case; ties keep their order in the sorted paths). Indexes are
// left at -1.
std::vector<TNodeItem> FolderChildren(const FolderPathSet& paths, const QString& parent);

// The folder path of a registered node, with a trailing '\' ("a\b\").
QString NodeFolderPath(const NodeRegistry& registry, int index);

// The path a node's children record as their parent: Name, ParentPath + "\" + Name, or "\" + Name.
QString NodeFullPath(const TNodeItem& node);
