// The coordinate system catalogue, its projection texts and reprojection,
// checked against PROJ's own cs2cs.
#include "merge/CoordinateSystems.h"
#include "common/RecordingMessages.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// Errors among the messages, every question answered No.
struct Recorder : RecordingMessages {
    // Both flags belong to the base class, so they are assigned in the body; a constructor's
    // initialiser list cannot name inherited members.
    Recorder() {
        answer = false;
        errorsApart = false;
    }
};

// Typed from the catalogue's table, one per index.
const char* const
    kExpectedPrj
        [16] =
            {
                R"(PROJCS["PUWG_1965_Strefa_I",GEOGCS["Krassovsky 1940",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Double_Stereographic"],PARAMETER["False_Easting",4637000.0],PARAMETER["False_Northing",5467000.0],PARAMETER["Central_Meridian",21.08333333333333],PARAMETER["Scale_Factor",0.9998],PARAMETER["Latitude_Of_Origin",50.625],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG_1965_Strefa_II",GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245,298.3]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Double_Stereographic"],PARAMETER["False_Easting",4603000.0],PARAMETER["False_Northing",5806000.0],PARAMETER["Central_Meridian",21.50277777777778],PARAMETER["Scale_Factor",0.9998],PARAMETER["Latitude_Of_Origin",53.00194444444445],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG_1965_Strefa_III",GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245,298.3]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Double_Stereographic"],PARAMETER["False_Easting",3501000.0],PARAMETER["False_Northing",5999000.0],PARAMETER["Central_Meridian",17.00833333333333],PARAMETER["Scale_Factor",0.9998],PARAMETER["Latitude_Of_Origin",53.58333333333334],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG_1965_Strefa_IV",GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245,298.3]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Double_Stereographic"],PARAMETER["False_Easting",3703000.0],PARAMETER["False_Northing",5627000.0],PARAMETER["Central_Meridian",16.67222222222222],PARAMETER["Scale_Factor",0.9998],PARAMETER["Latitude_Of_Origin",51.67083333333333],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG_1965_Strefa_V",GEOGCS["GCS_Pulkovo_1942",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245,298.3]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",237000.0],PARAMETER["False_Northing",-4700000.0],PARAMETER["Central_Meridian",18.95833333333333],PARAMETER["Scale_Factor",0.999983],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])",
                R"(PROJCS["UWPP 2000 pas 5",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",5500000],PARAMETER["False_Northing",0],PARAMETER["Central_Meridian",15],PARAMETER["Scale_Factor",0.999923],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])",
                R"(PROJCS["UWPP 2000 pas 6",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",6500000],PARAMETER["False_Northing",0],PARAMETER["Central_Meridian",18],PARAMETER["Scale_Factor",0.999923],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])",
                R"(PROJCS["UWPP 2000 pas 7",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",7500000],PARAMETER["False_Northing",0],PARAMETER["Central_Meridian",21],PARAMETER["Scale_Factor",0.999923],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])",
                R"(PROJCS["UWPP 2000 pas 8",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",8500000],PARAMETER["False_Northing",0],PARAMETER["Central_Meridian",24],PARAMETER["Scale_Factor",0.999923],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])",
                R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])",
                R"(PROJCS["PUWG-42 Strefa 4",GEOGCS["Krassovsky 1940",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",4500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",21.0],PARAMETER["Scale_Factor",1.0],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG-42 Strefa 4",GEOGCS["Krassovsky 1940",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",7500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",21.0],PARAMETER["Scale_Factor",1.0],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])",
                R"(PROJCS["PUWG-42 Strefa 4",GEOGCS["Krassovsky 1940",DATUM["D_Pulkovo_1942",SPHEROID["Krasovsky_1940",6378245.0,298.3]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",8500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",24.0],PARAMETER["Scale_Factor",1.0],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])",
                R"(PROJCS["WGS_1984_UTM_Zone_33N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",15.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0],AUTHORITY["EPSG",32633]])",
                R"(PROJCS["WGS_1984_UTM_Zone_34N",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",21.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0],AUTHORITY["EPSG",32634]])",
                R"(PROJCS["UWPP 1992",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",500000],PARAMETER["False_Northing",-5300000],PARAMETER["Central_Meridian",19],PARAMETER["Scale_Factor",0.9993],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])",
};

} // namespace

