// The read-only question: the archive's name, M28, an empty line, M29.
#include "flows/window_observer.h"

#include "core/message_boxes.h"

#include <QFile>

bool TWindowObserver::askWriteReadOnly(const std::string& archive) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(archive));
    return AskConfirmation(parent_, name + u' ' + Msg("M28") + QStringLiteral("\n\n") + Msg("M29"));
}
