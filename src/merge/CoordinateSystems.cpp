/*
 * Keeps a fixed table of coordinate systems, builds their projection texts and converts points
 * between two of them with PROJ. A catalogue index is the key throughout: it selects a row in two
 * parallel tables, one giving the EPSG code and unit kind, the other the parts of the written
 * text. A Reprojector does the costly database search once in its constructor, then converts runs
 * of points through the operation it holds, splitting long ones among clones that each own a PROJ
 * context. The ReprojectLayer functions check the indexes, run the conversion and refresh the
 * layer's extents, in that order. Results are rounded by one shared function whose step depends on
 * the target system.
 */
#include "merge/CoordinateSystems.h"

#include "gis/WorkerTeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <proj.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace trakvis {

namespace {

// The position of a row is its index, so the order must match kProjected row for row. Index 9, for
// example, is WGS_84 here and the row without a name there. A row too many does not compile, but a
// missing one would leave a zeroed entry at the end.
const std::array<CoordinateSystem, kCoordinateSystemCount> kCatalogue{{
    {"1965_1", 3120, false},
    {"1965_2", 2172, false},
    {"1965_3", 2173, false},
    {"1965_4", 2174, false},
    {"1965_5", 2175, false},
    {"2000_15", 2176, false},
    {"2000_18", 2177, false},
    {"2000_21", 2178, false},
    {"2000_24", 2179, false},
    {"WGS_84", 4326, true},
    {"1942_21_6_stopni", 3334, false},
    {"1942_21_3_stopnie", 3331, false},
    {"1942_24_3_stopnie", 3332, false},
    {"UTM_15_33N", 32633, false},
    {"UTM_21_34N", 32634, false},
    {"1992", 2180, false},
}};

// Geographic parts of the projection texts; they differ in the way numbers
// are written, which readers compare literally, so they are kept verbatim.
constexpr const char* kGeogA =
    R"(GEOGCS["Krassovsky 1940",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";
constexpr const char* kGeogB =
    R"(GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245,298.3]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])";
constexpr const char* kGeogC =
    R"(GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])";
constexpr const char* kGeogD =
    R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])";
constexpr const char* kGeogE =
    R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])";

// One row of text parts, joined by ProjectionText(). A null name marks a geographic system: only
// geog is then used, and the other pointers may be null because they are not read.
struct Projected {
    const char* name;
    const char* geog;
    const char* projection;
    const char *fe, *fn, *cm, *k, *lat0, *unit;
    const char* epsg; // nullptr: no AUTHORITY clause
};

// Numbers as text: "4637000.0" and "5500000" must stay as they are.
const std::array<Projected, kCoordinateSystemCount> kProjected{{
    {"PUWG_1965_Strefa_I", kGeogA, "Double_Stereographic", "4637000.0", "5467000.0", "21.08333333333333",
     "0.9998", "50.625", "1.0", nullptr},
    {"PUWG_1965_Strefa_II", kGeogB, "Double_Stereographic", "4603000.0", "5806000.0", "21.50277777777778",
     "0.9998", "53.00194444444445", "1.0", nullptr},
    {"PUWG_1965_Strefa_III", kGeogB, "Double_Stereographic", "3501000.0", "5999000.0", "17.00833333333333",
     "0.9998", "53.58333333333334", "1.0", nullptr},
    {"PUWG_1965_Strefa_IV", kGeogB, "Double_Stereographic", "3703000.0", "5627000.0", "16.67222222222222",
     "0.9998", "51.67083333333333", "1.0", nullptr},
    {"PUWG_1965_Strefa_V", kGeogB, "Gauss_Kruger", "237000.0", "-4700000.0", "18.95833333333333", "0.999983",
     "0.0", "1.0", nullptr},
    {"UWPP 2000 pas 5", kGeogC, "Gauss_Kruger", "5500000", "0", "15", "0.999923", "0", "1", nullptr},
    {"UWPP 2000 pas 6", kGeogC, "Gauss_Kruger", "6500000", "0", "18", "0.999923", "0", "1", nullptr},
    {"UWPP 2000 pas 7", kGeogC, "Gauss_Kruger", "7500000", "0", "21", "0.999923", "0", "1", nullptr},
    {"UWPP 2000 pas 8", kGeogC, "Gauss_Kruger", "8500000", "0", "24", "0.999923", "0", "1", nullptr},
    {nullptr, kGeogD, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"PUWG-42 Strefa 4", kGeogA, "Transverse_Mercator", "4500000.0", "0.0", "21.0", "1.0", "0.0", "1.0",
     nullptr},
    {"PUWG-42 Strefa 4", kGeogA, "Transverse_Mercator", "7500000.0", "0.0", "21.0", "1.0", "0.0", "1.0",
     nullptr},
    {"PUWG-42 Strefa 4", kGeogA, "Transverse_Mercator", "8500000.0", "0.0", "24.0", "1.0", "0.0", "1.0",
     nullptr},
    {"WGS_1984_UTM_Zone_33N", kGeogE, "Transverse_Mercator", "500000.0", "0.0", "15.0", "0.9996", "0.0",
     "1.0", "32633"},
    {"WGS_1984_UTM_Zone_34N", kGeogE, "Transverse_Mercator", "500000.0", "0.0", "21.0", "0.9996", "0.0",
     "1.0", "32634"},
    {"UWPP 1992", kGeogC, "Gauss_Kruger", "500000", "-5300000", "19", "0.9993", "0", "1", nullptr},
}};

