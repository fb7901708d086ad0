// The translation pass: a list of property paths such as "frmMain.MMFile.Caption" is applied
// from section "Translations" of a language file to the application's windows, found by
// objectName without regard to case. "Caption" sets a text or a title, "Hint" the tool tip and
// the status tip; any other name sets the Qt property of that name.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace norvane {

class TLanguage {
public:
    QString LanguageFile;   // full path of the language file in use
    QStringList Properties; // the property paths this component translates
    QString Separator = QStringLiteral(",");  // splits list-valued properties; blank means ","

    // One pass over Properties against the windows of the application (its top-level widgets).
    void Translate() const;
    // The same pass with the first name of each path looked up among `forms` instead; for
    // windows that are not top-level and for tests.
    void Translate(const QList<QObject *> &forms) const;
};

// Resolves "Form.Child.Property" below `forms` and assigns `value`; false when a name or the
// property is not found or the value does not fit the property. Used by the pass, exposed so
// that a missing path can be found.
bool ApplyTranslation(const QList<QObject *> &forms, const QString &path, const QString &value,
                      const QString &separator);
// The object a path's names lead to (the property name is left out), or nullptr.
QObject *ResolveTranslationTarget(const QList<QObject *> &forms, const QString &path);
// True when the path leads to an object that has the property it names.
bool IsTranslatable(const QList<QObject *> &forms, const QString &path);

// The 170 paths the main window translates and the eight of the format-conversion dialog.
QStringList MainWindowTranslationPaths();
QStringList ArcToArcTranslationPaths();

}  // namespace norvane
