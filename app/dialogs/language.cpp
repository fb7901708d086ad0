// Paths name a form first and then components below it; a component may sit anywhere beneath
// its form (menus, tool bars, dialogs kept as children), so later names are searched through all
// descendants. Qt widgets have no "Caption" or "Hint" properties, hence the mapping below.
#include "dialogs/language.h"

#include "dialogs/language_file.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QWidget>

namespace norvane {

namespace {

// Names compare without case, so "frmmain" and "frmMain" find the same object.
bool NameMatches(const QObject *object, QStringView name) {
    return object->objectName().compare(name, Qt::CaseInsensitive) == 0;
}

// The first form in list order whose name matches wins; null entries are skipped.
QObject *FindForm(const QList<QObject *> &forms, QStringView name) {
    for (QObject *form : forms) {
        if (form && NameMatches(form, name)) return form;
    }
    return nullptr;
}

// findChildren searches recursively, so a component is found however deep it sits. When names are
// duplicated, the first in findChildren's order is taken.
QObject *FindComponent(QObject *owner, QStringView name) {
    const QList<QObject *> descendants = owner->findChildren<QObject *>();
    for (QObject *child : descendants) {
        if (NameMatches(child, name)) return child;
    }
    return nullptr;
}

// Splits "a.b.c.Prop" into the component it leads to and the trimmed property name.
QObject *Resolve(const QList<QObject *> &forms, const QString &path, QString *propertyName) {
    // For example, with "frmMain.MMFile.Caption", "frmMain" is looked up among the forms and
    // "MMFile" among that form's descendants, and "Caption" is what remains after the last dot. A
    // path with no dot never enters the loop and yields nullptr. Each name is trimmed, so blanks
    // around dots are allowed.
    QStringView rest(path);
    QObject *current = nullptr;
    for (qsizetype dot = rest.indexOf(u'.'); dot >= 0; dot = rest.indexOf(u'.')) {
        const QStringView name = rest.left(dot).trimmed();
        current = current ? FindComponent(current, name) : FindForm(forms, name);
        // One name that matches nothing ends the walk, and the property name is then left
        // untouched.
        if (!current) return nullptr;
        rest = rest.mid(dot + 1);
    }
    if (propertyName) *propertyName = rest.trimmed().toString();
    return current;
}

// "a, b ,c," gives a, b and c: pieces are trimmed, and one trailing empty piece left by a closing
// separator is dropped. An empty value gives an empty list.
QStringList SplitList(const QString &value, const QString &separator) {
    QStringList pieces = value.split(separator);
    for (QString &piece : pieces) piece = piece.trimmed();
    if (!pieces.isEmpty() && pieces.last().isEmpty()) pieces.removeLast();
    return pieces;
}

bool SetCaption(QObject *target, const QString &value, bool apply) {
    // The order of the checks matters. A QMenu is also a widget, so it is tested first and gets
    // its title rather than falling to the window-title case. Any other widget gets a caption only
    // when it is a window.
    if (auto *menu = qobject_cast<QMenu *>(target)) {
        if (apply) menu->setTitle(value);
    } else if (auto *action = qobject_cast<QAction *>(target)) {
        if (apply) action->setText(value);
    } else if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        if (apply) button->setText(value);
    } else if (auto *label = qobject_cast<QLabel *>(target)) {
        if (apply) label->setText(value);
    } else if (auto *group = qobject_cast<QGroupBox *>(target)) {
        if (apply) group->setTitle(value);
    } else if (auto *widget = qobject_cast<QWidget *>(target); widget && widget->isWindow()) {
        if (apply) widget->setWindowTitle(value);
    } else {
        // Returning false without touching anything lets the apply=false dry run report whether a
        // target can take a caption at all.
        return false;
    }
    return true;
}

// A hint sets both the tool tip and the status tip, so it shows on hover and in the status bar.
bool SetHint(QObject *target, const QString &value, bool apply) {
    if (auto *action = qobject_cast<QAction *>(target)) {
        if (apply) {
            action->setToolTip(value);
            action->setStatusTip(value);
        }
        return true;
    }
    auto *widget = qobject_cast<QWidget *>(target);
    if (!widget) return false;
    if (apply) {
        widget->setToolTip(value);
        widget->setStatusTip(value);
        // A menu also appears as its menuAction, the entry in the parent menu or menu bar, so the
        // tip is set there too.
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            menu->menuAction()->setToolTip(value);
            menu->menuAction()->setStatusTip(value);
        }
    }
    return true;
}

