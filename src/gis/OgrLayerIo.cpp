/*
 * Reads vector files through GDAL/OGR into a VectorLayer and writes layers out as MapInfo MIF or
 * DXF; Shapefile output is passed on to writeShapefile. Reading takes the first OGR layer, settles
 * its geometry type and code page, creates the columns, then runs each feature through Collector,
 * which may turn one feature into several shapes sharing its attributes. Writing builds the
 * dataset in a temporary folder beside the target and renames the files into place after the
 * dataset has closed without an error. Both directions run under QuietErrors, whose reset error
 * state lets them ask GDAL at the end whether anything failed.
 */
#include "gis/OgrLayerIo.h"

#include "gis/ShapeGeometry.h"
#include "gis/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <vector>

namespace gis {

namespace {

// These deleters tie GDAL's C handles to std::unique_ptr, which skips the call for a null handle.
// Where a handle goes to an OGR function ending in "Directly", release() must be used, because the
// receiver then owns it.
struct DatasetCloser {
    void operator()(void* ds) const { GDALClose(ds); }
};
struct FeatureCloser {
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
struct GeometryCloser {
    void operator()(OGRGeometryH g) const { OGR_G_DestroyGeometry(g); }
};
struct FieldDefnCloser {
    void operator()(OGRFieldDefnH f) const { OGR_Fld_Destroy(f); }
};
struct SpatialRefCloser {
    // Drops one reference rather than destroying the object, so a layer that holds its own
    // reference keeps it.
    void operator()(OGRSpatialReferenceH s) const { OSRRelease(s); }
};
struct StringListCloser {
    void operator()(char** l) const { CSLDestroy(l); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;
using Feature = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureCloser>;
using Geometry = std::unique_ptr<std::remove_pointer_t<OGRGeometryH>, GeometryCloser>;
using FieldDefn = std::unique_ptr<std::remove_pointer_t<OGRFieldDefnH>, FieldDefnCloser>;
using StringList = std::unique_ptr<char*, StringListCloser>;

void registerDrivers() {
    // Readers and writers may start on several threads; call_once makes the later ones wait until
    // the drivers are registered. The option set here holds for the whole process, unlike
    // ThreadOption.
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // Projection files are never read back to compute; matching each one
        // against the PROJ database would cost more than reading the data.
        CPLSetConfigOption("USE_OSR_FIND_MATCHES", "NO");
    });
}

// Keeps GDAL's messages off stderr for the scope and hands back the last one.
class QuietErrors {
public:
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        // The last error is kept per thread and outlives the call that raised it. Without the
        // reset, an old failure would make the final CPLGetLastErrorType() checks reject a good
        // file.
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QString lastMessage() const {
        const char* m = CPLGetLastErrorMsg();
        // The leading space and brackets let callers append the text straight after a path; with
        // no message nothing is added.
        return m && *m ? QStringLiteral(" (%1)").arg(QString::fromUtf8(m)) : QString();
    }
};

// Sets a GDAL option for this thread only, restoring it afterwards.
class ThreadOption {
public:
    ThreadOption(const char* key, const char* value) : mKey(key) {
        // The old value is copied into a string because setting the option may free the memory
        // GDAL returned.
        if (const char* old = CPLGetThreadLocalConfigOption(key, nullptr)) mOld = old, mHadOld = true;
        CPLSetThreadLocalConfigOption(key, value);
    }
    // Passing null removes the thread's setting, so a key that had none goes back to the global
    // value.
    ~ThreadOption() { CPLSetThreadLocalConfigOption(mKey, mHadOld ? mOld.c_str() : nullptr); }

private:
    // Kept as a pointer, not copied: the key must outlive the object, as a string literal does.
    const char* mKey;
    std::string mOld;
    bool mHadOld = false;
};

QString label(const QString& path) {
    return QDir::toNativeSeparators(path);
}

ShapeType declaredTypeOf(OGRwkbGeometryType t) {
    // wkbFlatten strips the Z and M variants, so a 3D point layer matches wkbPoint. Single and
    // multi lines or polygons share one type because a shape can hold several parts. Collections
    // and generic geometry end as Unknown.
    switch (wkbFlatten(t)) {
    case wkbPoint:
        return ShapeType::Point;
    case wkbMultiPoint:
        return ShapeType::MultiPoint;
    case wkbLineString:
    case wkbMultiLineString:
    case wkbCircularString:
    case wkbCompoundCurve:
    case wkbMultiCurve:
        return ShapeType::Line;
    case wkbPolygon:
    case wkbMultiPolygon:
    case wkbCurvePolygon:
    case wkbMultiSurface:
        return ShapeType::Polygon;
    default:
        return ShapeType::Unknown;
    }
}

unsigned flagOf(ShapeType t) {
    switch (t) {
    case ShapeType::Point:
        return CanPoint;
    case ShapeType::MultiPoint:
        return CanMultiPoint;
    case ShapeType::Line:
        return CanLine;
    case ShapeType::Polygon:
        return CanPolygon;
    default:
        // An Unknown type means the geometries may be mixed, so the layer must accept all kinds.
        return CanAll;
    }
}

// MapInfo names its charsets itself; the .tab / .mif header says which.
QString mapInfoCodePage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The charset stands near the top, so the search ends after 64 lines and does not run through
    // a large .mif data section.
    for (int n = 0; n < 64 && !f.atEnd(); ++n) {
        const QByteArray line = f.readLine().trimmed();
        const QByteArray lower = line.toLower();
        const qsizetype at = lower.indexOf("charset");
        if (at < 0) continue;
        // Positions in the lowered copy match the original line, and 7 is the length of "charset".
        // A line Charset "WindowsLatin2" leaves WindowsLatin2 once the quotes are gone, which
        // gives CP1250. A name not listed below is returned as written.
        QByteArray cs = line.mid(at + 7).trimmed();
        cs.replace('"', "");
        const QByteArray c = cs.toLower();
        if (c == "windowslatin2") return QStringLiteral("CP1250");
        if (c == "windowslatin1") return QStringLiteral("CP1252");
        if (c == "windowscyrillic") return QStringLiteral("CP1251");
        if (c == "codepage852") return QStringLiteral("CP852");
        if (c == "codepage437") return QStringLiteral("CP437");
        if (c == "iso8859_2") return QStringLiteral("ISO-8859-2");
        if (c == "iso8859_1") return QStringLiteral("ISO-8859-1");
        if (c == "utf-8" || c == "utf8") return QStringLiteral("UTF-8");
        return QString::fromLatin1(cs);
    }
    return {};
}

// Whether a shapefile's table says its encoding: a .cpg beside it, or a
// language driver byte in the .dbf header.
bool dbfNamesEncoding(const QString& path) {
    const QFileInfo fi(path);
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    for (const char* e : {".cpg", ".CPG"})
        if (QFileInfo::exists(base + QLatin1String(e))) return true;
    for (const char* e : {".dbf", ".DBF"}) {
        QFile dbf(base + QLatin1String(e));
        if (!dbf.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = dbf.read(32);
        // Offset 29 of a dBASE header holds the language driver byte, and zero means none is
        // given. A header shorter than 32 bytes counts as naming one, so no code page is forced on
        // it. The first table that opens decides.
        return head.size() < 32 || head[29] != 0;
    }
    return true; // no table: nothing to decode
}

// One feature's geometry, flattened into shapes.
struct Collector {
    VectorLayer& layer;
    std::vector<Point> pts;
    // Index in pts of each part's first point: parts of 4 and 5 points give 0 and 4. Like the
    // other buffers it is reused from feature to feature to spare allocations.
    std::vector<std::uint32_t> starts;
    std::vector<double> xs, ys;

    void addPart(OGRGeometryH line) {
        const int n = OGR_G_GetPointCount(line);
        // Recorded before the empty check, so an empty line still counts as a part: lines of 4, 0
        // and 3 points give starts 0, 4, 4.
        starts.push_back(std::uint32_t(pts.size()));
        if (n <= 0) return;
        xs.resize(std::size_t(n));
        ys.resize(std::size_t(n));
        // The strides are one double because x and y go to separate arrays; the null z pointer
        // drops heights.
        OGR_G_GetPoints(line, xs.data(), sizeof(double), ys.data(), sizeof(double), nullptr, 0);
        for (int k = 0; k < n; ++k)
            pts.push_back({xs[std::size_t(k)], ys[std::size_t(k)]});
    }

    // Appends the shape(s) of g; returns their indexes through `out`.
    void add(OGRGeometryH g, ShapeType fallback, std::vector<std::uint32_t>& out) {
        // A feature without geometry still gets a shape with no points, so its attributes have a
        // row to live in.
        if (!g || OGR_G_IsEmpty(g)) {
            out.push_back(
                layer.addShape(fallback == ShapeType::Unknown ? ShapeType::Unknown : fallback, {}).index());
            return;
        }
        Geometry linear;
        if (OGR_G_HasCurveGeometry(g, TRUE)) {
            // Arcs become short straight segments, with 0 asking for GDAL's default angle step.
            // `linear` owns the new geometry and must stay alive to the end of the function, since
            // g points into it.
            linear.reset(OGR_G_GetLinearGeometry(g, 0, nullptr));
            if (linear) g = linear.get();
        }
        pts.clear();
        starts.clear();
        ShapeType type = ShapeType::Unknown;
        switch (wkbFlatten(OGR_G_GetGeometryType(g))) {
        case wkbPoint:
            type = ShapeType::Point;
            pts.push_back({OGR_G_GetX(g, 0), OGR_G_GetY(g, 0)});
            break;
        case wkbMultiPoint:
            type = ShapeType::MultiPoint;
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
                OGRGeometryH p = OGR_G_GetGeometryRef(g, i);
                // Empty members are skipped because they have no coordinates to read.
                if (!OGR_G_IsEmpty(p)) pts.push_back({OGR_G_GetX(p, 0), OGR_G_GetY(p, 0)});
            }
            break;
        case wkbLineString:
        case wkbLinearRing:
            type = ShapeType::Line;
            addPart(g);
            break;
        case wkbMultiLineString:
            type = ShapeType::Line;
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                addPart(OGR_G_GetGeometryRef(g, i));
            break;
        case wkbPolygon:
            type = ShapeType::Polygon;
            for (int r = 0; r < OGR_G_GetGeometryCount(g); ++r)
                addPart(OGR_G_GetGeometryRef(g, r));
            break;
        case wkbMultiPolygon:
            type = ShapeType::Polygon;
            // The rings of all member polygons go into one flat part list, without noting which
            // are holes. On writing, polygonGeometry() works the grouping out again with
            // ringShells.
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i) {
                OGRGeometryH poly = OGR_G_GetGeometryRef(g, i);
                for (int r = 0; r < OGR_G_GetGeometryCount(poly); ++r)
                    addPart(OGR_G_GetGeometryRef(poly, r));
            }
            break;
        case wkbGeometryCollection: {
            // members as shapes of their own
            std::vector<Geometry> members;
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                members.emplace_back(OGR_G_Clone(OGR_G_GetGeometryRef(g, i)));
            // Each call clears pts and starts and adds its own shape, so a collection of a point
            // and a line puts two indexes in `out`. Nested collections unwrap the same way. The
            // return matters: the code after the switch would add the last member's points again.
            for (auto& m : members)
                add(m.get(), fallback, out);
            return;
        }
        default:
            // A geometry kind not handled above leaves an empty shape of the layer's declared
            // type, which keeps the feature's attributes.
            out.push_back(layer.addShape(fallback, {}).index());
            return;
        }
        // Starts are handed over just for two or more parts: a ring of 5 points with a hole of 4
        // passes 0 and 5, a lone ring passes an empty span.
        std::span<const std::uint32_t> s;
        if (starts.size() > 1) s = starts;
        out.push_back(layer.addShape(type, pts, s).index());
    }
};

} // namespace

