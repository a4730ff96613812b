#pragma once
// The map project file (.ttkgp), INI text:
//   [TatukGIS]          BackgroundColor, IncrementalPaint, CodePage, OutCodePage,
//                       VisibleExtent.XMin/XMax/YMin/YMax, CoordinateSystem, Units
//   [TatukGIS Layer1]   Path (relative to the project's directory), Name, and the
//   [TatukGIS Layer2]   layer's settings in flat form (LayerSettings.h) when the
//   ...                 layer's settingsInProject() is on
// Layers are numbered from 1 in map order (bottom first); a reader stops at
// the first number without a Path.
#include "gis/Geometry.h"
#include "gis/LayerSettings.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace gis {

class MapModel;
class VectorLayer;

struct ProjectViewSettings {
    QColor backgroundColor = QColor(255, 255, 255);
    bool incrementalPaint = true;
    int codePage = 0; // Windows code page number; 0: the system's
    int outCodePage = 0;
    Extent visibleExtent;     // empty: not known
    int coordinateSystem = 0; // EPSG code; 0: none
    QString units = QStringLiteral("m");
    friend bool operator==(const ProjectViewSettings&, const ProjectViewSettings&) = default;
};

struct ProjectLayerEntry {
    QString path; // absolute, native separators
    QString name;
    SettingsEntries settings; // keys of the layer's section besides Path and Name
};

struct ProjectData {
    ProjectViewSettings view;
    std::vector<ProjectLayerEntry> layers; // in number order
    QStringList warnings;                  // values that could not be read (their defaults are used)
};

// Writes the project of `map`: every non-internal layer that has a file path,
// in map order (in-memory and internal layers have no place in a project).
// The previous file is kept as its tilde backup (".ttkgp" -> ".~ttkgp"); the
// write is atomic. Layer settings files are not written.
Result<void> writeProject(const MapModel& map, const ProjectViewSettings& view, const QString& projectPath);

// Reads a project; relative layer paths are resolved against the project's
// directory ("\" taken as a separator too). A missing or unreadable file, or
// one with neither a [TatukGIS] section nor a layer, gives an error naming it.
Result<ProjectData> readProject(const QString& projectPath);

// Opens one layer of a project under the name the project gives it.
using ProjectLayerOpener =
    std::function<Result<std::unique_ptr<VectorLayer>>(const QString& path, const QString& name)>;

// Replaces the map's layers by the project's, in the project's order, each
// opened with `openLayer` (empty: openLayerFile) and then given the settings
// the project keeps for it (they override those of the layer's own file).
// Layers that fail are left out and named together in one error, after the
// others are in; the map's project path is set either way. A project that
// cannot be read leaves the map as it was.
Result<void> openProjectInto(const QString& projectPath, MapModel& map,
                             const ProjectLayerOpener& openLayer = {});

} // namespace gis
