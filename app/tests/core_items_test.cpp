// The item store, the folder derivation, the display texts, the ordering and the list model,
// without a window.
#include "core/command_state.h"
#include "core/entry_text.h"
#include "core/file_list_model.h"
#include "core/folder_paths.h"
#include "core/item_sort.h"
#include "core/item_store.h"
#include "core/status_text.h"
#include "core/type_info_cache.h"
#include "platform/long_path.h"
#include "platform/shell_types.h"
#include "core_test_support.h"
#include "norvane/vqz.h"
#include "session/engine_session.h"
#include "session/vqz_session.h"

#include <QAbstractItemModelTester>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Group separators are forced on so expectations match how the model and the status line show
// sizes in the machine's locale, rather than a fixed comma.
QString grouped(qint64 value) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

// Packed 10 and original 20 by default, so tests that ignore sizes still get a non-zero ratio to
// work with.
norvane::session::ArchiveEntry entry(const char* name, const char* attributes, int64_t packed = 10, int64_t original = 20) {
    norvane::session::ArchiveEntry facts;
    facts.storedName = name;
    facts.attributeText = attributes;
    facts.packedSize = packed;
    facts.size = original;
    return facts;
}

// Each node becomes "Name|ParentPath|+" or "|-", the mark being HasChildren, so a whole child list
// compares as one string list.
QStringList names(const std::vector<TNodeItem>& nodes) {
    QStringList result;
    for (const TNodeItem& node : nodes) result.append(node.Name + u'|' + node.ParentPath + (node.HasChildren ? u"|+"_qs : u"|-"_qs));
    return result;
}

// Attributes default to "a____", one plain file; the ratio stays empty unless a sort test needs
// it.
TShellItem file(const QString& name, const QString& ratio = QString(), const QString& attributes = QStringLiteral("a____")) {
    TShellItem item;
    item.Name = name;
    item.Ratio = ratio;
    item.Attributes = attributes;
    return item;
}

// The "dir" attribute text marks the rows the sort and model tests expect to behave as folders.
TShellItem folderRow(const QString& name) {
    TShellItem item;
    item.Name = name;
    item.Attributes = QStringLiteral("dir");
    return item;
}

// Item names in current vector order, for checking what a sort did.
QStringList order(const std::vector<TShellItem*>& items) {
    QStringList result;
    for (const TShellItem* item : items) result.append(item->Name);
    return result;
}

}  // namespace

class CoreItemsTest : public QObject {
    Q_OBJECT
private slots:
    // Three engine entries give two records: the directory entry adds a folder path but no item.
    void engineEntriesSplitIntoFoldersAndFiles() {
        ItemStore store;
        store.AddEngineEntry(entry("dir/", "d____"));
        store.AddEngineEntry(entry("dir/a.txt", "a____"));
        store.AddEngineEntry(entry("top.bin", "a____"));
        // Only "dir/a.txt" and "top.bin" remain, in the order they were added.
        QCOMPARE(int(store.AllItems.size()), 2);
        QCOMPARE(store.AllItems[0].Name, QStringLiteral("a.txt"));
        // The '/' of the stored name becomes '\' in Path, and Name keeps only the last component.
        QCOMPARE(store.AllItems[0].Path, QStringLiteral("dir\\"));
        QCOMPARE(store.AllItems[1].Path, QString());
        QVERIFY(store.AllItems[0].TypePending);
        // "dir\" is offered by the directory entry and by the file, and recorded once.
        const std::vector<QString> folders = store.FolderPaths.sorted();
        // The root "" is recorded as a folder path too, beside "dir\".
        QCOMPARE(int(folders.size()), 2);
        QCOMPARE(folders[0], QString());
        QCOMPARE(folders[1], QStringLiteral("dir\\"));
    }