// Does no escaping, so the text must not contain a quotation mark itself.
QString quoted(const char* s) {
    return QLatin1Char('"') + QString::fromLatin1(s) + QLatin1Char('"');
}

// The leading comma lets calls be chained straight after a previous clause: "False_Easting" and
// "500000" give ,PARAMETER["False_Easting",500000].
QString parameter(const char* name, const char* value) {
    return QStringLiteral(",PARAMETER[") + quoted(name) + QLatin1Char(',') + QString::fromLatin1(value) +
           QLatin1Char(']');
}

// Poland, onshore and offshore (EPSG area 1192), as the area of interest.
constexpr double kPolandWest = 14.14, kPolandSouth = 49.0, kPolandEast = 24.15, kPolandNorth = 55.93;

} // namespace

const std::array<CoordinateSystem, kCoordinateSystemCount>& CoordinateSystemCatalogue() {
    return kCatalogue;
}

QStringList CoordinateSystemBoxTexts() {
    QStringList l;
    for (const auto& c : kCatalogue)
        l << QString::fromLatin1(c.boxText);
    return l;
}

// The guard to pass before an index is cast to std::size_t: a negative value would become a huge
// subscript. Both -1 and kNoSystemIndex (255) are refused.
bool IsCatalogueIndex(int index) {
    return index >= 0 && index < kCoordinateSystemCount;
}

QString ProjectionText(int index) {
    if (!IsCatalogueIndex(index)) return {};
    const Projected& p = kProjected[std::size_t(index)];
    // A geographic system has no PROJCS wrapper; its GEOGCS clause is the whole text, as for index
    // 9.
    if (!p.name) return QString::fromLatin1(p.geog);
    QString s = QStringLiteral("PROJCS[") + quoted(p.name) + QLatin1Char(',') + QString::fromLatin1(p.geog) +
                QStringLiteral(",PROJECTION[") + quoted(p.projection) + QLatin1Char(']') +
                parameter("False_Easting", p.fe) + parameter("False_Northing", p.fn) +
                parameter("Central_Meridian", p.cm) + parameter("Scale_Factor", p.k) +
                parameter("Latitude_Of_Origin", p.lat0) + QStringLiteral(",UNIT[\"Meter\",") +
                QString::fromLatin1(p.unit) + QLatin1Char(']');
    // AUTHORITY belongs inside the PROJCS bracket, so it is added before the final closing one.
    // The code is written without quotes, for example AUTHORITY["EPSG",32633].
    if (p.epsg) s += QStringLiteral(",AUTHORITY[\"EPSG\",") + QString::fromLatin1(p.epsg) + QLatin1Char(']');
    return s + QLatin1Char(']');
}