// A position in this list is the index that the rest of the tests pass around: 9 is WGS_84, 15 is
// 1992, 13 and 14 are the two UTM zones. Comparing whole lists fixes the order as well as the
// count, so an entry inserted in the middle fails here instead of quietly shifting every later
// index.
TEST(CoordinateSystems, BoxTextsInIndexOrder) {
    const QStringList expected = {"1965_1",
                                  "1965_2",
                                  "1965_3",
                                  "1965_4",
                                  "1965_5",
                                  "2000_15",
                                  "2000_18",
                                  "2000_21",
                                  "2000_24",
                                  "WGS_84",
                                  "1942_21_6_stopni",
                                  "1942_21_3_stopnie",
                                  "1942_24_3_stopnie",
                                  "UTM_15_33N",
                                  "UTM_21_34N",
                                  "1992"};
    EXPECT_EQ(CoordinateSystemBoxTexts(), expected);
}

TEST(CoordinateSystems, ProjectionTextsExact) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ProjectionText(i).toStdString(), kExpectedPrj[i]) << "index " << i;
    // The length is stated apart from the table, so an edit that lengthens or shortens both the
    // catalogue text and its expected copy in the same way is still noticed.
    EXPECT_EQ(ProjectionText(15).size(), 381);
    // 16 is the first index past the end, 255 one far beyond it; both must give an empty text, not
    // a read outside the table.
    EXPECT_TRUE(ProjectionText(16).isEmpty());
    EXPECT_TRUE(ProjectionText(255).isEmpty());
}

// The steps build on one another: the first write leaves a full file, the second has to empty that
// same file, and the last one has to fail at opening.
TEST(CoordinateSystems, WriteProjectionFile) {
    QTemporaryDir dir;
    Recorder rec;
    // The caller passes the path of the .shp; the projection file is expected beside it, with the
    // same base name and the suffix changed to .prj.
    const QString shp = dir.filePath("20090522_pkt.shp");
    ASSERT_TRUE(WriteProjectionFile(shp, 15, rec));
    EXPECT_EQ(testutil::readFile(dir.filePath("20090522_pkt.prj")),
              QByteArray(kExpectedPrj[15])); // no line break
    EXPECT_TRUE(rec.messages.isEmpty());

    // an unknown index truncates the file to nothing and says so
    ASSERT_TRUE(WriteProjectionFile(shp, 255, rec));
    // The earlier write left 381 characters here, so a size of 0 shows that the old text was
    // cleared and does not linger as a wrong projection.
    EXPECT_EQ(QFileInfo(dir.filePath("20090522_pkt.prj")).size(), 0);
    // The recorder was checked to be empty before this write, so the equality also proves that
    // exactly one message was given.
    EXPECT_EQ(rec.messages, QStringList{"Nieobsługiwany układ: 255"});

    // The folder does not exist, so the file cannot be created. The failure comes back in the
    // result, and both its message and its file field must name the derived .prj, not the .shp
    // that was passed in.
    const gis::Result<void> written = WriteProjectionFile(dir.filePath("no/such/dir/x.shp"), 15, rec);
    EXPECT_FALSE(written.ok());
    EXPECT_TRUE(written.message().contains("x.prj"));
    EXPECT_TRUE(written.error().file.endsWith("x.prj"));
}

// The flag selects the grid: false rounds to 3 decimals, true to 7. For example 1234.0625 * 1000 =
// 1234062.5, halfway between two integers, and the even one, 1234062, gives 1234.062; rounding
// halves away from zero would give 1234.063.
TEST(CoordinateSystems, RoundingTiesToEven) {
    // exactly representable halves: ties go to the even multiple
    EXPECT_EQ(RoundCoordinate(1234.0625, false), 1234.062);
    // The even neighbour lies above this time: 1234187.5 goes to 1234188. Together with the case
    // before, this rules out plain truncation.
    EXPECT_EQ(RoundCoordinate(1234.1875, false), 1234.188);
    EXPECT_EQ(RoundCoordinate(-0.0625, false), -0.062);
    // Not ties but values on either side of one: scaled by 1e7 they are 210122000.4 and
    // 210122000.6, which go down to 210122000 and up to 210122001.
    EXPECT_EQ(RoundCoordinate(21.01220004, true), 21.0122);
    EXPECT_EQ(RoundCoordinate(21.01220006, true), 21.0122001);
}

