#include "gis/ShapefileWriter.h"

#include "OgrCheck.h"
#include "common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>

using namespace gis;

namespace {

// A merged point layer as the merge builds it, with every field type.
std::unique_ptr<VectorLayer> pointLayer() {
    // Four shapes are added, but a point file takes just two of them: the removed point and the
    // line drop out. Tests that append rows of their own therefore expect their count plus 2.
    auto l = std::make_unique<VectorLayer>("pkt");
    l->addField("GPXTYPE", FieldType::Text);
    l->addField("GPXUID", FieldType::Number, 10, 0);
    l->addField("time", FieldType::Text);
    // A .dbf field name holds ten characters, so this name and the next both shorten to
    // GEOIDHEIGH. The second has to be made distinct and is expected as GEOIDHEI_1.
    l->addField("geoidheight", FieldType::Text);
    l->addField("geoidheightX", FieldType::Text); // same first 10 letters
    l->addField("TLV_User", FieldType::Text, 20);
    l->addField("TLV_Data", FieldType::Date, 10);
    l->addField("Ratio", FieldType::Float);
    l->addField("Area", FieldType::Number, 8, 2);
    l->addField("Ok", FieldType::Logical);
    auto a = l->addPoint({21.5, 52.25});
    a.setValue("GPXTYPE", "wptI");
    a.setValue("GPXUID", 2);
    a.setValue("time", "2009-05-22T07:31:02Z");
    a.setValue("geoidheight", "1");
    a.setValue("geoidheightX", "2");
    a.setValue("TLV_User", QStringLiteral("Zażółć_gęślą_jaźń_Łódź_XY")); // 25 letters: widens past 20
    a.setValue("TLV_Data", "2009-05-22");
    a.setValue("Ratio", 0.125);
    // Rounded to two decimals this is 12345.68, exactly the eight characters the field declares,
    // so the field is filled to the brim without being widened.
    a.setValue("Area", 12345.678);
    a.setValue("Ok", true);
    auto b = l->addPoint({-1.0, 0.5});
    // Eight fields stay unset on this point, which gives a null for each of those columns next to
    // a filled cell of the first point.
    b.setValue("GPXTYPE", "wpt");
    b.setValue("Ok", false);
    l->addPoint({5, 5}).remove();                                     // deleted shapes are not written
    l->addShape(ShapeType::Line, std::vector<Point>{{0, 0}, {1, 1}}); // not a point: left out
    return l;
}

// The field descriptors of a .dbf as bytes say: "NAME C 20.0".
QStringList dbfFields(const QString& path) {
    // An empty result means that no complete descriptor was found, as with empty file content, so
    // a failed read shows up as a mismatch in the caller's comparison.
    const QByteArray b = testutil::readFile(path);
    QStringList out;
    // Descriptors are 32 bytes each, start after the 32-byte table header and end at a 0x0d byte.
    // Within one, the zero-terminated name is at offset 0, the type letter at 11, the width at 16
    // and the decimals at 17. Width and decimals go through unsigned char because a width above
    // 127, such as 254, would turn negative where char is signed.
    for (int at = 32; at + 32 <= b.size() && b[at] != '\x0d'; at += 32)
        out << QStringLiteral("%1 %2 %3.%4")
                   .arg(QString::fromLatin1(b.constData() + at), QChar(b[at + 11]))
                   .arg(int(static_cast<unsigned char>(b[at + 16])))
                   .arg(int(static_cast<unsigned char>(b[at + 17])));
    return out;
}

// Nothing is appended to the name, so callers either pass a full file name or add the extension
// themselves.
QString base(const QTemporaryDir& d, const char* name) {
    return d.filePath(QString::fromLatin1(name));
}

} // namespace

