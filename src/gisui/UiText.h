#pragma once
// Looks up a GIS_RS_* text for the widgets: from the texts handed to them,
// else the English built-ins.
#include <QString>

namespace gis {

class GisTexts;

QString uiText(const GisTexts* texts, const char* key);

} // namespace gis
