#pragma once
// Thematic colouring of track layers by performer, date or both: one drawing
// section per distinct value of a field, with a random colour and a legend
// caption.
#include "app/RandomColour.h"

#include <QString>

namespace gis {
class MapModel;
class VectorLayer;
} // namespace gis

namespace trakvis {

enum class ColourBy { Performer, Date, PerformerAndDate };

// TLV_USER, TLV_DATA, TLV_UD.
QString colourFieldName(ColourBy by);

// Colours one layer by a field (looked up without regard to case):
// the values' texts (the locale's short date for dates) are collected in one
// pass, sorted and de-duplicated by the locale's order without regard to case
// (the first spelling met is kept); the sections are reset to the first one,
// made invisible, and one section per value follows with the query
// FIELD = 'value'. Lines get a solid line, points an 8-pixel marker, in a
// colour drawn from `colours`; other shape types only their query and caption.
// A layer without the field ends with only its invisible first section.
// Returns the number of distinct values. The caller notifies the map.
int colourLayer(gis::VectorLayer& layer, const QString& field, RandomColour& colours);

// The one-layer and all-layer actions on a map; both notify the map.
class ThematicColouring {
public:
    explicit ThematicColouring(gis::MapModel& map) : mMap(map) {}

    int colourLayer(gis::VectorLayer& layer, ColourBy by);
    // Every layer of the map that has the field, bottom first; returns how many.
    int colourAllLayers(ColourBy by);

    RandomColour& colours() { return mColours; }

private:
    gis::MapModel& mMap;
    RandomColour mColours; // seed 0 when the program starts
};

} // namespace trakvis