namespace {
// Latitude comes first, the order cs2cs expects for EPSG:4326. Layers take x before y, so the
// tests turn the pair round when they add a point.
struct LatLon {
    double lat, lon;
};
// Points across Poland (all onshore, so cs2cs picks the same operation).
const LatLon kPoints[] = {{52.2297, 21.0122}, {50.0647, 19.9450}, {54.3520, 18.6466}, {53.4285, 14.5528},
                          {53.1325, 23.1688}, {51.1079, 17.0385}, {50.0413, 21.9990}, {49.2992, 19.9496}};

// cs2cs prints coordinates in the CRS's axis order: latitude/northing first
// except for UTM.
std::vector<gis::Point> cs2cs(int epsg, bool eastingFirst) {
    // One process converts the whole list, one input line and one output line per point, so
    // results pair up with kPoints by position. An empty vector is returned if the program cannot
    // be started, and the caller's size check turns that into a failure.
    QProcess p;
    // Nine decimals keep the printed reference finer than the tolerances it is compared with, 1e-3
    // for metres and 1e-7 for degrees.
    p.start("cs2cs", {"-d", "9", "EPSG:4326", QStringLiteral("EPSG:%1").arg(epsg)});
    if (!p.waitForStarted()) return {};
    QByteArray in;
    for (const auto& pt : kPoints)
        in += QByteArray::number(pt.lat, 'f', 7) + ' ' + QByteArray::number(pt.lon, 'f', 7) + '\n';
    p.write(in);
    // cs2cs reads until its input ends; without closing the channel it would keep waiting for more
    // and waitForFinished would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    std::vector<gis::Point> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // cs2cs separates columns with tabs as well as spaces; simplified() makes each run a
        // single space so that the split yields clean fields. The empty piece after the last
        // newline has fewer than two fields and is skipped.
        const auto f = line.simplified().split(' ');
        if (f.size() < 2) continue;
        const double a = f[0].toDouble(), b = f[1].toDouble();
        // Whatever the printed order, the point leaves here as x = easting or longitude, y =
        // northing or latitude.
        out.push_back(eastingFirst ? gis::Point{a, b} : gis::Point{b, a});
    }
    return out;
}
} // namespace

TEST(CoordinateSystems, ReprojectionAgreesWithCs2cs) {
    for (int idx = 0; idx < 16; ++idx) {
        const auto& cs = CoordinateSystemCatalogue()[std::size_t(idx)];
        const bool eastingFirst = cs.epsg == 32633 || cs.epsg == 32634;
        const auto expected = cs2cs(cs.epsg, eastingFirst);
        // This has to stop the test, since the loop below reads expected[i] for each shape without
        // a bounds check.
        ASSERT_EQ(expected.size(), std::size(kPoints)) << "cs2cs failed for EPSG:" << cs.epsg;
        gis::VectorLayer layer;
        for (const auto& p : kPoints)
            layer.addPoint({p.lon, p.lat});
        Recorder rec;
        ASSERT_TRUE(ReprojectLayer(layer, kWgs84Index, idx, rec)) << idx;
        EXPECT_TRUE(rec.messages.isEmpty());
        // The tolerance is one step of the rounding grid. Rounding alone may move a value by half
        // a step, 0.5 mm for metres, which leaves the other half for differences from cs2cs.
        const double tol = cs.geographic ? 1e-7 : 1e-3;
        // The grid is held as steps per unit because 1000 and 1e7 are exact doubles while 0.001 is
        // not. Dividing a whole number by it gives the double nearest to the decimal, so the
        // checks below can compare with exact equality: 637382.204 scales to 637382204 and divides
        // back to the same value.
        const double grid = cs.geographic ? 1e7 : 1e3;
        for (std::uint32_t i = 0; i < layer.shapeCount(); ++i) {
            const gis::Point got = layer.points(i)[0];
            EXPECT_NEAR(got.x, expected[i].x, tol) << "index " << idx << " point " << i;
            EXPECT_NEAR(got.y, expected[i].y, tol) << "index " << idx << " point " << i;
            // on the rounding grid
            EXPECT_EQ(std::nearbyint(got.x * grid) / grid, got.x);
            EXPECT_EQ(std::nearbyint(got.y * grid) / grid, got.y);
            if (eastingFirst) {
                EXPECT_GT(got.x, 0); // ordinary UTM eastings: no 3 or 4 million zone prefix
                EXPECT_LT(got.x, 1500000);
            }
        }
        EXPECT_TRUE(layer.extent().contains(layer.points(0)[0])); // extents follow the new coordinates
    }
}

