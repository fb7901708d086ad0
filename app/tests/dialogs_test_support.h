// Shared set-up of the dialogs' Qt Test programs: each runs offscreen with its own settings folder
// (XDG_CONFIG_HOME in a temporary directory) so that no test sees the user's or another test's
// settings.
#pragma once

#include "dialogs/settings_store.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#define NORVANE_DIALOGS_TEST_MAIN(TestClass)                                   \
    int main(int argc, char **argv) {                                          \
        QTemporaryDir configHome;                                              \
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                           \
        QApplication app(argc, argv);                                          \
        TestClass test;                                                        \
        return QTest::qExec(&test, argc, argv);                                \
    }

namespace norvane::test {

// Empties the settings store, as on a machine where the program never ran.
inline void ClearSettingsStore() { OpenSettingsStore()->clear(); }

// Marks the store as written by a previous run, so the next start is not a first start.
inline void MarkNotFirstStart() { MarkFirstStartDone(); }

}  // namespace norvane::test
