#pragma once
// The readers the shell opens files with: layer files by kind and map
// projects (gis::openProjectInto over the same layer opener).
#include "app/LayerOpener.h"

namespace trakvis::app {

LayerReaders defaultLayerReaders();

} // namespace trakvis::app
