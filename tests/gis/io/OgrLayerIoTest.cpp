/*
 * Writes layers with writeLayerFile or writeShapefile and reads them back with readOgrLayer, to
 * see what survives in MIF, DXF, shapefile and TAB. mixedLayer supplies one point, one two-part
 * line and one polygon with a hole, over a field of each type used here. The MIF test also reads
 * its file through ogrcheck, so that a mistake shared by our writer and reader would still show.
 * The last test expects errors that name the file that could not be read.
 */
#include "gis/OgrLayerIo.h"

#include "OgrCheck.h"
#include "common/TestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gdal_utils.h>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// 15 characters, six of them Polish letters: 15 bytes in CP1250 but 21 in UTF-8, so a width or a
// decoding in the wrong encoding shows up.
const QString kPolish = QStringLiteral("Łąka źródło Ćma");

// Every field type and every shape type, as a selection to export.
std::unique_ptr<VectorLayer> mixedLayer() {
    auto l = std::make_unique<VectorLayer>("mix");
    // Narrower than kPolish on purpose: the writer has to widen the field from 5 to 15 or the text
    // would be cut.
    l->addField("NAZWA", FieldType::Text, 5);
    l->addField("ODDZ", FieldType::Number, 6, 0);
    l->addField("POW_HA", FieldType::Number, 10, 4);
    l->addField("RATIO", FieldType::Float);
    l->addField("DATA", FieldType::Date);
    l->addField("OK", FieldType::Logical);
    // Only this shape gets a value in each field. The line and the polygon set NAZWA alone, which
    // shows what a format makes of nulls.
    auto p = l->addPoint({600000.5, 350000.25});
    p.setValue("NAZWA", kPolish);
    p.setValue("ODDZ", 12);
    p.setValue("POW_HA", 1.2345);
    p.setValue("RATIO", 0.5);
    p.setValue("DATA", QDate(2009, 5, 22));
    p.setValue("OK", true);
    const std::vector<Point> lp{{0, 0}, {10, 0}, {20, 20}, {30, 20}};
    // Index of the first point of each part: points 0 and 1 form one line, points 2 and 3 the
    // other.
    const std::vector<std::uint32_t> ls{0, 2};
    l->addShape(ShapeType::Line, lp, ls).setValue("NAZWA", "linia");
    // A 10 by 10 ring and inside it a 2 by 2 hole that runs the opposite way round, so the area is
    // 100 - 4 = 96. The second part starts at point 5.
    const std::vector<Point> pp{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0},
                                {2, 2}, {4, 2},  {4, 4},   {2, 4},  {2, 2}};
    const std::vector<std::uint32_t> ps{0, 5};
    l->addShape(ShapeType::Polygon, pp, ps).setValue("NAZWA", "poligon");
    return l;
}

} // namespace

