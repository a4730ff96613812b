#pragma once
// The layer settings file (the layer file's full name + ".ini") and the flat
// form of the same settings used inside a project file's layer section.
//
// File layout:
//   [TatukGIS Layer]       Transparency, Sections (count)
//   [TatukGIS Section1]    Legend, Query, Visible, MinZoom, MaxZoom, MinScale,
//   [TatukGIS Section2]    MaxScale, Line.*, Area.*, Marker.*, Label.*, Render.*
//   ...
// Flat form (a project's layer section): Transparency, Sections, and
// "Section<N>.<key>" for the keys above.
//
// Colours are "#rrggbb" ("#aarrggbb" when not opaque; empty: no colour);
// booleans 1 and 0; numbers in C notation; patterns, styles and positions as
// the numbers of the enums in Section.h.
#include "gis/Result.h"

#include <QString>
#include <utility>
#include <vector>

namespace gis {

class VectorLayer;

using SettingsEntries = std::vector<std::pair<QString, QString>>; // key, value in order

inline QString layerSettingsPath(const QString& layerPath) {
    return layerPath + QStringLiteral(".ini");
}

// Writes every section parameter and the layer's transparency, keeping the
// previous file as its tilde backup (".shp.ini" -> ".shp.~ini"); atomic.
Result<void> writeLayerSettings(const VectorLayer& layer, const QString& iniPath);

// Reads a settings file into the layer: its sections are replaced by the
// file's (the first section always exists). A missing file changes nothing
// and is no error. A file that cannot be read, or values that cannot be
// understood, give an error naming the file and the line; values that could
// be read are applied, the others keep their previous value.
Result<void> readLayerSettings(VectorLayer& layer, const QString& iniPath);

// The flat form of a layer's settings (for a project's layer section).
SettingsEntries layerSettingsEntries(const VectorLayer& layer);

// Applies flat entries on top of the layer's settings: keys present override,
// keys absent leave the parameter as it is; unknown keys are ignored (a
// project section also holds Path and Name). "Sections" resizes the list
// (never below one); "Section<N>.*" beyond the list adds default sections.
// `where` names the source in messages. A bad value gives an error naming
// every bad key (up to ten); the other values are still applied.
Result<void> applyLayerSettings(VectorLayer& layer, const SettingsEntries& entries, const QString& where);

} // namespace gis
