#include "gis/GpxReader.h"

#include "common/TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;

namespace {

struct GpxFile {
    QTemporaryDir dir;
    QString path;
    explicit GpxFile(const QByteArray& text, const QString& name = QStringLiteral("20090522.gpx")) {
        path = dir.filePath(name);
        testutil::writeFile(path, text);
    }
};

QByteArray gpx11(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           body + "\n</gpx>\n";
}

// One feature as text: "TYPE uid part | field=value ..." (only non-null fields after the first three).
QString describe(VectorLayer& l, std::uint32_t i) {
    QStringList s;
    s << toText(l.value(i, 0)) << toText(l.value(i, 1)) << toText(l.value(i, 2));
    QString out = s.join(' ');
    for (int f = 3; f < l.fieldCount(); ++f)
        if (!l.value(i, f).isNull())
            out += QStringLiteral(" %1=%2").arg(l.field(f).name, toText(l.value(i, f)));
    return out;
}

} // namespace

TEST(GpxReader, FeaturesAreNumberedInDocumentOrderLinesBeforeTheirPoints) {
    GpxFile f(gpx11(R"(
 <wpt lat="52.1" lon="21.1"><name>A</name></wpt>
 <trk><name>T</name>
  <trkseg><trkpt lat="52.2" lon="21.2"><ele>100</ele></trkpt><trkpt lat="52.3" lon="21.3"/></trkseg>
  <trkseg><trkpt lat="52.4" lon="21.4"><time>2009-05-22T07:31:02Z</time></trkpt></trkseg>
 </trk>
 <wpt lat="52.5" lon="21.5"/>
 <rte><name>R</name><rtept lat="50" lon="20"/><rtept lat="51" lon="19"/></rte>)"));
    QString err;
    auto l = readGpx(f.path, &err);
    ASSERT_TRUE(l) << err.toStdString();
    EXPECT_EQ(l->name(), QStringLiteral("20090522.gpx"));
    EXPECT_EQ(l->path(), f.path);
    EXPECT_EQ(l->defaultShapeType(), ShapeType::Point);
    EXPECT_FALSE(l->isDirty());

    const QStringList expected = {
        "wpt   name=A", "trk   name=T", "wptI 2 0 ele=100", "wptI 2 0", "wptI 2 1 time=2009-05-22T07:31:02Z",
        "wpt  ",        "rte   name=R", "wptI 7 0",         "wptI 7 0",
    };
    ASSERT_EQ(l->shapeCount(), std::uint32_t(expected.size()));
    for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
        EXPECT_EQ(describe(*l, i), expected[int(i)]) << "uid " << i + 1;

    // fields in order of first appearance, GPX ones first
    QStringList names;
    for (const auto& fd : l->fields())
        names << fd.name;
    EXPECT_EQ(names, QStringList({"GPXTYPE", "GPXUID", "GPXPART", "name", "ele", "time"}));
    EXPECT_EQ(l->field(1), (Field{"GPXUID", FieldType::Number, 10, 0}));
    EXPECT_EQ(l->field(2), (Field{"GPXPART", FieldType::Number, 10, 0}));
    EXPECT_EQ(l->field(0).type, FieldType::Text);

    // geometry: x = lon, y = lat; one part per segment
    EXPECT_EQ(l->type(0), ShapeType::Point);
    EXPECT_EQ(l->points(0)[0], (Point{21.1, 52.1}));
    EXPECT_EQ(l->type(1), ShapeType::Line);
    ASSERT_EQ(l->partCount(1), 2);
    EXPECT_EQ(l->part(1, 0).size(), 2u);
    EXPECT_EQ(l->part(1, 1)[0], (Point{21.4, 52.4}));
    EXPECT_EQ(l->points(2)[0], (Point{21.2, 52.2}));
    EXPECT_EQ(l->partCount(6), 1);
    EXPECT_EQ(l->points(6).size(), 2u);
}

TEST(GpxReader, ChildTextBecomesFields) {
    struct Case {
        const char* what;
        QByteArray body;
        QString expected;   // describe() of feature 1
        QStringList fields; // after the three GPX fields
    };
    const std::vector<Case> cases = {
        {"repeated text joined without separator",
         R"(<wpt lat="1" lon="2"><name>ab</name><name>cd</name></wpt>)",
         "wpt   name=abcd",
         {"name"}},
        {"white space trimmed, entities and CDATA decoded",
         "<wpt lat='1' lon='2'><name>\n  A &amp; B </name><cmt><![CDATA[<x>]]></cmt><desc>   </desc></wpt>",
         "wpt   name=A & B cmt=<x>",
         {"name", "cmt"}},
        {"nested elements outside extensions are not fields",
         R"(<wpt lat="1" lon="2"><link href="http://x"><text>t</text><type>y</type></link><sym>Flag</sym></wpt>)",
         "wpt   sym=Flag",
         {"sym"}},
        {"extensions: leaves at any depth, without namespace prefix",
         R"(<wpt lat="1" lon="2" xmlns:g="urn:g"><extensions><g:A><g:hr>120</g:hr></g:A><g:cad>90</g:cad></extensions></wpt>)",
         "wpt   hr=120 cad=90",
         {"hr", "cad"}},
        {"names matched without regard to case, first spelling kept",
         R"(<wpt lat="1" lon="2"><Name>x</Name><NAME>y</NAME></wpt>)",
         "wpt   Name=xy",
         {"Name"}},
        {"lat and lon with spaces and exponent",
         R"(<wpt lat=" 5.2e1 " lon="-0.5"><ele>-3</ele></wpt>)",
         "wpt   ele=-3",
         {"ele"}},
        {"line ends normalised to one line feed, as XML reads them",
         "<wpt lat='1' lon='2'><desc>a\r\nb\rc</desc></wpt>",
         "wpt   desc=a\nb\nc",
         {"desc"}},
        {"a leading plus, as xsd:decimal allows",
         R"(<wpt lat="+52.1" lon="+21"><ele>1</ele></wpt>)",
         "wpt   ele=1",
         {"ele"}},
    };
    for (const auto& c : cases) {
        GpxFile f(gpx11(c.body));
        QString err;
        auto l = readGpx(f.path, &err);
        ASSERT_TRUE(l) << c.what << ": " << err.toStdString();
        ASSERT_GE(l->shapeCount(), 1u) << c.what;
        EXPECT_EQ(describe(*l, 0), c.expected) << c.what;
        QStringList names;
        for (int i = 3; i < l->fieldCount(); ++i)
            names << l->field(i).name;
        EXPECT_EQ(names, c.fields) << c.what;
    }
}

TEST(GpxReader, BadFilesGiveTheFileAndLine) {
    struct Case {
        const char* what;
        QByteArray text;
        int line;
        const char* needle;
    };
    const std::vector<Case> cases = {
        {"malformed XML", gpx11("<wpt lat='1' lon='2'>\n<name>x</nam>\n</wpt>"), 4,
         "niepoprawny dokument XML"},
        {"unclosed document", gpx11("<trk><trkseg>\n<trkpt lat='1' lon='2'>"), 5, "niepoprawny dokument XML"},
        {"root is not gpx", "<?xml version=\"1.0\"?>\n\n<kml><wpt lat='1' lon='2'/></kml>", 3, "<kml>"},
        {"missing lat", gpx11("<wpt lat='1' lon='2'/>\n<trk><trkseg>\n<trkpt lon='2'/></trkseg></trk>"), 5,
         "nie ma atrybutu lat"},
        {"non-numeric lon", gpx11("\n<rte><rtept lat='1' lon='2,5'/></rte>"), 4, "lon=\"2,5\""},
        {"a doubled sign", gpx11("<wpt lat='+-1' lon='2'/>"), 3, "lat=\"+-1\""},
        {"lon not a finite number", gpx11("<wpt lat='1' lon='nan'/>"), 3, "lon=\"nan\""},
        {"empty file", "", 1, "niepoprawny dokument XML"},
    };
    for (const auto& c : cases) {
        GpxFile f(c.text, QStringLiteral("zły.gpx"));
        QString err;
        auto l = readGpx(f.path, &err);
        EXPECT_FALSE(l) << c.what;
        EXPECT_TRUE(err.contains(QStringLiteral("zły.gpx"))) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("wiersz %1").arg(c.line)) || c.line == 1)
            << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.needle))) << c.what << ": " << err.toStdString();
    }
    QString err;
    EXPECT_FALSE(readGpx(QStringLiteral("/nie/ma/takiego.gpx"), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("takiego.gpx")));
}

