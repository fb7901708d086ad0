// The View menu's name encoding choice: one checkable action per code page, exclusive.
#include "flows/name_encoding_menu.h"

#include "common/name_encoding.h"

#include <QActionGroup>
#include <QMenu>

// The menu and its action group belong to view's new submenu. Group exclusivity keeps one action
// checked. Automatic detection, with an empty encoding, is the only action checked at first.
// Object names append the encoding or "Auto". Each action's handler holds its own copy of chosen
// and encoding, and passes an empty string for automatic detection.
QMenu* AddNameEncodingMenu(QMenu* view, std::function<void(const std::string& encoding)> chosen) {
    QMenu* menu = view->addMenu(QStringLiteral("文件名编码(&E)"));
    menu->setObjectName(QStringLiteral("MMNameEncoding"));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    auto add = [&](const QString& caption, const std::string& encoding) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("MMNameEncoding") +
                              (encoding.empty() ? QStringLiteral("Auto") : QString::fromStdString(encoding)));
        action->setCheckable(true);
        action->setChecked(encoding.empty());
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [chosen, encoding] { chosen(encoding); });
    };
    add(QStringLiteral("自动检测(&A)"), {});
    menu->addSeparator();
    for (const norvane::NameEncodingChoice& choice : norvane::NameEncodingChoices())
        add(QString::fromUtf8(choice.label), choice.name);
    return menu;
}
