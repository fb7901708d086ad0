// Qt has no patchable resource strings; its stock button texts go through the installed
// translators instead (contexts "QPlatformTheme" and, under GNOME, "QGnomeTheme"). Installing a
// translator sends a LanguageChange event, on which open button boxes re-read their texts, so the
// switch also reaches message boxes that are already on screen.
#include "dialogs/standard_captions.h"

#include <QCoreApplication>
#include <QTranslator>
#include <array>

namespace norvane {

namespace {

struct CaptionRow {
    const char *library;
    const char *chinese;
};

// Entry 1 is the one stock caption the Chinese table leaves as it is.
constexpr std::array<CaptionRow, 27> kCaptions{{
    {"OK", "OK"},
    {"Cancel", "取消"},
    {"&Yes", "是(&Y)"},
    {"&No", "否(&N)"},
    {"&Help", "帮助(&H)"},
    {"&Close", "关闭(&C)"},
    {"&Ignore", "忽略(&I)"},
    {"&Retry", "重试(&R)"},
    {"Abort", "终止"},
    {"&All", "全部(&A)"},
    {"Warning", "警告"},
    {"Error", "错误"},
    {"Information", "信息"},
    {"Confirm", "确认"},
    {"&Yes", "是(&Y)"},
    {"&No", "否(&N)"},
    {"OK", "确定"},
    {"Cancel", "取消"},
    {"&Help", "帮助(&H)"},
    {"No help available", "Tidak ada bantuan"},
    {"Help", "Help"},
    {"&Abort", "终止(&A)"},
    {"&Retry", "重试(&R)"},
    {"&Ignore", "忽略(&I)"},
    {"&All", "全部(&A)"},
    {"N&o to All", "全部否(&O)"},
    {"Yes to &All", "全部是(&E)"},
}};

const CaptionRow &Row(StandardCaptionId id) { return kCaptions[static_cast<size_t>(id) - 1]; }

// Qt's stock button texts and the message-box caption each one shows. Qt uses one text for a
// button whether it sits in a message box or in another dialog, so the message-box row applies.
struct QtButtonText {
    const char *source;
    StandardCaptionId caption;
};

constexpr std::array<QtButtonText, 15> kQtButtons{{
    {"OK", StandardCaptionId::Ok},
    {"&OK", StandardCaptionId::Ok},
    {"Cancel", StandardCaptionId::Cancel},
    {"&Cancel", StandardCaptionId::Cancel},
    {"&Yes", StandardCaptionId::Yes},
    {"&No", StandardCaptionId::No},
    {"Help", StandardCaptionId::Help},
    {"Close", StandardCaptionId::ButtonClose},
    {"&Close", StandardCaptionId::ButtonClose},
    {"Ignore", StandardCaptionId::Ignore},
    {"Retry", StandardCaptionId::Retry},
    {"Abort", StandardCaptionId::Abort},
    {"Yes to &All", StandardCaptionId::YesToAll},
    {"N&o to All", StandardCaptionId::NoToAll},
    {"No help available", StandardCaptionId::NoHelpAvailable},
}};

class ChineseCaptionTranslator final : public QTranslator {
public:
    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText) return QString();
        const QByteArrayView ctx(context);
        if (ctx != "QPlatformTheme" && ctx != "QGnomeTheme") return QString();
        const QByteArrayView text(sourceText);
        for (const QtButtonText &button : kQtButtons) {
            if (text == button.source) return QString::fromUtf8(Row(button.caption).chinese);
        }
        return QString();
    }
};

ChineseCaptionTranslator *&InstalledTranslator() {
    static ChineseCaptionTranslator *translator = nullptr;
    return translator;
}

}  // namespace

void SetStandardCaptions(int mode) {
    ChineseCaptionTranslator *&translator = InstalledTranslator();
    switch (mode) {
    case StandardCaptionsRecord:
        return;  // Qt's own texts need no recording: removing the translator restores them
    case StandardCaptionsChinese:
        if (translator || !QCoreApplication::instance()) return;
        translator = new ChineseCaptionTranslator;
        translator->setParent(QCoreApplication::instance());
        QObject::connect(translator, &QObject::destroyed, [] { InstalledTranslator() = nullptr; });
        QCoreApplication::installTranslator(translator);
        return;
    case StandardCaptionsLibrary:
        if (!translator) return;
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
        return;
    default:
        return;
    }
}

bool StandardCaptionsAreChinese() { return InstalledTranslator() != nullptr; }

QString StandardCaption(StandardCaptionId id) {
    return StandardCaptionsAreChinese() ? StandardCaptionChineseText(id)
                                        : StandardCaptionLibraryText(id);
}

QString StandardCaptionLibraryText(StandardCaptionId id) {
    return QString::fromUtf8(Row(id).library);
}

QString StandardCaptionChineseText(StandardCaptionId id) {
    return QString::fromUtf8(Row(id).chinese);
}

}  // namespace norvane