// The same layer is written once per code page under different base names, so both sets of files
// exist side by side and the CP1250 table can still be read after the loop.
TEST(ShapefileWriter, PointFileReadBackByGdal) {
    QTemporaryDir dir;
    auto l = pointLayer();
    for (const char* cp : {"UTF-8", "CP1250"}) {
        const QString path = base(dir, cp) + ".shp";
        const Result<std::uint32_t> r =
            writeShapefile(*l, path, ShapefileOptions(ShapeType::Point, QString::fromLatin1(cp)));
        ASSERT_TRUE(r.ok()) << r.message().toStdString();
        EXPECT_EQ(r.value(), 2u);
        // The .cpg names UTF-8 in full, but a Windows code page by its bare number, so CP1250
        // becomes 1250.
        EXPECT_EQ(testutil::readFile(base(dir, cp) + ".cpg"),
                  QByteArray(cp == std::string("UTF-8") ? "UTF-8" : "1250"));

        auto ds = ogrcheck::open(path);
        ASSERT_TRUE(ds) << cp;
        OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
        EXPECT_EQ(wkbFlatten(OGR_L_GetGeomType(ol)), wkbPoint);
        const auto f = ogrcheck::fields(ol);
        // This has to stop the test on a mismatch, since the loop below uses the field number as
        // an index into the ten expected entries.
        ASSERT_EQ(f.size(), 10u);
        struct Expect {
            const char* name;
            OGRFieldType type;
            int width, precision;
        };
        // These are the types as OGR reports them. A whole number ten digits wide can exceed 32
        // bits and so comes back as Integer64, and the logical field is seen as a one-letter
        // string.
        const Expect expected[] = {{"GPXTYPE", OFTString, 4, 0},    {"GPXUID", OFTInteger64, 10, 0},
                                   {"TIME", OFTString, 20, 0},      {"GEOIDHEIGH", OFTString, 1, 0},
                                   {"GEOIDHEI_1", OFTString, 1, 0}, {"TLV_USER", OFTString, 25, 0},
                                   {"TLV_DATA", OFTDate, 8, 0},     {"RATIO", OFTReal, 24, 15},
                                   {"AREA", OFTReal, 8, 2},         {"OK", OFTString, 1, 0}};
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f[i].name, expected[i].name) << cp;
            EXPECT_EQ(f[i].type, expected[i].type) << expected[i].name;
        }
        // widths as stored; UTF-8 widths are bytes: the Polish letters of TLV_USER take two each
        const QString userWidth = std::string(cp) == "UTF-8" ? "37" : "25";
        EXPECT_EQ(
            dbfFields(base(dir, cp) + ".dbf").join(", ").toStdString(),
            ("GPXTYPE C 4.0, GPXUID N 10.0, TIME C 20.0, GEOIDHEIGH C 1.0, GEOIDHEI_1 C 1.0, TLV_USER C " +
             userWidth + ".0, TLV_DATA D 8.0, RATIO N 24.15, AREA N 8.2, OK L 1.0")
                .toStdString());
        // Ratio shows the fifteen decimals of its 24.15 field. In the second row the unset fields
        // must read as null while Ok reads F, so a stored false stays distinct from a missing
        // value.
        EXPECT_EQ(ogrcheck::rows(ol),
                  "POINT (21.5 52.25) | wptI | 2 | 2009-05-22T07:31:02Z | 1 | 2 | "
                  "Zażółć_gęślą_jaźń_Łódź_XY | 2009/05/22 | 0.125000000000000 | 12345.68 | T\n"
                  "POINT (-1 0.5) | wpt | <null> | <null> | <null> | <null> | <null> | "
                  "<null> | <null> | <null> | F")
            << cp;
    }
    // the CP1250 table really holds single-byte Polish letters
    EXPECT_TRUE(testutil::readFile(base(dir, "CP1250") + ".dbf").contains("Za\xbf\xf3\xb3\xe6"));
}

