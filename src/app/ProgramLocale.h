#pragma once
// The program's locale: Polish wherever the system's is not (a C or English
// system locale would give Qt's own dialogs, such as the date pickers'
// calendars, English month and day names beside the Polish texts).
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace trakvis {

inline QLocale programLocale(const QLocale& system) {
    return system.language() == QLocale::Polish ? system : QLocale(QLocale::Polish, QLocale::Poland);
}

// Makes it the default locale; call once at start-up, before any window.
inline void applyProgramLocale() {
    QLocale::setDefault(programLocale(QLocale::system()));
}

// Qt's own texts in Polish: its dialogs and buttons, and the reasons it gives
// for a file that cannot be opened or written. The translator must live as
// long as the application.
inline void installQtPolishTexts(QTranslator& texts) {
    if (texts.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&texts);
}

} // namespace trakvis
