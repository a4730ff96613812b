#pragma once
// Opening a merge's result files in the map, after the user agreed to.
#include "gis/MapModel.h"
#include "gis/UserMessages.h"

#include <QStringList>

namespace trakvis {

// Adds each file, in order, as a layer named after its file name (e.g.
// Zarav_20090522_pkt.shp). A file that cannot be read, or whose name is
// already in the map, is reported and left out; the others still open.
// Returns the number of layers added.
int OpenMergeResults(gis::MapModel& map, const QStringList& paths, gis::UserMessages& messages);

} // namespace trakvis
