#pragma once
// Opening the analysis's input layers for the command line.
#include "gis/VectorLayer.h"

#include <QString>
#include <memory>

// A layer from a file (.gpx with our reader, other vector formats through
// GDAL), named with the file name and extension; nullptr with a Polish
// message naming the file on failure.
std::unique_ptr<gis::VectorLayer> openAnalysisLayer(const QString& path, QString* error);
