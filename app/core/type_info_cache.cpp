// The one-entry type cache in front of the shell's type and icon lookup.
#include "core/type_info_cache.h"

#include "platform/shell_types.h"

QString FileExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot is kept: "a.tar.gz" gives ".gz", "README" gives empty, and ".profile" returns the
    // whole name.
    return dot < 0 ? QString() : name.mid(dot);
}

void TypeInfoCache::reset() {
    extension_.clear();
    typeName_.clear();
    iconIndex_ = -2;
}

void TypeInfoCache::resolve(TShellItem& item) {
    if (!item.TypePending) return;
    const QString extension = FileExtension(item.Name);
    // Names without an extension always query the shell. For "a.txt", "b.txt", "c.png" two queries
    // are made, the second name reusing ".txt". The comparison is case-sensitive, so ".TXT" after
    // ".txt" queries again.
    if (extension.isEmpty() || extension != extension_) {
        const ShellTypeInfo info = ShellTypes::ForFileName(item.Name);
        ++queries_;
        extension_ = extension;
        typeName_ = info.typeName;
        iconIndex_ = info.iconIndex;
    }
    item.TypeName = typeName_;
    item.IconIndex = iconIndex_;
    // With the flag cleared, later calls on the same item return at once.
    item.TypePending = false;
}

void TypeInfoCache::ResolveTypeInfo(const std::vector<TShellItem*>& items, int first, int last) {
    // The range is clamped to the vector: first -3, last 99 on 10 items visits 0..9; null entries
    // are skipped.
    if (first < 0) first = 0;
    if (last >= int(items.size())) last = int(items.size()) - 1;
    for (int i = first; i <= last; ++i)
        if (items[size_t(i)]) resolve(*items[size_t(i)]);
}
