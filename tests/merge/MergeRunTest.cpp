// Grouping, output directories and whole merges read back by GDAL.
#include "merge/MergeRun.h"
#include "common/RecordingMessages.h"
#include "merge/MergeOutput.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace trakvis;

// Five listed entries are grouped under the four pairs of performer and date options. A key takes
// the performer, the date part, or both, and the groups come in the order in which their first
// member appears in the list.
TEST(MergeGrouping, KeysForTheFourOptionPairs) {
    const QString sep = QDir::separator();
    MergeOptions o;
    o.sourceDir = "/src/";
    // The fifth entry differs from the first only in the case of its performer. The fourth writes
    // its date in another pattern and stays in a group of its own in all four cases, even with
    // both options on Together.
    o.entries = {"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "20090523.gpx",
                 "Adam" + sep + "20090522.gpx", "Zarav" + sep + "2009_05_22_SP.gpx",
                 "zarav" + sep + "20090522.gpx"};
    // The range enters a key only when dates are together: the plain pattern gives
    // 20090501_20090531, and the pattern of the fourth entry is kept around both ends,
    // 2009_05_01_SP_2009_05_31_SP.
    o.from = QDate(2009, 5, 1);
    o.to = QDate(2009, 5, 31);
    using S = MergeSplit;
    struct Case {
        S performers, dates;
        // The order is part of the expectation, since the loop below compares the groups by
        // position.
        std::vector<std::pair<QString, int>> groups; // key, member count
    };
    const Case cases[] = {
        {S::Separate,
         S::Separate,
         {{"Zarav_20090522", 2}, {"Zarav_20090523", 1}, {"Adam_20090522", 1}, {"Zarav_2009_05_22_SP", 1}}},
        {S::Separate,
         S::Together,
         {{"Zarav_20090501_20090531", 3},
          {"Adam_20090501_20090531", 1},
          {"Zarav_2009_05_01_SP_2009_05_31_SP", 1}}},
        {S::Together, S::Separate, {{"20090522", 3}, {"20090523", 1}, {"2009_05_22_SP", 1}}},
        {S::Together, S::Together, {{"20090501_20090531", 4}, {"2009_05_01_SP_2009_05_31_SP", 1}}},
    };
    for (const auto& c : cases) {
        o.performers = c.performers;
        o.dates = c.dates;
        const auto groups = BuildGroups(o);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].key, c.groups[i].first);
            EXPECT_EQ(int(groups[i].members.size()), c.groups[i].second) << groups[i].key.toStdString();
        }
    }
    // members keep their own performer and date; "zarav" joined "Zarav" (case-blind keys)
    o.performers = S::Separate;
    // The loop left both options on Together, so both are set back before the members are looked
    // at.
    o.dates = S::Separate;
    const auto g = BuildGroups(o);
    ASSERT_EQ(g[0].members.size(), 2u);
    EXPECT_EQ(g[0].members[1].performer, "zarav");
    // The path keeps the member's own spelling "zarav" although the key took "Zarav" from the
    // first member; on a case-sensitive file system a path in the key's spelling would miss the
    // file.
    EXPECT_EQ(g[0].members[1].path, "/src/zarav" + sep + "20090522.gpx");
    EXPECT_EQ(g[0].members[0].dateText, "2009-05-22");
    // Index -1 gives the same split as 0, so Separate is what a caller gets without a choice; only
    // 1 of the three tried gives Together.
    EXPECT_EQ(SplitFromRadio(-1), S::Separate);
    EXPECT_EQ(SplitFromRadio(0), S::Separate);
    EXPECT_EQ(SplitFromRadio(1), S::Together);
}

// One fixed time is used throughout, so each request wants the same name and has to move on to a
// free number: plain, then _2, then _4 because _3 is taken by a file, then _5 for the run's own
// output.
TEST(MergeGrouping, OutputDirectoryNeverReused) {
    QTemporaryDir tmp;
    const QDateTime t(QDate(2009, 6, 1), QTime(10, 15, 0));
    const QString sep = QDir::separator();
    const QString base = tmp.path() + sep + "___Trans_20090601_101500";
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t).take(), base + sep);
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t).take(), base + "_2" + sep);
    testutil::writeFile(base + "_3", "a file in the way");
    EXPECT_EQ(CreateOutputDirectory(tmp.path(), t).take(), base + "_4" + sep);
    // The parent does not exist, so no number could help. The error names the plain directory that
    // was wanted, without a suffix.
    const gis::Result<QString> missing = CreateOutputDirectory(tmp.path() + "/nie/ma", t);
    EXPECT_FALSE(missing.hasValue());
    EXPECT_EQ(missing.message(), "Nie można utworzyć katalogu wynikowego " + missing.error().file);
    EXPECT_TRUE(missing.error().file.endsWith("___Trans_20090601_101500"))
        << missing.error().file.toStdString();

    // the run's working directory: made under a hidden name, renamed into place on commit
    MergeOutput output;
    ASSERT_TRUE(output.begin(tmp.path(), t).ok());
    EXPECT_EQ(output.plannedDir(), base + "_5" + sep);
    // a layer's name is given once in it, whatever the thread asking
    std::atomic<int> granted{0};
    {
        // The threads are joined when the vector is destroyed at the closing brace, so the count
        // read after the block is final.
        std::vector<std::jthread> askers;
        for (int k = 0; k < 4; ++k)
            askers.emplace_back([&] {
                // Four threads ask for three names each, twelve claims in all, and three are
                // granted. "A_pkt.shp" and "a_pkt.shp" differ only in case and count as two names.
                for (const char* n : {"A_pkt.shp", "A_lin.shp", "a_pkt.shp"})
                    granted += output.claim(output.workDir() + QString::fromLatin1(n)) ? 1 : 0;
            });
    }
    EXPECT_EQ(granted.load(), 3);
    // The claims outlive the threads that made them: a later request for a taken name is refused
    // as well.
    EXPECT_FALSE(output.claim(output.workDir() + "A_pkt.shp"));
    const gis::Result<QString> committed = output.commit();
    ASSERT_TRUE(committed.ok()) << committed.message().toStdString();
    EXPECT_EQ(committed.value(), base + "_5" + sep);
    EXPECT_TRUE(QFileInfo(base + "_5").isDir());

    // a sync the disk refuses: nothing is put in place, the layers stay and are named
    MergeOutput::setSyncForTesting([](const QString&) { return EIO; });
    MergeOutput failing;
    ASSERT_TRUE(failing.begin(tmp.path(), t).ok());
    testutil::writeFile(failing.workDir() + "a_pkt.shp", "written");
    const gis::Result<QString> refused = failing.commit();
    // The replaced sync belongs to the class, not to one object, so it is put back right after the
    // commit; otherwise later commits in this process would get EIO too.
    MergeOutput::setSyncForTesting(nullptr);
    EXPECT_FALSE(refused.hasValue());
    // _6 is the next free number after _5 and so the name this commit would have produced.
    EXPECT_FALSE(QFileInfo::exists(base + "_6"));
    // workDir() ends in a separator and the path in the error does not, hence the last character
    // is dropped before comparing.
    const QString kept = QDir::toNativeSeparators(failing.workDir().chopped(1));
    EXPECT_EQ(refused.error().file, kept);
    EXPECT_TRUE(refused.message().contains(QString::fromLocal8Bit(std::strerror(EIO))))
        << refused.message().toStdString();
    EXPECT_TRUE(refused.message().endsWith("warstwy pozostały w " + kept)) << refused.message().toStdString();
    EXPECT_TRUE(QFileInfo::exists(failing.workDir() + "a_pkt.shp"));
    MergeOutput::removeLeftovers(tmp.path()); // not a killed run's leftover
    EXPECT_TRUE(QFileInfo::exists(failing.workDir() + "a_pkt.shp"));

    // begin() fails where the working directory cannot be made, with the same wording as
    // CreateOutputDirectory, so a caller can show either message unchanged.
    MergeOutput nowhere;
    const gis::Result<void> begun = nowhere.begin(tmp.path() + "/nie/ma", t);
    EXPECT_FALSE(begun.ok());
    EXPECT_EQ(begun.message(), "Nie można utworzyć katalogu wynikowego " + begun.error().file);
}