// Any other property by its Qt name: strings as they stand, integers from decimal, string lists
// split at the separator. A value that does not fit the property's kind is refused.
bool SetNamedProperty(QObject *target, const QString &name, const QString &value,
                      const QString &separator, bool apply) {
    const QMetaObject *meta = target->metaObject();
    QByteArray realName;
    QMetaType type;
    // Only writable static properties count. The match ignores case, but realName keeps the
    // property's own spelling because setProperty looks names up exactly and would otherwise
    // create a new dynamic property.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (QString::fromLatin1(property.name()).compare(name, Qt::CaseInsensitive) == 0 &&
            property.isWritable()) {
            realName = property.name();
            type = property.metaType();
            break;
        }
    }
    if (realName.isEmpty()) {
        // Dynamic properties are tried next, and their type is taken from the current value.
        for (const QByteArray &dynamicName : target->dynamicPropertyNames()) {
            if (QString::fromLatin1(dynamicName).compare(name, Qt::CaseInsensitive) == 0) {
                realName = dynamicName;
                type = target->property(dynamicName).metaType();
                break;
            }
        }
    }
    if (realName.isEmpty()) return false;
    QVariant converted;
    // Only QString, int and QStringList are handled. For example, "DriveText" on TFileDialogTexts
    // takes the value as it stands, " 12 " becomes 12 for an int, and "12px" is refused.
    switch (type.id()) {
    case QMetaType::QString: converted = value; break;
    case QMetaType::Int: {
        bool isNumber = false;
        const int number = value.trimmed().toInt(&isNumber);
        if (!isNumber) return false;
        converted = number;
        break;
    }
    case QMetaType::QStringList: converted = SplitList(value, separator); break;
    default: return false;
    }
    if (apply) target->setProperty(realName.constData(), converted);
    return true;
}

bool Assign(QObject *target, const QString &name, const QString &value, const QString &separator,
            bool apply) {
    // Caption and Hint are checked first, so these two words never reach a real Qt property of the
    // same name.
    if (name.compare(u"Caption", Qt::CaseInsensitive) == 0) return SetCaption(target, value, apply);
    if (name.compare(u"Hint", Qt::CaseInsensitive) == 0) return SetHint(target, value, apply);
    return SetNamedProperty(target, name, value, separator, apply);
}

QList<QObject *> ApplicationForms() {
    QList<QObject *> forms;
    // Top-level widgets stand in for the forms, so a window that is not top-level is reached only
    // through the other Translate overload.
    for (QWidget *widget : QApplication::topLevelWidgets()) forms.append(widget);
    return forms;
}

}  // namespace

void TLanguage::Translate() const { Translate(ApplicationForms()); }

void TLanguage::Translate(const QList<QObject *> &forms) const {
    // A blank separator falls back to ",".
    const QString separator = Separator.trimmed().isEmpty() ? QStringLiteral(",") : Separator;
    for (const QString &path : Properties) {
        if (path.trimmed().isEmpty()) continue;
        const QString value =
            ReadLanguageValue(LanguageFile, QStringLiteral("Translations"), path, QString());
        // A missing key returns the empty fallback, so untranslated paths keep their current text.
        // A path that fails to resolve or assign is passed over silently.
        if (value.isEmpty()) continue;
        ApplyTranslation(forms, path, value, separator);
    }
}

bool ApplyTranslation(const QList<QObject *> &forms, const QString &path, const QString &value,
                      const QString &separator) {
    QString propertyName;
    QObject *target = Resolve(forms, path, &propertyName);
    // Assignment happens only when every name along the path resolved.
    return target && Assign(target, propertyName, value, separator, true);
}

