#pragma once
// The program's locale: Polish wherever the system's is not (a C or English
// system locale would give Qt's own dialogs, such as the date pickers'
// calendars, English month and day names beside the Polish texts).
#include <QLocale>

namespace trakvis {

inline QLocale programLocale(const QLocale& system) {
    return system.language() == QLocale::Polish ? system : QLocale(QLocale::Polish, QLocale::Poland);
}

// Makes it the default locale; call once at start-up, before any window.
inline void applyProgramLocale() {
    QLocale::setDefault(programLocale(QLocale::system()));
}

} // namespace trakvis