// ---------------------------------------------------------------- whole merges

#include "merge/CoordinateSystems.h"

#include <gdal.h>
#include <ogr_api.h>

namespace {

// A field as GDAL describes it; dbfFields below reads the raw header instead when the stored width
// matters.
struct ShpField {
    std::string name;
    OGRFieldType type;
    int width;
};

// rows, geometry and fids run in parallel, one entry per feature in reading order. A vertex is
// geometry[feature][part][vertex], so a point shape is found at geometry[i][0][0]. With opened
// false the other members are empty.
struct ShpData {
    bool opened = false;
    std::vector<ShpField> fields;
    std::vector<std::vector<std::string>> rows;                 // values as GDAL gives them as strings
    std::vector<std::vector<std::vector<gis::Point>>> geometry; // parts of each feature
    std::vector<long long> fids;
    std::string geometryType;
};

// Copies the first layer into plain values, so nothing in the result refers to GDAL memory once
// the dataset is closed on return. A file that cannot be opened gives opened == false rather than
// a failure, and callers assert on it first.
ShpData readShp(const QString& path) {
    ShpData d;
    GDALAllRegister();
    // unique_ptr calls its deleter only for a non-null pointer, so the early return after a failed
    // open closes nothing.
    struct Closer {
        void operator()(void* h) const { GDALClose(h); }
    };
    std::unique_ptr<void, Closer> ds(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds) return d;
    d.opened = true;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, i);
        d.fields.push_back({OGR_Fld_GetNameRef(f), OGR_Fld_GetType(f), OGR_Fld_GetWidth(f)});
    }
    d.geometryType = OGRGeometryTypeToName(OGR_FD_GetGeomType(defn));
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feat = OGR_L_GetNextFeature(layer)) {
        std::vector<std::string> row;
        // Unset and null values both become an empty string, so the tests can compare a missing
        // value with "".
        for (int i = 0; i < int(d.fields.size()); ++i)
            row.push_back(OGR_F_IsFieldSetAndNotNull(feat, i) ? OGR_F_GetFieldAsString(feat, i) : "");
        d.rows.push_back(row);
        d.fids.push_back(OGR_F_GetFID(feat));
        std::vector<std::vector<gis::Point>> parts;
        // A feature without geometry still adds an empty list of parts, which keeps geometry in
        // step with rows. The geometry belongs to the feature, so its points are copied before the
        // feature is destroyed.
        if (OGRGeometryH g = OGR_F_GetGeometryRef(feat)) {
            auto addLine = [&](OGRGeometryH l) {
                std::vector<gis::Point> pts;
                for (int k = 0; k < OGR_G_GetPointCount(l); ++k)
                    pts.push_back({OGR_G_GetX(l, k), OGR_G_GetY(l, k)});
                parts.push_back(pts);
            };
            // A multi-part line has sub-geometries and each becomes a part. A point or a simple
            // line has none and is taken itself as the single part.
            if (OGR_G_GetGeometryCount(g) > 0)
                for (int k = 0; k < OGR_G_GetGeometryCount(g); ++k)
                    addLine(OGR_G_GetGeometryRef(g, k));
            else
                addLine(g);
        }
        d.geometry.push_back(parts);
        // OGR_L_GetNextFeature hands over ownership, so each feature has to be destroyed here.
        OGR_F_Destroy(feat);
    }
    return d;
}