TEST(ShapefileWriter, LinesAndPolygonsWithPartsAndHoles) {
    QTemporaryDir dir;
    VectorLayer lines("lin");
    lines.addField("NAME", FieldType::Text);
    const std::vector<Point> lp{{0, 0}, {1, 0}, {5, 5}, {6, 6}, {7, 5}};
    // These are the indexes at which parts begin: points 0 and 1 form the first line, points 2 to
    // 4 the second.
    const std::vector<std::uint32_t> ls{0, 2};
    lines.addShape(ShapeType::Line, lp, ls).setValue("NAME", "two parts");
    // A shape without points still takes a record of its own. Dropping it would shift the
    // attributes of later rows against their geometry.
    lines.addShape(ShapeType::Line, {}).setValue("NAME", "no points");
    // The shape type comes from the options here; the polygon layers further down declare theirs
    // on the layer and pass no options.
    ASSERT_TRUE(writeShapefile(lines, base(dir, "lin") + ".shp", ShapefileOptions(ShapeType::Line)).ok());
    {
        auto ds = ogrcheck::open(base(dir, "lin") + ".shp");
        ASSERT_TRUE(ds);
        EXPECT_EQ(ogrcheck::rows(GDALDatasetGetLayer(ds.get(), 0)),
                  "MULTILINESTRING ((0 0,1 0),(5 5,6 6,7 5)) | two parts\nEMPTY | no points");
    }

    VectorLayer polys("pol");
    polys.setDeclaredType(ShapeType::Polygon);
    polys.addField("ID", FieldType::Number, 5, 0);
    // outer ring counter-clockwise and hole clockwise, not closed: the writer turns and closes them
    const std::vector<Point> pp{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {2, 2}, {2, 4}, {4, 4}, {4, 2}};
    const std::vector<std::uint32_t> ps{0, 4};
    polys.addShape(ShapeType::Polygon, pp, ps).setValue("ID", 7);
    ASSERT_TRUE(writeShapefile(polys, base(dir, "pol") + ".shp").ok());
    auto ds = ogrcheck::open(base(dir, "pol") + ".shp");
    ASSERT_TRUE(ds);
    OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
    // Shapefiles want outer rings clockwise and holes counter-clockwise. Both input rings run the
    // other way, so each is reversed and starts at its former last vertex: the outer ring begins
    // at 0 10, the hole at 4 2. That vertex is then repeated at the end to close the ring.
    EXPECT_EQ(ogrcheck::rows(ol), "POLYGON ((0 10,10 10,10 0,0 0,0 10),(4 2,4 4,2 4,2 2,4 2)) | 7");
    // Puts the read position back to the first feature, because listing the rows has already moved
    // through the layer.
    OGR_L_ResetReading(ol);
    ogrcheck::Feature f{OGR_L_GetNextFeature(ol)};
    // 10 x 10 for the shell less 2 x 2 for the hole. A hole taken for a second shell would add its
    // 4 instead.
    EXPECT_DOUBLE_EQ(OGR_G_Area(OGR_F_GetGeometryRef(f.get())), 96.0);

    // nesting by depth, all rings counter-clockwise: a shell with a hole whose
    // corner touches the shell's edge, an island in the hole, a shell apart
    VectorLayer nest("nest");
    nest.setDeclaredType(ShapeType::Polygon);
    // The rings start at points 0, 4, 8 and 12. The second one has its corner 0 5 exactly on the
    // shell's left edge, where a test of that single vertex cannot tell inside from outside, so
    // its depth has to be found in another way.
    const std::vector<Point> np{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5},  {8, 2},  {8, 8},   {2, 8},
                                {4, 4}, {6, 4},  {6, 6},   {4, 6},  {20, 0}, {30, 0}, {30, 10}, {20, 10}};
    nest.addShape(ShapeType::Polygon, np, std::vector<std::uint32_t>{0, 4, 8, 12});
    ASSERT_TRUE(writeShapefile(nest, base(dir, "nest") + ".shp").ok());
    auto nds = ogrcheck::open(base(dir, "nest") + ".shp");
    ASSERT_TRUE(nds);
    ogrcheck::Feature nf{OGR_L_GetNextFeature(GDALDatasetGetLayer(nds.get(), 0))};
    ASSERT_TRUE(nf);
    // Rings at even depth add and rings at odd depth subtract, 171 in total. The hole's 33 follows
    // from its corners by the shoelace sum: (-40 + 48 + 48 + 10) / 2.
    EXPECT_DOUBLE_EQ(OGR_G_Area(OGR_F_GetGeometryRef(nf.get())), 100 - 33 + 4 + 100);
}

