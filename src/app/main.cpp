// Trakvis: the program's entry.
#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trakvis"));
    // Qt's own dialogs and buttons in Polish.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    TfrmTrakvis window;
    wireDialogs(window);
    window.show();
    // Ask for the focus: without a window manager (a bare X server) nothing
    // else activates the window, and its first activation starts the chooser.
    window.activateWindow();
    return app.exec();
}