// The .dbf header's field descriptors: name, type letter, width (what GDAL
// reports as a width differs for dates).
std::vector<std::tuple<std::string, char, int>> dbfFields(const QString& shpPath) {
    const QByteArray d = testutil::readFile(shpPath.left(shpPath.size() - 4) + ".dbf");
    std::vector<std::tuple<std::string, char, int>> out;
    // Descriptors are 32 bytes each, start after the 32-byte file header and end at the byte 0x0d.
    // The size check ends the loop on a short file, and on an empty array at once. The name may
    // fill its 11 bytes without a terminator, hence strnlen; the width is read as unsigned so that
    // one above 127 does not turn negative.
    for (int i = 32; i + 32 <= d.size() && d[i] != 0x0d; i += 32)
        out.emplace_back(std::string(d.constData() + i, strnlen(d.constData() + i, 11)), d[i + 11],
                         int(static_cast<unsigned char>(d[i + 16])));
    return out;
}

// The name must match exactly, case included. -1 means there is no such field, which the checks on
// empty layers test for; using the result as an index requires that the field is there.
int col(const ShpData& d, const char* name) {
    for (std::size_t i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].name == name) return int(i);
    return -1;
}

// Errors among the messages, every question answered No.
struct Recorder : RecordingMessages {
    // Several tests compare the whole message list or look at a position in it, so errors have to
    // land in that one list in the order they were raised.
    Recorder() {
        answer = false;
        errorsApart = false;
    }
};

// One dump with a waypoint inside the box, one outside it, and a track of two segments whose last
// vertex is outside. That leaves 1 + 3 + 1 = 5 points for the point file. The third track point
// has no <ele>. The parallel reading test replaces the texts "2009-05-22" and "Dzien" in it, so
// both must stay in place.
const char* kGpx22 = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="52.2297" lon="21.0122"><time>2009-05-22T07:00:00Z</time><name>Start</name><sym>Flag</sym></wpt>
 <wpt lat="48.8566" lon="2.3522"><name>Paryz</name></wpt>
 <trk><name>Dzien</name>
  <trkseg>
   <trkpt lat="52.0" lon="19.0"><ele>100.5</ele><time>2009-05-22T07:31:02Z</time></trkpt>
   <trkpt lat="52.0001" lon="19.0001"><ele>101</ele><time>2009-05-22T07:31:05Z</time></trkpt>
   <trkpt lat="52.0002" lon="19.0002"><time>2009-05-22T07:31:08Z</time></trkpt>
  </trkseg>
  <trkseg>
   <trkpt lat="55.0" lon="25.5"><time>2009-05-22T08:00:00Z</time></trkpt>
   <trkpt lat="55.2" lon="25.6"><time>2009-05-22T08:00:05Z</time></trkpt>
  </trkseg>
 </trk>
</gpx>
)";

// Wholly outside the box (Berlin): the group still gets both files.
const char* kGpx23 = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">
 <trk><name>Berlin</name><trkseg>
  <trkpt lat="52.52" lon="13.40"><hdop>2</hdop></trkpt><trkpt lat="52.53" lon="13.41"></trkpt>
 </trkseg></trk>
</gpx>
)";

// This dump has GPX version 1.0, no namespace and a non-ASCII name, so it also covers text passing
// from UTF-8 into the table and back.
const char* kGpxLong = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.0" creator="t"><wpt lat="50.0" lon="20.0"><name>Kraków</name></wpt></gpx>
)";

// googletest builds a new fixture object for each test, so each has its own temporary directory
// and its first run gets the output name without a number.
class MergeFixture : public ::testing::Test {
protected:
    // Dumps lie as performer/date.gpx below the root, the layout from which the merge takes both
    // values. The third file is broken before any point can be read, so it is skipped rather than
    // kept in part.
    void SetUp() override {
        root = tmp.path() + "/";
        testutil::writeFile(root + "Zarav/20090522.gpx", kGpx22);
        testutil::writeFile(root + "Zarav/20090523.gpx", kGpx23);
        testutil::writeFile(root + "Zarav/20090524.gpx",
                            "<gpx version=\"1.1\" <wpt lat=\"1\" lon=\"2\"></gpx>"); // broken XML
        testutil::writeFile(root + QString::fromUtf8("Bardzo_długi_wykonawca_xyz/20090522.gpx"), kGpxLong);
    }
    // Returned by value, so a test can change its copy freely. Split, target system and thread
    // count keep their defaults, and the first test relies on those: one group per dump,
    // reprojected into "1992".
    MergeOptions options() const {
        const QString sep = QDir::separator();
        MergeOptions o;
        o.sourceDir = tmp.path();
        // The order of the entries decides the order of groups, results and appended shapes, which
        // the tests check by position.
        o.entries = {"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "20090523.gpx",
                     "Zarav" + sep + "20090524.gpx",
                     QString::fromUtf8("Bardzo_długi_wykonawca_xyz") + sep + "20090522.gpx"};
        o.from = QDate(2009, 5, 22);
        o.to = QDate(2009, 5, 24);
        // A fixed start makes the output name known in advance: 2009-06-01 10:15:00 becomes
        // ___Trans_20090601_101500.
        o.startTime = QDateTime(QDate(2009, 6, 1), QTime(10, 15, 0));
        return o;
    }
    QTemporaryDir tmp;
    QString root;
};

} // namespace

