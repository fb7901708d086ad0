// xdg-email is started with an argument vector; a recipient that could be read as an option is
// refused rather than passed on.
#include "platform/send_mail.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace SendMail {

int SendMailWithAttachment(const QString& subject, const QString& body, const QString& attachmentPath,
                           const QString& recipientAddress, const QString& recipientName, const QString&,
                           const QString&) {
    // findExecutable searches PATH, so an empty result means xdg-email cannot be found; that is
    // reported as -1 before any process is started.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) return -1;
    QStringList arguments = {QStringLiteral("--utf8")};
    if (!subject.isEmpty()) arguments << QStringLiteral("--subject") << subject;
    if (!body.isEmpty()) arguments << QStringLiteral("--body") << body;
    if (!attachmentPath.isEmpty()) arguments << QStringLiteral("--attach") << attachmentPath;
    if (!recipientAddress.isEmpty()) {
        // A leading '-' would make xdg-email read the address as an option, so such a recipient
        // ends the call with -1 and nothing is started.
        if (recipientAddress.startsWith(u'-') || recipientAddress.contains(u'?') || recipientAddress.contains(u'&'))
            return -1;
        arguments << (recipientName.isEmpty() ? recipientAddress
                                              : QStringLiteral("\"%1\" <%2>").arg(recipientName, recipientAddress));
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) return -1;
    // The -1 timeout blocks until xdg-email exits; a crash yields -1 instead of a meaningless exit
    // code.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace SendMail