TEST(GpxReader, ReadsGpx11WithAllFieldsAndExtensions) {
    QString err;
    auto l = readGpx(testutil::sharedDir() + "/testdata/gpx/gpx1.1_with_all_fields.gpx", &err);
    ASSERT_TRUE(l) << err.toStdString();
    // wpt, wpt, rte + 3, rte + 2, trk (one point, an empty segment), empty trk
    QStringList types;
    for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
        types << toText(l->value(i, 0));
    EXPECT_EQ(types.join(','), QStringLiteral("wpt,wpt,rte,wptI,wptI,wptI,rte,wptI,wptI,trk,wptI,trk"));
    EXPECT_EQ(l->value(10, 1).toInt(), 10);
    EXPECT_EQ(l->partCount(9), 2); // one part per trkseg, the second empty
    EXPECT_EQ(l->points(9).size(), 1u);
    EXPECT_EQ(l->points(11).size(), 0u);
    EXPECT_TRUE(l->shapeExtent(11).isEmpty());
    auto text = [&](std::uint32_t i, const char* field) {
        return l->shape(i).text(QString::fromLatin1(field));
    };
    EXPECT_EQ(text(0, "ele"), QStringLiteral("75.1"));
    EXPECT_EQ(text(0, "aaa"), QStringLiteral("bbb"));
    EXPECT_EQ(text(2, "rtee2"), QStringLiteral("2"));
    EXPECT_EQ(text(3, "rteepte"), QStringLiteral("rtept"));
    EXPECT_EQ(text(10, "hr"), QStringLiteral("123161")); // ns3:hr and gpxdata:hr joined
    EXPECT_EQ(text(10, "cadence"), QStringLiteral("96"));
    EXPECT_EQ(text(10, "time"), QStringLiteral("2013-01-01T12:00:04"));
    EXPECT_EQ(text(10, "name"), QStringLiteral("example name t"));
    EXPECT_EQ(text(9, "name"), QStringLiteral("example name t"));
    EXPECT_EQ(text(9, "number"), QStringLiteral("1"));
    EXPECT_EQ(l->findField("link"), -1);
    EXPECT_EQ(l->findField("text"), -1);
    EXPECT_EQ(l->findField("gpxext"), -1);   // the document's own extensions are no feature's
    EXPECT_EQ(l->findField("keywords"), -1); // metadata neither
    EXPECT_EQ(l->points(10)[0], (Point{-20.2, 10.1}));
}

