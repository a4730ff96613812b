#pragma once
// The catalogue of the 16 coordinate systems a merge can write, the ESRI
// projection (.prj) texts that go with them, and the reprojection of a layer
// between two of them through PROJ.
//
// Indexes are the catalogue's fixed positions 0..15 (the result box's item
// index, "UkladIndex"); 255 stands for "no selection". Coordinates are
// x = easting/longitude, y = northing/latitude; metres in projected systems,
// degrees in "WGS_84".
#include "gis/Result.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace trakvis {

constexpr int kCoordinateSystemCount = 16;
constexpr int kWgs84Index = 9;
constexpr int kDefaultSystemIndex = 15; // "1992"
constexpr int kNoSystemIndex = 255;     // a result box without a selection

struct CoordinateSystem {
    const char* boxText; // as listed in the result box
    int epsg;            // the code the conversion is computed with
    bool geographic;     // degrees (rounded to 1e-7) rather than metres (1e-3)
};

// In index order.
const std::array<CoordinateSystem, kCoordinateSystemCount>& CoordinateSystemCatalogue();
QStringList CoordinateSystemBoxTexts();
bool IsCatalogueIndex(int index);

// The .prj text of an index, one line of ASCII without a terminator; empty
// for an index outside the catalogue.
QString ProjectionText(int index);

// Writes the projection file beside `layerPath` (its extension replaced by
// ".prj"), creating or truncating it. An index outside the catalogue leaves
// the file empty and shows "Nieobsługiwany układ: " + index. Fails (with a
// Polish message naming the file) only when the file cannot be written.
gis::Result<void> WriteProjectionFile(const QString& layerPath, int index, gis::UserMessages& messages);

// A prepared conversion between two catalogue systems. The PROJ operation is
// chosen once for an area of interest over Poland and then used for every
// point, so points near the borders never silently get a coarser one; the
// Pulkovo 1942(58) systems thereby use the Polish Helmert shift (EPSG 1645).
// Not thread-safe; create one per thread (each has its own PROJ context).
class Reprojector {
public:
    Reprojector(int fromIndex, int toIndex);
    ~Reprojector();
    // The same conversion for another thread, built from this one's
    // definition without a look-up in PROJ's database.
    std::unique_ptr<Reprojector> cloneForThread() const;
    Reprojector(const Reprojector&) = delete;
    Reprojector& operator=(const Reprojector&) = delete;

    bool isValid() const { return mOp != nullptr; }
    const QString& errorText() const { return mError; }
    // PROJ's name of the operation in use (for diagnostics).
    QString operationName() const;
    // The operation as a PROJ pipeline string.
    const QByteArray& definition() const { return mDefinition; }

    // Converts the points in place and rounds them (1e-7 degree or 1e-3 m,
    // ties to even). All or nothing: on failure (a point PROJ cannot convert)
    // the points are left as they were and false is returned. A long run of
    // points on a conversion made by cloneForThread() is cut into parts
    // converted on all cores by clones of it (the same pipeline, the same result).
    bool transform(std::span<gis::Point> points) const;
    // Converts every point it can (rounded as transform() does) and leaves
    // the others as they were, flagged in `bad`; returns how many failed. A
    // long run on a conversion made by cloneForThread() is converted in parts
    // on up to `threads` threads, as transform() does.
    std::size_t transformEach(std::span<gis::Point> points, std::vector<std::uint8_t>& bad,
                              int threads = 1) const;
    // Longitude/latitude bounds (WGS 84 degrees) where the target system is
    // meant to be used; empty if PROJ gives none.
    const gis::Extent& areaOfUse() const { return mAreaOfUse; }

private:
    Reprojector();
    struct Impl;
    std::unique_ptr<Impl> mImpl;
    void* mOp = nullptr;
    bool mToGeographic = false;
    bool mFromPipeline = false; // built by cloneForThread(): its clones run the very same pipeline
    QString mError;
    QByteArray mDefinition;
    QString mName;
    int mFrom = -1, mTo = -1;
    gis::Extent mAreaOfUse;
};

// Converts every vertex of the layer from one catalogue system into another,
// keeping parts and point order, in memory (the caller saves the layer).
// Messages: "Nieprawidłowy układ wejściowy !" / "Nieprawidłowy układ
// wyjściowy !" for an index outside the catalogue, "Błąd konwersji układu
// współrzędnych !" when a point cannot be converted. On any failure the layer
// is left unchanged and false is returned.
bool ReprojectLayer(gis::VectorLayer& layer, int fromIndex, int toIndex, gis::UserMessages& messages);
// The same with a prepared conversion (for runs that convert many layers).
bool ReprojectLayer(gis::VectorLayer& layer, const Reprojector& reprojector, gis::UserMessages& messages);

// Rounds a converted coordinate as the catalogue's systems keep them.
double RoundCoordinate(double v, bool geographic);

} // namespace trakvis