// The index is not checked before the file is opened, so a bad one still creates or empties the
// file, reports a message and returns success. Only the last extension is replaced: "a.b.shp"
// leads to "a.b.prj".
gis::Result<void> WriteProjectionFile(const QString& layerPath, int index, gis::UserMessages& messages) {
    const QFileInfo fi(layerPath);
    const QString target = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".prj");
    const QString file = QDir::toNativeSeparators(target);
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return gis::Error{QStringLiteral("Nie można zapisać pliku %1: %2").arg(file, f.errorString()), file};
    const QByteArray text = ProjectionText(index).toLatin1();
    // A short write counts as a failure. The empty text of a bad index passes, as 0 bytes written
    // equals its size.
    const bool ok = f.write(text) == text.size();
    f.close();
    if (!ok)
        return gis::Error{QStringLiteral("Nie można zapisać pliku %1: %2").arg(file, f.errorString()), file};
    if (!IsCatalogueIndex(index)) messages.showMessage(QStringLiteral("Nieobsługiwany układ: %1").arg(index));
    return {};
}

// Scales, rounds to a whole number and scales back. In metres 500000.12345 becomes 500000123.45,
// then 500000123, then 500000.123. A tie goes to the even neighbour: 0.0625 m gives 62.5, then 62,
// so 0.062.
double RoundCoordinate(double v, bool geographic) {
    // nearbyint follows the current rounding mode, to-nearest-even by default
    const double scale = geographic ? 1e7 : 1e3;
    return std::nearbyint(v * scale) / scale;
}

// ---------------------------------------------------------------- Reprojector

struct Reprojector::Impl {
    struct CtxDeleter {
        void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
    };
    struct PjDeleter {
        void operator()(PJ* p) const { proj_destroy(p); }
    };
    // Declared before op on purpose: members are destroyed in reverse order, so the operation goes
    // before the context it was created in.
    std::unique_ptr<PJ_CONTEXT, CtxDeleter> ctx;
    std::unique_ptr<PJ, PjDeleter> op;
};