Result<std::unique_ptr<VectorLayer>> readOgrLayer(const QString& path) {
    auto fail = [&](const QString& msg) -> Result<std::unique_ptr<VectorLayer>> {
        return Error(msg, label(path));
    };
    registerDrivers();
    // Declared before the dataset, so it is destroyed after it and messages raised while closing
    // stay quiet too.
    QuietErrors quiet;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Held at function scope so that the option covers both opening the file and reading its
    // features.
    std::unique_ptr<ThreadOption> closedAsPolygon;
    if (suffix == QLatin1String("dxf"))
        closedAsPolygon = std::make_unique<ThreadOption>("DXF_CLOSED_LINE_AS_POLYGON", "TRUE");
    if (!QFileInfo::exists(path)) return fail(QStringLiteral("Plik %1 nie istnieje.").arg(label(path)));
    // A .dbf on its own is opened by the same GDAL driver, so it follows the same encoding rules.
    const bool shapefile = suffix == QLatin1String("shp") || suffix == QLatin1String("dbf");
    // A table that names no encoding (no .cpg, no language byte) comes from a
    // Polish Windows program: its texts are in CP1250, the system code page there.
    const bool assumeCp1250 = shapefile && !dbfNamesEncoding(path);
    // The ENCODING open option overrides what the driver would assume; a null list leaves the
    // choice to the driver.
    StringList openOptions(assumeCp1250 ? CSLSetNameValue(nullptr, "ENCODING", "CP1250") : nullptr);
    const QByteArray p = path.toUtf8();
    Dataset ds(
        GDALOpenEx(p.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, openOptions.get(), nullptr));
    if (!ds || GDALDatasetGetLayerCount(ds.get()) < 1)
        return fail(QStringLiteral("Nie można odczytać pliku %1%2.").arg(label(path), quiet.lastMessage()));
    // Further layers in the same file are not read.
    OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(ol);

    auto layer = std::make_unique<VectorLayer>(QFileInfo(path).fileName(), path);
    // Also serves as the fallback type for features whose geometry is missing or not handled by
    // Collector.
    const ShapeType declared = declaredTypeOf(OGR_L_GetGeomType(ol));
    layer->setDeclaredType(declared);
    layer->setSupportedTypes(flagOf(declared));

    QString codePage;
    if (assumeCp1250) {
        codePage = QStringLiteral("CP1250");
    } else if (shapefile) {
        if (const char* enc = GDALGetMetadataItem(ol, "SOURCE_ENCODING", "SHAPEFILE"))
            codePage = QString::fromLatin1(enc);
    } else if (suffix == QLatin1String("tab") || suffix == QLatin1String("mif")) {
        codePage = mapInfoCodePage(path);
    }
    // Texts are stored as UTF-8 whatever the source; this page records where they came from, and
    // writeOgr() falls back to it when its options name none. A DXF file sets no page here and
    // gets UTF-8.
    layer->setCodePage(codePage.isEmpty() ? QStringLiteral("UTF-8") : normalizedCodePage(codePage));

    const int nFields = OGR_FD_GetFieldCount(defn);
    std::vector<FieldType> types;
    // Each OGR field adds exactly one column, even one of a kind not handled, so index i means the
    // same field in OGR, in `types` and in the layer.
    for (int i = 0; i < nFields; ++i) {
        OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, i);
        // OGR gives width 0 when the format sets none; the number cases below then choose one. For
        // 64-bit integers 20 characters hold the longest value, 19 digits and a sign.
        const int w = OGR_Fld_GetWidth(fd), prec = OGR_Fld_GetPrecision(fd);
        Field f{QString::fromUtf8(OGR_Fld_GetNameRef(fd)), FieldType::Text, std::max(w, 0), 0};
        switch (OGR_Fld_GetType(fd)) {
        case OFTString:
            break;
        case OFTInteger:
            if (OGR_Fld_GetSubType(fd) == OFSTBoolean) {
                f.type = FieldType::Logical;
                f.width = 1;
            } else {
                f.type = FieldType::Number;
                if (f.width == 0) f.width = 10;
            }
            break;
        case OFTInteger64:
            f.type = FieldType::Number;
            if (f.width == 0) f.width = 20;
            break;
        case OFTReal:
            // A real with a width is a fixed-point column: width 12 and precision 3 give a Number
            // with 3 decimals. Without a width there is no fixed number of decimals, so it becomes
            // a Float.
            if (w > 0) {
                f.type = FieldType::Number;
                f.decimals = std::max(prec, 0);
            } else {
                f.type = FieldType::Float;
            }
            break;
        // Date-times keep their day and lose the time of day, as the value loop below builds a
        // plain QDate.
        case OFTDate:
        case OFTDateTime:
            f.type = FieldType::Date;
            f.width = 8;
            break;
        default:
            break; // times, lists, binary: as text
        }
        // a repeated name (possible in MapInfo) keeps its own column under a new name
        for (int k = 2; layer->findField(f.name) >= 0; ++k)
            f.name = QStringLiteral("%1_%2").arg(QString::fromUtf8(OGR_Fld_GetNameRef(fd))).arg(k);
        // Each try starts from the original name, so three columns named A become A, A_2 and A_3.
        layer->addField(f);
        types.push_back(f.type);
    }

    // FALSE keeps OGR from scanning the file just to count. It may answer -1, and then nothing is
    // reserved; the count is a hint and does not limit the loop.
    const GIntBig count = OGR_L_GetFeatureCount(ol, FALSE);
    if (count > 0) layer->reserve(std::uint32_t(count), std::uint32_t(count));
    Collector collect{*layer, {}, {}, {}, {}};
    std::vector<std::uint32_t> made;
    OGR_L_ResetReading(ol);
    while (Feature f{OGR_L_GetNextFeature(ol)}) {
        made.clear();
        // The geometry still belongs to the feature, which is freed at the end of this pass, so
        // Collector copies the coordinates.
        collect.add(OGR_F_GetGeometryRef(f.get()), declared, made);
        for (int i = 0; i < nFields; ++i) {
            if (!OGR_F_IsFieldSetAndNotNull(f.get(), i)) continue;
            Value v;
            switch (types[std::size_t(i)]) {
            case FieldType::Text: {
                // OGR may reuse this buffer at the next call on the feature, so the text is stored
                // at once. The `continue` goes on to the next field, past the shared setValue()
                // below.
                const char* s = OGR_F_GetFieldAsString(f.get(), i);
                for (auto idx : made)
                    layer->setTextUtf8(idx, i, s);
                continue;
            }
            case FieldType::Number:
            case FieldType::Float:
                v = Value(OGR_F_GetFieldAsDouble(f.get(), i));
                break;
            case FieldType::Logical:
                v = Value(OGR_F_GetFieldAsInteger(f.get(), i) != 0);
                break;
            case FieldType::Date: {
                int y = 0, m = 0, d = 0, h = 0, mi = 0, tz = 0;
                float sec = 0;
                if (OGR_F_GetFieldAsDateTimeEx(f.get(), i, &y, &m, &d, &h, &mi, &sec, &tz))
                    v = Value(QDate(y, m, d));
                break;
            }
            }
            for (auto idx : made)
                layer->setValue(idx, i, v);
        }
    }
    // OGR_L_GetNextFeature() returns null both at the end and on an error, so the recorded error
    // is what tells them apart. Warnings pass; a failure discards the whole layer rather than
    // returning part of it.
    if (CPLGetLastErrorType() >= CE_Failure)
        return fail(QStringLiteral("Błąd odczytu pliku %1%2.").arg(label(path), quiet.lastMessage()));
    // Filling the layer from its file is not an edit.
    layer->setDirty(false);
    return layer;
}

