/*
 * Compares our own shapefile reader with OGR, which serves as the reference: both read the same
 * files and dump() turns the layers into text that must match. The inputs are written with
 * writeShapefile, and some are then patched byte by byte to get records or tables the writer would
 * not produce. readShapefile has three outcomes that the tests keep apart: no result when the file
 * is left to OGR, a result with an error, and a result with a layer. ours() unwraps the last of
 * these for the comparisons.
 */
#include "gis/ShapefileReader.h"

#include "common/TestUtil.h"
#include "gis/Column.h"
#include "gis/OgrLayerIo.h"
#include "gis/ShapefileWriter.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// Everything a layer holds, as text: fields, then per shape its type, parts and values.
std::string dump(VectorLayer& l) {
    // The code page and the declared type come first, so a wrong guess about the file shows even
    // if the values happen to agree.
    QStringList out;
    out << QStringLiteral("codepage %1 declared %2").arg(l.codePage()).arg(int(l.declaredType()));
    for (const auto& f : l.fields()) {
        // OGR reads dBASE logicals as text of one character
        const int type = f.type == FieldType::Logical ? int(FieldType::Text) : int(f.type);
        // Our reader keeps logical fields logical where OGR gives text, so they are written here
        // as text of width 1; otherwise the two dumps would differ on each such field.
        out << QStringLiteral("field %1 %2 %3.%4")
                   .arg(f.name)
                   .arg(type)
                   .arg(f.type == FieldType::Logical ? 1 : f.width)
                   .arg(f.decimals);
    }
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i) {
        QString row = QStringLiteral("%1:").arg(int(l.type(i)));
        for (int p = 0; p < l.partCount(i); ++p) {
            row += QStringLiteral(" (");
            // 17 significant digits tell any two doubles apart, so equal text means equal
            // coordinates and not just close ones.
            for (auto pt : l.part(i, p))
                row += QStringLiteral("%1 %2,").arg(pt.x, 0, 'g', 17).arg(pt.y, 0, 'g', 17);
            row += QLatin1Char(')');
        }
        for (int f = 0; f < l.fieldCount(); ++f) {
            const Value v = l.value(i, f);
            // (and a null logical as the '?' that stands for it in the table)
            const bool logical = l.field(f).type == FieldType::Logical;
            row += QStringLiteral(" | ") +
                   (logical ? (v.isNull() ? QString("?") : QString(v.toBool() ? "T" : "F")) : toText(v));
        }
        out << row;
    }
    return out.join('\n').toStdString();
}

// Gives null when the reader leaves the file to OGR, after recording a failure, so callers that go
// on to use the layer have to check it.
std::unique_ptr<VectorLayer> ours(const QString& path) {
    auto read = readShapefile(path);
    EXPECT_TRUE(read) << path.toStdString();
    if (!read) return nullptr;
    EXPECT_TRUE(read->hasValue()) << read->message().toStdString();
    return read->take();
}

} // namespace