TEST(ShapefileWriter, RefusesExistingFilesUnlessTold) {
    QTemporaryDir dir;
    VectorLayer empty("e");
    empty.addField("TLV_User", FieldType::Text, 20);
    const QString path = base(dir, "K_pkt.shp");
    // an empty layer still gives a valid file with all fields (the merge's empty groups)
    ASSERT_TRUE(writeShapefile(empty, path, ShapefileOptions(ShapeType::Point)).ok());
    {
        auto ds = ogrcheck::open(path);
        ASSERT_TRUE(ds);
        OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
        EXPECT_EQ(OGR_L_GetFeatureCount(ol, 1), 0);
        ASSERT_EQ(ogrcheck::fields(ol).size(), 1u);
        EXPECT_EQ(ogrcheck::fields(ol)[0].width, 20);
    }
    const QByteArray before = testutil::readFile(base(dir, "K_pkt.dbf"));
    empty.addPoint({1, 2});
    for (const char* existing : {"K_pkt.shp", "K_pkt.dbf"}) {
        if (QString(existing).endsWith(".dbf")) QFile::remove(path);
        Result<std::uint32_t> r = writeShapefile(empty, path, ShapefileOptions(ShapeType::Point));
        EXPECT_FALSE(r.hasValue()) << existing;
        EXPECT_TRUE(r.message().contains(QString::fromLatin1(existing))) << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(QStringLiteral("już istnieje"))) << r.message().toStdString();
    }
    EXPECT_EQ(testutil::readFile(base(dir, "K_pkt.dbf")), before);

    // written straight into a directory committed as a whole: refused the
    // same way, the file there kept as it was and nothing else left behind
    for (const char* existing : {".shp", ".dbf"}) {
        SCOPED_TRACE(existing);
        QTemporaryDir d;
        const QString p = base(d, "D_pkt.shp");
        const QString there = p.chopped(4) + QString::fromLatin1(existing);
        testutil::writeFile(there, "old");
        ShapefileOptions direct(ShapeType::Point);
        direct.commit = ShapefileCommit::Direct;
        WriteBehind writeBehind;
        direct.writeBehind = &writeBehind;
        Result<std::uint32_t> r = writeShapefile(empty, p, direct);
        EXPECT_FALSE(r.hasValue());
        EXPECT_TRUE(r.message().contains(QStringLiteral("D_pkt") + QString::fromLatin1(existing)))
            << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(QStringLiteral("już istnieje"))) << r.message().toStdString();
        EXPECT_EQ(testutil::readFile(there), QByteArray("old"));
        EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList({QFileInfo(there).fileName()}));
    }

    const ShapefileOptions o(ShapeType::Point, {}, true);
    Result<std::uint32_t> r = writeShapefile(empty, path, o);
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    EXPECT_EQ(r.value(), 1u);
}

TEST(ShapefileWriter, TextIsCappedAt254Bytes) {
    QTemporaryDir dir;
    VectorLayer l("t");
    l.addField("DESC", FieldType::Text);
    // The letter takes two bytes in UTF-8, so the value needs 600 bytes, well past the largest
    // width a text field gets here.
    l.addPoint({0, 0}).setValue("DESC", QString(300, QChar(u'ż')));
    ASSERT_TRUE(writeShapefile(l, base(dir, "t.shp"), ShapefileOptions(ShapeType::Point)).ok());
    auto ds = ogrcheck::open(base(dir, "t.shp"));
    ASSERT_TRUE(ds);
    OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
    EXPECT_EQ(ogrcheck::fields(ol)[0].width, 254);
    // cut at a character boundary: 127 two-byte letters
    EXPECT_EQ(ogrcheck::rows(ol),
              (QStringLiteral("POINT (0 0) | ") + QString(127, QChar(u'ż'))).toStdString());
}

