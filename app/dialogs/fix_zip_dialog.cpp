// The repair dialog: one candidate line per local header found ("name<TAB> OK" or "??filename??"
// and the failure text), a line for every kept entry whose data fail their check, the summary.
#include "dialogs/fix_zip_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs/tool_dialog_support.h"
#include "flows/window_job.h"
#include "session/tool_jobs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace norvane {

// Both routes that name a damaged archive (its browse button and an open archive passed to the
// constructor) propose the target through this, so the proposed name always has the same form.
QString FixedZipName(const QString& damaged) { return WithExtension(damaged, QStringLiteral("_fixed.zip")); }

namespace {

// Counts and mirrors what the repair reports. Each tested header advances the progress step and,
// when there is an output window, adds one line. A failing entry adds its name and reason. found
// and kept feed the summary that Repair prints.
class RepairLog : public ToolWindowObserver {
public:
    RepairLog(QWidget* parent, TfrmProgress& progress, TfrmViewOutput* output)
        : ToolWindowObserver(parent, progress), output_(output) {}
    // found counts every candidate and kept only those that passed, so found minus kept is the
    // number dropped; for example, 5 headers with 2 failures leave found 5 and kept 3.
    void tested(const std::string& name, bool ok) override {
        ++found;
        if (ok) ++kept;
        progress_.SetStep(QString::fromStdString(name));
        if (output_)
            output_->AppendLine(QString::fromStdString(name) + QStringLiteral("\t ") +
                                GetMessageText(ok ? QStringLiteral("M72") : QStringLiteral("M73")));
    }
    // The step is ignored; only the name and the reason reach the log, and nothing is written
    // without an output window.
    void itemFailed(session::Step, const std::string& name, const std::string& reason) override {
        if (output_) output_->AppendLine(QString::fromStdString(name) + QStringLiteral(": ") + QString::fromStdString(reason));
    }
    int found = 0, kept = 0;

private:
    TfrmViewOutput* output_;
};

}  // namespace

TfrmFixZipArc::TfrmFixZipArc(QWidget* parent, TfrmViewOutput* output, const QString& openArchive)
    : QDialog(parent), output_(output) {
    setObjectName(QStringLiteral("frmFixZipArc"));
    setWindowTitle(GetMessageText(QStringLiteral("M178")));
    const NameRow damaged = MakeNameRow(this, QStringLiteral("Label1"), GetMessageText(QStringLiteral("M179")),
                                        QStringLiteral("Edit1"), QStringLiteral("SpeedButton1"));
    const NameRow fixed = MakeNameRow(this, QStringLiteral("Label2"), GetMessageText(QStringLiteral("M180")),
                                      QStringLiteral("Edit2"), QStringLiteral("SpeedButton2"));
    Edit1 = damaged.edit;
    Edit2 = fixed.edit;
    btnOK = new QPushButton(GetMessageText(QStringLiteral("M181")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    BitBtn2 = new QPushButton(GetMessageText(QStringLiteral("M77")), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(damaged.label, 0, 0, 1, 2);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(damaged.browse, 1, 1);
    grid->addWidget(fixed.label, 2, 0, 1, 2);
    grid->addWidget(Edit2, 3, 0);
    grid->addWidget(fixed.browse, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 4, 0, 1, 2);
    // The size is frozen at what the layout asks for once all rows exist, so the dialog cannot be
    // resized.
    setFixedSize(sizeHint());

    // Three spellings of the extension are listed so that upper-case, lower-case and capitalised
    // names all pass the filter.
    const QString filter = GetMessageText(QStringLiteral("M189")) + QStringLiteral(" (*.zip *.ZIP *.Zip)");
    // Choosing a damaged archive also overwrites the target with its derived name. Cancelling the
    // chooser returns an empty name, which changes neither field.
    connect(damaged.browse, &QToolButton::clicked, this, [this, filter] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), Edit1->text(), filter);
        if (name.isEmpty()) return;
        Edit1->setText(name);
        Edit2->setText(FixedZipName(name));
    });
    connect(fixed.browse, &QToolButton::clicked, this, [this, filter] {
        // Overwrite confirmation is off, so picking an existing file gives no prompt here; Repair
        // only refuses a target equal to the source.
        const QString name = QFileDialog::getSaveFileName(this, QString(), Edit2->text(), filter, nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) Edit2->setText(name);
    });
    // OK is enabled only while both names are non-empty. This runs on every edit and once at the
    // end of the constructor, which covers the case where nothing was proposed and no textChanged
    // fired.
    auto enable = [this] { btnOK->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty()); };
    connect(Edit1, &QLineEdit::textChanged, this, enable);
    connect(Edit2, &QLineEdit::textChanged, this, enable);
    // The dialog closes only when Repair accepted the names; a refusal keeps it open for
    // correction.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (Repair()) accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Only an open archive whose name ends in .zip, in any case, is proposed; anything else leaves
    // both fields empty.
    if (openArchive.endsWith(QStringLiteral(".ZIP"), Qt::CaseInsensitive)) {
        Edit1->setText(openArchive);
        Edit2->setText(FixedZipName(openArchive));
    }
    enable();
}

bool TfrmFixZipArc::Repair() {
    const QString damaged = Edit1->text(), fixed = Edit2->text();
    // Identical names are refused before the output window is touched, so its previous log
    // survives.
    if (SameFileName(damaged, fixed)) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("文件名相同！"));
        return false;
    }
    // The log is cleared and shown before the job starts, so candidate lines appear as the repair
    // reports them.
    if (output_) {
        output_->Clear();
        output_->show();
        output_->AppendLine(GetMessageText(QStringLiteral("M186")) + QStringLiteral(": ") + damaged);
        output_->AppendLine(GetMessageText(QStringLiteral("M187")) + QStringLiteral(": ") + fixed);
        output_->AppendLine(QString());
    }
    TfrmProgress progress(this);
    progress.setWindowTitle(windowTitle());
    RepairLog log(this, progress, output_);
    session::RepairReport report;
    // RepairZip fills report and talks to the progress window through the observer log. Its Result
    // only decides whether a failure message goes below the summary.
    const session::Result result = WindowJob::Run(progress, log, [&](session::SessionObserver& observer) {
        return session::RepairZip(damaged.toStdString(), fixed.toStdString(), observer, report);
    });
    if (output_) {
        output_->AppendLine(QString());
        // The text of M188 serves as a printf format for found and then kept, so a translation
        // must keep two integer conversions in that order.
        output_->AppendLine(QString::asprintf(GetMessageText(QStringLiteral("M188")).toUtf8().constData(), log.found,
                                              log.kept));
        // A repair that could not write its file, or kept entries whose data are damaged, says so.
        if (!result.ok() && !result.message.empty()) output_->AppendLine(QString::fromStdString(result.message));
    }
    // Returns true whatever the repair's Result, so the dialog closes after any run that got past
    // the name check.
    return true;
}

}  // namespace norvane
