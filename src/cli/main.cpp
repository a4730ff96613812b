// trakvis-cli: batch merge and analysis without windows.
#include "Commands.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A Polish program: where the system names no locale (C/POSIX), dates and
    // numbers follow Polish conventions rather than the C ones.
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QStringList args = app.arguments();
    args.removeFirst();
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    if (cmd == QLatin1String("merge")) return runMergeCommand(args);
    if (cmd == QLatin1String("analyze")) return runAnalyzeCommand(args);
    if (cmd == QLatin1String("select")) return runSelectCommand(args);
    std::fprintf(stderr, "Użycie: trakvis-cli merge KATALOG [opcje] | trakvis-cli analyze [opcje] | "
                         "trakvis-cli select WARSTWA [opcje]\n");
    return 2;
}
