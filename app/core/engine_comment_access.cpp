// ZIP archive comments through the engine's components.
#include "core/engine_comment_access.h"

#include "engine/components/ziptv.h"

namespace {

class EngineZipCommentAccess final : public norvane::TArchiveCommentAccess {
public:
    explicit EngineZipCommentAccess(QString path) : path_(std::move(path)) {}

    std::optional<QByteArray> ReadComment() override {
        norvane::TZipTV lister("ZipTV2");
        lister.SetArchiveFile(path_.toStdString());
        if (!norvane::IsArchiveType(lister.ArcType())) return std::nullopt;
        lister.FileSpec = {"*.*"};
        lister.OnRead = [](norvane::TArcComponent&, int, int) {};
        if (lister.Activate() < 0) return std::nullopt;
        return QByteArray::fromStdString(lister.ZipComment());
    }

    bool WriteComment(const QByteArray&) override {
        // Replacing the comment needs the engine's ZIP writer.
        return false;
    }

private:
    QString path_;
};

}  // namespace

std::unique_ptr<norvane::TArchiveCommentAccess> MakeEngineCommentAccess(const QString& archivePath) {
    return std::make_unique<EngineZipCommentAccess>(archivePath);
}
