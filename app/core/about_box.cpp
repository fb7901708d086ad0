// The about box; its texts come from the catalogue each time it is shown, so a language change
// reaches it.
#include "core/about_box.h"

#include "core/message_boxes.h"
#include "platform/desktop_services.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef NORVANE_VERSION
#define NORVANE_VERSION "0.1.0"
#endif

// Builds the widgets and layout with empty texts; every text is filled in by SetTexts on each
// show, so nothing set here depends on the current language.
AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/norvane/norvane.svg")).pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    title_ = new QLabel(this);
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title_->setFont(big);
    version_ = new QLabel(this);
    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    homePage_ = new QLabel(this);
    homePage_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The slot ignores the link text it receives and always opens the home page through the
    // desktop services.
    connect(homePage_, &QLabel::linkActivated, this, [] { DesktopServices::OpenHomePage(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(title_);
    text->addWidget(version_);
    text->addSpacing(8);
    text->addWidget(notice_);
    text->addWidget(homePage_);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

// The texts are set before the base class shows the dialog, so the first paint already uses the
// current language.
void AboutBox::showEvent(QShowEvent* event) {
    SetTexts();
    QDialog::showEvent(event);
}

void AboutBox::SetTexts() {
    setWindowTitle(Msg("M239"));
    title_->setText(QStringLiteral("Norvane"));
    // The version comes from NORVANE_VERSION at build time, or the fallback defined above when the
    // build does not define it.
    version_->setText(Msg("M241") + u' ' + QStringLiteral(NORVANE_VERSION));
    notice_->setText(Msg("M244") + QStringLiteral(" © Brenmoor"));
    // The address is HTML-escaped because the label shows rich text; both %1 markers take the same
    // escaped address, so the link target and the shown text match.
    const QString address = DesktopServices::HomePageAddress().toHtmlEscaped();
    homePage_->setText(Msg("M245") + QStringLiteral(" <a href=\"%1\">%1</a>").arg(address));
}