// ---------------------------------------------------------------- writing

namespace {

// Groups a polygon shape's rings into polygons: every shell starts a polygon,
// every hole joins its shell (see ringShells).
Geometry polygonGeometry(const VectorLayer& l, std::uint32_t i) {
    const int n = l.partCount(i);
    std::vector<std::span<const Point>> rings;
    for (int p = 0; p < n; ++p)
        rings.push_back(l.part(i, p));
    // A negative entry marks a shell, any other the index of the shell around a hole. With a
    // shell, its hole and a second shell, the entries -1, 0, -1 make outerOf 0, 0, 2. Empty rings
    // keep -1 there and are left out.
    const std::vector<int> shell = ringShells(rings);
    std::vector<int> outerOf(std::size_t(n), -1);
    for (int p = 0; p < n; ++p)
        if (!rings[std::size_t(p)].empty())
            outerOf[std::size_t(p)] = shell[std::size_t(p)] >= 0 ? shell[std::size_t(p)] : p;
    // Needs a ring with points, which outerOf ensures by leaving out empty ones. OGR rings repeat
    // their first point at the end, so an open triangle of 3 points is written with 4. The
    // caller's polygon takes ownership of the handle.
    auto makeRing = [&](int p) {
        const auto ring = l.part(i, p);
        OGRGeometryH r = OGR_G_CreateGeometry(wkbLinearRing);
        for (const Point& pt : ring)
            OGR_G_AddPoint_2D(r, pt.x, pt.y);
        if (!(ring.front() == ring.back())) OGR_G_AddPoint_2D(r, ring.front().x, ring.front().y);
        return r;
    };
    std::vector<Geometry> polys;
    std::vector<int> polyOf(std::size_t(n), -1);
    for (int p = 0; p < n; ++p)
        if (outerOf[std::size_t(p)] == p) {
            Geometry poly(OGR_G_CreateGeometry(wkbPolygon));
            OGR_G_AddGeometryDirectly(poly.get(), makeRing(p));
            polyOf[std::size_t(p)] = int(polys.size());
            polys.push_back(std::move(poly));
        }
    // Holes come in a second pass because OGR takes a polygon's first ring as its outer one, and a
    // hole may stand before its shell in the part list.
    for (int p = 0; p < n; ++p) {
        const int o = outerOf[std::size_t(p)];
        if (o >= 0 && o != p && polyOf[std::size_t(o)] >= 0)
            OGR_G_AddGeometryDirectly(polys[std::size_t(polyOf[std::size_t(o)])].get(), makeRing(p));
    }
    // No usable ring gives an empty polygon, and one shell stays a plain polygon; a multipolygon
    // is made from two shells up.
    if (polys.empty()) return Geometry(OGR_G_CreateGeometry(wkbPolygon));
    if (polys.size() == 1) return std::move(polys.front());
    Geometry multi(OGR_G_CreateGeometry(wkbMultiPolygon));
    for (auto& poly : polys)
        OGR_G_AddGeometryDirectly(multi.get(), poly.release());
    return multi;
}

Geometry lineString(std::span<const Point> pts) {
    Geometry g(OGR_G_CreateGeometry(wkbLineString));
    for (const Point& p : pts)
        OGR_G_AddPoint_2D(g.get(), p.x, p.y);
    return g;
}

Geometry geometryOf(const VectorLayer& l, std::uint32_t i) {
    const auto pts = l.points(i);
    // A null result is no error: writeOgr() then writes the feature without geometry.
    if (pts.empty()) return nullptr;
    switch (l.type(i)) {
    case ShapeType::Point: {
        Geometry g(OGR_G_CreateGeometry(wkbPoint));
        OGR_G_SetPoint_2D(g.get(), 0, pts[0].x, pts[0].y);
        return g;
    }
    case ShapeType::MultiPoint: {
        Geometry g(OGR_G_CreateGeometry(wkbMultiPoint));
        for (const Point& p : pts) {
            OGRGeometryH pt = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(pt, 0, p.x, p.y);
            OGR_G_AddGeometryDirectly(g.get(), pt);
        }
        return g;
    }
    case ShapeType::Line: {
        int nonEmpty = 0;
        for (int p = 0; p < l.partCount(i); ++p)
            nonEmpty += l.part(i, p).empty() ? 0 : 1;
        // With at most one part that has points, all the shape's points belong to it, so they can
        // be written as one line string. Parts of 0 and 5 points give a single line of 5.
        if (nonEmpty <= 1) return lineString(pts);
        Geometry g(OGR_G_CreateGeometry(wkbMultiLineString));
        for (int p = 0; p < l.partCount(i); ++p)
            if (!l.part(i, p).empty()) OGR_G_AddGeometryDirectly(g.get(), lineString(l.part(i, p)).release());
        return g;
    }
    case ShapeType::Polygon:
        return polygonGeometry(l, i);
    default:
        return nullptr;
    }
}

// Files a format writes for a main file path.
QStringList filesOf(VectorFormat f, const QString& mainPath) {
    const QFileInfo fi(mainPath);
    // The suffix of the given path is replaced: "a/roads.tab" with Mif gives "a/roads.mif" and
    // "a/roads.mid". The main file must come first, as writeOgr() uses the first entry to name the
    // dataset and its messages.
    const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
    switch (f) {
    case VectorFormat::Mif:
        return {base + QStringLiteral(".mif"), base + QStringLiteral(".mid")};
    case VectorFormat::Dxf:
        return {base + QStringLiteral(".dxf")};
    case VectorFormat::Shapefile:
        break;
    }
    return {base + QStringLiteral(".shp")};
}

Result<std::uint32_t> writeOgr(const VectorLayer& layer, const QString& path, const LayerWriteOptions& o) {
    const QStringList targets = filesOf(o.format, path);
    auto fail = [](const QString& text, const QString& file) -> Result<std::uint32_t> {
        return Error(text, label(file));
    };
    if (!o.overwrite)
        for (const QString& t : targets)
            if (QFileInfo::exists(t)) {
                return fail(QStringLiteral("Plik %1 już istnieje.").arg(label(t)), t);
            }
    registerDrivers();
    QuietErrors quiet;
    const QString dir = QFileInfo(targets.front()).absolutePath();
    // Made in the target's own folder so that the final rename stays on one volume. It is declared
    // before the dataset, so on an early return the files are closed before the folder and its
    // contents are deleted.
    QTemporaryDir tmp(dir + QStringLiteral("/.zapis-XXXXXX"));
    if (!tmp.isValid()) {
        return fail(
            QStringLiteral("Nie można zapisać pliku %1: %2.").arg(label(targets.front()), tmp.errorString()),
            targets.front());
    }
    const bool mif = o.format == VectorFormat::Mif;
    const QString tmpMain = tmp.filePath(QFileInfo(targets.front()).fileName());
    GDALDriverH drv = GDALGetDriverByName(mif ? "MapInfo File" : "DXF");
    QString codePage = normalizedCodePage(o.codePage.isEmpty() ? layer.codePage() : o.codePage);
    // MIF output uses a single-byte page: a layer marked UTF-8 is written as CP1250 unless the
    // options name another. DXF output does not use this value.
    if (isUtf8CodePage(codePage)) codePage = QStringLiteral("CP1250");
    StringList dsOptions(nullptr);
    if (mif) {
        char** opts = CSLSetNameValue(nullptr, "FORMAT", "MIF");
        // CSLSetNameValue() may move the list, so its result replaces the pointer, and ownership
        // passes to dsOptions once the list is complete.
        opts = CSLSetNameValue(opts, "ENCODING", codePage.toLatin1().constData());
        dsOptions.reset(opts);
    }
    Dataset ds(drv ? GDALCreate(drv, tmpMain.toUtf8().constData(), 0, 0, 0, GDT_Unknown, dsOptions.get())
                   : nullptr);
    if (!ds) {
        return fail(
            QStringLiteral("Nie można utworzyć pliku %1%2.").arg(label(targets.front()), quiet.lastMessage()),
            targets.front());
    }
    const QByteArray layerName = QFileInfo(targets.front()).completeBaseName().toUtf8();
    std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SpatialRefCloser> srs;
    if (mif && !o.crsWkt.isEmpty()) {
        srs.reset(OSRNewSpatialReference(nullptr));
        // Makes x the easting or longitude, as in the layer's points, even where the definition of
        // the system puts latitude first.
        OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
        if (OSRSetFromUserInput(srs.get(), o.crsWkt.toUtf8().constData()) != OGRERR_NONE) {
            return fail(QStringLiteral("Plik %1: nieznany układ współrzędnych%2.")
                            .arg(label(targets.front()), quiet.lastMessage()),
                        targets.front());
        }
    }
    // wkbUnknown lets points, lines and polygons share the layer.
    OGRLayerH ol = GDALDatasetCreateLayer(ds.get(), layerName.constData(), srs.get(), wkbUnknown, nullptr);
    if (!ol) {
        return fail(
            QStringLiteral("Nie można utworzyć pliku %1%2.").arg(label(targets.front()), quiet.lastMessage()),
            targets.front());
    }

    std::vector<std::uint32_t> rows;
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < layer.shapeCount(); ++i)
        if (!layer.isDeleted(i)) rows.push_back(i);

