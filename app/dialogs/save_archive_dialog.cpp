// Browsing keeps a chosen name whose extension fits the filter, selects the format of a name with
// one of the eight extensions, completes a name without one and leaves other names alone.
#include "dialogs/save_archive_dialog.h"

#include "dialogs/compress_options.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/set_password_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }
}  // namespace

TfrmSaveArchive::TfrmSaveArchive(TfrmSetPassword *passwordDialog, QWidget *parent)
    : QDialog(parent), passwordDialog_(passwordDialog) {
    setObjectName(QStringLiteral("frmSaveArchive"));
    setWindowTitle(QStringLiteral("新建压缩包"));
    Label1 = new QLabel(QStringLiteral("压缩包名称"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    eArchiveName = new QLineEdit(this);
    eArchiveName->setObjectName(QStringLiteral("eArchiveName"));
    eArchiveName->setMinimumWidth(340);
    SBSelectFile = new QToolButton(this);
    SBSelectFile->setObjectName(QStringLiteral("SBSelectFile"));
    SBSelectFile->setText(QStringLiteral("..."));
    // The compression level list is replaced here with four entries, and the third is selected by
    // default.
    Options = new TCompressOptions(this);
    Options->PasswordDialog = passwordDialog;
    Options->lbCompress->setText(QStringLiteral("压缩方式"));
    Options->CBDeflateType->clear();
    Options->CBDeflateType->addItems({QStringLiteral("最快"), QStringLiteral("快速"), QStringLiteral("正常"), QStringLiteral("慢")});
    Options->CBDeflateType->setCurrentIndex(2);
    btnOK = new QPushButton(QStringLiteral("添加"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(eArchiveName, 1);
    nameRow->addWidget(SBSelectFile);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(nameRow);
    layout->addWidget(Options);
    layout->addLayout(buttons);
    setFixedWidth(440);

    connect(SBSelectFile, &QToolButton::clicked, this, &TfrmSaveArchive::Browse);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSaveArchive::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A format change disables the name field and browse button for the gz format. It re-enables
    // them only if SetArchiveName allowed editing.
    connect(Options, &TCompressOptions::FormatChanged, this, [this](int index) {
        const bool gz = index == kGzIndex;
        eArchiveName->setEnabled(!gz && nameEnabled_);
        SBSelectFile->setEnabled(!gz && nameEnabled_);
        const QString name = eArchiveName->text();
        // Swaps the current extension for the format's item. If ExtensionOf gives ".zip" for
        // "backup.zip", its 4 characters are cut and "backup" gets '.' plus the new item. A name
        // without an extension just gains one.
        if (!name.isEmpty()) {
            const QString extension = ExtensionOf(name);
            eArchiveName->setText(name.left(name.size() - extension.size()) + u'.' +
                                  QLatin1String(kCompressFormats[index].item));
        }
    });
}

void TfrmSaveArchive::SetArchiveName(const QString &name, bool nameEnabled) {
    // Stored so that leaving the gz format restores the caller's choice instead of always enabling
    // the name.
    nameEnabled_ = nameEnabled;
    eArchiveName->setText(name);
    eArchiveName->setEnabled(nameEnabled);
    SBSelectFile->setEnabled(nameEnabled);
    // The format box is locked together with the name field.
    Options->CBCompressFormat->setEnabled(nameEnabled);
}

QString TfrmSaveArchive::ArchiveName() const { return eArchiveName->text(); }

QString TfrmSaveArchive::Password() const {
    // Returns no password for the own format, when there is no password dialog, or while the
    // password button is disabled, even if one was typed earlier.
    if (!passwordDialog_ || Options->FormatIndex() == kOwnFormatIndex || !Options->btnPassword->isEnabled())
        return QString();
    return passwordDialog_->Password();
}

void TfrmSaveArchive::ChooseWriterForName() {
    const QString extension = ExtensionOf(eArchiveName->text());
    // The own format is chosen by its extension in any letter case. Any other extension picks an
    // engine compressor; RadioGroup1 is then disabled, and the level list is enabled only when
    // that compressor deflates.
    if (extension.compare(QLatin1String(".vqz"), Qt::CaseInsensitive) == 0) {
        Options->SelectFormat(kOwnFormatIndex);
        return;
    }
    Options->DefineCompressor(extension);
    Options->RadioGroup1->setEnabled(false);
    Options->CBDeflateType->setEnabled(Options->CompressorDeflates());
}

void TfrmSaveArchive::showEvent(QShowEvent *event) {
    setWindowTitle(Text("M221"));
    Label1->setText(Text("M220"));
    btnOK->setText(Text("M219"));
    btnCancel->setText(Text("M77"));
    Options->ReloadTexts();
    // Each showing resets the stored-folders choice to its second entry and clears the replace
    // answer. It then fits the writer to the current name.
    Options->cbStoredDirs->setCurrentIndex(1);
    replaceExisting_ = false;
    ChooseWriterForName();
    QDialog::showEvent(event);
}

void TfrmSaveArchive::Browse() {
    QFileDialog dialog(this, Text("M221") + QStringLiteral("..."), QDir::currentPath());
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = FormatFilters();
    dialog.setNameFilters(filters);
    const int named = FormatIndexOfExtension(ExtensionOf(eArchiveName->text()));
    // Preselects the filter for the typed name's format, or for the current format when the
    // extension is unknown. An index past the end of the list yields an empty filter.
    dialog.selectNameFilter(filters.value(named >= 0 ? named : Options->FormatIndex()));
    if (!eArchiveName->text().isEmpty()) dialog.selectFile(eArchiveName->text());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // A filter text that is not in the list counts as the first filter.
    const int filter = qMax(0, filters.indexOf(dialog.selectedNameFilter()));
    QString chosen = dialog.selectedFiles().first();
    const QString extension = ExtensionOf(chosen);
    const int own = FormatIndexOfExtension(extension);
    // There are four cases. The extension matches the filter; or it names another known format,
    // which wins over the filter; or there is none, so the filter's item is appended; or it is
    // unknown, and the choice is dropped, leaving the field unchanged.
    if (own == filter) {
        Options->SelectFormat(filter);
    } else if (own >= 0) {
        Options->SelectFormat(own);
    } else if (extension.isEmpty()) {
        Options->SelectFormat(filter);
        chosen += u'.' + QLatin1String(kCompressFormats[filter].item);
    } else {
        return;
    }
    eArchiveName->setText(chosen);
}

void TfrmSaveArchive::Accept() {
    QString name = eArchiveName->text();
    // Builds the replace question: the file name, a colon, then three catalogue texts separated by
    // a blank line and a line break.
    const auto question = [](const QString &target) {
        return QFileInfo(target).fileName() + u':' + Text("M44") + QStringLiteral("\n\n") + Text("M69") + u'\n' +
               Text("M224");
    };
    // AcceptArchiveName may rewrite name, and a false result keeps the dialog open.
    // replaceExisting_, which showEvent resets, is passed along with it.
    if (!AcceptArchiveName(this, name, *Options, eArchiveName->isEnabled(), UnknownExtension::AppendZip, question,
                           replaceExisting_))
        return;
    // The final name goes back into the field so that ArchiveName() returns it after the dialog
    // closes.
    eArchiveName->setText(name);
    accept();
}

}  // namespace norvane
