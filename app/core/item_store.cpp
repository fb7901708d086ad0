// Filling the item store from listings: splitting stored names into folder and file name,
// recording folders, and turning listing values into the record's fields.
#include "core/item_store.h"

#include "common/text_encoding.h"
#include "core/entry_text.h"
#include "engine/model/entry.h"
#include "norvane/vqz.h"

#include <QSet>
#include <algorithm>

namespace {

// "a\b\c.txt" -> folder "a\b\" and name "c.txt"; no '\' -> folder "".
void splitStoredName(const QString& name, QString* folder, QString* file) {
    const qsizetype slash = name.lastIndexOf(u'\\');
    *folder = slash < 0 ? QString() : name.left(slash + 1);
    *file = slash < 0 ? name : name.mid(slash + 1);
}

// Ratios and attribute letters take few distinct values; records share one string for each.
QString ratioText(int ratio) {
    static const QStringList texts = [] {
        QStringList all;
        for (int i = 0; i <= 100; ++i) all.append(QString::number(i) + u'%');
        return all;
    }();
    return ratio >= 0 && ratio <= 100 ? texts[ratio] : QString::number(ratio) + u'%';
}

QString sharedText(const QString& text) {
    static QSet<QString> seen;
    const auto found = seen.constFind(text);
    if (found != seen.constEnd()) return *found;
    if (seen.size() < 4096) seen.insert(text);
    return text;
}

}  // namespace

QString CrcText(uint32_t crc) { return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper(); }

void ItemStore::clear() {
    clearView();
    AllItems.clear();
    FolderPaths.clear();
}

void ItemStore::clearView() {
    ViewItems.clear();
    folderRows_.clear();
}

TShellItem* ItemStore::addFolderRow(TShellItem row) {
    folderRows_.push_back(std::make_unique<TShellItem>(std::move(row)));
    return folderRows_.back().get();
}

TShellItem& ItemStore::appendRecord() {
    AllItems.emplace_back();
    TShellItem& item = AllItems.back();
    ViewItems.push_back(&item);
    return item;
}

void ItemStore::AddEngineEntry(const EngineEntryFacts& entry) {
    // Formats differ in their separator; inside the window it is always '\'.
    QString name = entry.storedName;
    name.replace(u'/', u'\\');
    QString folder, file;
    if (entry.attributeText.contains(u'd')) {
        if (!name.endsWith(u'\\')) name += u'\\';
        folder = name;
    } else {
        splitStoredName(name, &folder, &file);
    }
    folder = FolderPaths.intern(folder);
    if (file.isEmpty()) return;

    TShellItem& item = appendRecord();
    item.TypePending = true;
    item.Name = file;
    item.DateTime = entry.dateTime;
    item.PackedSize = entry.packedSize;
    item.OriginalSize = entry.originalSize;
    item.Ratio = ratioText(entry.ratio);
    item.Attributes = sharedText(entry.attributeText);
    item.Path = folder;
    item.Crc = CrcText(entry.crc);
    item.Encrypted = entry.encrypted;
}

void ItemStore::AddOwnEntry(const ArcFileItem& entry) {
    const size_t length = strnlen(entry.name, sizeof entry.name);
    const QString name = QString::fromStdString(norvane::archiveNameToUtf8(std::string_view(entry.name, length)));
    if (entry.kind == 'd') {
        FolderPaths.add(name.endsWith(u'\\') ? name : name + u'\\');
        return;
    }
    QString folder, file;
    splitStoredName(name, &folder, &file);
    folder = FolderPaths.intern(folder);

    TShellItem& item = appendRecord();
    item.TypePending = true;
    item.Name = file;
    item.Path = folder;
    item.OriginalSize = entry.originalSize;
    item.PackedSize = entry.packedSize;
    item.Ratio = ratioText(norvane::ArchiveRatio(uint64_t(std::max<int32_t>(entry.originalSize, 0)),
                                                 uint64_t(std::max<int32_t>(entry.packedSize, 0))));
    item.DateTime = DosDateTimeToDayCount(entry.dateTime);
    // The five letters of DOS attributes, exactly as the engine writes them for its archives.
    item.Attributes = sharedText(QString::fromStdString(
        norvane::AttributeText(norvane::atZip, entry.attributes, norvane::kHostDos, '_')));
    item.Crc = CrcText(entry.crc);
    item.Encrypted = entry.reservedFlag != 0;
}