TEST_F(MergeFixture, SeparateGroupsReprojectedInto1992) {
    Recorder rec;
    gis::NullProgress progress;
    const MergeResult r = MergeRun(options(), rec, progress);
    ASSERT_TRUE(r.ran);
    const QString out = root + "___Trans_20090601_101500/";
    EXPECT_EQ(QDir::fromNativeSeparators(r.outputDir), out);
    // Four entries differ in performer or date, so each forms its own group; the one with the
    // broken dump is counted as well.
    EXPECT_EQ(r.groupCount, 4);
    // group order, point file before line file; the broken dump's group has its (empty) files too
    QStringList expectedPaths;
    for (const QString& k : QStringList{"Zarav_20090522", "Zarav_20090523", "Zarav_20090524",
                                        QString::fromUtf8("Bardzo_długi_wykonawca_xyz_20090522")})
        expectedPaths << out + k + "_pkt.shp" << out + k + "_lin.shp";
    QStringList got;
    for (const auto& p : r.resultPaths)
        got << QDir::fromNativeSeparators(p);
    EXPECT_EQ(got, expectedPaths);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_TRUE(r.skipped[0].path.endsWith("20090524.gpx"));
    ASSERT_EQ(rec.messages.size(), 2); // one message listing the skipped dump with its reason, then the notes
    EXPECT_TRUE(rec.messages[0].startsWith("Pominięto pliki"));
    EXPECT_TRUE(rec.messages[0].contains("20090524.gpx"));
    EXPECT_FALSE(r.complete());
    // the fixes at 25.5 and 25.6 east lie beyond "1992"'s area of use (the track's two vertices and the
    // point in the box): they are written as they are
    EXPECT_EQ(r.notes,
              QStringList{"Plik " + QDir::toNativeSeparators(root + "Zarav/20090522.gpx") +
                          ": wierzchołki poza obszarem stosowania układu wynikowego: 3 (zapisano je bez "
                          "zmian)."});
    // value() yields an empty string when the index is missing, so a run without notes fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(rec.messages.value(1), r.notes.value(0));

    // --- the point file of Zarav, 2009-05-22
    const ShpData pkt = readShp(out + "Zarav_20090522_pkt.shp");
    ASSERT_TRUE(pkt.opened);
    std::vector<std::string> names;
    for (const auto& f : pkt.fields)
        names.push_back(f.name);
    // Three program fields come first, then the dump's own in the order they first occur: TIME,
    // NAME and SYM from the first waypoint, ELE from the first track point. The three TLV fields
    // close the list.
    const std::vector<std::string> expectedNames = {"GPXTYPE", "GPXUID", "GPXPART",  "TIME",     "NAME",
                                                    "SYM",     "ELE",    "TLV_USER", "TLV_DATA", "TLV_UD"};
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(pkt.fields[col(pkt, "GPXTYPE")].type, OFTString);
    // GDAL chooses between the two integer types for a numeric column, so either is accepted.
    EXPECT_TRUE(pkt.fields[col(pkt, "GPXUID")].type == OFTInteger ||
                pkt.fields[col(pkt, "GPXUID")].type == OFTInteger64);
    EXPECT_EQ(pkt.fields[col(pkt, "TLV_DATA")].type, OFTDate);
    using F = std::tuple<std::string, char, int>;
    // TIME holds 20 characters as in "2009-05-22T07:00:00Z", NAME 5 as in "Start", ELE 5 as in
    // "100.5". TLV_UD is 31 wide: 20 for the performer, 1 for the underscore and 10 for the date.
    const std::vector<F> dbf = {{"GPXTYPE", 'C', 4}, {"GPXUID", 'N', 10},   {"GPXPART", 'N', 10},
                                {"TIME", 'C', 20},   {"NAME", 'C', 5},      {"SYM", 'C', 4},
                                {"ELE", 'C', 5},     {"TLV_USER", 'C', 20}, {"TLV_DATA", 'D', 8},
                                {"TLV_UD", 'C', 31}};
    EXPECT_EQ(dbfFields(out + "Zarav_20090522_pkt.shp"), dbf); // widths widened to the longest value
    // inside the box: the Warsaw waypoint and the four track points on or inside its edges (Paris
    // and 25.6/55.2 are out)
    ASSERT_EQ(pkt.rows.size(), 5u);
    for (std::size_t i = 0; i < pkt.fids.size(); ++i)
        EXPECT_EQ(pkt.fids[i], (long long)i); // numbered in order
    const int t = col(pkt, "GPXTYPE"), uid = col(pkt, "GPXUID"), part = col(pkt, "GPXPART");
    EXPECT_EQ(pkt.rows[0][t], "wpt");
    EXPECT_EQ(pkt.rows[0][uid], "");
    EXPECT_EQ(pkt.rows[0][col(pkt, "NAME")], "Start");
    EXPECT_EQ(pkt.rows[0][col(pkt, "TIME")], "2009-05-22T07:00:00Z");
    // Three points come from the first segment and one from the second, whose other point is
    // outside the box.
    const char* parts[] = {"0", "0", "0", "1"};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(pkt.rows[i][t], "wptI");
        // The two waypoints take numbers 1 and 2. Paris is counted although it is not written, so
        // the number refers to the dump and not to the output.
        EXPECT_EQ(pkt.rows[i][uid], "3"); // the track is feature 3 of its file
        EXPECT_EQ(pkt.rows[i][part], parts[i - 1]);
        EXPECT_EQ(pkt.rows[i][col(pkt, "NAME")], ""); // track-level fields stay empty on its points
    }
    EXPECT_EQ(pkt.rows[1][col(pkt, "ELE")], "100.5");
    for (const auto& row : pkt.rows) {
        EXPECT_EQ(row[col(pkt, "TLV_USER")], "Zarav");
        // GDAL prints a date field with slashes, while TLV_UD is text and keeps the dashes it was
        // written with.
        EXPECT_EQ(row[col(pkt, "TLV_DATA")], "2009/05/22");
        EXPECT_EQ(row[col(pkt, "TLV_UD")], "Zarav_2009-05-22");
    }
    // reprojected into "1992": lon 19 is easting 500000.000; Warsaw as PROJ gives it
    EXPECT_EQ(pkt.geometry[1][0][0].x, 500000.0);
    // Equality is exact, with no tolerance, so it holds only when the stored coordinate is already
    // rounded to three decimals.
    EXPECT_EQ(pkt.geometry[0][0][0].x, 637382.204);
    EXPECT_EQ(pkt.geometry[0][0][0].y, 486757.209);
    // options() names no target system, so this also fixes the default as the one whose text has
    // index 15.
    EXPECT_EQ(testutil::readFile(out + "Zarav_20090522_pkt.prj"), ProjectionText(15).toLatin1());

    // --- its line file: the track, leaving the box in part, copied whole with both parts
    const ShpData lin = readShp(out + "Zarav_20090522_lin.shp");
    ASSERT_TRUE(lin.opened);
    std::vector<std::string> linNames;
    for (const auto& f : lin.fields)
        linNames.push_back(f.name);
    EXPECT_EQ(linNames, expectedNames); // the same fields in both files
    ASSERT_EQ(lin.rows.size(), 1u);
    EXPECT_EQ(lin.rows[0][col(lin, "GPXTYPE")], "trk");
    EXPECT_EQ(lin.rows[0][col(lin, "NAME")], "Dzien");
    // The times belong to the track points; the track has none of its own and none is lifted up to
    // it.
    EXPECT_EQ(lin.rows[0][col(lin, "TIME")], "");
    // The line keeps 3 + 2 vertices, including the one at 25.6/55.2 that is missing from the point
    // file: the box drops single points but does not cut a line.
    ASSERT_EQ(lin.geometry[0].size(), 2u);
    EXPECT_EQ(lin.geometry[0][0].size(), 3u);
    EXPECT_EQ(lin.geometry[0][1].size(), 2u);
    EXPECT_EQ(lin.geometry[0][0][0].x, 500000.0);

    // --- nothing inside the box: both files, no shapes, all fields
    for (const char* f : {"Zarav_20090523_pkt.shp", "Zarav_20090523_lin.shp"}) {
        const ShpData e = readShp(out + f);
        ASSERT_TRUE(e.opened) << f;
        EXPECT_EQ(e.rows.size(), 0u) << f;
        // HDOP exists only in this dump's track point, so the fields are collected even from
        // objects that are not written.
        EXPECT_GE(col(e, "HDOP"), 0) << f;
        EXPECT_GE(col(e, "TLV_UD"), 0) << f;
    }

    // --- a performer name longer than 20 widens TLV_USER and TLV_UD
    const ShpData lng = readShp(out + QString::fromUtf8("Bardzo_długi_wykonawca_xyz_20090522_pkt.shp"));
    ASSERT_TRUE(lng.opened);
    ASSERT_EQ(lng.rows.size(), 1u);
    EXPECT_EQ(lng.rows[0][col(lng, "TLV_USER")], "Bardzo_długi_wykonawca_xyz");
    EXPECT_EQ(lng.rows[0][col(lng, "TLV_UD")], "Bardzo_długi_wykonawca_xyz_2009-05-22");
    EXPECT_EQ(lng.rows[0][col(lng, "NAME")], "Kraków");
    // no value is cut: the widths take the longest name
    const auto lf = dbfFields(out + QString::fromUtf8("Bardzo_długi_wykonawca_xyz_20090522_pkt.shp"));
    ASSERT_GE(lf.size(), 7u);
    // Without TIME, SYM and ELE in this dump, TLV_USER is field 4 and TLV_UD field 6. The
    // performer has 26 letters, and 26 + 1 + 10 gives 37.
    EXPECT_GE(std::get<2>(lf[4]), 26);
    EXPECT_GE(std::get<2>(lf[6]), 37);
}