TEST(CoordinateSystems, KnownPointsAndPinnedOperation) {
    // A NaN in y means that only x is checked. It has to be detected with isnan, as NaN never
    // compares equal, not even to itself.
    struct Case {
        int index;
        double lon, lat, x, y;
    };
    // Index 7 has its central meridian at 21 and a false easting of 7500000, so a point slightly
    // east of it, at 21.0122, lands at 7500833.512. The last two cases lie on the central meridian
    // of index 15, where x must be the false easting of 500000 at any latitude.
    const Case cases[] = {
        {15, 21.0122, 52.2297, 637382.204, 486757.209},
        {7, 21.0122, 52.2297, 7500833.512, 5788456.487},
        {15, 19.0, 50.3, 500000.0, std::nan("")},
        {15, 19.0, 54.1, 500000.0, std::nan("")},
    };
    for (const auto& c : cases) {
        gis::VectorLayer l;
        l.addPoint({c.lon, c.lat});
        Recorder rec;
        ASSERT_TRUE(ReprojectLayer(l, kWgs84Index, c.index, rec));
        // Exact equality works because results are rounded to whole millimetres, which absorbs
        // tiny floating-point differences.
        EXPECT_EQ(l.points(0)[0].x, c.x);
        if (!std::isnan(c.y)) {
            EXPECT_EQ(l.points(0)[0].y, c.y);
        }
    }
    // every Pulkovo 1942(58) system uses the Polish Helmert shift (EPSG 1645)
    for (int idx : {0, 1, 2, 3, 4, 10, 11, 12}) {
        // The operation is read from a Reprojector built directly, since ReprojectLayer reports
        // only success or failure. The name is searched, not compared whole, because PROJ labels a
        // shift run backwards as "Inverse of" and joins it with the names of the other steps.
        const Reprojector r(kWgs84Index, idx);
        ASSERT_TRUE(r.isValid());
        EXPECT_TRUE(r.operationName().contains("Pulkovo 1942(58) to WGS 84 (1)"))
            << idx << " " << r.operationName().toStdString();
    }
}

TEST(CoordinateSystems, MultiPartKeptAndBadIndexesLeaveLayerAlone) {
    gis::VectorLayer l;
    const gis::Point pts[] = {{21.0, 52.0}, {21.1, 52.1}, {21.2, 52.2}, {19.0, 50.0}, {19.1, 50.1}};
    // Each entry is the index of a part's first point: points 0 to 2 form the first part, 3 and 4
    // the second.
    const std::uint32_t starts[] = {0, 3};
    l.addShape(gis::ShapeType::Line, pts, starts);
    Recorder rec;
    EXPECT_FALSE(ReprojectLayer(l, 16, 15, rec));
    // Index 9 is a valid source, so this call adds only the message about the target; the list
    // checked next holds one message from each of the two calls.
    EXPECT_FALSE(ReprojectLayer(l, 9, 255, rec));
    EXPECT_EQ(rec.messages,
              (QStringList{"Nieprawidłowy układ wejściowy !", "Nieprawidłowy układ wyjściowy !"}));
    // Cleared so that the next comparison sees the messages of a single call.
    rec.messages.clear();
    EXPECT_FALSE(ReprojectLayer(l, -1, 16, rec)); // both bad: both named
    EXPECT_EQ(rec.messages,
              (QStringList{"Nieprawidłowy układ wejściowy !", "Nieprawidłowy układ wyjściowy !"}));
    EXPECT_EQ(l.points(0)[0], pts[0]);

    // Converting WGS 84 to itself must succeed and leave degrees in place. The next call again
    // takes the layer as WGS 84, so any change here would spoil the easting of 500000 expected
    // below.
    ASSERT_TRUE(ReprojectLayer(l, kWgs84Index, kWgs84Index, rec));
    ASSERT_TRUE(ReprojectLayer(l, kWgs84Index, 15, rec));
    ASSERT_EQ(l.partCount(0), 2);
    EXPECT_EQ(l.part(0, 0).size(), 3u);
    EXPECT_EQ(l.part(0, 1).size(), 2u);
    EXPECT_EQ(l.part(0, 1)[0].x, 500000.0); // lon 19 is the central meridian of "1992"
    // The easternmost point is 2.2 degrees from the central meridian at latitude 52.2, roughly 150
    // km, so its easting is near 650000.
    EXPECT_LT(l.extent().xmax, 700000);
}

