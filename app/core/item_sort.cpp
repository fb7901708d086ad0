// Sorting the shown records. Each distinct text is turned into a collation key once per sort and
// ranked, so a sort of 100,000 rows compares integers rather than calling the collator a million
// times.
#include "core/item_sort.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>
#include <QHash>

namespace {

QCollator& textCollator() {
    static QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);  // "10%" sorts before "9%", as text does
        return c;
    }();
    return collator;
}

bool isTextKey(int key) {
    switch (key) {
    case skName: case skType: case skRatio: case skAttributes: case skPath: case skCrc:
    case skMethod: case skVolumeName: case skComment:
        return true;
    default:
        return false;
    }
}

const QString& textField(const TShellItem& item, int key) {
    switch (key) {
    case skName: return item.Name;
    case skType: return item.TypeName;
    case skRatio: return item.Ratio;
    case skAttributes: return item.Attributes;
    case skPath: return item.Path;
    case skCrc: return item.Crc;
    case skMethod: return item.Method;
    case skVolumeName: return item.VolumeName;
    default: return item.Comment;
    }
}

// The collator ignores case for real locales but not in its "C" fallback, whose sort keys are
// the plain bytes; folding case first makes both agree.
QString foldedText(const TShellItem& item, int key) { return textField(item, key).toCaseFolded(); }

template <typename T>
int threeWay(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

int compareNonText(const TShellItem& a, const TShellItem& b, int key) {
    switch (key) {
    case skDate: return threeWay(a.DateTime, b.DateTime);
    case skPacked: return threeWay(a.PackedSize, b.PackedSize);
    case skOriginal: return threeWay(a.OriginalSize, b.OriginalSize);
    case skEncrypted: return threeWay(int(a.Encrypted), int(b.Encrypted));  // "No" before "Yes"
    case skOffset: return threeWay(a.Offset, b.Offset);
    default: return 0;
    }
}

int folderRule(const TShellItem& a, const TShellItem& b) {
    const bool fa = a.isFolderRow(), fb = b.isFolderRow();
    if (fa == fb) return 0;
    return fa ? -1 : 1;
}


}  // namespace

int CompareText(const QString& a, const QString& b) {
    return textCollator().compare(a.toCaseFolded(), b.toCaseFolded());
}

int CompareShellItems(const TShellItem& a, const TShellItem& b, int key) {
    if (const int folders = folderRule(a, b)) return folders;
    if (isTextKey(key)) return textCollator().compare(foldedText(a, key), foldedText(b, key));
    return compareNonText(a, b, key);
}

// Ranks of the items' texts under the collator: equal texts share a rank. Paths, types, ratios
// and attributes take few distinct values, so each distinct text gets its collation key once and
// the items are then sorted by plain integers.
namespace {

std::vector<int> TextRanks(const std::vector<TShellItem*>& items, int key) {
    QHash<QString, int> distinctIndex;
    std::vector<QString> distinct;
    std::vector<int> valueOf(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const QString& text = textField(*items[i], key);
        auto found = distinctIndex.constFind(text);
        if (found == distinctIndex.constEnd()) {
            found = distinctIndex.insert(text, int(distinct.size()));
            distinct.push_back(text);
        }
        valueOf[i] = *found;
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (const QString& text : distinct) keys.push_back(textCollator().sortKey(text.toCaseFolded()));
    std::vector<int> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> rank(distinct.size());
    for (size_t i = 0; i < byKey.size(); ++i) {
        const bool tie = i > 0 && keys[size_t(byKey[i - 1])].compare(keys[size_t(byKey[i])]) == 0;
        rank[size_t(byKey[i])] = tie ? rank[size_t(byKey[i - 1])] : int(i);
    }
    for (int& value : valueOf) value = rank[size_t(value)];
    return valueOf;
}

}  // namespace

std::vector<int> SortShellItems(std::vector<TShellItem*>& items, int key, bool descending) {
    const size_t n = items.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    const std::vector<int> ranks = isTextKey(key) ? TextRanks(items, key) : std::vector<int>();

    auto compare = [&](int ia, int ib) {
        const TShellItem& a = *items[size_t(ia)];
        const TShellItem& b = *items[size_t(ib)];
        int result = folderRule(a, b);
        if (result == 0)
            result = ranks.empty() ? compareNonText(a, b, key) : threeWay(ranks[size_t(ia)], ranks[size_t(ib)]);
        return descending ? -result : result;
    };
    std::sort(order.begin(), order.end(), [&](int ia, int ib) { return compare(ia, ib) < 0; });

    std::vector<TShellItem*> sorted(n);
    std::vector<int> newPosition(n);
    for (size_t i = 0; i < n; ++i) {
        sorted[i] = items[size_t(order[i])];
        newPosition[size_t(order[i])] = int(i);
    }
    items.swap(sorted);
    return newPosition;
}