TEST(OgrLayerIo, MifRoundTripReadBackByGdal) {
    QTemporaryDir dir;
    auto l = mixedLayer();
    const QString path = dir.filePath("wybór.mif");
    const Result<std::uint32_t> r = writeLayerFile(*l, path, LayerWriteOptions(VectorFormat::Mif));
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    // Counts the shapes written, not their parts.
    EXPECT_EQ(r.value(), 3u);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("wybór.mid")));
    // WindowsLatin2 is MapInfo's name for CP1250.
    EXPECT_TRUE(testutil::readFile(path).contains("Charset \"WindowsLatin2\""));
    // no temporary directory left behind
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);

    auto ds = ogrcheck::open(path);
    ASSERT_TRUE(ds);
    OGRLayerH ol = GDALDatasetGetLayer(ds.get(), 0);
    std::string fields;
    for (const auto& f : ogrcheck::fields(ol))
        fields += f.name + ":" + OGR_GetFieldTypeName(f.type) + "(" + std::to_string(f.width) + "." +
                  std::to_string(f.precision) + ") ";
    // the text widened to the longest value in CP1250 bytes
    // (MapInfo's Integer has no width; logical values go as integers 1 and 0; it has no null numbers)
    EXPECT_EQ(fields,
              "NAZWA:String(15.0) ODDZ:Integer(0.0) POW_HA:Real(10.4) RATIO:Real(0.0) DATA:Date(10.0) "
              "OK:Integer(0.0) ");
    // The line and the polygon show what becomes of unset fields: numbers and the logical value
    // come back as 0, and only the date stays null.
    EXPECT_EQ(ogrcheck::rows(ol),
              "POINT (600000.5 350000.25) | " + kPolish.toStdString() +
                  " | 12 | 1.2345 | 0.5 | 2009/05/22 | 1\n"
                  "MULTILINESTRING ((0 0,10 0),(20 20,30 20)) | linia | 0 | 0.0000 | 0 | <null> | 0\n"
                  "POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2)) | poligon | 0 | 0.0000 | 0 | "
                  "<null> | 0");

    // and our reader: types back, Polish letters, code page, holes as parts
    auto backRead = readOgrLayer(path);
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    const auto back = backRead.take();
    EXPECT_EQ(back->codePage(), QStringLiteral("CP1250"));
    // The file mixes points, lines and polygons, so no single type can be declared for it.
    EXPECT_EQ(back->declaredType(), ShapeType::Unknown);
    EXPECT_EQ(back->shapeCount(), 3u);
    EXPECT_EQ(back->shape(0).text("NAZWA"), kPolish);
    // Written with width 6, but the file keeps no width for an Integer, so the field comes back as
    // 10 wide. POW_HA is stored as a decimal and keeps its 10.4.
    EXPECT_EQ(back->field(1), (Field{"ODDZ", FieldType::Number, 10, 0}));
    EXPECT_EQ(back->field(2), (Field{"POW_HA", FieldType::Number, 10, 4}));
    EXPECT_EQ(back->field(4).type, FieldType::Date);
    EXPECT_EQ(back->shape(0).value("DATA").date(), QDate(2009, 5, 22));
    EXPECT_DOUBLE_EQ(back->shape(0).value("POW_HA").toDouble(), 1.2345);
    EXPECT_EQ(back->type(1), ShapeType::Line);
    EXPECT_EQ(back->partCount(1), 2);
    EXPECT_EQ(back->type(2), ShapeType::Polygon);
    EXPECT_EQ(back->partCount(2), 2);
    // 100 for the outer ring less 4 for the hole; 104 would mean that the hole was added as a ring
    // of its own.
    EXPECT_DOUBLE_EQ(back->shape(2).area(), 96.0);

    // existing files are refused unless told
    const Result<std::uint32_t> again = writeLayerFile(*l, path, LayerWriteOptions(VectorFormat::Mif));
    // The refusal comes without a value, and the error names the target in the form the user's
    // system shows it. The same call with true as the last option replaces the files.
    EXPECT_FALSE(again.hasValue());
    EXPECT_TRUE(again.message().contains("już istnieje")) << again.message().toStdString();
    EXPECT_EQ(again.error().file, QDir::toNativeSeparators(path));
    EXPECT_TRUE(writeLayerFile(*l, path, LayerWriteOptions(VectorFormat::Mif, true)).ok());
}

