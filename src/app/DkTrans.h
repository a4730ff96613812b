#pragma once
// The Polish texts of the GIS layer's widgets (legend, layer properties,
// print preview, buttons), as lines "KEY=text" for gis::GisTexts::load.
// Error texts of the GIS layer stay English, as they are written.
#include <QStringList>

namespace trakvis::app {

QStringList dkTransLines();

} // namespace trakvis::app