TEST(ShapefileWriter, NumberAndDateCellsAsWrittenAndFieldsWidenedToTheWidest) {
    QTemporaryDir dir;
    VectorLayer l("n");
    // Both widths of 1 are too small on purpose. N grows to 15 for the digits of 1e14, and D2 to 8
    // for 12345.68.
    l.addField("N", FieldType::Number, 1, 0);
    l.addField("D2", FieldType::Number, 1, 2);
    // No row sets this field, so nothing widens it and its three stars appear in each record.
    l.addField("NUL", FieldType::Number, 3, 0);
    l.addField("DAY", FieldType::Date);
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        Value n, d2;
        QDate day;
    };
    // 0.125 is exact in binary, so rounding it to two decimals is a true tie, and it is expected
    // as 0.12. The second row tests the sign: -0.0 in the whole-number field gives 0, while -0.004
    // rounds to -0.00. The last row combines a null with an infinity.
    const Row rows[] = {{5, 0.125, QDate(2009, 5, 22)},
                        {-0.0, -0.004, QDate()},
                        {-12, 3, QDate(2009, 5, 22)},
                        {1e14, 12345.678, QDate(2010, 1, 2)},
                        {Value(), inf, QDate(2010, 1, 2)}};
    for (const Row& r : rows) {
        Shape s = l.addPoint({0, 0});
        s.setValue(0, r.n);
        s.setValue(1, r.d2);
        // An invalid QDate stands for "leave this cell unset", which is how the second row gets
        // its blank date.
        if (r.day.isValid()) s.setValue(3, r.day);
    }
    ASSERT_TRUE(writeShapefile(l, base(dir, "n.shp"), ShapefileOptions(ShapeType::Point)).ok());
    const QString dbf = base(dir, "n.dbf");
    // the widest text sets the width; a whole number's zero has no sign, a fraction's keeps it
    EXPECT_EQ(dbfFields(dbf).join(", ").toStdString(), "N N 15.0, D2 N 8.2, NUL N 3.0, DAY D 8.0");
    const QByteArray b = testutil::readFile(dbf);
    // The header is 32 bytes, four descriptors of 32 and the closing 0x0d, 161 in all. A record is
    // one deletion flag plus the four widths, 35 bytes. With five records and the end-of-file byte
    // the table has 161 + 175 + 1 = 337 bytes.
    const int headerLength = 32 + 4 * 32 + 1, recordLength = 1 + 15 + 8 + 3 + 8;
    ASSERT_EQ(b.size(), headerLength + 5 * recordLength + 1);
    // Records are cut out whole, so each string begins with the blank deletion flag. In the last
    // one the stars of N, D2 and NUL run together: 15 + 8 + 3 = 26.
    QStringList records;
    for (int r = 0; r < 5; ++r)
        records << QString::fromLatin1(b.mid(headerLength + r * recordLength, recordLength));
    // nulls and infinities are stars, a null date blank
    EXPECT_EQ(records.join(QLatin1Char('|')).toStdString(), "               5    0.12***20090522|"
                                                            "               0   -0.00***        |"
                                                            "             -12    3.00***20090522|"
                                                            " 10000000000000012345.68***20100102|"
                                                            " **************************20100102");
}

TEST(ShapefileWriter, DirectWritesHandedToAWriteBehindReadBackTheSameAndLeaveNoFileOpen) {
    QTemporaryDir dir;
    // With UTF-8 widths a record takes 115 bytes, so 120002 of them come to about 13.8 MB.
    auto l = pointLayer();
    for (std::uint32_t i = 0; i < 120000; ++i) // a .dbf past the hand-off size, in several parts
        l->addPoint({double(i), 1.0}).setValue("TLV_User", QStringLiteral("user %1").arg(i % 17));
    // Counts the process's open descriptors through Linux's /proc. QDir::System is needed to list
    // entries that lead to pipes, sockets or devices. Where /proc does not exist both counts are 0
    // and the comparison holds trivially.
    auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const auto before = openFiles();
    ShapefileOptions plain(ShapeType::Point);
    ASSERT_TRUE(writeShapefile(*l, base(dir, "plain.shp"), plain).ok());
    {
        // The options keep a plain pointer to this object, so it has to outlive the write. Its
        // scope ends before descriptors are counted and files compared, so its destructor has run
        // by then.
        WriteBehind behind;
        ShapefileOptions direct(ShapeType::Point);
        direct.commit = ShapefileCommit::Direct;
        direct.writeBehind = &behind;
        ASSERT_TRUE(writeShapefile(*l, base(dir, "direct.shp"), direct).ok());
        behind.add(base(dir, "direct.cpg"));
        behind.add(base(dir, "missing.cpg")); // a file that is not there is passed over
    }                                         // stopped here, whatever was still queued
    EXPECT_EQ(openFiles(), before);
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
        EXPECT_EQ(testutil::readFile(base(dir, "direct") + ext), testutil::readFile(base(dir, "plain") + ext))
            << ext;
    // Guards the test's own premise: if the sample rows became narrower and the table fell below 8
    // MiB, the comparison above would no longer cover a large hand-off.
    EXPECT_GT(QFileInfo(base(dir, "direct.dbf")).size(), 8 << 20);
}