TEST_F(MergeFixture, TogetherWithoutReprojectionInAFreshDirectory) {
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    // This run takes the plain output name, so that the second one has to find another.
    const MergeResult first = MergeRun(o, rec, progress);
    o.performers = MergeSplit::Together;
    o.dates = MergeSplit::Together;
    o.reproject = false;
    o.threads = 2;
    const MergeResult r = MergeRun(o, rec, progress); // the same second: a new directory
    ASSERT_TRUE(r.ran);
    const QString out = root + "___Trans_20090601_101500_2/";
    EXPECT_EQ(QDir::fromNativeSeparators(r.outputDir), out);
    ASSERT_EQ(r.resultPaths.size(), 2);
    const ShpData pkt = readShp(out + "20090522_20090524_pkt.shp");
    ASSERT_TRUE(pkt.opened);
    // The Berlin dump has no point in the box and the broken one gives none, so the six are 5 + 0
    // + 0 + 1.
    ASSERT_EQ(pkt.rows.size(), 6u); // Zarav's five points, then the long-named performer's one
    EXPECT_EQ(pkt.rows[0][col(pkt, "TLV_USER")], "Zarav");
    EXPECT_EQ(pkt.rows[5][col(pkt, "TLV_USER")], "Bardzo_długi_wykonawca_xyz");
    // WGS 84 as read, no projection file
    EXPECT_EQ(pkt.geometry[0][0][0].x, 21.0122);
    EXPECT_EQ(pkt.geometry[0][0][0].y, 52.2297);
    EXPECT_FALSE(QFileInfo::exists(out + "20090522_20090524_pkt.prj"));
    // fields: the first dump's, the program's three, then those later dumps bring
    const ShpData lin = readShp(out + "20090522_20090524_lin.shp");
    ASSERT_TRUE(lin.opened);
    // HDOP first occurs in the second dump, after the table's fields were begun from the first, so
    // it goes behind the three TLV fields.
    EXPECT_EQ(lin.fields.back().name, "HDOP");
    EXPECT_EQ(lin.fields[col(lin, "TLV_UD") - 2].name, "TLV_USER");
    // Seven fields come before it, at 0 to 6: three program fields and TIME, NAME, SYM and ELE
    // from the first dump.
    EXPECT_EQ(col(lin, "TLV_USER"), 7);
}

