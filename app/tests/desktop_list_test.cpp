// The shown list exported as text, CSV and HTML (compared with the expected files), printed to PDF
// (the rows read back from the rendered PDF, landscape for a wide list), and the properties window
// (the Cabinet rule, a stored-only archive's ratio, attributes from the file's mode).
#include "core/file_list_model.h"
#include "core_test_support.h"
#include "dialogs/properties_dialog.h"
#include "platform/list_export.h"
#include "platform/list_print.h"

#include <QCheckBox>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QProgressBar>

namespace {

// Builds one fixed model of a folder and three files and exports it through ListExport as text and
// CSV, comparing the files byte for byte with literal expectations, then checks fragments of the
// HTML output and two exports that must fail. The same table is printed to PDF and read back with
// pdftotext and pdfinfo, first with narrow columns, then with long paths that must turn the page
// to landscape. Last, ArchiveProperties and the properties window are checked against a Cabinet
// file and a read-only stored ZIP. All tests share records_, rows_ and model_, which are set once
// in initTestCase. File() gives every row the same attributes, CRC and date so each expected line
// stays predictable.
TShellItem File(const QString& name, const QString& type, int64_t packed, int64_t original, const QString& ratio) {
    TShellItem item;
    item.Name = name;
    item.TypeName = type;
    item.PackedSize = packed;
    item.OriginalSize = original;
    item.Ratio = ratio;
    item.Attributes = QStringLiteral("____A");
    item.Crc = QStringLiteral("0000ABCD");
    item.DateTime = 45000.5;  // 2023-03-15 12:00
    return item;
}

// Waits up to 60 seconds and returns only standard output, decoded as UTF-8. A program that fails
// to start or runs too long yields whatever output was read, possibly none.
QString RunText(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class DesktopListTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir work_;
    // rows_ holds pointers into this vector, so records_ must never change size after initTestCase
    // or those pointers dangle.
    std::vector<TShellItem> records_;
    std::vector<TShellItem*> rows_;
    // Reads the rows through the rows_ pointer handed to setRows, so edits to records_ show up in
    // the next table built from it.
    FileListModel model_;

    // Name, type, packed, original and ratio shown; date, attributes, path and CRC hidden.
    static int NarrowWidth(int column) {
        // A width of 0 hides a column. So colRatio gets 100, colDate gets 0, and any column
        // numbered after colRatio gets 0.
        return column <= FileListModel::colRatio && column != FileListModel::colDate ? 100 : 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        TShellItem folder;
        folder.Name = QStringLiteral("docs");
        folder.TypeName = QStringLiteral("文件夹");
        folder.Attributes = QStringLiteral("dir");
        folder.Path = QStringLiteral("docs\\");
        records_ = {folder, File(QStringLiteral("报告.txt"), QStringLiteral("文本"), 1200, 34567, QStringLiteral("97%")),
                    File(QStringLiteral("a&<b>\"q\".txt"), QStringLiteral("Text"), 5, 5, QStringLiteral("0%")),
                    File(QStringLiteral("=SUM(A1)"), QStringLiteral("Data"), 10, 9, QStringLiteral("-11%"))};
        // The pointers are taken only after records_ has its final four elements.
        for (TShellItem& record : records_) rows_.push_back(&record);
        model_.setCaptions({QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("修改日期"),
                            QStringLiteral("压缩大小"), QStringLiteral("原始大小"), QStringLiteral("压缩率"),
                            QStringLiteral("属性"), QStringLiteral("路径"), QStringLiteral("CRC"), QStringLiteral("加密")});
        model_.setRows(&rows_, true);  // with the parent row, which no output contains
    }

    void exportsMatchTheExpectedFiles() {
        const ListExport::Table table = ListExport::TableFromList(model_, NarrowWidth);
        // Four records give four rows, so the parent row added by setRows is left out of the
        // table.
        QCOMPARE(table.rows.size(), 4);
        // Text pads each shown column to a fixed width and ends lines with CRLF. CSV quotes every
        // field, doubles inner quotes and ends each line with a comma. A quote is put before cells
        // that start with = or -, as "=SUM(A1)" and "-11%" show. The folder row has empty sizes
        // and ratio.
        const struct {
            ListExport::Format format;
            QByteArray expected;
        } cases[] = {
            {ListExport::Format::Text,
             "名称            类型  压缩大小  原始大小  压缩率  \r\n"
             "docs          文件夹                              \r\n"
             "报告.txt        文本     1,200    34,567     97%  \r\n"
             "a&<b>\"q\".txt    Text         5         5      0%  \r\n"
             "=SUM(A1)        Data        10         9    -11%  \r\n"},
            {ListExport::Format::Csv,
             "\"名称\",\"类型\",\"压缩大小\",\"原始大小\",\"压缩率\",\r\n"
             "\"docs\",\"文件夹\",\"\",\"\",\"\",\r\n"
             "\"报告.txt\",\"文本\",\"1,200\",\"34,567\",\"97%\",\r\n"
             "\"a&<b>\"\"q\"\".txt\",\"Text\",\"5\",\"5\",\"0%\",\r\n"
             "\"'=SUM(A1)\",\"Data\",\"10\",\"9\",\"'-11%\",\r\n"},
        };
        for (const auto& c : cases) {
            // Names the output list0, list1 and so on from the format's enum value, so each format
            // writes its own file in work_.
            const QString path = work_.filePath(QStringLiteral("list%1").arg(int(c.format)));
            QString error;
            QVERIFY(ListExport::Export(table, c.format, path, &error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(file.readAll()), QString::fromUtf8(c.expected));
        }
        const QByteArray html = ListExport::HtmlFile(table);
        // The HTML starts with the UTF-8 byte-order mark EF BB BF, then a fixed header. The first
        // header cell is left-aligned and the next one right-aligned.
        QVERIFY(html.startsWith("\xEF\xBB\xBF<html>\r\n<head><Title>内部文件相关信息</Title></head>\r\n"
                                "<Body bgcolor=\"white\">\r\n<TABLE CELLSPACING=\"1\"  WIDTH=100% BORDER=1>\r\n"
                                "<tr>\r\n<td align=left >\r\n名称\r\n<br></td>\r\n<td align=right >\r\n类型\r\n"));
        // &, <, >, and " in a name become entities, so the name's <b> never shows up as a tag.
        QVERIFY(html.contains("<td align=left >\r\na&amp;&lt;b&gt;&quot;q&quot;.txt\r\n<br></td>\r\n"));
        QVERIFY(!html.contains("<b>"));
        QVERIFY(html.endsWith("</tr>\r\n</BODY></HTML>\r\n"));
        QString error;
        // An empty path must fail, and so must a path whose folders were never created. The second
        // failure must also fill in the error text.
        QVERIFY(!ListExport::Export(table, ListExport::Format::Csv, QString(), &error));
        QVERIFY(!ListExport::Export(table, ListExport::Format::Csv, work_.filePath("missing/dir/x.csv"), &error));
        QVERIFY(!error.isEmpty());
    }

    void printsTheRowsToPdf() {
        // pdfinfo is also used below, but only pdftotext is checked for.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext not installed");
        // Each print starts from a portrait printer. The lambda takes a plain function pointer, so
        // only lambdas without captures can be passed as width.
        const auto print = [this](const QString& path, int (*width)(int)) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPageOrientation(QPageLayout::Portrait);
            QVERIFY(ListPrint::PrintListView(printer, QString(), ListExport::TableFromList(model_, width), true, true));
            QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);  // given back
        };
        const QString narrow = work_.filePath("narrow.pdf");
        print(narrow, NarrowWidth);
        const QString text = RunText("pdftotext", {"-layout", narrow, "-"});
        for (const char* expected : {"名称", "压缩率", "docs", "报告.txt", "34,567", "a&<b>\"q\".txt", "=SUM(A1)", "-11%"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // The extracted text of the narrow list must contain no "..".
        QVERIFY(!text.contains(QStringLiteral("..")));
        // pdfinfo lists the page width first: 595 here, and 842 for the wide list below.
        QVERIFY(RunText("pdfinfo", {narrow}).contains(QRegularExpression("Page size:\\s+595")));  // portrait

        // Long paths in every column make the list wider than a portrait page.
        for (TShellItem& record : records_) record.Path = QString(60, u'p') + QStringLiteral("\\");
        const QString wide = work_.filePath("wide.pdf");
        // Every column is given 100, so the path column is shown too, with its 61-character
        // values.
        print(wide, [](int) { return 100; });
        QVERIFY(RunText("pdfinfo", {wide}).contains(QRegularExpression("Page size:\\s+842")));  // landscape
        // Clears the paths again so later tests see the records as initTestCase built them.
        for (TShellItem& record : records_) record.Path.clear();
    }

    void propertiesOfCabinetAndStoredArchives() {
        const QString cab = work_.filePath("files.CAB");
        WriteFile(cab, QByteArray(700, 'c'));
        // For CAB the packed size is the file's 700 bytes. The ratio is then 100 - 700*100/1000 =
        // 30, taken against the 1000 passed in.
        const auto cabFacts = norvane::ArchiveProperties::ForEngineArchive(cab, "CAB", 1000, 400, 3);
        QCOMPARE(cabFacts.packedSize, qint64(700));  // the file's size, not the entries' total
        QCOMPARE(cabFacts.ratio, 30);

        // The leading dot in the name is what the cbHide check below expects.
        const QString stored = work_.filePath(".stored.zip");
        WriteFile(stored, QByteArray(300, 's'));
        // Only the owner may read, and nobody may write, which the window must show as read-only.
        QFile::setPermissions(stored, QFileDevice::ReadOwner);
        // For ZIP the packed size is the 250 passed in, not the file's 300 bytes. 250 of 250 gives
        // a ratio of 0.
        const auto facts = norvane::ArchiveProperties::ForEngineArchive(stored, "ZIP", 250, 250, 2);
        QCOMPARE(facts.ratio, 0);
        QCOMPARE(facts.packedSize, qint64(250));
        // Going from 250 to 300 bytes would be -20%, and that is held at 0.
        QCOMPARE(norvane::ArchiveProperties::Ratio(250, 300), 0);  // grown: no negative ratio

        norvane::TfrmProperties window(facts);
        // The progress bar and Label15 both show the ratio of 0, Label14 shows the count of 2 that
        // was passed in, and Label12 starts with the 250-byte size.
        QCOMPARE(window.findChild<QProgressBar*>("ALProgressBar1")->value(), 0);
        QCOMPARE(window.findChild<QLabel*>("Label15")->text(), QStringLiteral("0%"));
        QCOMPARE(window.findChild<QLabel*>("Label14")->text(), QStringLiteral("2"));
        QVERIFY(window.findChild<QLabel*>("Label12")->text().startsWith(QStringLiteral("250 ")));
        QVERIFY(window.findChild<QCheckBox*>("cbReadOnly")->isChecked());
        QVERIFY(window.findChild<QCheckBox*>("cbHide")->isChecked());
        // The archive box stays unchecked and the system box cannot be changed.
        QVERIFY(!window.findChild<QCheckBox*>("cbArc")->isChecked());
        QVERIFY(!window.findChild<QCheckBox*>("cbSystem")->isEnabled());
        // Gives the owner write permission back once the window has been checked.
        QFile::setPermissions(stored, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
};

// Expands to the test's main function. The moc include below is needed because Q_OBJECT is
// declared in this .cpp file.
NORVANE_TEST_MAIN(DesktopListTest)
#include "desktop_list_test.moc"