TEST(ShapefileWriter, OnePointLineIsWrittenWithItsVertexTwice) {
    QTemporaryDir dir;
    VectorLayer lines("lin");
    lines.addField("NAME", FieldType::Text);
    lines.addShape(ShapeType::Line, std::vector<Point>{{3, 4}}).setValue("NAME", "one fix");
    const std::vector<Point> pts{{0, 0}, {1, 1}, {7, 7}};
    // The second part begins at index 2 and holds just 7 7, so the doubling has to work per part
    // and not merely for a whole shape with one point.
    const std::vector<std::uint32_t> starts{0, 2};
    lines.addShape(ShapeType::Line, pts, starts).setValue("NAME", "a one-point part");
    ASSERT_TRUE(writeShapefile(lines, base(dir, "lin") + ".shp", ShapefileOptions(ShapeType::Line)).ok());
    auto ds = ogrcheck::open(base(dir, "lin") + ".shp");
    ASSERT_TRUE(ds);
    EXPECT_EQ(ogrcheck::rows(GDALDatasetGetLayer(ds.get(), 0)),
              "LINESTRING (3 4,3 4) | one fix\nMULTILINESTRING ((0 0,1 1),(7 7,7 7)) | a one-point part");
}

TEST(ShapefileWriter, TheShpIsPutInPlaceLastAndAFailureNamesTheSystemsReason) {
    QTemporaryDir dir;
    VectorLayer l("p");
    l.addField("NAME", FieldType::Text);
    l.addField("EMPTY", FieldType::Text); // an empty text in every record
    l.addPoint({1, 2}).setValue("NAME", "a");
    const QByteArray wgs84 = "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                             "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    // a companion that cannot be put in place: no .shp may appear beside the others
    const QString path = base(dir, "cut.shp");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cut.cpg")));
    ShapefileOptions o(ShapeType::Point, {}, true);
    o.projection = wgs84;
    EXPECT_FALSE(writeShapefile(l, path, o).ok());
    EXPECT_FALSE(QFileInfo::exists(path));

    // written straight into a directory committed as a whole, with its projection
    for (const auto commit : {ShapefileCommit::Atomic, ShapefileCommit::Direct}) {
        const QString p = base(dir, commit == ShapefileCommit::Direct ? "direct.shp" : "atomic.shp");
        ShapefileOptions d(ShapeType::Point);
        d.commit = commit;
        d.projection = wgs84;
        ASSERT_TRUE(writeShapefile(l, p, d).ok());
        for (const char* e : {".shp", ".shx", ".dbf", ".cpg"})
            EXPECT_TRUE(QFileInfo::exists(p.chopped(4) + QString::fromLatin1(e))) << e;
        EXPECT_EQ(testutil::readFile(p.chopped(4) + ".prj"), wgs84);
        auto ds = ogrcheck::open(p);
        ASSERT_TRUE(ds);
        EXPECT_EQ(ogrcheck::rows(GDALDatasetGetLayer(ds.get(), 0)), "POINT (1 2) | a | <null>");
        EXPECT_TRUE(
            QDir(dir.path()).entryList({QStringLiteral("*.shp.*"), QStringLiteral("*.dbf.*")}).isEmpty());
    }

    // a full disk is named as such, not as a write cancelled by the program,
    // for a small table written in order and a large one written in blocks
    // on all cores
    for (const int records : {20000, 70000}) {
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) break;
        QTemporaryDir full;
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full.filePath(QStringLiteral("f.dbf"))));
        VectorLayer big("b");
        big.addField("T", FieldType::Text, 200);
        for (int i = 0; i < records; ++i)
            big.addPoint({double(i), 0}).setValue("T", QString(200, QLatin1Char('x')));
        ShapefileOptions d(ShapeType::Point, {}, true);
        d.commit = ShapefileCommit::Direct;
        const Result<std::uint32_t> r = writeShapefile(big, full.filePath(QStringLiteral("f.shp")), d);
        EXPECT_FALSE(r.hasValue()) << records;
        EXPECT_FALSE(r.message().contains(QStringLiteral("canceled"))) << r.message().toStdString();
        EXPECT_TRUE(r.message().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << records << ": " << r.message().toStdString();
    }
}

