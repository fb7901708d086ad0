// Handing a file to the desktop's mail program: xdg-email opens a new message with the subject,
// body, attachment and recipient filled in, and the user completes and sends it there. Used by
// the window's mail command and by the compress-and-mail command-line jobs.
#pragma once

#include <QString>

namespace SendMail {

// Every text may be empty. The sender's address and name cannot be passed to a desktop mail
// program (it uses the account configured there) and are not used. Returns -1 when xdg-email is
// not installed or cannot be started, otherwise xdg-email's exit code (0: the composer opened).
int SendMailWithAttachment(const QString& subject, const QString& body, const QString& attachmentPath,
                           const QString& recipientAddress, const QString& recipientName,
                           const QString& senderAddress, const QString& senderName);

}  // namespace SendMail
