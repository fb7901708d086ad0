// The option page and the extension rules. Which writer serves a format comes from the engine's
// format rows (the type of each of the eight items); whether its password button is offered,
// from the row's encrypt capability.
#include "dialogs/compress_options.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/set_password_dialog.h"
#include "dialogs/standard_captions.h"
#include "engine/components/compressors.h"
#include "platform/long_path.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace norvane {

// Order matters: kOwnFormatIndex, kBhIndex, kGzIndex and kZipIndex, the literal indexes
// DefineCompressorIndex returns, the combo items and the browse filters all count positions in
// this array, so moving an item here means moving it in all of them.
const CompressFormat kCompressFormats[kCompressFormatCount] = {
    {"vqz", atNA}, {"bh", atBh}, {"cab", atCab}, {"lha", atLha},
    {"gz", atGZip}, {"zip", atZip}, {"tar", atTar}, {"jar", atJar},
};

namespace {

// Looks up a catalogue text by its Latin-1 id, such as "M222".
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }

// Replaces a combo's items but keeps the selected position. Signals are blocked, so clear() and
// addItems() raise no currentIndexChanged. A list with nothing selected (index -1) ends up on its
// first item.
void SetItems(QComboBox *box, const QStringList &items) {
    const int index = box->currentIndex();
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

QStringList Texts(std::initializer_list<const char *> ids) {
    QStringList texts;
    for (const char *id : ids) texts << Text(id);
    return texts;
}

}  // namespace

// The position of the upper-cased extension in the table, plus one, picks the case. Entries are
// four characters apart, so case n belongs to the entry starting at n-1. For example, ".lzh" is
// found at 12, case 13, giving lha (3), and ".gz" is found at 24, case 25, giving kGzIndex. ".zoo"
// is found at 20, case 21, which has no case and falls to ZIP. Text that is not found gives -1,
// case 0, also ZIP.
int DefineCompressorIndex(const QString &extension) {
    static const QString kTable = QStringLiteral(".BH .CAB.LHA.LZH.ZIP.ZOO.GZ .TAR.JAR");
    // An empty extension is answered with ZIP before any search.
    if (extension.isEmpty()) return kZipIndex;
    switch (kTable.indexOf(extension.toUpper()) + 1) {
    case 1: return kBhIndex;
    case 5: return 2;
    case 9:
    case 13: return 3;
    case 17: return kZipIndex;
    case 25: return kGzIndex;
    case 29: return 6;
    case 33: return 7;
    default: return kZipIndex;
    }
}

// At most one leading dot is stripped, and lower-casing makes the compare case-insensitive. "ZIP",
// ".zip" and ".Zip" give 5 and "vqz" gives kOwnFormatIndex. "..zip" keeps one dot and gives -1.
int FormatIndexOfExtension(const QString &extension) {
    QString item = extension.toLower();
    if (item.startsWith(u'.')) item.remove(0, 1);
    for (int i = 0; i < kCompressFormatCount; ++i)
        if (item == QLatin1String(kCompressFormats[i].item)) return i;
    return -1;
}

