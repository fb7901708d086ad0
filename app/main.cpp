// Norvane, the desktop archiver: one window showing one archive at a time.
#include "core/program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InitApplication(app);
    QStringList params = app.arguments();
    params.removeFirst();
    return RunProgram(app, params);
}