TEST(OgrLayerIo, DxfHoldsTheGeometry) {
    QTemporaryDir dir;
    auto l = mixedLayer();
    const QString path = dir.filePath("sel.dxf");
    const Result<std::uint32_t> r = writeLayerFile(*l, path, LayerWriteOptions(VectorFormat::Dxf));
    ASSERT_TRUE(r.ok()) << r.message().toStdString();
    // Three shapes go out although four come back below, because the count is taken from the
    // source layer.
    EXPECT_EQ(r.value(), 3u);
    auto backRead = readOgrLayer(path);
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    const auto back = backRead.take();
    // DXF has no multi-part lines: the two parts come back as two polylines; the polygon as a hatch
    ASSERT_EQ(back->liveCount(), 4u);
    EXPECT_EQ(back->type(0), ShapeType::Point);
    EXPECT_EQ(back->points(0)[0], (Point{600000.5, 350000.25}));
    EXPECT_EQ(back->type(1), ShapeType::Line);
    EXPECT_EQ(back->points(1).size(), 2u);
    // Shape 2 is the second part of the source line, so its end is the last of the four line
    // points.
    EXPECT_EQ(back->points(2)[1], (Point{30, 20}));
    EXPECT_EQ(back->type(3), ShapeType::Polygon);
    EXPECT_EQ(back->partCount(3), 2);
    EXPECT_DOUBLE_EQ(back->shape(3).area(), 96.0);
    // The file from the first write is still there, so the rule against overwriting holds for DXF
    // as well.
    EXPECT_FALSE(writeLayerFile(*l, path, LayerWriteOptions(VectorFormat::Dxf)).ok());
}

