#pragma once
// `trakvis FILE...`: the files named on the command line, opened as "Otwórz"
// opens them (layers on top, a project replacing the map), with the start-up
// chooser skipped.
#include <QStringList>

namespace trakvis::app {

// The program's arguments after its name (Qt's own options already taken out
// by QApplication) as absolute paths with native separators, in order.
QStringList commandLineFiles(const QStringList& arguments);

} // namespace trakvis::app