TEST_F(MergeFixture, EmptyListAndInvalidTarget) {
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    o.entries.clear();
    // With nothing to merge the run stops before it creates a directory, which the check on the
    // output name confirms.
    EXPECT_FALSE(MergeRun(o, rec, progress).ran);
    EXPECT_EQ(rec.messages, QStringList{"Nie wybrano żadnych plików !"});
    EXPECT_FALSE(QFileInfo::exists(root + "___Trans_20090601_101500"));

    rec.messages.clear();
    o = options();
    // A single sound dump keeps messages about skipped files out of the list compared below.
    o.entries = {o.entries[0]};
    o.targetSystem = kNoSystemIndex; // an empty result box
    // An unusable target does not stop the run: both messages are raised and the shapes are
    // written without conversion.
    const MergeResult r = MergeRun(o, rec, progress);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(rec.messages, (QStringList{"Nieprawidłowy układ wyjściowy !", "Nieobsługiwany układ: 255"}));
    const ShpData pkt = readShp(root + "___Trans_20090601_101500/Zarav_20090522_pkt.shp");
    ASSERT_TRUE(pkt.opened);
    EXPECT_EQ(pkt.geometry[0][0][0].x, 21.0122); // left in WGS 84
    EXPECT_EQ(QFileInfo(root + "___Trans_20090601_101500/Zarav_20090522_pkt.prj").size(), 0);
}

TEST_F(MergeFixture, ObjectsThatCannotBeReprojectedAreLeftOutAndNamed) {
    // a track that enters the box but has a point PROJ cannot put into "1992"
    // (a pause marker), beside a good track of the same dump
    testutil::writeFile(root + "Adam/20090522.gpx", R"(<gpx version="1.1">
        <trk><name>Pauza</name><trkseg><trkpt lat="52.0" lon="19.0"/><trkpt lat="100" lon="200"/></trkseg></trk>
        <trk><trkseg><trkpt lat="52.1" lon="19.1"/><trkpt lat="52.2" lon="19.2"/></trkseg></trk></gpx>)");
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    // The braces copy the old first entry before the assignment replaces the list, so reading
    // o.entries on the right is sound.
    o.entries = {"Adam" + QString(QDir::separator()) + "20090522.gpx", o.entries[0]};
    const MergeResult r = MergeRun(o, rec, progress);
    ASSERT_TRUE(r.ran);
    const QString out = root + "___Trans_20090601_101500/";
    EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join('\n').toStdString();
    const QString dump = QDir::toNativeSeparators(root + "Adam/20090522.gpx");
    // An object is named by its dump, its number there and its name. Leaving it out makes the run
    // incomplete but is not listed as a failure.
    EXPECT_EQ(r.leftOut, QStringList{dump + QString::fromUtf8(": ślad nr 1 \u201ePauza\u201d")});
    EXPECT_FALSE(r.complete());
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.messages[0].startsWith("Pominięto obiekty, których współrzędnych nie można przeliczyć"));
    EXPECT_TRUE(rec.messages[0].contains(r.leftOut[0]));
    // the good track and the points are written, all in "1992"
    const ShpData lin = readShp(out + "Adam_20090522_lin.shp");
    ASSERT_EQ(lin.rows.size(), 1u);
    // Degrees cannot exceed 180 here, so a value above 100000 shows that the coordinate was
    // converted to metres.
    EXPECT_GT(lin.geometry[0][0][0].x, 100000);
    const ShpData pkt = readShp(out + "Adam_20090522_pkt.shp");
    // One point comes from the good vertex of "Pauza" and two from the good track.
    ASSERT_EQ(pkt.rows.size(), 3u);
    // the good vertex of the left-out track stays as its point, converted; the
    // good track's points are where its vertices are
    EXPECT_EQ(pkt.geometry[0][0][0].x, 500000.0);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(pkt.geometry[std::size_t(k) + 1][0][0].x, lin.geometry[0][0][std::size_t(k)].x);
        EXPECT_EQ(pkt.geometry[std::size_t(k) + 1][0][0].y, lin.geometry[0][0][std::size_t(k)].y);
    }
    EXPECT_EQ(readShp(out + "Zarav_20090522_lin.shp").rows.size(), 1u);
    EXPECT_EQ(r.resultPaths.size(), 4);
}

TEST_F(MergeFixture, LeftOutObjectsOfOneGroupOfManyDumpsAreNamedByTheirDump) {
    // twelve days in one group; day 7 starts with a track PROJ cannot convert
    // whole, so the shape to leave out sits among the other dumps' shapes
    const QString sep = QDir::separator();
    MergeOptions base = options();
    base.entries.clear();
    for (int day = 1; day <= 12; ++day) {
        // Each day has its own file name and latitude, such as 20090507.gpx with 52.07, so shapes
        // taken from the wrong dump would show in the coordinates.
        const QString name = QStringLiteral("200905%1.gpx").arg(day, 2, 10, QLatin1Char('0'));
        const QString lat = QStringLiteral("52.%1").arg(day, 2, 10, QLatin1Char('0'));
        QString text = QStringLiteral("<gpx version=\"1.1\">");
        if (day == 7)
            text += "<trk><name>Pauza</name><trkseg><trkpt lat=\"52.5\" lon=\"19.5\"/>"
                    "<trkpt lat=\"100\" lon=\"200\"/></trkseg></trk>";
        text += "<trk><name>T" + QString::number(day) + "</name><trkseg><trkpt lat=\"" + lat +
                "\" lon=\"19.1\"/><trkpt lat=\"" + lat + "\" lon=\"19.2\"/></trkseg></trk></gpx>";
        testutil::writeFile(root + "Adam/" + name, text.toUtf8());
        base.entries << "Adam" + sep + name;
    }
    base.from = QDate(2009, 5, 1);
    base.to = QDate(2009, 5, 31);
    base.performers = MergeSplit::Together;
    base.dates = MergeSplit::Together;
    const QString dump7 = QDir::toNativeSeparators(root + "Adam/20090507.gpx");
    // One reader and six must give the same result; each pass writes to a directory of its own,
    // since the start time is the same.
    for (int threads : {1, 6}) {
        SCOPED_TRACE(threads);
        MergeOptions o = base;
        o.threads = threads;
        Recorder rec;
        gis::NullProgress progress;
        const MergeResult r = MergeRun(o, rec, progress);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.leftOut, QStringList{dump7 + QString::fromUtf8(": ślad nr 1 \u201ePauza\u201d")});
        ASSERT_EQ(r.resultPaths.size(), 2);
        const ShpData pkt = readShp(r.resultPaths[0]);
        const ShpData lin = readShp(r.resultPaths[1]);
        // every good track, in day order, its points where its vertices are
        ASSERT_EQ(lin.rows.size(), 12u);
        ASSERT_EQ(pkt.rows.size(), 25u); // two per day and the left-out track's good one
        // p walks through the point file while day walks through the lines. They drift apart at
        // day 7, whose extra point belongs to no line, so p cannot be worked out from day alone.
        std::size_t p = 0;
        for (std::size_t day = 1; day <= 12; ++day) {
            EXPECT_EQ(lin.rows[day - 1][col(lin, "NAME")], QStringLiteral("T%1").arg(day).toStdString());
            if (day == 7) {
                EXPECT_GT(pkt.geometry[p][0][0].x, 100000); // the good vertex, converted
                ++p;
            }
            for (std::size_t k = 0; k < 2; ++k, ++p) {
                EXPECT_GT(lin.geometry[day - 1][0][k].x, 100000);
                EXPECT_EQ(pkt.geometry[p][0][0].x, lin.geometry[day - 1][0][k].x);
                EXPECT_EQ(pkt.geometry[p][0][0].y, lin.geometry[day - 1][0][k].y);
            }
        }
    }
}