// Only the file name part is searched, so a dot in a folder name never counts. The last dot wins:
// "a.tar.gz" gives ".gz". A name whose only dot is its first character, such as ".profile", is
// taken whole.
QString ExtensionOf(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Upper-case, each with its dot. WriterSettings passes every one of them to the writer as a type
// to store without compression.
QStringList StoredArchiveExtensions() {
    return {QStringLiteral(".ACE"), QStringLiteral(".ARC"), QStringLiteral(".ARJ"), QStringLiteral(".BH"),
            QStringLiteral(".CAB"), QStringLiteral(".ENC"), QStringLiteral(".GZ"),  QStringLiteral(".HA"),
            QStringLiteral(".JAR"), QStringLiteral(".LHA"), QStringLiteral(".LZH"), QStringLiteral(".PAK"),
            QStringLiteral(".PK3"), QStringLiteral(".PK_"), QStringLiteral(".RAR"), QStringLiteral(".TGZ"),
            QStringLiteral(".UUE"), QStringLiteral(".UU"),  QStringLiteral(".WAR"), QStringLiteral(".XXE"),
            QStringLiteral(".Z"),   QStringLiteral(".ZIP"), QStringLiteral(".ZOO")};
}

// One filter per format, in the order of kCompressFormats, so filter i stands for format index i.
// Item "zip" becomes "zip ", then the M236 text, then " (*.zip)".
QStringList FormatFilters() {
    QStringList filters;
    for (const CompressFormat &format : kCompressFormats) {
        const QString item = QString::fromLatin1(format.item);
        filters << QStringLiteral("%1 %2 (*.%1)").arg(item, Text("M236"));
    }
    return filters;
}

bool AcceptArchiveName(QWidget *dialog, QString &name, TCompressOptions &options, bool nameEnabled,
                       UnknownExtension unknownExtension,
                       const std::function<QString(const QString &name)> &existsQuestion, bool &replaceExisting) {
    // Cleared first, so every refusing return leaves it false.
    replaceExisting = false;
    const auto inform = [dialog](const QString &text) {
        QMessageBox box(QMessageBox::Information, StandardCaption(StandardCaptionId::Information), text,
                        QMessageBox::Ok, dialog);
        box.exec();
    };
    if (name.trimmed().isEmpty()) {
        inform(Text("M222"));
        return false;
    }
    if (IsOnCdRom(name)) {
        inform(Text("M248"));
        return false;
    }
    QString extension = ExtensionOf(name);
    // A ".vqz" name returns before the options are touched, so the format list keeps whatever the
    // user had selected.
    if (extension.compare(QLatin1String(".vqz"), Qt::CaseInsensitive) == 0) return true;
    int index = FormatIndexOfExtension(extension);
    // The extension is unknown or missing. ReplaceWithItem swaps it for the selected item:
    // "backup.dat" with zip selected becomes "backup.zip". AppendZip keeps it and adds ZIP:
    // "backup.dat" becomes "backup.dat.zip". A name without an extension just gets the suffix.
    if (index < 0) {
        if (unknownExtension == UnknownExtension::ReplaceWithItem) {
            index = options.FormatIndex();
            if (!extension.isEmpty()) name.chop(extension.size());
        } else {
            index = kZipIndex;
        }
        name += u'.' + QLatin1String(kCompressFormats[index].item);
        // The own format was selected and the name now ends in ".vqz". It is accepted like a typed
        // ".vqz" name, with no writer set up and no existence check.
        if (index == kOwnFormatIndex) return true;
    }
    // SetFormatIndex blocks the combo's signals, so SelectFormat does not run here.
    // DefineCompressor then maps ".zip" and the other items back to the same index through its
    // table, and sets up the writer and the password button.
    options.SetFormatIndex(index);
    options.DefineCompressor(u'.' + QLatin1String(kCompressFormats[options.FormatIndex()].item));
    const QFileInfo target(name);
    // Only a new archive, whose name field is enabled, is checked against an existing file. This
    // function only asks and checks the folder; the flow does the replacing when replaceExisting
    // comes back true.
    if (nameEnabled && target.exists()) {
        QMessageBox box(QMessageBox::Question, StandardCaption(StandardCaptionId::Confirm), existsQuestion(name),
                        QMessageBox::Yes | QMessageBox::No, dialog);
        box.setObjectName(QStringLiteral("ReplaceArchiveBox"));
        if (box.exec() != QMessageBox::Yes) return false;
        // Replacing means renaming over it, which needs its folder to be writable.
        if (target.isDir() || !QFileInfo(target.absolutePath()).isWritable()) {
            inform(Text("M225"));
            return false;
        }
        replaceExisting = true;
    }
    return true;
}

TCompressOptions::TCompressOptions(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CompressOptions"));
    const auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    // Builds a check box that stays hidden and whose text is its own object name.
    const auto check = [this](const char *name, bool checked) {
        auto *c = new QCheckBox(QString::fromLatin1(name), this);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(checked);
        c->hide();
        return c;
    };
    lbArcType = label("lbArcType", "压缩格式");
    CBCompressFormat = combo("CBCompressFormat");
    // Filling the list makes item 0 (the own format) current before the change signal is connected
    // below. So SelectFormat does not run during construction, and the writer stays None.
    for (const CompressFormat &format : kCompressFormats) CBCompressFormat->addItem(QString::fromLatin1(format.item));
    lbCompress = label("lbCompress", "压缩强度");
    CBDeflateType = combo("CBDeflateType");
    CBDeflateType->addItems({QStringLiteral("存储（不压缩）"), QStringLiteral("快速（压缩率低）"),
                             QStringLiteral("正常（压缩率较好）"), QStringLiteral("慢（压缩率最好）")});
    // Starting values are strength "normal" (2), relative paths (1) and lossy images.
    CBDeflateType->setCurrentIndex(2);
    lbPath = label("lbPath", "路径");
    cbStoredDirs = combo("cbStoredDirs");
    cbStoredDirs->addItems({QStringLiteral("不存储路径"), QStringLiteral("存储相对路径"), QStringLiteral("存储全路经")});
    cbStoredDirs->setCurrentIndex(1);
    RadioGroup1 = new QGroupBox(QStringLiteral("彩色图像压缩"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    rbLossy = new QRadioButton(QStringLiteral("高压缩率，还原后仍像是原图"), RadioGroup1);
    rbLossy->setObjectName(QStringLiteral("RadioItem0"));
    rbLossless = new QRadioButton(QStringLiteral("低压缩率，还原后完全同原图"), RadioGroup1);
    rbLossless->setObjectName(QStringLiteral("RadioItem1"));
    rbLossy->setChecked(true);
    auto *radios = new QVBoxLayout(RadioGroup1);
    radios->addWidget(rbLossy);
    radios->addWidget(rbLossless);
    btnPassword = new QPushButton(QStringLiteral("密码"), this);
    btnPassword->setObjectName(QStringLiteral("btnPassword"));
    // It stays off until InitializeNewCompressComponent finds a writer row that can encrypt.
    btnPassword->setEnabled(false);

    cbRecurseDirs = check("cbRecurseDirs", true);
    cbStoreEmptySubDir = check("cbStoreEmptySubDir", true);
    cbIncludeHiddenDirs = check("cbIncludeHiddenDirs", true);
    cbEncryptHeaders = check("cbEncryptHeaders", false);
    lbDateAttr = label("lbDateAttr", "日期属性");
    cbDateAttr = combo("cbDateAttr");
    cbDateAttr->addItems({QStringLiteral("文件日期"), QStringLiteral("系统日期"), QStringLiteral("最大文件日期")});
    lbSwitch = label("lbSwitch", "更新方式");
    cbSwitch = combo("cbSwitch");
    cbSwitch->addItems({QStringLiteral("增加文件"), QStringLiteral("刷新文件"), QStringLiteral("移动文件")});
    Label5 = label("Label5", "压缩方法");
    cbMethod = new QListWidget(this);
    cbMethod->setObjectName(QStringLiteral("cbMethod"));
    for (QWidget *hidden : std::initializer_list<QWidget *>{lbDateAttr, cbDateAttr, lbSwitch, cbSwitch, Label5, cbMethod})
        hidden->hide();

    auto *form = new QFormLayout;
    form->addRow(lbArcType, CBCompressFormat);
    form->addRow(lbCompress, CBDeflateType);
    form->addRow(lbPath, cbStoredDirs);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addStretch();
    passwordRow->addWidget(btnPassword);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(RadioGroup1);
    layout->addLayout(passwordRow);
    layout->addStretch();

    // Connected last, so none of the initial selections above reach the handlers.
    connect(CBCompressFormat, &QComboBox::currentIndexChanged, this, &TCompressOptions::SelectFormat);
    connect(btnPassword, &QPushButton::clicked, this, &TCompressOptions::ShowPasswordDialog);
}

int TCompressOptions::FormatIndex() const { return CBCompressFormat->currentIndex(); }

void TCompressOptions::SetFormatIndex(int index) {
    const QSignalBlocker blocker(CBCompressFormat);
    CBCompressFormat->setCurrentIndex(index);
}

// changing_ is true only while DefineCompressor sets the list itself. The currentIndexChanged that
// this raises returns here without redoing the work.
void TCompressOptions::SelectFormat(int index) {
    if (changing_) return;
    SetFormatIndex(index);
    // Image modes only concern the own format, and BH and GZ get no strength choice.
    RadioGroup1->setEnabled(index == kOwnFormatIndex);
    CBDeflateType->setEnabled(index != kBhIndex && index != kGzIndex);
    if (index == kOwnFormatIndex) {
        compressor_ = engine::WriterClass::None;
        compressorType_ = atNA;
        btnPassword->setEnabled(false);
    } else {
        // Other formats go through the extension table. For example, item "cab" is passed as
        // ".cab", which selects index 2 and its writer.
        DefineCompressor(u'.' + CBCompressFormat->itemText(index));
    }
    emit FormatChanged(index);
}

// Takes the engine type from the table entry and the writer from that type. It then selects the
// item under changing_, so SelectFormat ignores the signal this causes, and refreshes the
// writer-dependent controls.
void TCompressOptions::DefineCompressor(const QString &extension) {
    const int index = DefineCompressorIndex(extension);
    compressorType_ = kCompressFormats[index].type;
    compressor_ = engine::WriterClassFor(compressorType_);
    changing_ = true;
    CBCompressFormat->setCurrentIndex(index);
    changing_ = false;
    InitializeNewCompressComponent();
}

void TCompressOptions::InitializeNewCompressComponent() {
    // A writer is built only to read its defaults. Its date attribute and update mode become the
    // hidden lists' selections, and a mode past swMove has no list entry, so it becomes swAdd.
    // With no writer, as for None, the lists keep their selections.
    const std::unique_ptr<TCompBase> writer = NewCompressor(compressor_);
    cbMethod->clear();
    if (writer) {
        cbDateAttr->setCurrentIndex(writer->DateAttribute);
        cbSwitch->setCurrentIndex(writer->Switch > swMove ? swAdd : writer->Switch);
    }
    // The password button follows the engine row's encrypt capability rather than the writer, and
    // a type without a row disables it. Header encryption is offered for ZIP only.
    const engine::FormatHandler *row = engine::HandlerForType(compressorType_);
    btnPassword->setEnabled(row && row->caps.encrypt);
    cbEncryptHeaders->setEnabled(compressorType_ == atZip);
}

bool TCompressOptions::CompressorDeflates() const {
    // Builds a writer on every call to read its default method. It returns false when there is no
    // writer, as for the own format.
    const std::unique_ptr<TCompBase> writer = NewCompressor(compressor_);
    return writer && writer->CompressMethod == cmDeflate;
}

void TCompressOptions::ReloadTexts() {
    lbArcType->setText(Text("M136"));
    lbCompress->setText(Text("M138"));
    lbPath->setText(Text("M140"));
    lbDateAttr->setText(Text("M137"));
    lbSwitch->setText(Text("M139"));
    Label5->setText(Text("M141"));
    // SetItems keeps each list's selected index while its texts are swapped.
    SetItems(CBDeflateType, Texts({"M145", "M146", "M147", "M148"}));
    SetItems(cbStoredDirs, Texts({"M152", "M153", "M154"}));
    SetItems(cbDateAttr, Texts({"M142", "M143", "M144"}));
    SetItems(cbSwitch, Texts({"M149", "M150", "M151"}));
    RadioGroup1->setTitle(Text("M304"));
    rbLossy->setText(Text("M305"));
    rbLossless->setText(Text("M306"));
    btnPassword->setText(Text("M218"));
}

// Level is -1 when nothing is selected. PathMode shifts the 0-2 index to 1-3. ImageMode is 1 for
// lossy, and NoRecurse inverts the hidden recursion box.
int TCompressOptions::Level() const { return CBDeflateType->currentIndex(); }
int TCompressOptions::PathMode() const { return cbStoredDirs->currentIndex() + 1; }
int TCompressOptions::ImageMode() const { return rbLossy->isChecked() ? 1 : 0; }
int TCompressOptions::NoRecurse() const { return cbRecurseDirs->isChecked() ? 0 : 1; }

session::EngineWriterSettings TCompressOptions::WriterSettings(const QStringList &files, const QString &archive,
                                                               bool includeHiddenDirs) const {
    session::EngineWriterSettings s;
    s.writer = compressor_;
    s.recurse = cbRecurseDirs->isChecked();
    s.storeEmptySubDirs = cbStoreEmptySubDir->isChecked();
    s.includeHiddenDirs = includeHiddenDirs;
    s.attributes = {fsZeroAttr, fsArchive, fsDirectory, fsHidden, fsReadOnly, fsSysFile};
    // A list with nothing selected (-1) counts as its first entry, here and for the date
    // attribute.
    s.mode = static_cast<TSwitch>(qMax(0, cbSwitch->currentIndex()));
    s.dateAttribute = static_cast<TDateAttribute>(qMax(0, cbDateAttr->currentIndex()));
    // The list index becomes a stored-path mode, clamped to 0-2: 0 stores no paths, 1 paths
    // relative to the default folder, 2 absolute paths without drive.
    static constexpr TStoredDirNames kPathModes[] = {sdNone, sdExplorer_UserDefineDefaultDir, sdAbsoluteNoDrv};
    s.storedDirNames = kPathModes[qBound(0, cbStoredDirs->currentIndex(), 2)];
    const int strength = CBDeflateType->currentIndex();
    // Strength 0, or no selection, stores without compression and leaves the deflate type at its
    // default. Strengths 1, 2 and 3 choose fast, normal and maximum deflate, and any higher index
    // also gives maximum.
    if (strength <= 0)
        s.method = cmStore;
    else
        s.deflateType = strength == 1 ? dtDeflateF : strength == 2 ? dtDeflateN : dtDeflateX;
    s.encryptHeaders = cbEncryptHeaders->isChecked();
    for (const QString &extension : StoredArchiveExtensions()) s.storeFilesOfType.push_back(extension.toStdString());
    // Trailing slashes are stripped, so "/home/a/docs/" becomes "/home/a/docs", whose absolutePath
    // is "/home/a"; the stored names then begin with "docs/". A lone "/" is kept. With an empty
    // list, defaultDir stays unset.
    if (!files.isEmpty()) {
        // The first item's folder; for a folder that is its parent, so the folder keeps its name.
        QString first = files.first();
        while (first.size() > 1 && first.endsWith(u'/')) first.chop(1);
        // encodeName converts the folder to the local file-name encoding before it becomes a
        // std::string.
        s.defaultDir = QFile::encodeName(QFileInfo(first).absolutePath()).toStdString();
    }
    // The writer's temporary folder is the archive's own folder; with no archive name it stays
    // unset.
    if (!archive.isEmpty()) s.tempDir = QFile::encodeName(QFileInfo(archive).absolutePath()).toStdString();
    return s;
}

void TCompressOptions::ShowPasswordDialog() {
    // Does nothing until a caller sets PasswordDialog.
    if (PasswordDialog) PasswordDialog->exec();
}

}  // namespace norvane