    // No directory entries at all: both "a\" and "a\b\" come from the file's path alone.
    void folderChildrenOfNestedPathWithoutDirectoryEntries() {
        ItemStore store;
        store.AddEngineEntry(entry("a\\b\\c.txt", "a____"));
        QCOMPARE(names(FolderChildren(store.FolderPaths, QString())), QStringList{u"a||+"_qs});
        // The parent may be given with or without its trailing backslash, and ParentPath repeats
        // the form given ("a" here, "a\" below).
        QCOMPARE(names(FolderChildren(store.FolderPaths, QStringLiteral("a"))), QStringList{u"b|a|-"_qs});
        QCOMPARE(names(FolderChildren(store.FolderPaths, QStringLiteral("a\\"))), QStringList{u"b|a\\|-"_qs});
        // Only a file lies in "a\b", so it has no child folders.
        QVERIFY(FolderChildren(store.FolderPaths, QStringLiteral("a\\b")).empty());
    }

    // Each row feeds paths into a fresh set, asks for the children of parent and lists them as
    // names() writes them.
    void folderChildrenTable_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("expected");
        // "x\" and "x\y\" merge into one x node, marked as having children.
        QTest::newRow("first appearance, merged children") << QStringList{u"x\\"_qs, u"x\\y\\"_qs, u"b\\"_qs, u"a\\"_qs}
                                                           << QString() << QStringList{u"a||-"_qs, u"b||-"_qs, u"x||+"_qs};
        // "\a\b\" gives an a whose parent is "\", and "a\" an a with an empty parent; both show up
        // under the root.
        QTest::newRow("leading backslash keeps its own parent") << QStringList{u"\\a\\b\\"_qs, u"a\\"_qs} << QString()
                                                                << QStringList{u"a|\\|+"_qs, u"a||-"_qs};
        QTest::newRow("below a rooted folder") << QStringList{u"\\a\\b\\"_qs} << u"\\a"_qs << QStringList{u"b|\\a|-"_qs};
        // "ab" starts with "a" but is not below it, so only d is listed.
        QTest::newRow("prefix of a longer name is no parent") << QStringList{u"ab\\c\\"_qs, u"a\\d\\"_qs} << u"a"_qs
                                                              << QStringList{u"d|a|-"_qs};
        // Only "dir\y\" matches: "Dir" and "dir" are different folders.
        QTest::newRow("names differing in case stay apart") << QStringList{u"Dir\\x\\"_qs, u"dir\\y\\"_qs} << u"dir"_qs
                                                            << QStringList{u"y|dir|-"_qs};
    }
    // The set is built in row order, because the rows test which node is recorded first.
    void folderChildrenTable() {
        QFETCH(QStringList, paths);
        QFETCH(QString, parent);
        QFETCH(QStringList, expected);
        FolderPathSet set;
        for (const QString& path : paths) set.add(path);
        QCOMPARE(names(FolderChildren(set, parent)), expected);
    }

    // Each node holds its own name and its parent's path; the folder path joins them and adds a
    // trailing backslash: parent "a" and name "b" give "a\b\".
    void nodeFolderPaths() {
        NodeRegistry registry{{0, u"a"_qs, QString(), true}, {1, u"b"_qs, u"a"_qs, false}, {2, u"c"_qs, u"\\"_qs, false}};
        QCOMPARE(NodeFolderPath(registry, 0), u"a\\"_qs);
        QCOMPARE(NodeFolderPath(registry, 1), u"a\\b\\"_qs);
        // A parent of "\" keeps the leading backslash: "\c\", while NodeFullPath below leaves off
        // the trailing one.
        QCOMPARE(NodeFolderPath(registry, 2), u"\\c\\"_qs);
        QCOMPARE(NodeFullPath(registry[2]), u"\\c"_qs);
        // Index 7 is past the three nodes, and the result is empty.
        QCOMPARE(NodeFolderPath(registry, 7), QString());
    }

    // The library's own listing records are fed through VqzListingEntry; the 'd' entry only adds a
    // folder path, so one item remains.
    void ownEntriesFromTheLibraryList() {
        ArcFileItem folder{}, item{};
        std::strcpy(folder.name, "docs");
        folder.kind = 'd';
        std::strcpy(item.name, "docs\\\xB1\xA8\xB8\xE6.txt");  // GBK bytes of 报告
        item.kind = 'f';
        item.originalSize = 200;
        item.packedSize = 50;
        item.crc = 0xABCDEF;
        item.attributes = 0x21;
        item.dateTime = 0;
        item.reservedFlag = 1;
        ItemStore store;
        store.AddOwnEntry(norvane::session::VqzListingEntry(folder));
        store.AddOwnEntry(norvane::session::VqzListingEntry(item));
        QCOMPARE(int(store.AllItems.size()), 1);
        const TShellItem& record = store.AllItems[0];
        QCOMPARE(record.Name, QString::fromUtf8("报告.txt"));
        QCOMPARE(record.Path, u"docs\\"_qs);
        // 50 packed of 200 original saves 150, shown as "75%".
        QCOMPARE(record.Ratio, u"75%"_qs);
        // CRC text is eight upper-case hex digits, padded with zeros.
        QCOMPARE(record.Crc, u"00ABCDEF"_qs);
        QCOMPARE(record.Attributes, u"ar___"_qs);
        // The test expects reservedFlag 1 to show as Encrypted.
        QVERIFY(record.Encrypted);
        // A stored date of 0 gives the same text as DosDateTimeToDayCount(0) in displayTexts.
        QCOMPARE(FormatDayCount(record.DateTime), u"1980-01-01 00:01"_qs);
        QVERIFY(store.FolderPaths.contains(u"docs\\"_qs));
    }

    // Shown names are Unicode, but commands must hand the library the exact stored bytes;
    // StoredBytes maps a shown path back.
    void ownSelectionKeepsTheStoredBytes() {
        // GBK folder and file names (the file's character ends in the byte of '\'), and a UTF-8
        // name beside them.
        const std::string gbkFolder = "\xB1\xA8\xB8\xE6";  // 报告
        const std::string trailBackslash = "\x81\x5C";     // a lead byte, then 0x5C
        ArcFileItem item{};
        item.kind = 'f';
        const std::string stored = "top\\" + gbkFolder + "\\" + trailBackslash + ".txt";
        std::strcpy(item.name, stored.c_str());
        ArcFileItem utf8{};
        utf8.kind = 'f';
        std::strcpy(utf8.name, "top\\\xE4\xB8\xAD.txt");  // 中.txt in UTF-8
        ItemStore store;
        // Both entries sit below "top\"; the GBK entry is added first, so it is AllItems[0].
        store.AddOwnEntry(norvane::session::VqzListingEntry(item));
        store.AddOwnEntry(norvane::session::VqzListingEntry(utf8));
        const TShellItem& record = store.AllItems[0];
        const QString shownFolder = u"top\\"_qs + QString::fromUtf8("报告") + u"\\"_qs;
        // Path ends after the GBK folder, so the 0x5C inside the name's last character is not
        // taken as a separator.
        QCOMPARE(record.Path, shownFolder);
        // The full shown path maps back to the original bytes, not to a re-encoding of the text.
        QCOMPARE(store.StoredBytes(record.Path + record.Name), QByteArray::fromStdString(stored));
        QCOMPARE(store.StoredBytes(shownFolder), QByteArray::fromStdString("top\\" + gbkFolder + "\\"));
        // A wildcard after a shown folder keeps the folder's stored bytes and appends the ASCII
        // suffix unchanged.
        QCOMPARE(store.StoredBytes(shownFolder + u"*.*"_qs), QByteArray::fromStdString("top\\" + gbkFolder + "\\*.*"));
        // The UTF-8 name in the same archive maps back to its own UTF-8 bytes.
        QCOMPARE(store.StoredBytes(u"top\\"_qs + QString::fromUtf8("中.txt")), QByteArray("top\\\xE4\xB8\xAD.txt"));
        QCOMPARE(store.StoredBytes(u"top\\"_qs), QByteArray("top\\"));
    }

    // Each row lists the flags that are on, in the fixed order of the flags array below; an empty
    // string means none.
    void commandStatePerType_data() {
        QTest::addColumn<int>("type");  // -1: an own-format archive
        // add: menu and tool button; addPopup, remove, removePopup; test; password; makeSfx;
        // comment; popup add and delete when it opens; "???" for packed sizes.
        QTest::addColumn<QString>("expected");
        // The own format has no password and no self-extracting command.
        QTest::newRow("own format") << -1 << u"add addPopup remove removePopup test comment popupAdd popupDelete"_s;
        QTest::newRow("zip") << int(norvane::atZip)
                             << u"add addPopup remove removePopup test password sfx comment popupAdd popupDelete"_s;
        // A ZIP self-extractor keeps only sfx and comment.
        QTest::newRow("zip sfx") << int(norvane::atZipExe) << u"sfx comment"_s;
        QTest::newRow("rar") << int(norvane::atRar) << u"sfx"_s;
        QTest::newRow("gzip") << int(norvane::atGZip) << u"addPopup test password popupAdd popupDelete"_s;
        QTest::newRow("cab") << int(norvane::atCab) << u"unknownSizes"_s;
        QTest::newRow("cab sfx") << int(norvane::atCabExe) << QString();
        // LHA keeps its fixed rules although no writer makes it yet.
        QTest::newRow("lha") << int(norvane::atLha)
                             << u"add addPopup remove removePopup test password sfx popupAdd popupDelete"_s;
        QTest::newRow("tar") << int(norvane::atTar)
                             << u"add addPopup remove removePopup test password popupAdd popupDelete"_s;
        // The engine-only types: what the format can do.
        QTest::newRow("7z") << int(norvane::at7z) << u"test unknownSizes"_s;
        QTest::newRow("tar.xz") << int(norvane::atTarXz) << u"test unknownSizes"_s;
        QTest::newRow("iso") << int(norvane::atIso) << u"test"_s;
        QTest::newRow("deb") << int(norvane::atDeb) << u"test"_s;
    }
    // A negative type chooses the own-format path with a default Capabilities value; otherwise the
    // engine's capabilities for that type are used.
    void commandStatePerType() {
        QFETCH(int, type);
        QFETCH(QString, expected);
        const bool own = type < 0;
        const ArchiveCommandState s = DeriveCommandState(
            own, own ? norvane::session::Capabilities{} : norvane::session::EngineCapabilities(norvane::TArcType(type)));
        QStringList on;
        const std::pair<bool, const char*> flags[] = {
            {s.add, "add"},       {s.addPopup, "addPopup"},         {s.remove, "remove"},
            {s.removePopup, "removePopup"}, {s.test, "test"},       {s.password, "password"},
            {s.makeSelfExtracting, "sfx"},  {s.comment, "comment"}, {s.popupAddOnOpen, "popupAdd"},
            {s.popupDeleteOnOpen, "popupDelete"}, {s.packedSizesUnknown, "unknownSizes"}};
        // Flags are joined with spaces in array order, which is what makes the expected strings
        // comparable.
        for (const auto& [set, name] : flags)
            if (set) on.append(QLatin1String(name));
        QCOMPARE(on.join(u' '), expected);
    }

    // The dialog's pattern list is one space-separated string.
    void openDialogNamesEveryFormat() {
        QStringList patterns = QString::fromStdString(OpenDialogArchivePatterns()).split(u' ');
        // The classic list first, as it always was; then what the engine reads beyond it.
        const QStringList classic = u"*.ace *.arc *.arj *.bh *.cab *.gz *.jar *.lha *.lzh *.rar *.tar *.tgz *.uue *.uu "
                                    u"*.xxe *.z *.zip *.zoo *.vqz"_s.split(u' ');
        // The classic patterns must come first and in exactly this order.
        QCOMPARE(patterns.mid(0, classic.size()), classic);
        for (const char* more : {"*.7z", "*.iso", "*.tar.xz", "*.tar.bz2", "*.tar.zst", "*.cpio", "*.deb", "*.rpm", "*.xar"})
            QVERIFY2(patterns.count(QLatin1String(more)) == 1, more);
        // removeDuplicates returns how many it dropped, so 0 proves no pattern appears twice.
        QCOMPARE(patterns.removeDuplicates(), 0);
    }

    // An empty attribute text stays empty.
    void displayTexts() {
        QCOMPARE(FormatAttributes(QString()), QString());
        QCOMPARE(FormatAttributes(u"a____"_qs), u"A"_qs);
        // Letters come out upper-case, '_' slots are dropped and the order is reversed: "ar_h_"
        // gives "HRA".
        QCOMPARE(FormatAttributes(u"ar_h_"_qs), u"HRA"_qs);
        QCOMPARE(FormatDayCount(DosDateTimeToDayCount(0x5A8B6C2D)), u"2025-04-11 13:33"_qs);
        QCOMPARE(FormatDayCount(DosDateTimeToDayCount(0x00000000)), u"1980-01-01 00:01"_qs);
        // The day count is whole days plus a fraction of a day; 1/1440 is one minute.
        QCOMPARE(DosDateTimeToDayCount(0x00010000), 29221.0 + 1.0 / 1440.0);  // month 0: no date
        // 0x1f is padded to eight digits: "0000001F".
        QCOMPARE(CrcText(0x1f), u"0000001F"_qs);
    }

    // Rows are sorted through pointers into storage, so storage keeps its order while items is
    // reordered.
    void sortingRules() {
        std::vector<TShellItem> storage{file(u"b.txt"_qs, u"9%"_qs), file(u"A.txt"_qs, u"10%"_qs), folderRow(u"zeta"_qs),
                                        file(u"c.txt"_qs, u"50%"_qs, u"ar___"_qs)};
        std::vector<TShellItem*> items;
        for (TShellItem& item : storage) items.push_back(&item);

        // Ascending puts the folder row first; names compare without case, so "A.txt" precedes
        // "b.txt".
        SortShellItems(items, skName, false);
        QCOMPARE(order(items), (QStringList{u"zeta"_qs, u"A.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
        // Ratios compare as text, not as numbers.
        SortShellItems(items, skRatio, false);  // text order: "10%" before "50%" before "9%"
        QCOMPARE(order(items), (QStringList{u"zeta"_qs, u"A.txt"_qs, u"c.txt"_qs, u"b.txt"_qs}));
        // Descending reverses the folder rule too; "ar___" sorts after "a____", so c.txt comes
        // first.
        SortShellItems(items, skAttributes, true);  // descending: folder rows last
        QCOMPARE(order(items).last(), u"zeta"_qs);
        QCOMPARE(order(items).first(), u"c.txt"_qs);
        // The returned vector has one entry per sorted item.
        const std::vector<int> moved = SortShellItems(items, skName, true);
        QCOMPARE(order(items), (QStringList{u"c.txt"_qs, u"b.txt"_qs, u"A.txt"_qs, u"zeta"_qs}));
        QCOMPARE(int(moved.size()), 4);
        // Neither item is encrypted, so they compare equal.
        QVERIFY(CompareShellItems(storage[0], storage[1], skEncrypted) == 0);
        storage[0].Encrypted = true;
        // An encrypted item compares greater, so it follows the unencrypted ones in ascending
        // order.
        QVERIFY(CompareShellItems(storage[0], storage[1], skEncrypted) > 0);  // "No" before "Yes"
    }

    // The three cell texts become the encrypted "Yes", "No" and the parent row's type.
    void listModelCellsAndTypeAhead() {
        std::vector<TShellItem> storage{folderRow(u"sub"_qs), file(u"alpha.txt"_qs, u"50%"_qs), file(u"Beta.doc"_qs, u"0%"_qs)};
        storage[0].Path = u"x\\"_qs;
        storage[0].TypeName = u"Folder"_qs;
        storage[1].PackedSize = 1234567;
        storage[1].Encrypted = true;
        storage[1].Crc = u"0000ABCD"_qs;
        std::vector<TShellItem*> items;
        for (TShellItem& item : storage) items.push_back(&item);

        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tester checks every model change below against the model rules of
        // QAbstractItemModel.
        model.setCellTexts({u"Yes"_qs, u"No"_qs, u"Up"_qs});
        // With true a ".." parent row comes first, so three records give four rows.
        model.setRows(&items, true);
        // Row 0 is the parent row, rows 1 to 3 are the records in storage order.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.cellText(0, FileListModel::colName), u".."_qs);
        QCOMPARE(model.cellText(0, FileListModel::colType), u"Up"_qs);
        QCOMPARE(model.cellText(0, FileListModel::colPath), QString());
        QCOMPARE(model.cellText(1, FileListModel::colType), u"Folder"_qs);
        QCOMPARE(model.cellText(1, FileListModel::colPacked), QString());
        // Stored '\' separators are shown as '/'.
        QCOMPARE(model.cellText(1, FileListModel::colPath), u"x/"_qs);
        QCOMPARE(model.cellText(1, FileListModel::colEncrypted), QString());
        // An encrypted file's name is shown with a trailing '+'.
        QCOMPARE(model.cellText(2, FileListModel::colName), u"alpha.txt+"_qs);
        QCOMPARE(model.cellText(2, FileListModel::colPacked), grouped(1234567));
        QCOMPARE(model.cellText(2, FileListModel::colEncrypted), u"Yes"_qs);
        QCOMPARE(model.cellText(3, FileListModel::colEncrypted), u"No"_qs);
        model.setCabinet(true);
        QCOMPARE(model.cellText(2, FileListModel::colPacked), u"???"_qs);
        QCOMPARE(model.cellText(2, FileListModel::colRatio), u"???"_qs);
        QCOMPARE(model.cellText(2, FileListModel::colOriginal), u"0"_qs);

        // Type-ahead never stops on the parent row, wraps, and ignores case.
        QCOMPARE(model.findRowByPrefix(u"al"_qs, 0, true), 2);
        // "." does not match the ".." parent row, and nothing else starts with a dot.
        QCOMPARE(model.findRowByPrefix(u"."_qs, 0, true), -1);
        QCOMPARE(model.findRowByPrefix(u"AL"_qs, 3, true), 2);
        // Starting at the last row without wrapping finds nothing after it.
        QCOMPARE(model.findRowByPrefix(u"al"_qs, 3, false), -1);
        // match() goes through the display role and matches "Beta.doc" on "be" despite the case.
        const QModelIndexList hit = model.match(model.index(0, 0), Qt::DisplayRole, u"be"_qs);
        QCOMPARE(hit.size(), 1);
        QCOMPARE(hit.first().row(), 3);

        // Sorting moves a persistent index with its record.
        QPersistentModelIndex beta = model.index(3, 0);
        // Descending by name: Beta.doc, alpha.txt, then the folder row; row 0 stays the parent
        // row.
        model.sortRows(skName, true);
        QCOMPARE(model.itemAt(beta.row())->Name, u"Beta.doc"_qs);
        QCOMPARE(model.itemAt(1)->Name, u"Beta.doc"_qs);  // descending: folder row last
        // A null list empties the model, parent row included.
        model.setRows(nullptr, false);
        QCOMPARE(model.rowCount(), 0);
    }

    // The folder row is not pending and keeps the type name it already has.
    void typeNamesFollowTheExtensionThroughOneEntryCache() {
        std::vector<TShellItem> storage{file(u"CMakeLists.txt"_qs), file(u"README.txt"_qs), file(u"Makefile"_qs),
                                        file(u"notes.TXT"_qs), folderRow(u"keep"_qs)};
        // Only file rows are pending, as for records from the store.
        for (TShellItem& item : storage) item.TypePending = !item.isFolderRow();
        storage[4].TypeName = u"Folder"_qs;
        std::vector<TShellItem*> items;
        for (TShellItem& item : storage) items.push_back(&item);
        TypeInfoCache cache;
        cache.reset();
        // Only consecutive items share the one-entry cache: README.txt reuses the CMakeLists.txt
        // answer, while Makefile and notes.TXT ask again.
        cache.ResolveTypeInfo(items, 0, int(items.size()) - 1);
        // The run of ".txt" costs one query; no extension always asks; ".TXT" differs from ".txt".
        QCOMPARE(cache.queries(), 3);
        QVERIFY(!storage[0].TypeName.isEmpty());
        // A name with a glob of its own gets its extension's type, so the cached type is right
        // for the next file of that extension.
        QCOMPARE(storage[0].TypeName, ShellTypes::ForFileName(u"plain.txt"_qs).typeName);
        // Same extension, same answer: type name and icon index are both copied.
        QCOMPARE(storage[1].TypeName, storage[0].TypeName);
        QCOMPARE(storage[1].IconIndex, storage[0].IconIndex);
        QVERIFY(!storage[2].TypePending && !storage[3].TypePending);
        QCOMPARE(storage[4].TypeName, u"Folder"_qs);
        // Only the last dot counts: ".gz", not ".tar.gz"; a name without a dot has no extension.
        QCOMPARE(FileExtension(u"archive.tar.gz"_qs), u".gz"_qs);
        QCOMPARE(FileExtension(u"Makefile"_qs), QString());
    }

    // A real folder whose name holds '~' is needed to show that such names are looked up, not
    // expanded.
    void expandLongPath() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"my~files"_qs));
        QCOMPARE(ExpandLongPath(QString()), QString());
        QCOMPARE(ExpandLongPath(u"/no/tilde/here.zip"_qs), u"/no/tilde/here.zip"_qs);  // not looked up
        QCOMPARE(ExpandLongPath(u"~"_qs), QDir::homePath());
        QCOMPARE(ExpandLongPath(u"~/a.zip"_qs), QDir::homePath() + u"/a.zip"_qs);
        // Other components holding '~' are names: they must exist; what follows them need not.
        QCOMPARE(ExpandLongPath(dir.path() + u"/my~files/new"_qs), dir.path() + u"/my~files/new"_qs);
        // No "PROGRA~1" exists in the new folder, so the whole result is empty.
        QCOMPARE(ExpandLongPath(dir.path() + u"/PROGRA~1/a.zip"_qs), QString());
        // A temporary folder is not expected to be on optical media.
        QVERIFY(!IsOnCdRom(dir.path()));
    }

    // StatusWords holds the texts the panel is built from; the counts are folders, files and
    // bytes.
    void statusTexts() {
        const StatusWords words{u"Selected"_qs, u"Total"_qs, u"x "_qs, u"folders"_qs, u"bytes"_qs, u"files:"_qs, u"files"_qs};
        QCOMPARE(StatusPanelText(words.selectedStart, {}, words), QString());
        // Two folders, three files, 1500 bytes: the folder part, the grouped byte count, then the
        // file part.
        QCOMPARE(StatusPanelText(words.totalStart, {2, 3, 1500}, words),
                 u"Total 2 x folders, "_qs + grouped(1500) + u" bytes, files: 3 x files"_qs);
        // With no folders and no bytes, both parts are left out and only the file part follows the
        // start word.
        QCOMPARE(StatusPanelText(words.selectedStart, {0, 1, 0}, words), u"Selected, files: 1 x files"_qs);
    }
};

NORVANE_TEST_MAIN(CoreItemsTest)
#include "core_items_test.moc"
