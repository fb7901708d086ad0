// Thin helpers over QSettings so that every reader and writer spells groups and value forms the
// same way. A leading backslash on a group name ("\RecentFiles") is accepted and dropped.
#include "dialogs/settings_store.h"

namespace norvane {

namespace {

QString KeyPath(const QString &group, const QString &name) {
    QString cleaned = group;
    while (cleaned.startsWith(u'\\') || cleaned.startsWith(u'/')) cleaned.remove(0, 1);
    cleaned.replace(u'\\', u'/');
    return cleaned.isEmpty() ? name : cleaned + u'/' + name;
}

// One handle for the helpers: a QSettings per value would read and rewrite the file for every
// value. Changes reach the disk when the event loop next runs and when the program ends.
QSettings &Store() {
    static const std::unique_ptr<QSettings> store = OpenSettingsStore();
    return *store;
}

}  // namespace

std::unique_ptr<QSettings> OpenSettingsStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Brenmoor"), QStringLiteral("Norvane"));
}

bool IsFirstStart() { return ReadSettingString(QString(), QStringLiteral("first")) != u"1"; }

void MarkFirstStartDone() { WriteSettingString(QString(), QStringLiteral("first"), QStringLiteral("1")); }

std::optional<QString> ReadSettingString(const QString &group, const QString &name) {
    const QVariant value = Store().value(KeyPath(group, name));
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void WriteSettingString(const QString &group, const QString &name, const QString &value) {
    Store().setValue(KeyPath(group, name), value);
}

std::optional<bool> ReadSettingBool(const QString &group, const QString &name) {
    const std::optional<QString> text = ReadSettingString(group, name);
    if (!text) return std::nullopt;
    bool isNumber = false;
    const long long number = text->trimmed().toLongLong(&isNumber);
    if (isNumber) return number != 0;
    return text->trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
}

void WriteSettingBool(const QString &group, const QString &name, bool value) {
    Store().setValue(KeyPath(group, name), value ? 1 : 0);
}

std::optional<int> ReadSettingInt(const QString &group, const QString &name) {
    const std::optional<QString> text = ReadSettingString(group, name);
    if (!text) return std::nullopt;
    bool isNumber = false;
    const int number = text->trimmed().toInt(&isNumber);
    if (!isNumber) return std::nullopt;
    return number;
}

void RemoveSetting(const QString &group, const QString &name) {
    Store().remove(KeyPath(group, name));
}

}  // namespace norvane
