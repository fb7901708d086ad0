// The per-user settings store: ~/.config/Brenmoor/Norvane.conf (QSettings, organisation
// "Brenmoor", application "Norvane"). Registry subkeys are groups, strings stay strings and the
// registry's booleans are written as 1 / 0, so values keep the forms the program always used.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace norvane {

// A fresh handle on the store; QSettings instances of one process share their data.
std::unique_ptr<QSettings> OpenSettingsStore();

// "first" under the root is "1" once the main window has been destroyed normally; every start
// before that is a first start.
bool IsFirstStart();
// Called when the main window is destroyed.
void MarkFirstStartDone();

// A value under `group` ("" for the root), or nothing when it is absent.
std::optional<QString> ReadSettingString(const QString &group, const QString &name);
void WriteSettingString(const QString &group, const QString &name, const QString &value);

// Registry booleans: any non-zero number (or "true") reads as true; written as 1 / 0.
std::optional<bool> ReadSettingBool(const QString &group, const QString &name);
void WriteSettingBool(const QString &group, const QString &name, bool value);

// A decimal value; nothing when absent or not a decimal number (the caller then keeps its own
// default rather than failing).
std::optional<int> ReadSettingInt(const QString &group, const QString &name);

void RemoveSetting(const QString &group, const QString &name);

}  // namespace norvane
