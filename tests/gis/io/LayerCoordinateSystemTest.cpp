/*
 * Checks that coordinate systems are compared by what their definitions mean and not by how they
 * are written. The three WKT texts go through systemOf, which puts the text in a .prj beside an
 * empty .shp and asks for the system of that .shp. The test then compares the results in pairs,
 * together with a GPX file and a default-constructed system.
 */
#include "gis/LayerCoordinateSystem.h"

#include "common/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;

namespace {
// PL-1992 as the merge writes it and as GIS programs export it (ETRF2000-PL).
const char* const kUwpp1992 =
    R"(PROJCS["UWPP 1992",GEOGCS["GCS_EUREF_1989",DATUM["D_EUREF_1989",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Gauss_Kruger"],PARAMETER["False_Easting",500000],PARAMETER["False_Northing",-5300000],PARAMETER["Central_Meridian",19],PARAMETER["Scale_Factor",0.9993],PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]])";
// The system, datum and projection names differ from those of kUwpp1992, but ellipsoid, offsets,
// meridian 19 and scale 0.9993 are equal, so the two must compare as the same.
const char* const kCs92Etrf2000 =
    R"(PROJCS["ETRS_1989_Poland_CS92",GEOGCS["ETRF2000-PL",DATUM["D_ETRF2000_Poland",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",-5300000.0],PARAMETER["Central_Meridian",19.0],PARAMETER["Scale_Factor",0.9993],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]])";
// PL-2000 zone 6: same ellipsoid, another meridian.
const char* const kCs2000Zone6 =
    R"(PROJCS["ETRS89 / Poland CS2000 zone 6",GEOGCS["ETRS89",DATUM["European_Terrestrial_Reference_System_1989",SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",18],PARAMETER["scale_factor",0.999923],PARAMETER["false_easting",6500000],PARAMETER["false_northing",0],UNIT["metre",1]])";

// The .shp has no content, so the system cannot come from it. Calls that share a dir need
// different names, or the later one overwrites the earlier pair.
LayerCoordinateSystem systemOf(const QTemporaryDir& dir, const QString& name, const char* prj) {
    testutil::writeFile(dir.filePath(name + ".shp"), "");
    testutil::writeFile(dir.filePath(name + ".prj"), prj);
    return coordinateSystemOfFile(dir.filePath(name + ".shp"));
}
} // namespace

TEST(LayerCoordinateSystem, SameSystemWhateverItsTextAndDatumName) {
    QTemporaryDir dir;
    const auto uwpp = systemOf(dir, "a", kUwpp1992), etrf = systemOf(dir, "b", kCs92Etrf2000),
               zone6 = systemOf(dir, "c", kCs2000Zone6);
    // GPX coordinates are WGS 84 by definition, so this file has a known system without a .prj.
    testutil::writeFile(dir.filePath("d.gpx"), "");
    const auto wgs = coordinateSystemOfFile(dir.filePath("d.gpx"));
    // A known system compares as different from an unknown one, as the last check shows, so the
    // EXPECT_FALSE lines would prove nothing if one of these were unknown.
    ASSERT_TRUE(uwpp.isKnown() && etrf.isKnown() && zone6.isKnown() && wgs.isKnown());
    EXPECT_TRUE(sameCoordinateSystem(uwpp, etrf));
    EXPECT_TRUE(sameCoordinateSystem(etrf, uwpp));
    EXPECT_FALSE(sameCoordinateSystem(uwpp, zone6));
    EXPECT_FALSE(sameCoordinateSystem(uwpp, wgs));
    EXPECT_FALSE(sameCoordinateSystem(zone6, wgs));
    EXPECT_FALSE(sameCoordinateSystem(uwpp, LayerCoordinateSystem{}));
}
