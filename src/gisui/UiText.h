#pragma once
// Looks up a GIS_RS_* text for the widgets: from the texts handed to them,
// else the English built-ins.
#include <QFont>
#include <QString>

namespace gis {

// Arial where it is installed, else DejaVu Sans: not whatever fontconfig
// offers for "Arial" (often a PostScript-outline font that a PDF can only
// carry as shapes, so a printed page's text could not be searched or copied).
QFont sansFont(qreal pointSize);

class GisTexts;

QString uiText(const GisTexts* texts, const char* key);

} // namespace gis