QObject *ResolveTranslationTarget(const QList<QObject *> &forms, const QString &path) {
    return Resolve(forms, path, nullptr);
}

bool IsTranslatable(const QList<QObject *> &forms, const QString &path) {
    QString propertyName;
    QObject *target = Resolve(forms, path, &propertyName);
    // apply is false, so the target is not changed; the check runs with an empty value.
    return target && Assign(target, propertyName, QString(), QStringLiteral(","), false);
}

QStringList MainWindowTranslationPaths() {
    static const char *const kCaptionAndHint[] = {
        "MMFile", "MMNewArc", "MMOpenArc", "MMCloseArc", "MMMoveArc", "MMCopyArc", "MMDelArc",
        "MMRenameArc", "MMEmailArc", "MMProperties", "MMExportContent", "MMExpTxt", "MMExpCsv",
        "MMExpHtml", "MMPrintContent", "MMExit", "MMAction", "MMAddFile", "MMExtractArc",
        "MMDelFile", "MMRefresh", "MMTestArc", "MMViewFile", "MMMakeSFX", "MMArcComment",
        "MMArctoArc", "MMZipFix", "MMUUencode", "MMPassword", "MMView", "MMShowHideDir", "MMIcon",
        "MMSmallIcon", "MMList", "MMReport", "MMOrderIcon", "MMOrderByName", "MMOrderByType",
        "MMOrderByDate", "MMOrderBySize", "MMOrderByUnPack", "MMOrderByMethod", "MMOrderByRatio",
        "MMOrderByPath", "MMOrderByAttr", "MMOrderByCrc", "MMOrderByOffSet", "MMOrderByEncrypt",
        "MMOrderByVolumeName", "MMOrderByComment", "MMSelectAll", "MMCancelSelect",
        "MMInvertSelect", "MMViewOutput", "MMConfig", "MMHelp", "MMHelpTopic", "MMHomePage",
        "MMAbout", "PMIcon", "PMSmallIcon", "PMReport", "PMAddFiles", "PMExtractFile",
        "PMViewFile", "PMSelectAll", "PMUnSelect", "PMInvertSelection", "PMDeleteFile",
        "TBOpenArc", "TBNewArc", "TBAddFiles", "TBExtractArc", "TBDelete", "TBTestFile",
        "TBViewFile", "TBLVStyle",
    };
    // Each name in the table yields one Caption path and one Hint path.
    QStringList paths{QStringLiteral("frmMain.Caption")};
    for (const char *name : kCaptionAndHint) {
        paths << QStringLiteral("frmMain.%1.Caption").arg(QLatin1String(name))
              << QStringLiteral("frmMain.%1.Hint").arg(QLatin1String(name));
    }
    for (const char *name : {"PMList", "lbDir", "TBSubTree"})
        paths << QStringLiteral("frmMain.%1.Caption").arg(QLatin1String(name));
    // The lower-case form name still resolves because form names match without case.
    paths << QStringLiteral("frmmain.TBSubTree.Hint");
    // These paths reach the Q_PROPERTY texts of the TFileDialogTexts objects named OpenDialog1 and
    // SaveDialog1 when those objects sit below frmMain.
    for (const char *dialog : {"OpenDialog1", "SaveDialog1"}) {
        for (const char *text : {"DriveText", "FileNameText", "FileTypeText", "OKText", "CancelText"})
            paths << QStringLiteral("frmMain.%1.%2").arg(QLatin1String(dialog), QLatin1String(text));
    }
    // This path starts at the progress form, so it takes effect only when frmProgress is among the
    // forms at the time of the pass.
    paths << QStringLiteral("frmProgress.Bitbtn1.Caption");
    return paths;
}

QStringList ArcToArcTranslationPaths() {
    QStringList paths{QStringLiteral("frmArcToArc.Caption")};
    for (const char *name : {"Label1", "Label2", "Label3", "CheckBox1", "btnOK", "BitBtn2", "BitBtn3"})
        paths << QStringLiteral("frmArcToArc.%1.Caption").arg(QLatin1String(name));
    return paths;
}

}  // namespace norvane
