// The encode dialog. The overwrite question offers Yes, No, Cancel and Ignore (Ignore: replace
// this file and every later volume without asking); the volumes written are listed in the output
// window.
#include "dialogs/uuencode_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs/tool_dialog_support.h"
#include "flows/window_job.h"
#include "session/tool_jobs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace norvane {

// Maps the volume-size list's index to kilobytes per volume, in the order the constructor adds the
// entries: index 3 ("1.2M") gives 1228. The first entry, and any index outside 0–5 such as -1 for
// an empty list, give 0.
int KBytesPerVolumeAt(int index) {
    static const int kSizes[] = {0, 100, 720, 1228, 1433, 2867};
    return index >= 0 && index < 6 ? kSizes[index] : 0;
}

namespace {

// Swaps the shared Yes/No question for a four-button one and gathers per-item failures, which
// Encode then lists in the output window.
class EncodeLog : public ToolWindowObserver {
public:
    using ToolWindowObserver::ToolWindowObserver;
    session::ConflictAnswer askConflict(const session::Conflict& conflict) override {
        // As with the shared observer, the progress window is hidden during the question and comes
        // back only if it was showing.
        const bool shown = progress_.isVisible();
        if (shown) progress_.hide();
        const QString text = QString::fromStdString(conflict.existingPath) + QStringLiteral("\n\n") +
                             GetMessageText(QStringLiteral("M41")) + QStringLiteral("...\n\n") +
                             GetMessageText(QStringLiteral("M42")) + QStringLiteral("?");
        QMessageBox box(QMessageBox::Question, QString(), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ignore, parent_);
        box.setObjectName(QStringLiteral("EncodeOverwriteBox"));
        const int button = box.exec();
        if (shown) progress_.show();
        session::ConflictAnswer answer;
        // Yes replaces this volume, and Ignore becomes YesToAll so later volumes are replaced
        // without asking. Cancel ends the job with Quit, and No or any other result keeps the
        // file.
        answer.choice = button == QMessageBox::Yes      ? session::Choice::Yes
                        : button == QMessageBox::Ignore ? session::Choice::YesToAll
                        : button == QMessageBox::Cancel ? session::Choice::Quit
                                                        : session::Choice::No;
        return answer;
    }
    void itemFailed(session::Step, const std::string& name, const std::string& reason) override {
        // Each failure becomes one "name: reason" line, kept in the order it was reported.
        failures << QString::fromStdString(name) + QStringLiteral(": ") + QString::fromStdString(reason);
    }
    QStringList failures;
};

}  // namespace