// The third point breaks off inside an attribute, so two points are whole. Unlike the broken dump
// of the fixture, this one is listed as damaged and not as skipped, and its points are written.
TEST_F(MergeFixture, DamagedDumpKeepsWhatWasReadAndCountsAsDoneInPart) {
    // a day cut short by a power loss: the complete points stay
    testutil::writeFile(root + "Ewa/20090522.gpx", R"(<gpx version="1.1"><trk><name>D</name><trkseg>
<trkpt lat="52.0" lon="19.0"/><trkpt lat="52.1" lon="19.1"/><trkpt lat="52.2" lo)");
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    o.entries = {"Ewa" + QString(QDir::separator()) + "20090522.gpx"};
    const MergeResult r = MergeRun(o, rec, progress);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.skipped.empty());
    ASSERT_EQ(r.damaged.size(), 1u);
    // The text breaks off in its second line. The check stops before the column number, which is
    // left open.
    EXPECT_TRUE(r.damaged[0].reason.startsWith("Plik " + QDir::toNativeSeparators(root + "Ewa/20090522.gpx") +
                                               " uszkodzony w wierszu 2, kolumnie "))
        << r.damaged[0].reason.toStdString();
    EXPECT_TRUE(r.damaged[0].reason.contains("zachowano 2 punktów"));
    EXPECT_TRUE(r.damaged[0].reason.contains("nieoczekiwany koniec pliku"));
    EXPECT_EQ(rec.messages, QStringList{r.damaged[0].reason});
    EXPECT_FALSE(r.complete());
    const QString out = root + "___Trans_20090601_101500/";
    EXPECT_EQ(readShp(out + "Ewa_20090522_pkt.shp").rows.size(), 2u);
    const ShpData lin = readShp(out + "Ewa_20090522_lin.shp");
    ASSERT_EQ(lin.rows.size(), 1u);
    EXPECT_EQ(lin.geometry[0][0].size(), 2u);
}

TEST_F(MergeFixture, UnreadablePerformerDirectoryMakesTheRunDoneInPart) {
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    o.entries = {o.entries[0]};
    // The caller passes on directories it could not read. The run reports that text first and
    // unchanged, and is not complete although its failures, skipped and damaged lists are all
    // empty.
    o.unreadableDirs = {"Nie można odczytać katalogu wykonawcy X: Permission denied."};
    const MergeResult r = MergeRun(o, rec, progress);
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.failures.isEmpty() && r.skipped.empty() && r.damaged.empty());
    EXPECT_FALSE(r.complete());
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_EQ(rec.messages[0], o.unreadableDirs[0]);
}

TEST_F(MergeFixture, OutputDirectoryAppearsWholeAndKilledRunsAreCleanedUp) {
    // what a run killed midway leaves: its working directory and a stale lock
    const QString killed = root + ".___Trans_20090101_000000.tmp";
    ASSERT_TRUE(QDir().mkpath(killed));
    testutil::writeFile(killed + "/Zarav_20090101_pkt.shp", "partial");
    {
        // _exit leaves without destructors, so the QLockFile is not removed and names a process
        // that is gone. It also keeps the child from running the test program's own shutdown.
        const pid_t child = fork();
        if (child == 0) {
            QLockFile lock(killed + ".lock");
            lock.lock();
            _exit(0); // dies holding the lock
        }
        int status = 0;
        // The child has to be reaped before the merge runs: until then its process id still exists
        // and the lock could pass for a live one.
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(QFileInfo::exists(killed + ".lock"));
    // a working directory of a live run stays
    const QString live = root + ".___Trans_20090102_000000.tmp";
    ASSERT_TRUE(QDir().mkpath(live));
    // Held by this test process until the end of the test, which is what tells this directory
    // apart from the killed one.
    QLockFile liveLock(live + ".lock");
    ASSERT_TRUE(liveLock.lock());
    // The working directories start with a dot and must not be offered as performers.
    EXPECT_EQ(ListSubdirectories(tmp.path()),
              (QStringList{QString::fromUtf8("Bardzo_długi_wykonawca_xyz"), "Zarav"}));

    Recorder rec;
    gis::NullProgress progress;
    const MergeResult r = MergeRun(options(), rec, progress);
    ASSERT_TRUE(r.ran);
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killed + ".lock"));
    EXPECT_TRUE(QFileInfo::exists(live));
    const QString out = root + "___Trans_20090601_101500/";
    EXPECT_EQ(QDir::fromNativeSeparators(r.outputDir), out);
    // every set complete, nothing of the working name left
    for (const QString& p : r.resultPaths)
        for (const char* e : {".shp", ".shx", ".dbf", ".cpg", ".prj"})
            EXPECT_TRUE(QFileInfo::exists(p.chopped(4) + QString::fromLatin1(e))) << p.toStdString() << e;
    // Hidden is needed because these names start with a dot; without it the list would be empty
    // whatever was left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList({"*.tmp", "*.lock"}, QDir::AllEntries | QDir::Hidden),
              (QStringList{".___Trans_20090102_000000.tmp", ".___Trans_20090102_000000.tmp.lock"}));

    // a second run in the same second gets the next name, also whole
    const MergeResult r2 = MergeRun(options(), rec, progress);
    EXPECT_EQ(QDir::fromNativeSeparators(r2.outputDir), root + "___Trans_20090601_101500_2/");
    EXPECT_TRUE(r2.resultPaths.value(0).startsWith(r2.outputDir));
}

