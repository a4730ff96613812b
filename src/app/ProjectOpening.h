#pragma once
// The readers the shell opens files with: layer files by kind, map projects
// (layers in the project's order, with the settings the project keeps for
// them; the layers that fail are reported together after the others are in).
#include "app/LayerOpener.h"

namespace trakvis::app {

LayerReaders defaultLayerReaders();

// Replaces the map's layers by the project's, opening each with `openLayer`.
gis::Result<void> openProjectInto(const QString& projectPath, gis::MapModel& map,
                                  const OpenLayerFunction& openLayer);

} // namespace trakvis::app