TfrmUUEncode::TfrmUUEncode(QWidget* parent, TfrmViewOutput* output) : QDialog(parent), output_(output) {
    setObjectName(QStringLiteral("frmUUEncode"));
    setWindowTitle(GetMessageText(QStringLiteral("M211")));
    const NameRow input = MakeNameRow(this, QStringLiteral("Label1"), GetMessageText(QStringLiteral("M212")),
                                      QStringLiteral("EncodeEdit1"), QStringLiteral("SpeedButton1"));
    const NameRow out = MakeNameRow(this, QStringLiteral("Label2"), GetMessageText(QStringLiteral("M213")),
                                    QStringLiteral("EncodeEdit2"), QStringLiteral("SpeedButton2"));
    EncodeEdit1 = input.edit;
    EncodeEdit2 = out.edit;
    EncodeEdit1->setToolTip(QStringLiteral("Wildcards ok..."));
    EncodeEdit2->setToolTip(QStringLiteral("Wildcards ok..."));

    EncodeMethod1 = new QGroupBox(GetMessageText(QStringLiteral("M214")), this);
    EncodeMethod1->setObjectName(QStringLiteral("EncodeMethod1"));
    // Both radio buttons share the group box as parent, which makes them exclusive; UUencode is
    // the starting choice, so ".uue" is the first default extension.
    UUencodeItem = new QRadioButton(QStringLiteral("UUencode"), EncodeMethod1);
    XXencodeItem = new QRadioButton(QStringLiteral("XXencode"), EncodeMethod1);
    UUencodeItem->setChecked(true);
    auto* methods = new QHBoxLayout(EncodeMethod1);
    methods->addWidget(UUencodeItem);
    methods->addWidget(XXencodeItem);

    GroupBox1 = new QGroupBox(GetMessageText(QStringLiteral("M215")), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The entries' order must match the table in KBytesPerVolumeAt: the catalogue entry at index
    // 0, then 100K to 2.8M at indexes 1 to 5.
    ComboBox1->addItems({GetMessageText(QStringLiteral("M216")), QStringLiteral("100K"), QStringLiteral("720K"),
                         QStringLiteral("1.2M"), QStringLiteral("1.4M"), QStringLiteral("2.8M")});
    (new QHBoxLayout(GroupBox1))->addWidget(ComboBox1);

    EncodeBitBtnOK = new QPushButton(GetMessageText(QStringLiteral("M76")), this);
    EncodeBitBtnOK->setObjectName(QStringLiteral("EncodeBitBtnOK"));
    EncodeBitBtnOK->setDefault(true);
    btnClose = new QPushButton(GetMessageText(QStringLiteral("M77")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(input.label, 0, 0, 1, 2);
    grid->addWidget(EncodeEdit1, 1, 0);
    grid->addWidget(input.browse, 1, 1);
    grid->addWidget(out.label, 2, 0, 1, 2);
    grid->addWidget(EncodeEdit2, 3, 0);
    grid->addWidget(out.browse, 3, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(EncodeMethod1);
    options->addWidget(GroupBox1);
    grid->addLayout(options, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(EncodeBitBtnOK);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 5, 0, 1, 2);

    const QString filter = GetMessageText(QStringLiteral("M46")) + QStringLiteral(" (*)");
    connect(input.browse, &QToolButton::clicked, this, [this, filter] {
        // Picking an input also proposes the output: the same path with its last extension swapped
        // for the current method's, replacing whatever the output field held.
        const QString name = QFileDialog::getOpenFileName(this, QString(), EncodeEdit1->text(), filter);
        if (name.isEmpty()) return;
        EncodeEdit1->setText(name);
        EncodeEdit2->setText(WithExtension(name, DefaultExt()));
    });
    connect(out.browse, &QToolButton::clicked, this, [this, filter] {
        // Overwrite confirmation is left out here; existing files are asked about through
        // EncodeLog's four-button question during the job.
        const QString name = QFileDialog::getSaveFileName(this, QString(), EncodeEdit2->text(), filter, nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) EncodeEdit2->setText(name);
    });
    // OK is enabled only while both names are non-empty; the call at the end of the constructor
    // applies this to the starting state.
    auto enable = [this] {
        EncodeBitBtnOK->setEnabled(!EncodeEdit1->text().isEmpty() && !EncodeEdit2->text().isEmpty());
    };
    connect(EncodeEdit1, &QLineEdit::textChanged, this, enable);
    connect(EncodeEdit2, &QLineEdit::textChanged, this, enable);
    for (QRadioButton* item : {UUencodeItem, XXencodeItem})
        connect(item, &QRadioButton::clicked, this, [this] {
            // Switching method re-extends a non-empty output whatever its extension: both "a.uue"
            // and "a.txt" become "a.xxe" when XXencode is clicked.
            if (!EncodeEdit2->text().isEmpty()) EncodeEdit2->setText(WithExtension(EncodeEdit2->text(), DefaultExt()));
        });
    connect(EncodeBitBtnOK, &QPushButton::clicked, this, [this] {
        // The dialog closes whenever Encode returns true, which it does unless the two names
        // match.
        if (Encode()) accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    enable();
}

QString TfrmUUEncode::DefaultExt() const {
    return XXencodeItem->isChecked() ? QStringLiteral(".xxe") : QStringLiteral(".uue");
}

void TfrmUUEncode::Prepare(const QString& openArchive) {
    // Readies the dialog for a new run: it clears the output, puts the open archive's path in the
    // input and resets the volume size to the first entry. The method is left unchanged.
    EncodeEdit2->clear();
    EncodeEdit1->setText(openArchive);
    ComboBox1->setCurrentIndex(0);
}

bool TfrmUUEncode::Encode() {
    const QString input = EncodeEdit1->text(), output = EncodeEdit2->text();
    // Names that differ only in case are refused before any job starts, and the dialog stays open
    // with focus on the input.
    if (SameFileName(input, output)) {
        QMessageBox::information(this, windowTitle(), GetMessageText(QStringLiteral("M217")));
        EncodeEdit1->setFocus();
        return false;
    }
    session::EncodeSettings settings;
    settings.method = XXencodeItem->isChecked() ? cmXXEncode : cmUUEncode;
    settings.kbytesPerVolume = KBytesPerVolumeAt(ComboBox1->currentIndex());
    // The progress window exists only for this call; the observer is bound to it so that conflict
    // questions can hide and re-show it.
    TfrmProgress progress(this);
    progress.setWindowTitle(windowTitle());
    progress.SetStep(QFileInfo(input).fileName());
    EncodeLog log(this, progress);
    std::vector<std::string> volumes;
    const session::Result result = WindowJob::Run(progress, log, [&](session::SessionObserver& observer) {
        // EncodeFile fills volumes through its last argument, and the list is read after Run
        // returns.
        return session::EncodeFile(input.toStdString(), output.toStdString(), settings, observer, &volumes);
    });
    if (output_) {
        // The volumes written, and why the encoding stopped when it did not finish.
        output_->Clear();
        for (const std::string& volume : volumes) output_->AppendLine(QString::fromStdString(volume));
        for (const QString& line : log.failures) output_->AppendLine(line);
        // The output window is shown only when the job did not finish; after a success, the new
        // lines simply sit in it.
        if (!result.ok()) {
            output_->AppendLine(QString::fromStdString(result.message));
            output_->show();
        }
    }
    // Both names are cleared and true is returned whatever the result, so a failed encoding also
    // closes the dialog.
    EncodeEdit1->clear();
    EncodeEdit2->clear();
    return true;
}

}  // namespace norvane
