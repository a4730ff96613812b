// Trakvis: the program's entry.
#include "app/CommandLineFiles.h"
#include "app/DialogWiring.h"
#include "app/LayerManager.h"
#include "app/ProgramLocale.h"
#include "app/TfrmTrakvis.h"
#include "merge/MergeRun.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace {
// --help and --version are answered before any window system is needed.
int answerInfoOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("trakvis %s\n", TRAKVIS_VERSION);
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf(
                "Użycie: trakvis [PLIK ...]\n"
                "Program do kontroli prac terenowych GPS: scalanie zrzutów GPX, mapa, analiza pokrycia.\n"
                "  PLIK        warstwa (.shp .tab .mif .dxf .gpx) lub projekt (.ttkgp) do otwarcia\n"
                "  --help      ta pomoc\n"
                "  --version   wersja programu\n"
                "Praca bez okien: trakvis-cli --help\n");
            return 0;
        }
    }
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    if (const int code = answerInfoOption(argc, argv); code >= 0) return code;
#ifndef TRAKVIS_WINDOW_ALLOCATOR
    // The merge started from its dialog allocates as the batch one does.
    trakvis::KeepFreedMemoryInProcess();
#endif
    QApplication app(argc, argv);
    // A Polish program: dates, numbers and Qt's own dialogs follow Polish
    // conventions whatever the system's locale is.
    trakvis::applyProgramLocale();
    QApplication::setApplicationName(QStringLiteral("Trakvis"));
    // Qt's own dialogs and buttons in Polish.
    QTranslator qtTexts;
    trakvis::installQtPolishTexts(qtTexts);

    // Files named on the command line open at once, without the chooser.
    const QStringList files = trakvis::app::commandLineFiles(QApplication::arguments());
    trakvis::TfrmTrakvis::Options options;
    options.startupChooser = files.isEmpty();
    trakvis::TfrmTrakvis window(options);
    trakvis::wireDialogs(window);
    window.show();
    // Ask for the focus: without a window manager (a bare X server) nothing
    // else activates the window, and its first activation starts the chooser.
    window.activateWindow();
    if (!files.isEmpty()) {
        if (!window.windowState().testFlag(Qt::WindowMaximized)) window.showMaximized();
        QTimer::singleShot(0, &window, [&window, files] { window.layers().openPaths(files); });
    }
    return app.exec();
}
