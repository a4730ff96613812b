/*
 * Reads a vector file into a new in-memory layer. GPX files go to their own reader; for the rest,
 * GDAL's first layer is copied, fields first and then one shape per feature. collect() flattens
 * each geometry into a list of points and a list of part starts, two buffers that are reused from
 * feature to feature. The field types chosen at the start decide how each attribute is later read,
 * so both loops must use the same field order.
 */
#include "AnalyzeInput.h"

#include "gis/GpxReader.h"

#include <QFileInfo>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

using namespace gis;

namespace {
struct DatasetDeleter { void operator()(void* d) const { if (d) GDALClose(d); } };
struct FeatureDeleter { void operator()(OGRFeatureH f) const { if (f) OGR_F_Destroy(f); } };
using DatasetPtr = std::unique_ptr<void, DatasetDeleter>;
using FeaturePtr = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDeleter>;

// Appends one part and notes where it begins: rings of 5 and 4 points give the starts 0 and 5. An
// empty part adds nothing, so no two starts are equal.
void addRing(OGRGeometryH ring, std::vector<Point>& pts, std::vector<std::uint32_t>& starts) {
    const int n = OGR_G_GetPointCount(ring);
    if (n == 0) return;
    starts.push_back(std::uint32_t(pts.size()));
    for (int i = 0; i < n; ++i) pts.push_back({OGR_G_GetX(ring, i), OGR_G_GetY(ring, i)});
}

// Adds to the buffers without clearing them; the caller does that. wkbFlatten drops the Z and M
// variants, so a 3D line is treated as a plain one and only X and Y are kept. Collections and
// other kinds return Unknown with no points.
ShapeType collect(OGRGeometryH g, std::vector<Point>& pts, std::vector<std::uint32_t>& starts) {
    switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
    case wkbPoint:
        if (!OGR_G_IsEmpty(g)) pts.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0)});
        return ShapeType::Point;
    case wkbMultiPoint:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            OGRGeometryH p = OGR_G_GetGeometryRef(g, i);
            pts.push_back({OGR_G_GetX(p, 0), OGR_G_GetY(p, 0)});
        }
        return ShapeType::MultiPoint;
    case wkbLineString:
        addRing(g, pts, starts);
        return ShapeType::Line;
    case wkbMultiLineString:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) addRing(OGR_G_GetGeometryRef(g, i), pts, starts);
        return ShapeType::Line;
    case wkbPolygon:
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) addRing(OGR_G_GetGeometryRef(g, i), pts, starts);
        return ShapeType::Polygon;
    case wkbMultiPolygon:
        // The rings of all the polygons go into one flat list; which polygon a ring came from is
        // not recorded.
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
            OGRGeometryH p = OGR_G_GetGeometryRef(g, i);
            for (int k = 0; k < OGR_G_GetGeometryCount(p); ++k) addRing(OGR_G_GetGeometryRef(p, k), pts, starts);
        }
        return ShapeType::Polygon;
    default: return ShapeType::Unknown;
    }
}
} // namespace

// On the GDAL path `error` may be null; the message is then dropped and nullptr alone reports the
// failure.
std::unique_ptr<VectorLayer> openAnalysisLayer(const QString& path, QString* error) {
    const QFileInfo fi(path);
    if (fi.suffix().compare(QLatin1String("gpx"), Qt::CaseInsensitive) == 0) return readGpx(path, error);
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("Nie można otworzyć warstwy %1: %2").arg(path, why);
        return std::unique_ptr<VectorLayer>();
    };
    if (!fi.exists()) return fail(QStringLiteral("plik nie istnieje."));
    GDALAllRegister();
    // Declared before the features, so it is closed after them. The layer and its definition
    // belong to it and must not be used once it is gone.
    DatasetPtr ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds) return fail(QString::fromUtf8(CPLGetLastErrorMsg()));
    OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
    if (!ol) return fail(QStringLiteral("plik nie zawiera warstwy wektorowej."));
    auto layer = std::make_unique<VectorLayer>(fi.fileName(), fi.absoluteFilePath());
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(ol);
    const int nf = OGR_FD_GetFieldCount(defn);
    std::vector<FieldType> types;
    for (int i = 0; i < nf; ++i) {
        OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
        const int w = OGR_Fld_GetWidth(fd), p = OGR_Fld_GetPrecision(fd);
        // Types without a case below stay Text and are read through GDAL's string form.
        FieldType t = FieldType::Text;
        int dec = 0;
        switch (OGR_Fld_GetType(fd)) {
        case OFTInteger: case OFTInteger64: t = FieldType::Number; break;
        // A real with declared decimals becomes a Number with that many, for instance width 10 and
        // precision 2; precision 0 makes it a Float.
        case OFTReal: t = p > 0 ? FieldType::Number : FieldType::Float; dec = p; break;
        case OFTDate: case OFTDateTime: t = FieldType::Date; break;
        default: break;
        }
        layer->addField(QString::fromUtf8(OGR_Fld_GetNameRef(fd)), t, w, dec);
        types.push_back(t);
    }
    switch (wkbFlatten(OGR_L_GetGeomType(ol))) {
    case wkbPoint: layer->setDeclaredType(ShapeType::Point); break;
    case wkbMultiPoint: layer->setDeclaredType(ShapeType::MultiPoint); break;
    case wkbLineString: case wkbMultiLineString: layer->setDeclaredType(ShapeType::Line); break;
    case wkbPolygon: case wkbMultiPolygon: layer->setDeclaredType(ShapeType::Polygon); break;
    default: break;
    }
    OGR_L_ResetReading(ol);
    std::vector<Point> pts;
    std::vector<std::uint32_t> starts;
    // reset() fetches the next feature before it destroys the current one, and null ends the loop.
    // The geometry belongs to the feature, so its points are copied within the same pass.
    for (FeaturePtr f(OGR_L_GetNextFeature(ol)); f; f.reset(OGR_L_GetNextFeature(ol))) {
        pts.clear();
        starts.clear();
        ShapeType st = ShapeType::Unknown;
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f.get())) st = collect(g, pts, starts);
        // A feature with no geometry, or one of an unsupported kind, still becomes a shape,
        // without points, so its attributes are kept.
        if (st == ShapeType::Unknown) st = layer->declaredType();
        // Starts are passed on only for two or more parts; a single part goes without them.
        if (starts.size() == 1) starts.clear();
        Shape s = layer->addShape(st, pts, starts);
        for (int i = 0; i < nf; ++i) {
            // Unset and null fields are skipped, so they are not stored as 0 or an empty text.
            if (!OGR_F_IsFieldSetAndNotNull(f.get(), i)) continue;
            switch (types[std::size_t(i)]) {
            case FieldType::Number:
            case FieldType::Float: s.setValue(i, Value(OGR_F_GetFieldAsDouble(f.get(), i))); break;
            case FieldType::Date: {
                // Only the day is kept: 14:20 on 3 May is stored as 3 May, and the time and zone
                // are dropped.
                int y, m, d, h, mi, tz;
                float sec;
                if (OGR_F_GetFieldAsDateTimeEx(f.get(), i, &y, &m, &d, &h, &mi, &sec, &tz))
                    s.setValue(i, Value(QDate(y, m, d)));
                break;
            }
            default: s.setValue(i, Value(QString::fromUtf8(OGR_F_GetFieldAsString(f.get(), i))));
            }
        }
    }
    // Filling the layer is not an edit, so it starts out unmodified.
    layer->setDirty(false);
    return layer;
}
