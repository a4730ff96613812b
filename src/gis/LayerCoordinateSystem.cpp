/*
 * Works out a layer file's coordinate system as a name and WKT text, and compares two such
 * results. coordinateSystemOfFile() picks a source by extension and hands a GDAL handle to
 * describe(), which copies what it needs into QStrings, so nothing returned depends on a handle.
 * sameCoordinateSystem() parses the stored WKT again and goes from the cheapest test to the
 * loosest.
 */
#include "gis/LayerCoordinateSystem.h"

#include <QFile>
#include <QFileInfo>
#include <cpl_conv.h>
#include <gdal.h>
#include <memory>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace gis {

namespace {

struct SrsDeleter {
    void operator()(OGRSpatialReferenceH h) const {
        if (h) OSRDestroySpatialReference(h);
    }
};
using Srs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SrsDeleter>;

struct DatasetCloser {
    void operator()(GDALDatasetH h) const {
        if (h) GDALClose(h);
    }
};

Srs parse(const QString& definition) {
    if (definition.trimmed().isEmpty()) return nullptr;
    Srs srs(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(srs.get(), definition.trimmed().toUtf8().constData()) != OGRERR_NONE)
        return nullptr;
    return srs;
}

// Borrows srs and does not free it. The exported WKT buffer belongs to the caller and needs
// CPLFree(), while the name is owned by srs and must not be freed.
LayerCoordinateSystem describe(OGRSpatialReferenceH srs) {
    LayerCoordinateSystem out;
    if (!srs) return out;
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) out.wkt = QString::fromUtf8(wkt);
    CPLFree(wkt);
    const char* name = OSRGetName(srs);
    out.name = name ? QString::fromUtf8(name) : QString();
    return out;
}

} // namespace

LayerCoordinateSystem coordinateSystemOfFile(const QString& path) {
    const QFileInfo fi(path);
    const QString suffix = fi.suffix().toLower();
    if (suffix == u"gpx") {
        Srs srs(OSRNewSpatialReference(nullptr));
        OSRSetWellKnownGeogCS(srs.get(), "WGS84");
        LayerCoordinateSystem out = describe(srs.get());
        out.name = QStringLiteral("WGS 84");
        return out;
    }
    if (suffix == u"shp") {
        // Both spellings are tried for file systems that tell case apart. The first one that opens
        // decides, even if its text cannot be parsed; at most 1 MiB is read.
        for (const char* ext : {".prj", ".PRJ"}) {
            QFile prj(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(ext));
            if (!prj.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = prj.read(1 << 20);
            return describe(parse(QString::fromLatin1(text)).get());
        }
        return {};
    }
    if (suffix != u"tab" && suffix != u"mif" && suffix != u"dxf") return {};
    GDALAllRegister();
    std::unique_ptr<void, DatasetCloser> ds(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds || GDALDatasetGetLayerCount(ds.get()) < 1) return {};
    // Only the first layer is asked. The reference belongs to that layer, so describe() must
    // finish before ds closes the dataset on return.
    return describe(OGR_L_GetSpatialRef(GDALDatasetGetLayer(ds.get(), 0)));
}

namespace {
// Gives empty text when the export fails; a caller comparing two results must check for that,
// since two failures would look equal.
QString proj4Of(OGRSpatialReferenceH srs) {
    char* text = nullptr;
    QString out;
    if (OSRExportToProj4(srs, &text) == OGRERR_NONE && text) out = QString::fromUtf8(text);
    CPLFree(text);
    QStringList kept;
    // Drops terms that should not tell two systems apart, a zero shift included. A non-zero
    // +towgs84 stays and keeps them different.
    for (const QString& term : out.split(u' ', Qt::SkipEmptyParts))
        if (term != u"+no_defs" && term != u"+type=crs" && term != u"+towgs84=0,0,0,0,0,0,0") kept << term;
    return kept.join(u' ');
}
} // namespace

bool sameCoordinateSystem(const LayerCoordinateSystem& a, const LayerCoordinateSystem& b) {
    if (!a.isKnown() || !b.isKnown()) return false;
    if (a.wkt == b.wkt) return true;
    const Srs sa = parse(a.wkt), sb = parse(b.wkt);
    if (!sa || !sb) return false;
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                             "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
    if (OSRIsSameEx(sa.get(), sb.get(), options) != 0) return true;
    // The same projection on the same ellipsoid without a datum shift is the
    // same system for a map: ETRS89 and ETRF2000-PL names of PL-1992 differ
    // only in the datum's name.
    return proj4Of(sa.get()) == proj4Of(sb.get()) && !proj4Of(sa.get()).isEmpty();
}

} // namespace gis
