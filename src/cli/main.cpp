// trakvis-cli: batch merge, analysis and printing without windows.
#include "Commands.h"
#include "app/ProgramLocale.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    // Printing draws text and pictures, which takes a GUI application; the
    // offscreen platform gives one without a display.
    std::unique_ptr<QCoreApplication> application;
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    // A Polish program: dates, numbers and Qt's own dialogs follow Polish
    // conventions whatever the system's locale is.
    trakvis::applyProgramLocale();
    QStringList args = app.arguments();
    args.removeFirst();
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("merge")) return trakvis::runMergeCommand(args);
    if (cmd == QLatin1String("analyze")) return trakvis::runAnalyzeCommand(args);
    if (cmd == QLatin1String("select")) return trakvis::runSelectCommand(args);
    if (cmd == QLatin1String("print")) return trakvis::runPrintCommand(args);
    if (cmd == QLatin1String("colour")) return trakvis::runColourCommand(args);
    std::fprintf(stderr, "Użycie: trakvis-cli merge KATALOG [opcje] | trakvis-cli analyze [opcje] | "
                         "trakvis-cli select WARSTWA [opcje] | "
                         "trakvis-cli print WARSTWA ... --out STRONA.pdf [opcje] | "
                         "trakvis-cli colour --by performer|date|both WARSTWA...\n");
    return 2;
}
