// Filling the item store from listings: splitting stored names into folder and file name,
// recording folders, and turning listing values into the record's fields.
#include "core/item_store.h"

#include "common/text_encoding.h"
#include "core/entry_text.h"
#include "session/archive_session.h"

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
    storedBytes_.clear();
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

void ItemStore::AddEngineEntry(const norvane::session::ArchiveEntry& entry) {
    // Formats differ in their separator; inside the window it is always '\'.
    QString name = QString::fromStdString(entry.storedName);
    name.replace(u'/', u'\\');
    QString folder, file;
    const QString attributes = QString::fromStdString(entry.attributeText);
    if (attributes.contains(u'd')) {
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
    item.OriginalSize = entry.size;
    item.Ratio = ratioText(entry.ratio);
    item.Attributes = sharedText(attributes);
    item.Path = folder;
    item.Crc = CrcText(entry.crc);
    item.Encrypted = entry.encrypted;
}

void ItemStore::AddOwnEntry(const norvane::session::ArchiveEntry& entry) {
    const QString name = QString::fromStdString(norvane::archiveNameToUtf8(entry.storedName));
    if (!norvane::isValidUtf8(entry.storedName)) rememberStoredBytes(entry.storedName, name);
    if (entry.isFolder) {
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
    item.OriginalSize = entry.size;
    item.PackedSize = entry.packedSize;
    item.Ratio = ratioText(entry.ratio);
    item.DateTime = DosDateTimeToDayCount(entry.dosDateTime);
    item.Attributes = sharedText(QString::fromStdString(entry.attributeText));
    item.Crc = CrcText(entry.crc);
    item.Encrypted = entry.encrypted;
}

void ItemStore::rememberStoredBytes(const std::string& stored, const QString& shown) {
    storedBytes_.insert(shown, QByteArray::fromStdString(stored));
    // Every folder above it too. A GBK character is a lead byte (0x81-0xFE) and one more byte,
    // which may be the byte of '\' itself; only a '\' outside a character separates folders.
    for (size_t i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < stored.size()) {
            ++i;
        } else if (byte == '\\') {
            const std::string prefix = stored.substr(0, i + 1);
            storedBytes_.insert(QString::fromStdString(norvane::gbkToUtf8(prefix)), QByteArray::fromStdString(prefix));
        }
    }
}

QByteArray ItemStore::StoredBytes(const QString& shownPath) const {
    if (storedBytes_.isEmpty()) return shownPath.toUtf8();
    if (const auto found = storedBytes_.constFind(shownPath); found != storedBytes_.constEnd()) return *found;
    // The deepest folder above it that is stored in other bytes, and the rest as it is shown.
    for (qsizetype slash = shownPath.lastIndexOf(u'\\'); slash >= 0; slash = shownPath.lastIndexOf(u'\\', slash - 1)) {
        const auto found = storedBytes_.constFind(shownPath.left(slash + 1));
        if (found != storedBytes_.constEnd()) return *found + shownPath.mid(slash + 1).toUtf8();
        if (slash == 0) break;
    }
    return shownPath.toUtf8();
}
