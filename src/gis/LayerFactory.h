#pragma once
// Opens a vector layer file by its extension, without regard to letter case:
// ".gpx" through our GPX reader, ".shp" through our shapefile reader (OGR for
// the kinds it leaves), ".tab", ".mif", ".dxf" through OGR.
// When a layer settings file (path + ".ini") exists, its drawing parameters
// are applied.
#include "gis/Result.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace gis {

// `name` is the layer's name in the map (empty: the file name with extension).
// Fails with a Polish error naming the file when the kind is not known or the
// file cannot be read. A damaged dump or a layer whose settings file is broken
// is still returned, done in part: the layer with that error.
using LayerResult = Result<std::unique_ptr<VectorLayer>>;
LayerResult openLayerFile(const QString& path, const QString& name = {});

// Whether a path names a layer file openLayerFile() knows.
bool isLayerFile(const QString& path);
// Whether a path names a map project file (".ttkgp", any case).
bool isMapProjectFile(const QString& path);

} // namespace gis
