// Help and home page through QDesktopServices.
#include "platform/desktop_services.h"

#include "dialogs/settings_store.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace DesktopServices {

QString HelpFilePath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Help/VqzHelp.html");
}

bool OpenHelpContents() {
    const QString path = HelpFilePath();
    if (!QFileInfo::exists(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString HomePageAddress() {
    const std::optional<QString> setting =
        norvane::ReadSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("HomePage"));
    if (setting && !setting->trimmed().isEmpty()) return setting->trimmed();
    return QStringLiteral("https://www.brenmoor.example/norvane/");
}

bool OpenHomePage() {
    const QUrl url(HomePageAddress(), QUrl::StrictMode);
    // Only web addresses: the setting must not be able to start a program.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace DesktopServices
