// The properties window. Attributes come from the file's mode: read-only when its owner may not
// write it, hidden for a name starting with a dot; archive and system have no meaning here and
// stay unchecked.
#include "dialogs/properties_dialog.h"

#include "dialogs/message_catalogue.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvane {
namespace {

// Formats a byte count with the current locale's digit grouping and appends the catalogue unit
// text. For example, 1234567 in an English locale reads "1,234,567 " followed by that text.
QString Grouped(qint64 value) { return QLocale().toString(value) + u' ' + GetMessageText(QStringLiteral("M43")); }

}  // namespace

int ArchiveProperties::Ratio(qint64 original, qint64 packed) {
    // Worked case: 1000 original and 250 packed give 750 * 100 / 1000 = 75. An empty archive, or
    // one that grew, gives 0, which also keeps the division away from zero. Integer division drops
    // fractions, so 999 saved of 1000 shows 99.
    if (original <= 0 || packed >= original) return 0;
    return int((original - packed) * 100 / original);
}

void ArchiveProperties::ReadFileFacts() {
    const QFileInfo info(path);
    // A file that does not exist leaves the date invalid and readOnly false, because readOnly
    // needs the file to exist. hidden is decided from the name's leading dot alone.
    modified = info.lastModified();
    readOnly = info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
    hidden = info.fileName().startsWith(u'.');
}

ArchiveProperties ArchiveProperties::ForEngineArchive(const QString& path, const QString& typeName,
                                                      qint64 originalTotal, qint64 packedTotal, int entryCount) {
    ArchiveProperties facts;
    facts.path = path;
    facts.typeName = typeName;
    facts.originalSize = originalTotal;
    // The test runs on the whole upper-cased path, so "cab" anywhere in it, a folder name
    // included, swaps in the file's size read from disk. That size is 0 when the file cannot be
    // found.
    facts.packedSize = path.toUpper().contains(QStringLiteral("CAB")) ? QFileInfo(path).size() : packedTotal;
    facts.ratio = Ratio(facts.originalSize, facts.packedSize);
    facts.fileCount = entryCount;
    facts.ReadFileFacts();
    return facts;
}

ArchiveProperties ArchiveProperties::ForOwnArchive(const QString& path, qint64 originalTotal, qint64 packedTotal,
                                                   int fileCount) {
    ArchiveProperties facts;
    facts.path = path;
    facts.typeName = QStringLiteral("VQZ");
    facts.originalSize = originalTotal;
    facts.packedSize = packedTotal;
    facts.ratio = Ratio(originalTotal, packedTotal);
    facts.fileCount = fileCount;
    facts.ReadFileFacts();
    return facts;
}

// Value labels are selectable with the mouse so the shown facts can be copied.
QLabel* TfrmProperties::NewValue(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// path_ keeps the full path because Label1 only ever shows an elided copy of it.
TfrmProperties::TfrmProperties(const ArchiveProperties& facts, QWidget* parent) : QDialog(parent), path_(facts.path) {
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(GetMessageText(QStringLiteral("M197")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(371, 346);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(page, GetMessageText(QStringLiteral("M198")));

    ALProgressBar1 = new QProgressBar(page);
    ALProgressBar1->setObjectName(QStringLiteral("ALProgressBar1"));
    ALProgressBar1->setOrientation(Qt::Vertical);
    ALProgressBar1->setRange(0, 100);
    // The vertical bar shows the same ratio as Label15; %v prints the value, so a ratio of 75
    // reads 75%.
    ALProgressBar1->setValue(facts.ratio);
    ALProgressBar1->setFormat(QStringLiteral("%v%"));
    ALProgressBar1->setTextVisible(true);
    ALProgressBar1->setMinimumWidth(36);

    Label1 = NewValue("Label1");
    Label4 = NewValue("Label4");
    Label6 = NewValue("Label6");
    Label12 = NewValue("Label12");
    Label13 = NewValue("Label13");
    Label14 = NewValue("Label14");
    Label15 = NewValue("Label15");
    Label4->setText(facts.typeName);
    Label6->setText(QLocale().toString(facts.modified, QLocale::ShortFormat));
    Label12->setText(Grouped(facts.packedSize));
    Label13->setText(Grouped(facts.originalSize));
    Label14->setText(QString::number(facts.fileCount));
    Label15->setText(QString::number(facts.ratio) + u'%');
    // The tooltip carries the full path for the times the label text is elided.
    Label1->setToolTip(facts.path);
    Label1->setMinimumWidth(120);

    auto* form = new QFormLayout;
    // Each row joins a new caption label, named and worded from the table, to one of the value
    // labels, in the order listed.
    const struct {
        const char* name;
        const char* id;
        QLabel* value;
    } rows[] = {
        {"lbArcName", "M199", Label1}, {"lbType", "M200", Label4},     {"lbDate", "M201", Label6},
        {"lbPackSize", "M202", Label12}, {"lbUnPackSize", "M203", Label13}, {"lbFileNum", "M204", Label14},
        {"lbRatio", "M205", Label15},
    };
    for (const auto& row : rows) {
        auto* caption = new QLabel(GetMessageText(QLatin1String(row.id)), page);
        caption->setObjectName(QLatin1String(row.name));
        form->addRow(caption, row.value);
    }

    auto* lbAttr = new QLabel(GetMessageText(QStringLiteral("M197")) + u':', page);
    lbAttr->setObjectName(QStringLiteral("lbAttr"));
    cbReadOnly = new QCheckBox(GetMessageText(QStringLiteral("M206")), page);
    cbHide = new QCheckBox(GetMessageText(QStringLiteral("M207")), page);
    // This caption is fixed text, while its three neighbours come from the catalogue.
    cbArc = new QCheckBox(QStringLiteral("存档"), page);
    cbSystem = new QCheckBox(GetMessageText(QStringLiteral("M209")), page);
    const struct {
        QCheckBox* box;
        const char* name;
        bool checked;
    } boxes[] = {{cbReadOnly, "cbReadOnly", facts.readOnly}, {cbHide, "cbHide", facts.hidden},
                 {cbArc, "cbArc", false}, {cbSystem, "cbSystem", false}};
    auto* attributes = new QHBoxLayout;
    for (const auto& b : boxes) {
        b.box->setObjectName(QLatin1String(b.name));
        b.box->setChecked(b.checked);
        // All four boxes only report the file's state. They are disabled, and nothing here writes
        // attributes back.
        b.box->setEnabled(false);
        attributes->addWidget(b.box);
    }
    attributes->addStretch();
    form->addRow(lbAttr, attributes);

    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->addWidget(ALProgressBar1);
    pageLayout->addLayout(form, 1);

    BitBtn1 = new QPushButton(GetMessageText(QStringLiteral("M76")), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // Elides once during construction; resizeEvent repeats this whenever the dialog's size
    // changes.
    ShowPath();
}

void TfrmProperties::ShowPath() {
    // Middle elision keeps both the start of the path and the file name, e.g. "/home/…/a.zip". The
    // width never drops below 60 pixels.
    Label1->setText(Label1->fontMetrics().elidedText(path_, Qt::ElideMiddle, qMax(60, Label1->width())));
}

void TfrmProperties::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, then the path is elided again for the label's current width.
    QDialog::resizeEvent(event);
    ShowPath();
}

}  // namespace norvane
