// Help and home page through QDesktopServices.
#include "platform/desktop_services.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/settings_store.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace DesktopServices {

// The language follows the message catalogue file: only a file name ending in English.lng (any
// case) picks Help/en; every other language gets Help/zh. The path is built whether or not the
// file exists, so callers check for it.
QString HelpFilePath() {
    const bool english = norvane::MessageLanguageFile().endsWith(QStringLiteral("English.lng"), Qt::CaseInsensitive);
    return QCoreApplication::applicationDirPath() + (english ? QStringLiteral("/Help/en/index.html")
                                                             : QStringLiteral("/Help/zh/index.html"));
}

// A keyword with no entry in the table leaves the address without a fragment, so the manual opens
// at its start.
QUrl HelpTopicUrl(const QString& keyword) {
    // The dialogs' help keywords and the manual's section ids.
    static const struct {
        const char* keyword;
        const char* anchor;
    } kTopics[] = {
        {"设置对话框", "settings"}, {"压缩包注释", "comment"},   {"解压对话框", "extract"},
        {"密码保护", "password"},   {"转换压缩包格式", "convert"}, {"文件关联", "associations"},
        {"压缩包属性", "properties"},
    };
    QUrl url = QUrl::fromLocalFile(HelpFilePath());
    for (const auto& topic : kTopics)
        if (keyword == QString::fromUtf8(topic.keyword)) url.setFragment(QString::fromLatin1(topic.anchor));
    return url;
}

bool OpenHelpContents() {
    const QString path = HelpFilePath();
    // A missing manual gives false before the desktop is asked to open anything.
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool OpenHelpTopic(const QString& keyword) {
    if (!QFileInfo::exists(HelpFilePath())) return false;
    return QDesktopServices::openUrl(HelpTopicUrl(keyword));
}

QString HomePageAddress() {
    const std::optional<QString> setting =
        norvane::ReadSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("HomePage"));
    // A setting made only of blanks counts as absent. The returned address is trimmed, so stray
    // spaces from the settings store do not reach the URL parser.
    if (setting && !setting->trimmed().isEmpty()) return setting->trimmed();
    return QStringLiteral("https://www.brenmoor.example/norvane/");
}

bool OpenHomePage() {
    // In strict mode a malformed address is marked invalid instead of being repaired, so it fails
    // the scheme check below rather than opening something else.
    const QUrl url(HomePageAddress(), QUrl::StrictMode);
    // Only web addresses: the setting must not be able to start a program.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace DesktopServices
