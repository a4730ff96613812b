// trakvis-cli: the program's work without windows, one command per subsystem.
#include "Commands.h"
#include "app/ProgramLocale.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
void print(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
}
bool isHelp(const QString& a) {
    return a == QLatin1String("--help") || a == QLatin1String("-h");
}
} // namespace

using namespace trakvis;

int main(int argc, char** argv) {
    // Printing draws text and pictures, which takes a GUI application; the
    // offscreen platform gives one without a display.
    const CliCommand* c = argc > 1 ? findCliCommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    std::unique_ptr<QCoreApplication> application;
    if (c && c->drawsPages) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    // A Polish program: dates, numbers and Qt's own dialogs follow Polish
    // conventions whatever the system's locale is.
    trakvis::applyProgramLocale();
    // the reasons Qt gives for files it cannot open or write, in Polish too
    QTranslator qtTexts;
    trakvis::installQtPolishTexts(qtTexts);
    QStringList args = app.arguments();
    args.removeFirst();
    const QString first = args.isEmpty() ? QString() : args.takeFirst();
    const QString version = QStringLiteral("trakvis-cli %1\n").arg(QStringLiteral(TRAKVIS_VERSION));
    if (first.isEmpty()) {
        print(stderr, cliOverview());
        return 2;
    }
    if (isHelp(first)) {
        print(stdout, cliOverview());
        return 0;
    }
    if (first == QLatin1String("--version")) {
        print(stdout, version);
        return 0;
    }
    // the build writes the manual page with this
    if (first == QLatin1String("--write-manual-page") && args.size() == 1) {
        QFile f(args[0]);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        f.write(cliManualPage().toUtf8());
        return f.error() == QFile::NoError ? 0 : 2;
    }
    if (!c) {
        print(stderr, first.startsWith(QLatin1Char('-'))
                          ? QStringLiteral("trakvis-cli: nieznana opcja %1\n\n").arg(first)
                          : QStringLiteral("trakvis-cli: nieznane polecenie %1\n\n").arg(first));
        print(stderr, cliOverview());
        return 2;
    }
    if (std::any_of(args.begin(), args.end(), isHelp)) {
        print(stdout, QString::fromUtf8(c->usage) + QString::fromUtf8(c->help));
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        print(stdout, version);
        return 0;
    }
    return c->run(args);
}