TEST(ShapefileReader, ReadsWhatOgrReads) {
    QTemporaryDir dir;
    QStringList files;

    VectorLayer pts("p");
    pts.addField("NAZWA", FieldType::Text, 10);
    pts.addField("ODDZ", FieldType::Number, 5, 0);
    pts.addField("BIG", FieldType::Number, 12, 0);
    pts.addField("POW", FieldType::Number, 10, 3);
    pts.addField("R", FieldType::Float);
    pts.addField("DATA", FieldType::Date);
    pts.addField("OK", FieldType::Logical);
    auto a = pts.addPoint({21.25, 52.5});
    // The spaces on both sides are there to be lost: the last check of this test expects the bare
    // word.
    a.setValue("NAZWA", QStringLiteral(" Łąka "));
    a.setValue("ODDZ", -12);
    // Too large for 32 bits, so a reader that parses whole numbers as int would fail here.
    a.setValue("BIG", 12345678901.0);
    a.setValue("POW", 3.25);
    a.setValue("R", 1e-7);
    a.setValue("DATA", QDate(2009, 5, 22));
    // Set to false and not left out, so that false and null, which the next point has, must stay
    // distinct.
    a.setValue("OK", false);
    pts.addPoint({0, 0}); // all null
    // The same layer goes out once for each encoding. Polish letters take two bytes in UTF-8 and
    // one in CP1250, so a wrong decoding changes the text.
    for (const char* cp : {"UTF-8", "CP1250"}) {
        pts.setCodePage(cp);
        files << dir.filePath(QStringLiteral("pts_%1.shp").arg(cp));
        ASSERT_TRUE(writeShapefile(pts, files.back()).ok());
    }

    VectorLayer lines("l");
    lines.setDeclaredType(ShapeType::Line);
    lines.addField("N", FieldType::Text);
    const std::vector<Point> lp{{0, 0}, {1, 0}, {5, 5}, {6, 6}, {7, 5}};
    // The first line has a part of two points and a part of three, starting at points 0 and 2.
    const std::vector<std::uint32_t> ls{0, 2};
    lines.addShape(ShapeType::Line, lp, ls).setValue("N", "a");
    // A shape without points still has a record in the table, so skipping it would shift the
    // values of the shapes after it.
    lines.addShape(ShapeType::Line, {}).setValue("N", "empty");
    lines.addShape(ShapeType::Line, std::vector<Point>{{1, 1}, {2, 3}});
    files << dir.filePath("lin.shp");
    ASSERT_TRUE(writeShapefile(lines, files.back()).ok());

    VectorLayer polys("pol");
    polys.setDeclaredType(ShapeType::Polygon);
    polys.addField("ID", FieldType::Number, 5, 0);
    const std::vector<Point> pp{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0},  {2, 2},  {4, 2},
                                {4, 4}, {2, 4},  {2, 2},   {20, 0}, {20, 5}, {25, 5}, {20, 0}};
    // An outer ring, its hole and a separate triangle, so the reader has to keep part starts 0, 5
    // and 10.
    const std::vector<std::uint32_t> ps{0, 5, 10};
    polys.addShape(ShapeType::Polygon, pp, ps).setValue("ID", 1);
    files << dir.filePath("pol.shp");
    ASSERT_TRUE(writeShapefile(polys, files.back()).ok());

    VectorLayer multi("m");
    multi.setDeclaredType(ShapeType::MultiPoint);
    multi.addShape(ShapeType::MultiPoint, std::vector<Point>{{1, 2}, {3, 4}});
    files << dir.filePath("multi.shp");
    ASSERT_TRUE(writeShapefile(multi, files.back()).ok());

    // a record marked deleted in the table is skipped by both
    files << dir.filePath("deleted.shp");
    ASSERT_TRUE(writeShapefile(lines, files.back()).ok());
    {
        // Closed at the end of the block, so the patch is on disk before the readers open the
        // table.
        QFile dbf(dir.filePath("deleted.dbf"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        const QByteArray b = dbf.readAll();
        // The header length is a little-endian 16-bit number at offsets 8 and 9. The casts stop a
        // byte of 128 or more from turning negative: bytes 0xE1 and 0x01 give 225 + 256 = 481,
        // where a signed 0xE1 would count as -31.
        const int header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
        // The first record starts right after the header, and its first byte is the deletion flag:
        // a star for deleted, a space for live.
        dbf.seek(header);
        dbf.write("*");
    }

    // written by GDAL itself (language byte 87, no .cpg), polygons of the demo data
    files << testutil::sourceDir() + "/examples/plots/plots.shp";

    for (const QString& f : files) {
        auto viaOgrRead = readOgrLayer(f);
        ASSERT_TRUE(viaOgrRead.hasValue()) << viaOgrRead.message().toStdString();
        const auto viaOgr = viaOgrRead.take();
        auto mine = ours(f);
        ASSERT_TRUE(mine);
        // On a mismatch the left side is our reader and the right side is OGR.
        EXPECT_EQ(dump(*mine), dump(*viaOgr)) << f.toStdString();
        EXPECT_EQ(mine->name(), QFileInfo(f).fileName());
        EXPECT_FALSE(mine->isDirty());
    }
    // and our reader keeps logical fields logical
    auto mine = ours(files.front());
    // dump() hides the difference between logical and text, so the type is checked here on its
    // own. Field 6 is OK, the last one added.
    EXPECT_EQ(mine->field(6).type, FieldType::Logical);
    EXPECT_EQ(mine->shape(0).value("OK"), Value(false));
    EXPECT_EQ(mine->shape(0).text("NAZWA"), QStringLiteral("Łąka"));
}

// A table large enough to be read on several threads: the same values as
// OGR reads, and text codes in the order of the rows, as one by one.
TEST(ShapefileReader, LargeTableReadOnWorkersAsOgrReadsIt) {
    // The columns below repeat and skip values at different intervals, so a block of rows put in
    // the wrong place or a code given out of order changes the result.
    QTemporaryDir dir;
    VectorLayer pts("big");
    pts.addField("TIME", FieldType::Text, 20);
    pts.addField("USER", FieldType::Text, 12);
    pts.addField("NR", FieldType::Number, 8, 0);
    pts.addField("ELE", FieldType::Number, 8, 1);
    pts.addField("DATA", FieldType::Date);
    pts.addField("OK", FieldType::Logical);
    const QStringList users{QStringLiteral("Łęcki"), QStringLiteral("Zając"), QStringLiteral("Nowak")};
    const std::uint32_t n = 30000;
    for (std::uint32_t i = 0; i < n; ++i) {
        // The coordinates differ from row to row, which ties a shape to its row when the dumps are
        // compared.
        auto s = pts.addPoint({21 + i * 1e-5, 52 - i * 1e-5});
        // time stamps (a few repeated, a few empty, a few of another form)
        const QDateTime at =
            QDateTime(QDate(2009, 5, 4), QTime(6, 0), Qt::UTC).addSecs(i % 50 == 3 ? i - 1 : i);
        // Row 7 gets a text that is no time, made of 7 % 3 = 1 and two Polish letters. Row 5 gets
        // nothing, and both patterns come back after 101 rows.
        if (i % 101 == 7)
            s.setValue("TIME", QStringLiteral("%1 ąę").arg(i % 3));
        else if (i % 101 != 5)
            s.setValue("TIME", at.toString(Qt::ISODate));
        // Three names over all rows, so the column has very few distinct texts; rows divisible by
        // 13 stay null.
        if (i % 13 != 0) s.setValue("USER", users[int(i % 3)]);
        // Runs from -500 to 499, so signs are covered too.
        if (i % 17 != 0) s.setValue("NR", int(i % 1000) - 500);
        s.setValue("ELE", 100.5 + i % 50);
        if (i % 5 != 0) s.setValue("DATA", QDate(2009, 5, 1 + int(i % 28)));
        if (i % 3 != 0) s.setValue("OK", i % 2 == 0);
    }
    pts.setCodePage("CP1250");
    const QString path = dir.filePath("big.shp");
    ASSERT_TRUE(writeShapefile(pts, path).ok());
    { // some records deleted, so that shape and row numbers differ
        QFile dbf(dir.filePath("big.dbf"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        const QByteArray b = dbf.readAll();
        const int header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
        // The length of one record, stored like the header length but at offsets 10 and 11.
        const int record = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
        // Takes the first two rows, two from inside the table and the last one. Row 2 becomes
        // shape 0, and row 4001 becomes shape 3998 because three rows before it are gone.
        for (int r : {0, 1, 4000, 12345, 29999}) {
            // Record r starts at header + r * record, and its first byte is the deletion flag.
            dbf.seek(header + qint64(r) * record);
            dbf.write("*");
        }
    }
    auto viaOgrRead = readOgrLayer(path);
    ASSERT_TRUE(viaOgrRead.hasValue()) << viaOgrRead.message().toStdString();
    const auto viaOgr = viaOgrRead.take();
    auto mine = ours(path);
    ASSERT_TRUE(mine);
    // The five deleted records must be left out: 30000 - 5 = 29995 shapes.
    ASSERT_EQ(mine->shapeCount(), n - 5);
    EXPECT_EQ(dump(*mine), dump(*viaOgr));
    EXPECT_FALSE(mine->isDirty());

    // the same texts set one by one give the same columns (codes in row order)
    VectorLayer ref("ref");
    // Only the two text columns are rebuilt, in the same order, so field numbers 0 and 1 mean the
    // same in both layers.
    ref.addField("TIME", FieldType::Text);
    ref.addField("USER", FieldType::Text);
    for (std::uint32_t i = 0; i < mine->shapeCount(); ++i) {
        ref.addPoint({0, 0});
        for (int f = 0; f < 2; ++f) {
            const auto text = mine->textUtf8(i, f);
            ref.setTextUtf8(i, f, text.view());
        }
    }
    // TIME mixes time stamps with other texts, so here only the way the column is stored is
    // compared; its values were covered by the dump.
    EXPECT_EQ(mine->column(0)->kind(), ref.column(0)->kind());
    // These casts are unchecked and rely on USER being held as a TextColumn in both layers.
    const auto* a = static_cast<const TextColumn*>(mine->column(1));
    const auto* b = static_cast<const TextColumn*>(ref.column(1));
    ASSERT_EQ(a->dictionarySize(), b->dictionarySize());
    for (std::uint32_t i = 0; i < mine->shapeCount(); ++i)
        ASSERT_EQ(a->code(i), b->code(i)) << i;
}

TEST(ShapefileReader, LeavesOtherKindsToOgrAndReportsBrokenFiles) {
    QTemporaryDir dir;
    VectorLayer l("x");
    l.addField("A", FieldType::Text);
    l.addPoint({1, 2}).setValue("A", "abc");
    ASSERT_TRUE(writeShapefile(l, dir.filePath("memo.shp")).ok());
    { // a table with a memo field is not ours to read
        QFile dbf(dir.filePath("memo.dbf"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        // The first field descriptor follows the 32 header bytes, and its type comes after an
        // 11-byte name. Writing M turns the text field A into a memo field.
        dbf.seek(32 + 11);
        dbf.write("M");
    }
    // left to OGR: no result at all, so neither a layer nor a message
    EXPECT_FALSE(readShapefile(dir.filePath("memo.shp")));

    ASSERT_TRUE(writeShapefile(l, dir.filePath("cut.shp")).ok());
    // The file is a 100-byte header and one point record of 8 + 20 bytes, 128 in all. Without its
    // last 10 bytes the record ends in the middle of the x coordinate.
    const QByteArray shp = testutil::readFile(dir.filePath("cut.shp"));
    testutil::writeFile(dir.filePath("cut.shp"), shp.left(shp.size() - 10)); // the last record cut short
    const auto cut = readShapefile(dir.filePath("cut.shp"));
    // Unlike the memo table, this file is ours to read, so there must be a result, and it holds an
    // error in place of a layer.
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->hasValue());
    EXPECT_TRUE(cut->message().contains("cut.shp")) << cut->message().toStdString();
    EXPECT_EQ(cut->error().file, QDir::toNativeSeparators(dir.filePath("cut.shp")));

    // a polygon whose first part starts at its fourth vertex: read as GDAL reads it
    VectorLayer odd("odd");
    odd.setDeclaredType(ShapeType::Polygon);
    // A closed square of five points and a closed triangle of four, which starts at point 5.
    const std::vector<Point> ring{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 2}};
    const std::vector<std::uint32_t> parts{0, 5};
    odd.addShape(ShapeType::Polygon, ring, parts);
    ASSERT_TRUE(writeShapefile(odd, dir.filePath("odd.shp")).ok());
    {
        QFile f(dir.filePath("odd.shp"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 100 bytes of file header, 8 of record header, then 44 for the shape type (4), the box
        // (32) and the two counts (4 + 4). The first part start is therefore at offset 152 and
        // changes from 0 to 3.
        f.seek(100 + 8 + 44); // the first record's part list
        const std::int32_t three = 3;
        f.write(reinterpret_cast<const char*>(&three), 4);
    }
    // A first part that does not start at point 0 is left to OGR, as the memo table is, and not
    // reported as broken.
    EXPECT_FALSE(readShapefile(dir.filePath("odd.shp")));
    auto oursRead = readShapefileOrOgr(dir.filePath("odd.shp"));
    auto gdalRead = readOgrLayer(dir.filePath("odd.shp"));
    // The layer named ours hides the helper function of that name from here to the end of the
    // test.
    const auto ours = oursRead.take(), gdal = gdalRead.take();
    ASSERT_TRUE(ours && gdal) << (oursRead.message() + gdalRead.message()).toStdString();
    ASSERT_EQ(ours->shapeCount(), gdal->shapeCount());
    EXPECT_EQ(ours->partCount(0), gdal->partCount(0));
    // The fallback must return the very points GDAL gives, so they are compared exactly and in
    // order.
    EXPECT_TRUE(std::ranges::equal(ours->points(0), gdal->points(0)));
}