// A long run of points on a thread's conversion is converted in parts on all
// cores: the same coordinates as converting them a few at a time, and a point
// PROJ cannot convert anywhere in it still leaves every point as it was.
TEST(CoordinateSystems, LongRunsConvertedInPartsAsOneByOne) {
    // The two targets take different routes: 15 is a Gauss-Kruger projection on the GRS 1980
    // ellipsoid, 2 a double stereographic one on Krasovsky that also needs the datum shift.
    for (int target : {15, 2}) {
        SCOPED_TRACE(target);
        const Reprojector prototype(kWgs84Index, target);
        ASSERT_TRUE(prototype.isValid());
        const auto r = prototype.cloneForThread();
        std::vector<gis::Point> pts;
        // The points form a grid of 1000 columns by 400 rows, the integer division picking the
        // row: longitudes run from 14.2 to about 23.89, latitudes from 49.1 to about 54.17. No two
        // points coincide, so results put back in the wrong place would show.
        for (int i = 0; i < 400000; ++i)
            pts.push_back({14.2 + (i % 1000) * 0.0097, 49.1 + (i / 1000) * 0.0127});
        std::vector<gis::Point> bulk = pts;
        ASSERT_TRUE(r->transform(bulk));
        std::vector<gis::Point> small = pts;
        // subspan needs the full 1000 points to be there, so the total must stay a multiple of
        // 1000; the last batch starts at 399000.
        for (std::size_t at = 0; at < small.size(); at += 1000)
            ASSERT_TRUE(r->transform(std::span<gis::Point>(small).subspan(at, 1000)));
        ASSERT_EQ(bulk.size(), small.size());
        // Matches are counted and checked once, so a fault does not print up to 400000 failures. A
        // point counts only if both runs agree to the last bit and x has moved from its input,
        // which keeps two untouched runs from passing as equal.
        std::size_t same = 0;
        for (std::size_t i = 0; i < bulk.size(); ++i)
            same += bulk[i].x == small[i].x && bulk[i].y == small[i].y && bulk[i].x != pts[i].x;
        EXPECT_EQ(same, bulk.size());

        std::vector<gis::Point> bad = pts;
        // The bad point sits ten places from the end, while the points checked afterwards are at
        // the start and in the middle, so the whole run has to be left alone and not just the
        // stretch around the failure.
        bad[399990] = {std::nan(""), 52.0};
        EXPECT_FALSE(r->transform(bad));
        EXPECT_EQ(bad[0].x, pts[0].x);
        EXPECT_EQ(bad[200000].y, pts[200000].y);

        // each point on its own, on one thread or several (with their own
        // clones of the conversion): the same points, one flagged as failed
        std::vector<gis::Point> one = pts, many = pts;
        one[123457] = many[123457] = {std::nan(""), 52.0};
        std::vector<std::uint8_t> oneBad, manyBad;
        // Unlike transform, a failure here does not hold back the other points: the call returns
        // how many failed and fills one flag per input point, 1 marking a failure.
        EXPECT_EQ(r->transformEach(one, oneBad, 1), 1u);
        EXPECT_EQ(r->transformEach(many, manyBad, 6), 1u);
        EXPECT_EQ(oneBad, manyBad);
        ASSERT_EQ(manyBad.size(), pts.size());
        EXPECT_EQ(manyBad[123457], 1);
        // The failed point needs its own test, because its NaN would make an ordinary comparison
        // false even when both runs left it alike. All other points must agree exactly and have
        // moved.
        std::size_t agree = 0;
        for (std::size_t i = 0; i < pts.size(); ++i)
            agree += i == 123457 ? std::isnan(one[i].x) && std::isnan(many[i].x) // left as it was
                                 : one[i].x == many[i].x && one[i].y == many[i].y && many[i].x != pts[i].x;
        EXPECT_EQ(agree, pts.size());
    }
}
