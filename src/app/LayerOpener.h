#pragma once
// Opens the files a user chose into a map, in the order given: layers go on
// top, a map project (".ttkgp", any letter case) replaces the whole map.
// The readers are handed in, so the loop can be tried without real files.
#include "gis/LayerCoordinateSystem.h"
#include "gis/Result.h"

#include <QStringList>
#include <vector>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace gis {
class MapModel;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

// Reads a layer file under the given layer name. A layer returned together
// with an error was read with a complaint worth showing.
using OpenLayerFunction =
    std::function<gis::Result<std::unique_ptr<gis::VectorLayer>>(const QString& path, const QString& name)>;

} // namespace trakvis

namespace trakvis::app {

struct LayerReaders {
    OpenLayerFunction openLayer;
    // Replaces every layer of the map by a project's layers. Layers that could
    // not be opened are left out and named in the error.
    std::function<gis::Result<void>(const QString& path, gis::MapModel& map)> openProject;
    // Whether openLayer knows the file's kind (by its extension).
    std::function<bool(const QString& path)> knowsLayerKind;
    // The coordinate system a layer file says it is in; null: not checked.
    std::function<gis::LayerCoordinateSystem(const QString& path)> coordinateSystem;
};

struct OpenOutcome {
    // The loop ran to its end (unknown kinds skipped). When false an error was
    // shown and the caller neither writes DirOpen nor zooms.
    bool completed = false;
    // Directory of the first chosen file, native separators, no trailing one
    // (except for a root).
    QString dirOpen;
};

class LayerOpener {
public:
    LayerOpener(gis::MapModel& map, LayerReaders readers, gis::UserMessages& messages);
    OpenOutcome open(const QStringList& paths);

    static bool isProjectFile(const QString& path);
    // The layer name of a file: its name with extension, without the directory.
    static QString layerNameFor(const QString& path);
    static QString directoryOf(const QString& path);
    // The warning for a layer whose system differs from the map's.
    static QString otherSystemText(const QString& layer, const QString& layerSystem,
                                   const QString& mapSystem);

private:
    struct OtherSystem {
        QString layerSystem, mapSystem;
        QStringList layers; // in opening order
    };
    // Notes `layer` (just added) when it is in another system than the layers under it.
    void checkCoordinateSystem(const gis::VectorLayer& layer, const QString& path,
                               std::vector<OtherSystem>& found);
    // One warning per pair of systems met in one opening (a day's dumps come in dozens).
    void warnOtherSystems(const std::vector<OtherSystem>& found);

    gis::MapModel& mMap;
    LayerReaders mReaders;
    gis::UserMessages& mMessages;
};

} // namespace trakvis::app