// Reads one polygon table under three conditions: marked as CP1250, with no encoding named, and
// marked as UTF-8. The text has to come back the same in each case.
TEST(OgrLayerIo, ReadsShapefilesInTheirEncoding) {
    QTemporaryDir dir;
    VectorLayer l("pol");
    l.setDeclaredType(ShapeType::Polygon);
    l.addField("ADR_LES", FieldType::Text, 25);
    l.addField("POW_HA", FieldType::Number, 12, 4);
    const std::vector<Point> pp{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0},  {2, 2},  {4, 2},
                                {4, 4}, {2, 4},  {2, 2},   {20, 0}, {20, 5}, {25, 5}, {20, 0}};
    // Three parts: the outer ring, its hole from point 5 and a separate triangle from point 10.
    // The triangle adds 5 * 5 / 2 = 12.5 to the 96 of the holed square.
    const std::vector<std::uint32_t> ps{0, 5, 10};
    auto s = l.addShape(ShapeType::Polygon, pp, ps);
    s.setValue("ADR_LES", kPolish);
    s.setValue("POW_HA", 1.5);
    l.setCodePage("CP1250");
    ASSERT_TRUE(writeShapefile(l, dir.filePath("pol.shp")).ok());
    auto backRead = readOgrLayer(dir.filePath("pol.shp"));
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    auto back = backRead.take();
    EXPECT_EQ(back->name(), QStringLiteral("pol.shp"));
    EXPECT_EQ(back->codePage(), QStringLiteral("CP1250"));
    EXPECT_EQ(back->declaredType(), ShapeType::Polygon);
    // A shapefile holds one kind of shape, so the layer read from it must take polygons and
    // nothing else.
    EXPECT_EQ(back->supportedTypes(), unsigned(CanPolygon));
    EXPECT_EQ(back->fields(), l.fields());
    // The field is ADR_LES in the table; the lookup by name must not depend on case.
    EXPECT_EQ(back->shape(0).text("adr_les"), kPolish);
    EXPECT_EQ(back->partCount(0), 3); // a multipolygon's rings, the hole included
    EXPECT_DOUBLE_EQ(back->shape(0).area(), 96.0 + 12.5);

    // a table that names no encoding at all (no .cpg, language byte 0): CP1250
    QFile::remove(dir.filePath("pol.cpg"));
    {
        // The inner block closes the file before it is read again, so the changed byte has reached
        // the disk by then.
        QFile dbf(dir.filePath("pol.dbf"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        // Offset 29 of a dBASE header is the language byte. The .cpg has to go too, because either
        // of them can name the encoding.
        dbf.seek(29);
        dbf.write(QByteArray(1, '\0'));
    }
    backRead = readOgrLayer(dir.filePath("pol.shp"));
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    back = backRead.take();
    EXPECT_EQ(back->codePage(), QStringLiteral("CP1250"));
    EXPECT_EQ(back->shape(0).text("ADR_LES"), kPolish);
    // and the UTF-8 one says so in its .cpg
    l.setCodePage("UTF-8");
    ASSERT_TRUE(writeShapefile(l, dir.filePath("utf.shp")).ok());
    backRead = readOgrLayer(dir.filePath("utf.shp"));
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    back = backRead.take();
    EXPECT_EQ(back->codePage(), QStringLiteral("UTF-8"));
    EXPECT_EQ(back->shape(0).text("ADR_LES"), kPolish);
}

// Our writer produces the MIF source and GDAL converts it, so the reader is tried on a TAB that
// our own code did not write.
TEST(OgrLayerIo, ReadsMapInfoTab) {
    QTemporaryDir dir;
    auto l = mixedLayer();
    ASSERT_TRUE(writeLayerFile(*l, dir.filePath("src.mif"), LayerWriteOptions(VectorFormat::Mif)).ok());
    // GDAL itself turns it into a TAB
    const QByteArray src = dir.filePath("src.mif").toUtf8(), dst = dir.filePath("Działki.tab").toUtf8();
    // Raw handles here, so both datasets must be closed by hand further down.
    GDALDatasetH in = GDALOpenEx(src.constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_TRUE(in);
    // GDAL takes the options as a null-terminated array of non-const strings, hence the casts. A
    // TAB file stores coordinates as integers scaled to its bounds, so BOUNDS must enclose the
    // point at 600000.5, 350000.25 as well as the small shapes near the origin.
    char* argv[] = {const_cast<char*>("-f"),
                    const_cast<char*>("MapInfo File"),
                    const_cast<char*>("-dsco"),
                    const_cast<char*>("ENCODING=CP1250"),
                    const_cast<char*>("-lco"),
                    const_cast<char*>("BOUNDS=-1000,-1000,1000000,1000000"),
                    nullptr};
    GDALVectorTranslateOptions* opts = GDALVectorTranslateOptionsNew(argv, nullptr);
    int usageError = 0;
    // No destination dataset is passed, so GDAL creates one at the path in dst.
    GDALDatasetH out = GDALVectorTranslate(dst.constData(), nullptr, 1, &in, opts, &usageError);
    GDALVectorTranslateOptionsFree(opts);
    ASSERT_TRUE(out);
    // Closing writes the TAB files out in full, so it has to come before readOgrLayer opens them.
    GDALClose(out);
    GDALClose(in);

    auto backRead = readOgrLayer(dir.filePath("Działki.tab"));
    ASSERT_TRUE(backRead.hasValue()) << backRead.message().toStdString();
    const auto back = backRead.take();
    EXPECT_EQ(back->name(), QStringLiteral("Działki.tab"));
    EXPECT_EQ(back->codePage(), QStringLiteral("CP1250"));
    // Asserted and not just expected, because the lines below index shapes 0 and 2.
    ASSERT_EQ(back->shapeCount(), 3u);
    EXPECT_EQ(back->shape(0).text("NAZWA"), kPolish);
    EXPECT_EQ(back->shape(0).value("ODDZ").toInt(), 12);
    EXPECT_EQ(back->type(2), ShapeType::Polygon);
    EXPECT_DOUBLE_EQ(back->shape(2).area(), 96.0);
}

TEST(OgrLayerIo, UnreadableFilesAreReported) {
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("zepsuty.shp"), "to nie jest shapefile");
    // Two ways to fail: a file that exists but holds plain text, and one that was never created.
    // Both must give an error that carries the path, with the file name in the message.
    for (const QString& p : {dir.filePath("zepsuty.shp"), dir.filePath("brak.tab")}) {
        const auto read = readOgrLayer(p);
        EXPECT_FALSE(read.hasValue());
        EXPECT_TRUE(read.message().contains(QFileInfo(p).fileName())) << read.message().toStdString();
        EXPECT_EQ(read.error().file, QDir::toNativeSeparators(p));
    }
}