TEST_F(MergeFixture, DumpFieldNamedLikeTheDateFieldGetsTheDateText) {
    // the dump's own text field TLV_Data is found by name and set, as text, to the dump's date
    testutil::writeFile(root + "Ewa/20090522.gpx", R"(<gpx version="1.1"><wpt lat="52" lon="19">
        <extensions><TLV_Data>zz</TLV_Data></extensions></wpt></gpx>)");
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions o = options();
    o.entries = {"Ewa" + QString(QDir::separator()) + "20090522.gpx"};
    o.reproject = false;
    ASSERT_TRUE(MergeRun(o, rec, progress).complete());
    const ShpData pkt = readShp(root + "___Trans_20090601_101500/Ewa_20090522_pkt.shp");
    ASSERT_EQ(pkt.rows.size(), 1u);
    // The field keeps the dump's text type, so its value reads with dashes, where a date field
    // would come back from GDAL as 2009/05/22.
    EXPECT_EQ(pkt.fields[col(pkt, "TLV_DATA")].type, OFTString);
    EXPECT_EQ(pkt.rows[0][col(pkt, "TLV_DATA")], "2009-05-22");
}

// With several readers the dumps of one group are still appended in member
// order: the same files, skipped dumps and counts as reading them one by one.
TEST_F(MergeFixture, ManyDumpsReadInParallelAppendInMemberOrder) {
    const QString sep = QDir::separator();
    MergeOptions base = options();
    base.entries.clear();
    for (int day = 1; day <= 28; ++day) {
        const QString name = QStringLiteral("200905%1.gpx").arg(day, 2, 10, QLatin1Char('0'));
        // Days divisible by three use the Berlin dump, which adds no points but brings in HDOP
        // from day 3 on, so the growth of the field list is compared between the two runs too. The
        // replacements below find nothing in it.
        QByteArray text = QByteArray(day % 3 == 0 ? kGpx23 : kGpx22);
        text.replace("2009-05-22", QStringLiteral("2009-05-%1").arg(day, 2, 10, QLatin1Char('0')).toUtf8());
        // The day in the track name shows where each line came from; the last check reads it.
        text.replace("Dzien", QByteArray("Dzien_") + QByteArray::number(day));
        if (day == 5 || day == 17) text = "<gpx version=\"1.1\" <wpt"; // broken
        testutil::writeFile(root + "Wiele/" + name, text);
        base.entries << "Wiele" + sep + name;
    }
    base.from = QDate(2009, 5, 1);
    base.to = QDate(2009, 5, 31);
    base.performers = MergeSplit::Together;
    base.dates = MergeSplit::Together;
    Recorder rec;
    gis::NullProgress progress;
    MergeOptions one = base;
    one.threads = 1;
    MergeOptions many = base;
    many.threads = 6;
    const MergeResult a = MergeRun(one, rec, progress);
    const MergeResult b = MergeRun(many, rec, progress);
    ASSERT_TRUE(a.ran && b.ran);
    ASSERT_EQ(a.resultPaths.size(), 2);
    ASSERT_EQ(b.resultPaths.size(), 2);
    EXPECT_NE(a.outputDir, b.outputDir);
    // Whole files are compared byte by byte, so a difference in the order of shapes, the order of
    // fields or the widths would show.
    for (int k = 0; k < 2; ++k)
        for (const char* ext : {".shp", ".shx", ".dbf"}) {
            const QString pa = a.resultPaths[k].left(a.resultPaths[k].size() - 4) + ext;
            const QString pb = b.resultPaths[k].left(b.resultPaths[k].size() - 4) + ext;
            EXPECT_EQ(testutil::readFile(pa), testutil::readFile(pb)) << pa.toStdString();
        }
    ASSERT_EQ(a.skipped.size(), 2u);
    ASSERT_EQ(b.skipped.size(), 2u);
    // Skipped dumps are listed in member order as well, not in the order in which the readers met
    // them.
    EXPECT_TRUE(b.skipped[0].path.endsWith("20090505.gpx"));
    EXPECT_TRUE(b.skipped[1].path.endsWith("20090517.gpx"));
    EXPECT_EQ(a.dumpsRead, b.dumpsRead);
    EXPECT_EQ(a.pointShapes, b.pointShapes);
    EXPECT_EQ(a.vertices, b.vertices);
    // the lines in member order: day 1's first
    const ShpData lin = readShp(b.resultPaths[1]);
    ASSERT_TRUE(lin.opened);
    ASSERT_FALSE(lin.rows.empty());
    EXPECT_EQ(lin.rows.front()[col(lin, "NAME")], "Dzien_1");
}

#ifdef __GLIBC__
// glibc by default serves large requests, from 128 KiB up, with a mapping of their own that goes
// back to the system when freed. The setting applies to the whole process and has to be made
// before the allocation that is measured.
TEST(MergeRun, FreedMemoryStaysInTheProcess) {
    KeepFreedMemoryInProcess();
    // a block of a megabyte comes from the heap, not from a mapping of its own
    const auto mappedBefore = mallinfo2().hblks;
    void* block = std::malloc(std::size_t(1) << 20);
    ASSERT_TRUE(block);
    // hblks counts the blocks that have their own mapping; it stays the same when 1 << 20 bytes
    // are taken from the heap.
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
    std::free(block);
}
#endif
