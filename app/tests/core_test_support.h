// Shared set-up of the window's Qt Test programs: every program runs with its own settings folder
// (XDG_CONFIG_HOME in a temporary folder), so no test reads or writes the user's settings; modal
// windows that appear during a step are answered by a ModalAnswerer; archives are made by the
// real tools (zip, tar, gzip, gcab, 7z) or by VqzLib.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "norvane/vqz.h"

// Runs `TestClass` like QTEST_MAIN, after pointing the settings store at a fresh folder.
#define NORVANE_TEST_MAIN(TestClass)                                         \
    int main(int argc, char** argv) {                                        \
        QTemporaryDir configHome;                                            \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());         \
        QApplication app(argc, argv);                                        \
        app.setApplicationName(QStringLiteral("Norvane"));                   \
        app.setOrganizationName(QStringLiteral("Brenmoor"));                 \
        TestClass test;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                           \
        return QTest::qExec(&test, argc, argv);                              \
    }

// While it lives, answers every modal window: message boxes are recorded and closed with
// `button` (or their only/default button), other dialogs go to onDialog (or are rejected).
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::NoButton) : button(answer) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer_.start();
    }

    QStringList texts;      // the texts of the message boxes seen, in order
    QStringList titles;     // their titles
    QMessageBox::StandardButton button;
    std::function<void(QDialog*)> onDialog;
    // A running job's progress window is no question and is left alone (rejecting it would cancel
    // the job) unless a test wants to act on it here.
    std::function<void(QDialog*)> onProgress;
    int dialogs = 0;        // other dialogs seen

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == handled_) return;
        // The progress window is hidden, not closed, when its job ends: it counts anew once hidden.
        if (progressSeen_ && !progressSeen_->isVisible()) progressSeen_ = nullptr;
        if (modal->inherits("norvane::TfrmProgress")) {
            if (!onProgress || modal == progressSeen_) return;
            progressSeen_ = modal;
            auto* progress = qobject_cast<QDialog*>(modal);
            QTimer::singleShot(0, progress, [this, progress] { onProgress(progress); });
            return;
        }
        handled_ = modal;
        // The same long-lived dialog may be shown again; it counts anew once it has closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            connect(dialog, &QDialog::finished, this, [this] { handled_ = nullptr; }, Qt::SingleShotConnection);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts.append(box->text());
            titles.append(box->windowTitle());
            QAbstractButton* target = button != QMessageBox::NoButton ? box->button(button) : nullptr;
            if (!target) target = box->defaultButton();
            if (!target && !box->buttons().isEmpty()) target = box->buttons().first();
            QTimer::singleShot(0, target, [target] { target->click(); });
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            ++dialogs;
            if (onDialog)
                QTimer::singleShot(0, dialog, [this, dialog] { onDialog(dialog); });
            else
                QTimer::singleShot(0, dialog, &QDialog::reject);
        }
    }

    QTimer timer_;
    QWidget* handled_ = nullptr;
    QPointer<QWidget> progressSeen_;
};

// Runs a tool in `folder`; fails the test (and returns false) when it does not end with 0.
inline bool RunTool(const QString& folder, const QString& program, const QStringList& arguments,
                    const QByteArray& input = QByteArray()) {
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        qWarning("%s is not installed", qPrintable(program));
        return false;
    }
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file's bytes, or empty when it cannot be read.
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared real-archive fixtures, or empty when they are not on this machine.
inline QString FixturesFolder() {
    const QString folder = qEnvironmentVariable("NORVANE_FIXTURES");
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

// A Vqz archive of `items` (files, or folders with their contents), paths stored relative to
// each item, data stored unchanged.
inline bool MakeVqz(const QString& archive, const QStringList& items) {
    FileList list;
    VqzInitFileList(&list);
    for (const QString& item : items) VqzAddFileList(QFile::encodeName(item).constData(), &list);
    AddOptions options{};
    options.level = 0;
    options.pathMode = 2;
    const auto goOn = [](intptr_t, ProgressInfo*) -> int32_t { return rcContinue; };
    const int32_t result = VqzAddFiles(QFile::encodeName(archive).constData(), &list, &options, goOn, 0);
    VqzDoneFileList(&list);
    return result == 0;
}