// Every failure returns early with mError set and mOp still null, which is what isValid() and the
// transform methods test. mOp is set only once a normalised operation exists.
Reprojector::Reprojector(int fromIndex, int toIndex)
    : mImpl(std::make_unique<Impl>()), mFrom(fromIndex), mTo(toIndex) {
    using PjPtr = std::unique_ptr<PJ, Impl::PjDeleter>;
    if (!IsCatalogueIndex(fromIndex) || !IsCatalogueIndex(toIndex)) {
        mError = QStringLiteral("Nieprawidłowy układ");
        return;
    }
    // Only the target decides the rounding step, since only converted values are rounded.
    mToGeographic = kCatalogue[std::size_t(toIndex)].geographic;
    mImpl->ctx.reset(proj_context_create());
    PJ_CONTEXT* ctx = mImpl->ctx.get();
    proj_log_level(ctx, PJ_LOG_NONE);
    // Returns the code as text, "4326" for index 9. The temporary QByteArray lives until the end
    // of the call that uses it, so the pointer from constData() stays valid that long.
    const auto code = [](int i) { return QByteArray::number(kCatalogue[std::size_t(i)].epsg); };
    PjPtr src(
        proj_create_from_database(ctx, "EPSG", code(fromIndex).constData(), PJ_CATEGORY_CRS, 0, nullptr));
    PjPtr dst(proj_create_from_database(ctx, "EPSG", code(toIndex).constData(), PJ_CATEGORY_CRS, 0, nullptr));
    if (!src || !dst) {
        mError = QStringLiteral("PROJ: brak układu EPSG w bazie");
        return;
    }
    // This deleter and the local PROJ objects depend on the context, which mImpl owns and which
    // therefore outlives them on every return path.
    struct FactoryDeleter {
        PJ_CONTEXT* c;
        void operator()(PJ_OPERATION_FACTORY_CONTEXT* f) const { proj_operation_factory_context_destroy(f); }
    };
    std::unique_ptr<PJ_OPERATION_FACTORY_CONTEXT, FactoryDeleter> factory(
        proj_create_operation_factory_context(ctx, nullptr), FactoryDeleter{ctx});
    proj_operation_factory_context_set_area_of_interest(ctx, factory.get(), kPolandWest, kPolandSouth,
                                                        kPolandEast, kPolandNorth);
    // The default criterion demands that an operation's area contain the whole area of interest;
    // this one also admits operations that cover just a part of it.
    proj_operation_factory_context_set_spatial_criterion(ctx, factory.get(),
                                                         PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    // An operation that needs a grid file not present here is dropped from the list, so it cannot
    // be picked as the best and then fail on the points.
    proj_operation_factory_context_set_grid_availability_use(
        ctx, factory.get(), PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
    struct ListDeleter {
        void operator()(PJ_OBJ_LIST* l) const { proj_list_destroy(l); }
    };
    std::unique_ptr<PJ_OBJ_LIST, ListDeleter> ops(
        proj_create_operations(ctx, src.get(), dst.get(), factory.get()));
    if (!ops || proj_list_get_count(ops.get()) < 1) {
        mError = QStringLiteral("PROJ: brak przekształcenia");
        return;
    }
    // The list is sorted best first: for Poland that is the most accurate
    // operation whose area covers the country.
    PjPtr best(proj_list_get(ctx, ops.get(), 0));
    // EPSG defines some systems with the northing or latitude first. Normalising fixes the order
    // as x = easting or longitude, y = northing or latitude, which is how gis::Point is filled. A
    // null best is passed on as a null norm and reported below.
    PjPtr norm(best ? proj_normalize_for_visualization(ctx, best.get()) : nullptr);
    if (!norm) {
        mError = QStringLiteral("PROJ: nie można przygotować przekształcenia");
        return;
    }
    if (const char* n = proj_get_name(best.get())) mName = QString::fromUtf8(n);
    // Written from the normalised operation, so the axis order is part of the text. When PROJ
    // cannot express it as a pipeline, mDefinition stays empty and cloneForThread() takes its
    // other route.
    if (const char* def = proj_as_proj_string(ctx, norm.get(), PJ_PROJ_5, nullptr)) mDefinition = def;
    mImpl->op = std::move(norm);
    // A plain pointer into mImpl, which keeps ownership.
    mOp = mImpl->op.get();
    double w = 0, so = 0, e = 0, n = 0;
    // PROJ gives -1000 for bounds it does not know; mAreaOfUse then keeps its default value.
    if (proj_get_area_of_use(ctx, dst.get(), &w, &so, &e, &n, nullptr) && w > -1000)
        mAreaOfUse = gis::Extent::of(w, so, e, n);
}

// Leaves the context and operation empty for cloneForThread() to fill in.
Reprojector::Reprojector() : mImpl(std::make_unique<Impl>()) {}

// There are three outcomes: a new database look-up when the operation has no pipeline text, an
// invalid copy carrying the same error when this object has no operation, and otherwise a new
// context with the operation rebuilt from mDefinition. Callers must check the result, as the
// rebuild can fail too.
std::unique_ptr<Reprojector> Reprojector::cloneForThread() const {
    // an operation PROJ cannot write as a pipeline is looked up again
    if (mOp && mDefinition.isEmpty()) return std::make_unique<Reprojector>(mFrom, mTo);
    // std::make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<Reprojector> r(new Reprojector());
    r->mFrom = mFrom;
    r->mTo = mTo;
    r->mToGeographic = mToGeographic;
    r->mError = mError;
    r->mDefinition = mDefinition;
    r->mName = mName;
    r->mAreaOfUse = mAreaOfUse;
    if (!mOp || mDefinition.isEmpty()) return r;
    r->mImpl->ctx.reset(proj_context_create());
    proj_log_level(r->mImpl->ctx.get(), PJ_LOG_NONE);
    r->mImpl->op.reset(proj_create(r->mImpl->ctx.get(), mDefinition.constData()));
    r->mOp = r->mImpl->op.get();
    // Set only on this route. A clone made by a new look-up lacks it, so its own long runs stay on
    // one thread.
    r->mFromPipeline = true;
    if (!r->mOp) r->mError = QStringLiteral("PROJ: nie można przygotować przekształcenia");
    return r;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Reprojector::~Reprojector() = default;

QString Reprojector::operationName() const {
    return mOp ? mName : QString();
}

// Works on a copy and writes back only after every part has succeeded, which makes it all or
// nothing. A missing operation fails even for an empty span, because that test comes first.
bool Reprojector::transform(std::span<gis::Point> points) const {
    if (!mOp) return false;
    if (points.empty()) return true;
    std::vector<gis::Point> work(points.begin(), points.end());
    auto convert = [this](PJ* op, std::span<gis::Point> part) {
        proj_errno_reset(op);
        const std::size_t stride = sizeof(gis::Point);
        const std::size_t n = part.size();
        // x and y are read and written in place as two interleaved arrays, each stepping by the
        // size of a Point; z and time are not given. Taking the address of part[0] requires a part
        // that is not empty.
        const std::size_t done = proj_trans_generic(op, PJ_FWD, &part[0].x, stride, n, &part[0].y, stride, n,
                                                    nullptr, 0, 0, nullptr, 0, 0);
        if (done != n) return false;
        for (auto& p : part) {
            // PROJ marks a point it could not convert with HUGE_VAL, so the values are checked as
            // well as the count.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x == HUGE_VAL || p.y == HUGE_VAL)
                return false;
            p.x = RoundCoordinate(p.x, mToGeographic);
            p.y = RoundCoordinate(p.y, mToGeographic);
        }
        return true;
    };
    constexpr std::size_t kParallelPoints = 1 << 18;
    // Below 262144 points, or without mFromPipeline, the run stays on this thread with the
    // object's own operation.
    const unsigned team =
        mFromPipeline && work.size() >= kParallelPoints ? unsigned(gis::workerThreadCount(0)) : 1;
    bool ok = true;
    if (team <= 1) {
        ok = convert(mImpl->op.get(), work);
    } else {
        // Part 0 uses this object's operation, so only team - 1 clones are needed. A failed clone
        // ends the call while just the copy exists, leaving the caller's points untouched.
        std::vector<std::unique_ptr<Reprojector>> clones;
        for (unsigned t = 1; t < team; ++t) {
            clones.push_back(cloneForThread());
            if (!clones.back()->mOp) return false;
        }
        const std::size_t n = work.size();
        // char rather than bool: vector<bool> packs its flags into shared words, and threads
        // setting neighbouring ones would race.
        std::vector<char> partOk(team, 0);
        auto part = [&](unsigned t) {
            // The end of one part is computed like the start of the next, so no point is lost or
            // done twice. Ten points for a team of 4 are cut at 0, 2, 5, 7 and 10.
            return std::span<gis::Point>(work).subspan(n * t / team, n * (t + 1) / team - n * t / team);
        };
        gis::parallelFor(team, int(team), [&](std::size_t t) {
            partOk[t] = convert(t == 0 ? mImpl->op.get() : clones[t - 1]->mImpl->op.get(), part(unsigned(t)));
        });
        ok = std::all_of(partOk.begin(), partOk.end(), [](char c) { return c != 0; });
    }
    if (!ok) return false;
    std::copy(work.begin(), work.end(), points.begin());
    return true;
}

// Judges each point separately, so one failure does not undo the others. bad is always resized to
// match points, and without an operation every entry is set to 1 and the full count returned.
std::size_t Reprojector::transformEach(std::span<gis::Point> points, std::vector<std::uint8_t>& bad,
                                       int threads) const {
    bad.assign(points.size(), 0);
    if (!mOp) {
        std::fill(bad.begin(), bad.end(), std::uint8_t(1));
        return points.size();
    }
    if (points.empty()) return 0;
    // each point is converted on its own, so parts of a long run may go to
    // clones of the conversion on other threads with the same result
    auto convert = [&](PJ* op, std::size_t begin, std::size_t end) {
        // PROJ overwrites its input, so the originals must stay in points for those that fail.
        std::vector<gis::Point> work(points.begin() + std::ptrdiff_t(begin),
                                     points.begin() + std::ptrdiff_t(end));
        proj_errno_reset(op);
        const std::size_t stride = sizeof(gis::Point);
        const std::size_t n = work.size();
        // The returned count is not needed, as the loop below tests each point.
        proj_trans_generic(op, PJ_FWD, &work[0].x, stride, n, &work[0].y, stride, n, nullptr, 0, 0, nullptr,
                           0, 0);
        std::size_t failed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            gis::Point& p = work[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x == HUGE_VAL || p.y == HUGE_VAL) {
                // begin shifts the part's own position to the one in the whole run. Parts do not
                // overlap, so threads write to different elements.
                bad[begin + i] = 1;
                ++failed;
                continue; // left as it was
            }
            points[begin + i] = {RoundCoordinate(p.x, mToGeographic), RoundCoordinate(p.y, mToGeographic)};
        }
        return failed;
    };
    constexpr std::size_t kParallelPoints = 1 << 18;
    const std::size_t n = points.size();
    // A thread count of zero or less is taken as 1.
    const unsigned team = mFromPipeline && n >= kParallelPoints ? unsigned(std::max(threads, 1)) : 1;
    if (team <= 1) return convert(mImpl->op.get(), 0, n);
    // the clones prepared side by side (each sets up a PROJ context of its own)
    std::vector<std::unique_ptr<Reprojector>> clones(team - 1);
    // Each task fills its own slot, and cloneForThread() only reads this object.
    gis::parallelFor(clones.size(), int(team), [&](std::size_t t) { clones[t] = cloneForThread(); });
    // Unlike transform(), a failed clone is no error here: nothing has been converted yet, so the
    // whole run can still be done with this object's operation.
    for (const auto& clone : clones)
        if (!clone->mOp) return convert(mImpl->op.get(), 0, n); // no clone: on this thread
    std::vector<std::size_t> failed(team, 0);
    gis::parallelFor(team, int(team), [&](std::size_t t) {
        PJ* op = t == 0 ? mImpl->op.get() : clones[t - 1]->mImpl->op.get();
        // Each thread keeps its count in its own element, and they are added up after all have
        // finished.
        failed[t] = convert(op, n * t / team, n * (t + 1) / team);
    });
    std::size_t total = 0;
    for (std::size_t f : failed)
        total += f;
    return total;
}

// ---------------------------------------------------------------- ReprojectLayer

bool ReprojectLayer(gis::VectorLayer& layer, const Reprojector& reprojector, gis::UserMessages& messages) {
    // An invalid reprojector ends here too, with the same message; its errorText() is not shown.
    if (!reprojector.transform(layer.coordinates())) {
        messages.showMessage(QStringLiteral("Błąd konwersji układu współrzędnych !"));
        return false;
    }
    // The extents were computed from the old coordinates and must follow the new ones.
    layer.recomputeExtents();
    return true;
}

bool ReprojectLayer(gis::VectorLayer& layer, int fromIndex, int toIndex, gis::UserMessages& messages) {
    // each bad index is named; the layer then stays as it is
    const bool fromOk = IsCatalogueIndex(fromIndex), toOk = IsCatalogueIndex(toIndex);
    if (!fromOk) messages.showMessage(QStringLiteral("Nieprawidłowy układ wejściowy !"));
    if (!toOk) messages.showMessage(QStringLiteral("Nieprawidłowy układ wyjściowy !"));
    if (!fromOk || !toOk) return false;
    // Searches PROJ's database on every call, which is why runs over many layers should prepare
    // one Reprojector and use the other overload.
    const Reprojector r(fromIndex, toIndex);
    return ReprojectLayer(layer, r, messages);
}

} // namespace trakvis