TEST(GpxReader, ReadsGpx10AndSingleByteEncodings) {
    GpxFile f10(R"(<?xml version="1.0"?>
<gpx version="1.0" creator="x" xmlns="http://www.topografix.com/GPX/1/0" xmlns:t="urn:t">
<wpt lat="52" lon="21"><name>W</name><url>http://x</url><urlname>X</urlname><t:color>red</t:color></wpt>
<trk><trkseg><trkpt lat="52.1" lon="21.1"><speed>1.5</speed><course>90</course></trkpt></trkseg></trk>
</gpx>)");
    QString err;
    auto l = readGpx(f10.path, &err);
    ASSERT_TRUE(l) << err.toStdString();
    EXPECT_EQ(describe(*l, 0), QStringLiteral("wpt   name=W url=http://x urlname=X color=red"));
    EXPECT_EQ(describe(*l, 2), QStringLiteral("wptI 2 0 speed=1.5 course=90"));

    const QString polish = QStringLiteral("Łąka źródło");
    QByteArray cp1250 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<gpx version=\"1.1\"><wpt "
                        "lat=\"1\" lon=\"2\"><name>";
    cp1250 += QByteArray("\xa3\xb9ka \x9f\x72\xf3\x64\xb3o"); // "Łąka źródło" in CP1250
    cp1250 += "</name></wpt></gpx>";
    GpxFile f2(cp1250);
    auto l2 = readGpx(f2.path, &err);
    ASSERT_TRUE(l2) << err.toStdString();
    EXPECT_EQ(l2->shape(0).text("NAME"), polish);
}