    // -1 means the column is not written. For DXF all entries stay so, and the features go out
    // with geometry alone.
    std::vector<int> ogrIndex(std::size_t(layer.fieldCount()), -1);
    if (mif) {
        for (int f = 0; f < layer.fieldCount(); ++f) {
            const Field& fd = layer.field(f);
            OGRFieldType t = OFTString;
            OGRFieldSubType sub = OFSTNone;
            int width = 0, prec = 0;
            switch (fd.type) {
            case FieldType::Text: {
                // The width is counted in bytes of the target page, not of UTF-8: "łąka" takes 4
                // in CP1250 but 6 in UTF-8. The column grows to its longest text, up to the 254
                // that MapInfo allows, so a declared 10 with a text of 14 gives 14.
                int w = std::max(fd.width, 1);
                const Utf8Encoder enc(codePage);
                for (auto i : rows) {
                    const auto s = layer.textUtf8(i, f);
                    if (!s.empty()) w = std::max(w, int(enc.encode(s).size()));
                }
                width = std::min(w, 254);
                break;
            }
            case FieldType::Number:
                width = fd.width > 0 ? fd.width : 10;
                prec = fd.decimals;
                // Nine digits fit a 32-bit integer (999999999 is below 2147483647), ten may not,
                // so wider whole numbers are written as reals.
                t = (prec == 0 && width <= 9) ? OFTInteger : OFTReal;
                break;
            case FieldType::Float:
                t = OFTReal;
                break;
            case FieldType::Logical:
                t = OFTInteger;
                sub = OFSTBoolean;
                break;
            case FieldType::Date:
                t = OFTDate;
                break;
            }
            FieldDefn def(OGR_Fld_Create(fd.name.toUtf8().constData(), t));
            OGR_Fld_SetSubType(def.get(), sub);
            OGR_Fld_SetWidth(def.get(), width);
            OGR_Fld_SetPrecision(def.get(), prec);
            if (OGR_L_CreateField(ol, def.get(), TRUE) != OGRERR_NONE) {
                return fail(QStringLiteral("Plik %1: nie można utworzyć pola %2%3.")
                                .arg(label(targets.front()), fd.name, quiet.lastMessage()),
                            targets.front());
            }
            // The field just created is the last one in the definition.
            ogrIndex[std::size_t(f)] = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(ol)) - 1;
        }
    }

    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(ol);
    for (auto i : rows) {
        Feature feat(OGR_F_Create(defn));
        for (int f = 0; f < layer.fieldCount(); ++f) {
            const int k = ogrIndex[std::size_t(f)];
            if (k < 0) continue;
            const Value v = layer.value(i, f);
            if (v.isNull()) continue;
            switch (layer.field(f).type) {
            case FieldType::Text: {
                const auto s = layer.textUtf8(i, f);
                // The copy supplies the terminating zero that the C function needs and a text view
                // need not have.
                OGR_F_SetFieldString(feat.get(), k, std::string(s).c_str());
                break;
            }
            case FieldType::Number:
            case FieldType::Float:
                OGR_F_SetFieldDouble(feat.get(), k, v.toDouble());
                break;
            case FieldType::Logical:
                OGR_F_SetFieldInteger(feat.get(), k, v.toBool() ? 1 : 0);
                break;
            case FieldType::Date: {
                const QDate d = v.date();
                OGR_F_SetFieldDateTime(feat.get(), k, d.year(), d.month(), d.day(), 0, 0, 0, 0);
                break;
            }
            }
        }
        // The feature takes the geometry over, hence release().
        if (Geometry g = geometryOf(layer, i)) OGR_F_SetGeometryDirectly(feat.get(), g.release());
        if (OGR_L_CreateFeature(ol, feat.get()) != OGRERR_NONE) {
            return fail(QStringLiteral("Błąd zapisu obiektu %1 do pliku %2%3.")
                            .arg(i + 1)
                            .arg(label(targets.front()), quiet.lastMessage()),
                        targets.front());
        }
        ++written;
    }
    // Buffered data may reach the disk just now, so the error check must come after closing; the
    // files also have to be closed before they are renamed.
    ds.reset(); // flush and close
    if (CPLGetLastErrorType() >= CE_Failure) {
        return fail(
            QStringLiteral("Błąd zapisu pliku %1%2.").arg(label(targets.front()), quiet.lastMessage()),
            targets.front());
    }
    for (const QString& t : targets) {
        const QString from = tmp.filePath(QFileInfo(t).fileName());
        if (!QFileInfo::exists(from)) continue;
        // QFile::rename() refuses an existing target, so the old file goes first. Without
        // `overwrite`, a file that appeared since the check at the start makes the rename fail and
        // is kept.
        if (o.overwrite) QFile::remove(t);
        if (!QFile::rename(from, t)) {
            return fail(QStringLiteral("Nie można zapisać pliku %1.").arg(label(t)), t);
        }
    }
    return written;
}

} // namespace

Result<std::uint32_t> writeLayerFile(const VectorLayer& layer, const QString& path,
                                     const LayerWriteOptions& options) {
    // Shapefiles have their own writer and do not pass through GDAL here; options.type counts on
    // this branch alone.
    if (options.format == VectorFormat::Shapefile)
        return writeShapefile(layer, path,
                              ShapefileOptions(options.type, options.codePage, options.overwrite));
    return writeOgr(layer, path, options);
}

} // namespace gis
