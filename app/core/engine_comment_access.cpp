// ZIP archive comments through the engine: read as stored, replaced with every entry kept byte
// for byte (only the end record is written again, through a temporary file).
#include "core/engine_comment_access.h"

#include "engine/formats/zip/zip_comment.h"

#include <QFile>

namespace {

class EngineZipCommentAccess final : public norvane::TArchiveCommentAccess {
public:
    explicit EngineZipCommentAccess(QString path) : path_(QFile::encodeName(path).toStdString()) {}

    std::optional<QByteArray> ReadComment() override {
        std::string comment;
        norvane::engine::WriteFailure failure;
        if (!norvane::engine::zip::readArchiveComment(path_, &comment, &failure)) return std::nullopt;
        return QByteArray::fromStdString(comment);
    }

    bool WriteComment(const QByteArray& comment) override {
        norvane::engine::WriteFailure failure;
        return norvane::engine::zip::replaceArchiveComment(path_, comment.toStdString(), std::string(), false, &failure);
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<norvane::TArchiveCommentAccess> MakeEngineCommentAccess(const QString& archivePath) {
    return std::make_unique<EngineZipCommentAccess>(archivePath);
}
