// The conversion dialog and its log: each step of the conversion becomes an output-window line,
// the current file the progress window's label. A step that fails ends the conversion with the
// engine's error as the last line; the converter leaves no target behind then.
#include "dialogs/arc_to_arc_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs/tool_dialog_support.h"
#include "flows/window_job.h"
#include "session/convert_job.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

namespace norvane {

using session::ConvertTarget;

// Only an upper-case "TAR.GZ" counts, because QString::contains is case-sensitive here.
// "backup.TAR.GZ" first becomes "backup.TAR", whose last extension is then replaced by ext.
// "backup.tar.gz" only has its ".gz" replaced.
QString ConvertTargetName(const QString& name, const QString& ext) {
    QString base = name;
    if (base.contains(QStringLiteral("TAR.GZ"))) base = WithExtension(base, QString());
    return WithExtension(base, ext);
}

namespace {

// Looks up the catalogue text for a message id given as a Latin-1 literal.
QString Msg(const char* id) { return GetMessageText(QString::fromLatin1(id)); }

// Receives the converter's callbacks on the window thread and turns each one into progress-window
// text and output-window lines. The three counters number the extracted, converted and tested
// files separately, and each starts at 1.
class ConvertLog : public ToolWindowObserver, public session::ConvertListener {
public:
    ConvertLog(QWidget* parent, TfrmProgress& progress, TfrmViewOutput* output)
        : ToolWindowObserver(parent, progress), output_(output) {}