// A large table is formatted in parts on all cores (UTF-8), a table in another
// code page on one thread: with ASCII texts both give the same records, and
// the widths found anywhere in the table (here in its last rows).
TEST(ShapefileWriter, LargeTableWrittenInPartsMatchesOneThread) {
    QTemporaryDir dir;
    auto l = pointLayer();
    l->shape(0).setValue("TLV_User", QStringLiteral("Zazolc_gesla_jazn_Lodz_XY")); // ASCII: same in both
    const std::uint32_t n = 150001;
    for (std::uint32_t i = 0; i < n; ++i) {
        Shape s = l->addPoint({double(i) * 0.5, -double(i % 977)});
        if (i % 5 != 0) s.setValue("time", QStringLiteral("2009-05-22T07:%1Z").arg(i % 3600));
        if (i % 7 != 0) s.setValue("GPXUID", int(i));
        if (i % 3 == 0) s.setValue("Ok", i % 2 == 0);
        if (i % 11 != 0) s.setValue("TLV_Data", QDate(2009, 5, 1).addDays(int(i % 60)));
        s.setValue("Ratio", i % 13 == 0 ? Value() : Value(double(i) / 7.0));
        if (i + 1 == n) {
            s.setValue("geoidheight", QString(40, QLatin1Char('w'))); // widens the field at the very end
            s.setValue("Area", 123456789.5);                          // wider than 8.2: the field widens
        }
    }
    const Result<std::uint32_t> par =
        writeShapefile(*l, base(dir, "par.shp"), ShapefileOptions(ShapeType::Point, QStringLiteral("UTF-8")));
    const Result<std::uint32_t> one = writeShapefile(
        *l, base(dir, "one.shp"), ShapefileOptions(ShapeType::Point, QStringLiteral("CP1250")));
    ASSERT_TRUE(par.ok()) << par.message().toStdString();
    ASSERT_TRUE(one.ok()) << one.message().toStdString();
    EXPECT_EQ(par.value(), n + 2);
    for (const char* ext : {".shp", ".shx"})
        EXPECT_EQ(testutil::readFile(base(dir, "par") + ext), testutil::readFile(base(dir, "one") + ext))
            << ext;
    // the records, written beside the table, are all there when the set is put in place
    const QByteArray shp = testutil::readFile(base(dir, "par.shp")),
                     shx = testutil::readFile(base(dir, "par.shx"));
    ASSERT_EQ(shp.size(), 100 + 28 * qsizetype(n + 2));
    ASSERT_EQ(shx.size(), 100 + 8 * qsizetype(n + 2));
    double x = 0, y = 0;
    std::memcpy(&x, shp.constData() + shp.size() - 16, 8);
    std::memcpy(&y, shp.constData() + shp.size() - 8, 8);
    EXPECT_EQ(x, double(n - 1) * 0.5);
    EXPECT_EQ(y, -double((n - 1) % 977));
    QByteArray a = testutil::readFile(base(dir, "par.dbf")), b = testutil::readFile(base(dir, "one.dbf"));
    ASSERT_EQ(a.size(), b.size());
    a[29] = b[29] = 0; // the language driver byte names the code page
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(dbfFields(base(dir, "par.dbf")).contains(QStringLiteral("GEOIDHEIGH C 40.0")));
    EXPECT_TRUE(dbfFields(base(dir, "par.dbf")).contains(QStringLiteral("AREA N 12.2")));
}

#ifdef __linux__
// A file that stops growing part way (a file size limit) while a table is
// written: through a temporary file or straight into place, on one thread or
// in blocks on all cores. The message names the system's reason (never an
// unknown error) and no part of the set is left behind.
TEST(ShapefileWriter, ATableCutShortPartWayNamesTheSystemsReason) {
    struct Case {
        const char* what;
        int rows;
        ShapefileCommit commit;
        rlim_t limit;
    };
    // off a block's edge, so that the last write is a short one
    constexpr rlim_t kOffEdge = (1 << 20) + 12345;
    const Case cases[] = {
        {"small, atomic", 20000, ShapefileCommit::Atomic, kOffEdge},
        {"small, direct", 20000, ShapefileCommit::Direct, kOffEdge},
        {"large, atomic", 70000, ShapefileCommit::Atomic, kOffEdge},
        // a .dbf of 14 MB, the .shp and .shx of 2.5 MB at most: the table's blocks meet the limit
        {"large, direct", 70000, ShapefileCommit::Direct, 3 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        VectorLayer l("t");
        l.addField("T", FieldType::Text, 200);
        for (int i = 0; i < c.rows; ++i)
            l.addPoint({double(i), 0}).setValue("T", QString(200, QLatin1Char('x')));
        ShapefileOptions o(ShapeType::Point, {}, true);
        o.commit = c.commit;
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit cap = old;
        cap.rlim_cur = c.limit;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
        const Result<std::uint32_t> r = writeShapefile(l, base(dir, "f.shp"), o);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_FALSE(r.hasValue());
        EXPECT_TRUE(r.message().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << r.message().toStdString();
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}
#endif