    void phaseStarted(Phase phase, const std::string& archive) override {
        const QString name = QString::fromStdString(archive);
        if (phase == Extracting) Log(Msg("M64") + QStringLiteral(" --> ") + name);
        if (phase == Compressing) {
            // The output window is cleared when compression begins, so the extraction lines logged
            // so far are dropped and the compression and test lines start on an empty window.
            if (output_) output_->Clear();
            Log(Msg("M61") + QStringLiteral(" --> ") + name);
        }
        if (phase == Testing) Log(Msg("M71") + QStringLiteral(" --> ") + name);
    }
    // Every phase end writes the same closing line. Only after extraction are the step label and
    // bar reset, so compression starts with an empty label at 0 percent.
    void phaseEnded(Phase phase) override {
        if (phase == Extracting) {
            progress_.SetStep(QString());
            progress_.SetPercent(0);
        }
        Log(QStringLiteral("--> ") + Msg("M63") + QStringLiteral(" <--"));
    }
    void tempRemoved(const std::string& folder) override {
        progress_.SetStep(Msg("M67") + QStringLiteral(": ") + QString::fromStdString(folder));
        Log(Msg("M68") + QStringLiteral(": ") + QString::fromStdString(folder));
    }
    void itemStarted(session::Step step, const std::string& file) override {
        const QString name = QString::fromStdString(file);
        if (step == session::Step::Extracting) {
            progress_.SetStep(Msg("M65") + QStringLiteral(": ") + name);
            // Pre-increment makes the first extracted file "(1)". The progress label shows only
            // the current file, while the log keeps every one.
            Log(QStringLiteral("(%1) ").arg(++extracted_) + Msg("M65") + QStringLiteral(": ") + name);
        } else if (step == session::Step::Converting) {
            progress_.SetStep(Msg("M17") + name);
            Log(QStringLiteral("(%1) ").arg(++compressed_) + Msg("M17") + name);
        }
    }
    void itemFailed(session::Step, const std::string& name, const std::string& reason) override {
        Log(QString::fromStdString(name) + QStringLiteral(": ") + QString::fromStdString(reason));
    }
    // The word after " ..." is message M72 when the test passed and M73 when it failed.
    void tested(const std::string& file, bool ok) override {
        progress_.SetStep(Msg("M71") + QStringLiteral(":  ") + QString::fromStdString(file));
        Log(QStringLiteral("(%1) ").arg(++tested_) + QString::fromStdString(file) + QStringLiteral(" ...") +
            Msg(ok ? "M72" : "M73"));
    }
    // The progress window is hidden while the modal prompt is open and is shown again only if it
    // was visible before. The prompt shows the entry's file name without its folders. On cancel
    // the password is left untouched and false is returned.
    bool askPassword(const std::string& entry, std::string& password) override {
        const bool shown = progress_.isVisible();
        if (shown) progress_.hide();
        bool ok = false;
        const QString text = QInputDialog::getText(parent_, QString(), QFileInfo(QString::fromStdString(entry)).fileName(),
                                                   QLineEdit::Password, QString(), &ok);
        if (shown) progress_.show();
        if (ok) password = text.toStdString();
        return ok;
    }
    // A volume that already exists is taken without asking. Otherwise the user may edit the
    // prefilled expected name; cancel returns false and leaves volume unchanged.
    bool askNextVolume(std::string& volume, bool exists) override {
        if (exists) return true;
        const QString current = QString::fromStdString(volume);
        bool ok = false;
        const QString name = QInputDialog::getText(parent_, QFileInfo(current).fileName(), Msg("M37"),
                                                   QLineEdit::Normal, current, &ok);
        if (ok) volume = name.toStdString();
        return ok;
    }
    // Lines are dropped when there is no output window. Convert also calls this to append the
    // engine's error after the job.
    void Log(const QString& line) {
        if (output_) output_->AppendLine(line);
    }

private:
    TfrmViewOutput* output_;
    int extracted_ = 0, compressed_ = 0, tested_ = 0;
};

// The converter's phases, raised on the worker thread, carried to the log on the window thread in
// order with the job's other lines. The posted calls name the log, which outlives the job.
class PhaseRelay : public session::ConvertListener {
public:
    // Only the three phase callbacks are forwarded. post_ is held by reference, so the Post passed
    // in must stay alive while the relay is used, as the job lambda's parameter does in Convert.
    PhaseRelay(session::ConvertListener& to, const WindowJob::Post& post) : to_(to), post_(post) {}
    void phaseStarted(Phase phase, const std::string& archive) override {
        // The archive name is captured by value, so the posted call does not depend on the
        // converter's string after phaseStarted returns.
        post_([&to = to_, phase, archive] { to.phaseStarted(phase, archive); });
    }
    void phaseEnded(Phase phase) override {
        post_([&to = to_, phase] { to.phaseEnded(phase); });
    }
    void tempRemoved(const std::string& folder) override {
        post_([&to = to_, folder] { to.tempRemoved(folder); });
    }

private:
    session::ConvertListener& to_;
    const WindowJob::Post& post_;
};

// This text is appended to the M13 text to form a single file-dialog name filter, hence the
// leading space and the parentheses around the patterns.
const char* kSourceFilter =
    " (*.ace *.arc *.arj *.bh *.cab *.gz *.jar *.lha *.lzh *.rar *.tar *.tgz *.uue *.uu *.xxe *.z *.zip *.zoo *.vqz)";

}  // namespace

TfrmArcToArc::TfrmArcToArc(QWidget* parent, TfrmViewOutput* output) : QDialog(parent), output_(output) {
    setObjectName(QStringLiteral("frmArcToArc"));
    setWindowTitle(QStringLiteral("压缩包格式转换"));
    const NameRow source = MakeNameRow(this, QStringLiteral("Label1"), QStringLiteral("源压缩包名称"),
                                       QStringLiteral("Edit1"), QStringLiteral("SpeedButton1"));
    const NameRow target = MakeNameRow(this, QStringLiteral("Label2"), QStringLiteral("新压缩包名称"),
                                       QStringLiteral("Edit2"), QStringLiteral("SpeedButton2"));
    Label1 = source.label;
    Edit1 = source.edit;
    Label2 = target.label;
    Edit2 = target.edit;
    Label3 = new QLabel(QStringLiteral("新压缩包格式"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    CBArcType = new QComboBox(this);
    CBArcType->setObjectName(QStringLiteral("CBArcType"));
    Label3->setBuddy(CBArcType);
    // Items are added in ConvertTarget order, so a combo index and ConvertTarget(index) stay
    // interchangeable. The extension lambda, the format handler and Convert all rely on this.
    for (int i = 0; i < session::kConvertTargetCount; ++i) {
        const auto kind = ConvertTarget(i);
        CBArcType->addItem(kind == ConvertTarget::TarGz ? QStringLiteral("TarGzip")
                           : kind == ConvertTarget::Zip ? QStringLiteral("Zip")
                                                        : QString::fromLatin1(session::ConvertTargetName(kind)));
        // A format this build cannot write stays in the list, greyed.
        if (!session::CanConvertTo(kind))
            qobject_cast<QStandardItemModel*>(CBArcType->model())->item(i)->setEnabled(false);
    }
    // Checked by default. Convert tests only when the box is also enabled, and choosing Cab turns
    // it off.
    CheckBox1 = new QCheckBox(QStringLiteral("完整性检查(Integrity Check)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("转换(&C)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("帮助(&H)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(source.browse, 1, 1);
    grid->addWidget(Label2, 2, 0, 1, 2);
    grid->addWidget(Edit2, 3, 0);
    grid->addWidget(target.browse, 3, 1);
    auto* format = new QHBoxLayout;
    format->addWidget(Label3);
    format->addWidget(CBArcType);
    format->addStretch();
    format->addWidget(CheckBox1);
    grid->addLayout(format, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Reads the combo at call time, so each handler gets the extension of the format chosen when
    // it runs.
    auto extension = [this] {
        return QString::fromLatin1(session::ConvertTargetExtension(ConvertTarget(CBArcType->currentIndex())));
    };
    connect(source.browse, &QToolButton::clicked, this, [this, extension] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), Edit1->text(),
                                                          GetMessageText(QStringLiteral("M13")) + QLatin1String(kSourceFilter));
        if (name.isEmpty()) return;
        Edit1->setText(name);
        // The target is proposed from the source with its last extension swapped. For example, a
        // picked d/a.rar becomes d/a with the current format's extension.
        Edit2->setText(WithExtension(name, extension()));
    });
    connect(target.browse, &QToolButton::clicked, this, [this] {
        // Overwrite confirmation is turned off in the save dialog, so an existing target name is
        // taken as picked.
        const QString name = QFileDialog::getSaveFileName(this, QString(), Edit2->text(),
                                                          GetMessageText(QStringLiteral("M46")) + QStringLiteral(" (*)"),
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) Edit2->setText(name);
    });
    connect(CBArcType, &QComboBox::currentIndexChanged, this, [this, extension](int index) {
        // Choosing Cab disables the check box, which switches testing off without clearing the
        // tick.
        CheckBox1->setEnabled(ConvertTarget(index) != ConvertTarget::Cab);
        // An empty target stays empty instead of becoming a bare extension.
        if (!Edit2->text().isEmpty()) Edit2->setText(ConvertTargetName(Edit2->text(), extension()));
    });
    // OK is enabled only while both names are non-empty.
    auto enable = [this] { btnOK->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty()); };
    connect(Edit1, &QLineEdit::textChanged, this, enable);
    connect(Edit2, &QLineEdit::textChanged, this, enable);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The dialog closes only when Convert returns true; refused names keep it open for
        // correction.
        if (Convert()) accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        Edit1->clear();
        Edit2->clear();
        reject();
    });
    // Sets the starting state, since textChanged has not fired for the initially empty edits.
    enable();
}

bool TfrmArcToArc::Convert() {
    const QString source = Edit1->text(), target = Edit2->text();
    // Identical names are refused before anything is hidden or cleared, so the dialog stays as it
    // was.
    if (SameFileName(source, target)) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("文件名相同！"));
        return false;
    }
    // The progress window hangs off the dialog's parent because the dialog hides itself next,
    // leaving only the progress window on screen.
    TfrmProgress progress(parentWidget());
    progress.setWindowTitle(windowTitle());
    hide();
    if (output_) output_->Clear();
    session::ConvertSettings settings;
    settings.target = ConvertTarget(CBArcType->currentIndex());
    // A disabled check box, as with Cab, means no test even when it is ticked.
    settings.test = CheckBox1->isEnabled() && CheckBox1->isChecked();
    ConvertLog log(parentWidget(), progress, output_);
    const session::Result result =
        WindowJob::Run(progress, log, [&](session::SessionObserver& observer, const WindowJob::Post& post) {
            // The relay is built from the job's own post function, so phase lines queue in order
            // behind the job's other window-thread lines.
            PhaseRelay phases(log, post);
            return session::ConvertArchive(source.toStdString(), target.toStdString(), settings, std::string(),
                                           observer, &phases);
        });
    // A failed conversion still returns true. Its error is appended as the last log line, and the
    // names are cleared as after success.
    if (!result.ok()) log.Log(QString::fromStdString(result.message));
    Edit1->clear();
    Edit2->clear();
    return true;
}

}  // namespace norvane
