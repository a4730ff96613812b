/*
 * Writes small GPX texts to temporary files, reads them back through readGpx and compares the
 * resulting layer, error and notes with exact expectations. Three outcomes are told apart: a layer
 * without an error, a layer together with an error when the file is damaged partway, and an error
 * with no layer when nothing could be taken as GPX. Features are mostly compared as one-line texts
 * from describe(), and the line numbers expected in messages rest on the fixed two-line header
 * that gpx11() puts before a body. The layer is taken out of the result with take(), while the
 * message and error stay readable on the result afterwards.
 */
#include "gis/GpxReader.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// A file on disk that lasts as long as the object. The path is valid only while the GpxFile lives,
// so it must stay in scope until the last read of it, including reads through links that point at
// it.
struct GpxFile {
    // Deletes the directory and the file in it on destruction.
    QTemporaryDir dir;
    QString path;
    // The text goes in as raw bytes, which lets the tests write broken UTF-8, CP1250 or UTF-16.
    // The name matters too: it comes back as the layer's name and inside messages, so some tests
    // pass one with a non-ASCII letter.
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
    // The first three fields are printed even when null, as empty text. A waypoint has no parent
    // or part, so it gives "wpt" and two spaces, and a following field adds its own space: "wpt
    // name=A" has three.
    QStringList s;
    s << toText(l.value(i, 0)) << toText(l.value(i, 1)) << toText(l.value(i, 2));
    QString out = s.join(' ');
    // Values come in the layer's field order, not in the order the elements had inside this
    // feature. Null fields are left out, so an unexpected value shows up as extra text in the
    // comparison.
    for (int f = 3; f < l.fieldCount(); ++f)
        if (!l.value(i, f).isNull())
            out += QStringLiteral(" %1=%2").arg(l.field(f).name, toText(l.value(i, f)));
    return out;
}

} // namespace

// GPXUID in a point holds the one-based number of the line it belongs to, and GPXPART its
// zero-based segment. The track is the second feature, so its points say 2; the route is the
// seventh, so its points say 7. The waypoint between them takes number 6.
TEST(GpxReader, FeaturesAreNumberedInDocumentOrderLinesBeforeTheirPoints) {
    GpxFile f(gpx11(R"(
 <wpt lat="52.1" lon="21.1"><name>A</name></wpt>
 <trk><name>T</name>
  <trkseg><trkpt lat="52.2" lon="21.2"><ele>100</ele></trkpt><trkpt lat="52.3" lon="21.3"/></trkseg>
  <trkseg><trkpt lat="52.4" lon="21.4"><time>2009-05-22T07:31:02Z</time></trkpt></trkseg>
 </trk>
 <wpt lat="52.5" lon="21.5"/>
 <rte><name>R</name><rtept lat="50" lon="20"/><rtept lat="51" lon="19"/></rte>)"));
    auto lRead = readGpx(f.path);
    ASSERT_TRUE(lRead.hasValue()) << lRead.message().toStdString();
    const auto l = lRead.take();
    EXPECT_EQ(l->name(), QStringLiteral("20090522.gpx"));
    EXPECT_EQ(l->path(), f.path);
    // The layer mixes points and lines, yet its default type is Point.
    EXPECT_EQ(l->defaultShapeType(), ShapeType::Point);
    // Filling the layer while reading must not count as an edit.
    EXPECT_FALSE(l->isDirty());

    const QStringList expected = {
        "wpt   name=A", "trk   name=T", "wptI 2 0 ele=100", "wptI 2 0", "wptI 2 1 time=2009-05-22T07:31:02Z",
        "wpt  ",        "rte   name=R", "wptI 7 0",         "wptI 7 0",
    };
    // Fatal on a mismatch, because the loop below indexes the expected list by the layer's own
    // count.
    ASSERT_EQ(l->shapeCount(), std::uint32_t(expected.size()));
    for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
        EXPECT_EQ(describe(*l, i), expected[int(i)]) << "uid " << i + 1;

    // fields in order of first appearance, GPX ones first
    QStringList names;
    for (const auto& fd : l->fields())
        names << fd.name;
    // "name" comes first because waypoint A carries it before any ele or time is met; the order
    // follows the document, not the GPX schema.
    EXPECT_EQ(names, QStringList({"GPXTYPE", "GPXUID", "GPXPART", "name", "ele", "time"}));
    EXPECT_EQ(l->field(1), (Field{"GPXUID", FieldType::Number, 10, 0}));
    EXPECT_EQ(l->field(2), (Field{"GPXPART", FieldType::Number, 10, 0}));
    EXPECT_EQ(l->field(0).type, FieldType::Text);

    // geometry: x = lon, y = lat; one part per segment
    EXPECT_EQ(l->type(0), ShapeType::Point);
    EXPECT_EQ(l->points(0)[0], (Point{21.1, 52.1}));
    EXPECT_EQ(l->type(1), ShapeType::Line);
    // Fatal, since part 1 is read just below.
    ASSERT_EQ(l->partCount(1), 2);
    EXPECT_EQ(l->part(1, 0).size(), 2u);
    EXPECT_EQ(l->part(1, 1)[0], (Point{21.4, 52.4}));
    // Each track point is stored twice: as a vertex of the line and as a point feature of its own.
    // Feature 2 therefore repeats the first vertex of feature 1.
    EXPECT_EQ(l->points(2)[0], (Point{21.2, 52.2}));
    EXPECT_EQ(l->partCount(6), 1);
    EXPECT_EQ(l->points(6).size(), 2u);
}

// Each case has one waypoint and checks both the values it got and the fields the layer gained.
// The second check is needed because describe() hides null values: a field wrongly made for the
// blank desc would show only in the list of names.
TEST(GpxReader, ChildTextBecomesFields) {
    struct Case {
        const char* what;
        QByteArray body;
        QString expected;   // describe() of feature 1
        QStringList fields; // after the three GPX fields
    };
    // Two rules meet in these cases: text is trimmed at its ends but kept inside, and an element
    // whose text is blank after trimming creates neither a value nor a field. For lat and lon the
    // cases check only that the text is accepted, as the coordinates themselves are not compared
    // here.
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
        auto lRead = readGpx(f.path);
        ASSERT_TRUE(lRead.hasValue()) << c.what << ": " << lRead.message().toStdString();
        const auto l = lRead.take();
        ASSERT_GE(l->shapeCount(), 1u) << c.what;
        EXPECT_EQ(describe(*l, 0), c.expected) << c.what;
        QStringList names;
        // Starts at 3 to pass over GPXTYPE, GPXUID and GPXPART, which every layer here has in
        // front.
        for (int i = 3; i < l->fieldCount(); ++i)
            names << l->field(i).name;
        EXPECT_EQ(names, c.fields) << c.what;
    }
}

// These files yield no layer at all, unlike the damaged ones in the next test, because no gpx root
// is ever reached or the text cannot be decoded.
TEST(GpxReader, FilesThatAreNotGpxGiveTheFileAndLine) {
    struct Case {
        const char* what;
        QByteArray text;
        // One-based. A value of 1 switches the line checks off, so those cases test the file name
        // and the reason but not the position.
        int line;
        const char* needle;
    };
    const std::vector<Case> cases = {
        {"root is not gpx", "<?xml version=\"1.0\"?>\n\n<kml><wpt lat='1' lon='2'/></kml>", 3, "<kml>"},
        {"empty file", "", 1, "niepoprawny dokument XML"},
        {"not XML at all", "\nlat;lon\n52;21\n", 2, "niepoprawny dokument XML"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nonesuch\"?>\n<gpx/>", 1, "x-nonesuch"},
    };
    for (const auto& c : cases) {
        GpxFile f(c.text, QStringLiteral("zły.gpx"));
        GpxReadNotes notes;
        const auto read = readGpx(f.path, &notes);
        EXPECT_FALSE(read.hasValue()) << c.what;
        const QString err = read.message();
        // The error holds the path with the platform's separators, so the expected path is
        // converted the same way.
        EXPECT_EQ(read.error().file, QDir::toNativeSeparators(f.path)) << c.what;
        if (c.line > 1) EXPECT_EQ(read.error().line, c.line) << c.what;
        EXPECT_TRUE(err.contains(QStringLiteral("zły.gpx"))) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("wiersz %1").arg(c.line)) || c.line == 1)
            << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.needle))) << c.what << ": " << err.toStdString();
    }
    // A file that cannot be opened has no line to report, but the message still has to name it.
    const auto missing = readGpx(QStringLiteral("/nie/ma/takiego.gpx"));
    EXPECT_FALSE(missing.hasValue());
    EXPECT_TRUE(missing.message().contains(QStringLiteral("takiego.gpx")));
}

// When a fault is met partway, what was complete before it is kept and returned together with the
// error. A point that is still open at the fault is dropped whole, while a track or route already
// begun stays, even with no points.
TEST(GpxReader, DamagedFilesKeepEveryCompleteElement) {
    struct Case {
        const char* what;
        QByteArray text;
        // A column of 0 means that only the line is compared exactly.
        int line, column;
        // Lines are not counted here: "wpt,trk,wptI,wptI" has three points, the waypoint and two
        // track points.
        int points;            // point features kept
        QString types;         // GPXTYPE of every feature kept
        const char* needle;    // in the reason
        const char* notNeedle; // not in the reason
    };
    const QByteArray day =
        gpx11("<wpt lat='52' lon='21'/>\n<trk><name>T</name><trkseg>\n"
              "<trkpt lat='52.1' lon='21.1'><ele>1</ele></trkpt><trkpt lat='52.2' lon='21.2'>"
              "<ele>2</ele></trkpt>\n<trkpt lat='52.3' lon='21.3'><ele>3");
    // The varying run of x and the two-byte letter give the records different lengths, so the
    // pieces read are cut at differing places within a record. Each record takes one line, which
    // makes the line count simple to derive.
    QByteArray longBody;
    for (int k = 0; k < 20000; ++k)
        longBody += "<wpt lat='52." + QByteArray::number(k) + "' lon='21'><name>ż" + QByteArray(k % 29, 'x') +
                    "</name></wpt>\n";
    const int longLines = int(longBody.count('\n'));
    // Positions point at the start of the offending tag, not at the bad attribute or name. In the
    // lon="2,5" case the opening rte is 5 bytes and the good rtept 24, so the bad one starts at
    // column 30. In the long file the waypoint opens on line longLines + 3 and its wrong closing
    // tag is on the next line, after 9 bytes, hence column 10. Cutting at 160 bytes leaves 47 of
    // the body: two whole waypoints of 22 and "<wp".
    const std::vector<Case> cases = {
        {"cut short inside a track point", day.left(day.indexOf("<ele>3") + 6), 6, 36, 3, "wpt,trk,wptI,wptI",
         "nieoczekiwany koniec pliku", "nie pasuje"},
        {"cut inside a tag, on one line",
         gpx11("<wpt lat='1' lon='2'/><wpt lat='3' lon='4'/><wpt lat='5'").left(160), 3, 0, 2, "wpt,wpt",
         "nieoczekiwany koniec pliku", "nie pasuje"},
        {"malformed XML", gpx11("<wpt lat='1' lon='2'>\n<name>x</nam>\n</wpt>"), 4, 8, 0, "",
         "nie pasuje do otwierającego", nullptr},
        {"unclosed point before the end", gpx11("<trk><trkseg>\n<trkpt lat='1' lon='2'>"), 5, 1, 0, "trk",
         "nie pasuje do otwierającego", nullptr},
        {"missing lat", gpx11("<wpt lat='1' lon='2'/>\n<trk><trkseg>\n<trkpt lon='2'/></trkseg></trk>"), 5, 1,
         1, "wpt,trk", "nie ma atrybutu lat", nullptr},
        {"non-numeric lon", gpx11("\n<rte><rtept lat='1' lon='2'/><rtept lat='1' lon='2,5'/></rte>"), 4, 30,
         1, "rte,wptI", "lon=\"2,5\"", nullptr},
        {"a doubled sign", gpx11("<wpt lat='+-1' lon='2'/>"), 3, 1, 0, "", "lat=\"+-1\"", nullptr},
        {"lon not a finite number", gpx11("<wpt lat='1' lon='nan'/>"), 3, 1, 0, "", "lon=\"nan\"", nullptr},
        // lines counted over many pieces read and parsed before the fault
        {"malformed XML far into a long file",
         gpx11(longBody + "<wpt lat='1' lon='2'>\n  <name>x</nam>\n</wpt>"), longLines + 4, 10, 20000,
         QStringList(20000, QStringLiteral("wpt")).join(','), "nie pasuje do otwierającego", nullptr},
    };
    for (const auto& c : cases) {
        GpxFile f(c.text, QStringLiteral("zły.gpx"));
        GpxReadNotes notes;
        auto read = readGpx(f.path, &notes);
        ASSERT_TRUE(read.hasValue()) << c.what << ": " << read.message().toStdString();
        const auto l = read.take();
        // the kept part comes done in part: the layer with the damage as its error
        const QString damage = read.message();
        EXPECT_EQ(read.error().file, QDir::toNativeSeparators(f.path)) << c.what;
        EXPECT_EQ(read.error().line, c.line) << c.what;
        // The count in the notes must agree with the point features really present and with the
        // number in the message below.
        EXPECT_EQ(notes.pointsKept, std::uint32_t(c.points)) << c.what;
        QStringList types;
        for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
            types << toText(l->value(i, 0));
        // Comparing the joined types catches a missing, an extra and a misplaced feature at once,
        // so no separate count is needed.
        EXPECT_EQ(types.join(','), c.types) << c.what;
        const QString expected =
            QStringLiteral("Plik %1 uszkodzony w wierszu %2, kolumnie %3: zachowano %4 punktów.")
                .arg(QDir::toNativeSeparators(f.path))
                .arg(c.line)
                .arg(c.column)
                .arg(c.points);
        if (c.column > 0) {
            EXPECT_TRUE(damage.startsWith(expected)) << c.what << ": " << damage.toStdString();
        } else {
            EXPECT_TRUE(damage.contains(QStringLiteral("uszkodzony w wierszu %1, kolumnie ").arg(c.line)))
                << c.what << ": " << damage.toStdString();
        }
        EXPECT_TRUE(damage.contains(QString::fromUtf8(c.needle))) << c.what << ": " << damage.toStdString();
        // Running out of input must be reported as such, not as a mismatch of tags; the cases cut
        // short forbid that wording.
        if (c.notNeedle) {
            EXPECT_FALSE(damage.contains(QString::fromUtf8(c.notNeedle))) << c.what;
        }
        // without notes the same text comes as the error, with the layer
        const auto again = readGpx(f.path);
        EXPECT_TRUE(again.hasValue());
        EXPECT_EQ(again.message(), damage) << c.what;
    }

    // the kept track holds the complete points with their values
    const QByteArray cut = day.left(day.indexOf("<ele>3") + 6);
    GpxFile f(cut);
    GpxReadNotes notes;
    auto read = readGpx(f.path, &notes);
    ASSERT_TRUE(read.hasValue());
    const auto l = read.take();
    ASSERT_EQ(l->shapeCount(), 4u);
    // The unfinished third point must leave no trace in the line either: two vertices here, and
    // two point features after the track.
    EXPECT_EQ(l->points(1).size(), 2u);
    EXPECT_EQ(describe(*l, 1), QStringLiteral("trk   name=T"));
    EXPECT_EQ(describe(*l, 3), QStringLiteral("wptI 2 0 ele=2"));
}

// Two ways in which a file could exhaust the process: nesting without a practical limit, and input
// that does not end.
TEST(GpxReader, DeepExtensionsAndIrregularFiles) {
    // far deeper than any stack would take by recursion
    QByteArray deep = "<wpt lat='1' lon='2'><extensions>";
    // The nested elements have no text of their own, so the one leaf at the bottom is the only
    // field expected.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i)
        deep += "<e>";
    deep += "<hr>7</hr>";
    for (int i = 0; i < depth; ++i)
        deep += "</e>";
    deep += "</extensions></wpt>";
    GpxFile f(gpx11(deep));
    auto lRead = readGpx(f.path);
    ASSERT_TRUE(lRead.hasValue()) << lRead.message().toStdString();
    const auto l = lRead.take();
    EXPECT_EQ(describe(*l, 0), QStringLiteral("wpt   hr=7"));

    // a link to a device is refused, not read for ever
    QTemporaryDir dir;
    // The name ends in .gpx, so it looks like an ordinary track file; the refusal has to come from
    // what the link leads to. /dev/zero delivers bytes without end, so the check must happen
    // before reading.
    const QString link = dir.filePath(QStringLiteral("20090522.gpx"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    const auto device = readGpx(link);
    EXPECT_FALSE(device.hasValue());
    EXPECT_TRUE(device.message().contains(QStringLiteral("20090522.gpx")) &&
                device.message().contains(QStringLiteral("zwykłym plikiem")))
        << device.message().toStdString();
    // a link to a regular file is read
    const QString good = dir.filePath(QStringLiteral("20090523.gpx"));
    // Uses the file held by f, which must still be alive here. Links as such are accepted.
    ASSERT_TRUE(QFile::link(f.path, good));
    EXPECT_TRUE(readGpx(good).hasValue());
}

TEST(GpxReader, InvalidUtf8IsReplacedAndNotedOnce) {
    // a stray CP1250 byte, a cut sequence, an overlong form and a surrogate
    GpxFile f(
        gpx11("<wpt lat='1' lon='2'><name>\xb3\xb9ka</name></wpt>\n"
              "<wpt lat='1' lon='2'><name>a\xc5</name><cmt>\xc0\xaf \xed\xa0\x80 \xc5\x82</cmt></wpt>"));
    GpxReadNotes notes;
    auto read = readGpx(f.path, &notes);
    ASSERT_TRUE(read.hasValue()) << read.message().toStdString();
    // replaced characters are a note, not damage
    EXPECT_FALSE(read.hasError()) << read.message().toStdString();
    const auto l = read.take();
    const QString r = QString(QChar(0xFFFD));
    // Neither byte can start a UTF-8 sequence, so each becomes one U+FFFD and the plain letters
    // after them survive.
    EXPECT_EQ(l->shape(0).text("name"), r + r + QStringLiteral("ka"));
    // The lone lead byte is followed by "<". That must still be read as the start of the closing
    // tag, not swallowed as a continuation byte.
    EXPECT_EQ(l->shape(1).text("name"), QStringLiteral("a") + r);
    // Replacement goes byte by byte: two marks for the overlong pair, three for the surrogate, and
    // then the valid pair decodes normally, which shows that decoding picks up again after an
    // error.
    EXPECT_EQ(l->shape(1).text("cmt"), r + r + QStringLiteral(" ") + r + r + r + QStringLiteral(" ł"));
    EXPECT_TRUE(notes.invalidText.contains(QStringLiteral("20090522.gpx, wiersz 3")))
        << notes.invalidText.toStdString();

    // a sequence split across the reader's chunks is not invalid
    QByteArray big = "<wpt lat='1' lon='2'><name>";
    const QByteArray head = gpx11("");
    big += QByteArray(int((1 << 20) - head.indexOf("</gpx>") - big.size() - 1), 'x');
    big += "\xc5\x82</name></wpt>";
    GpxFile f2(gpx11(big));
    GpxReadNotes notes2;
    auto read2 = readGpx(f2.path, &notes2);
    ASSERT_TRUE(read2.hasValue()) << read2.message().toStdString();
    const auto l2 = read2.take();
    EXPECT_TRUE(notes2.invalidText.isEmpty()) << notes2.invalidText.toStdString();
    EXPECT_TRUE(l2->shape(0).text("name").endsWith(QStringLiteral("xł")));
}

// Reads a sample file kept with the tests, so the expectations below are tied to its contents and
// order. The indexes in describe() are zero-based while GPXUID is one-based: the first route is
// index 2 and its points say 3.
TEST(GpxReader, ReadsGpx11WithAllFieldsAndExtensions) {
    auto lRead = readGpx(testutil::sourceDir() + "/tests/gis/io/data/gpx11_all_fields.gpx");
    ASSERT_TRUE(lRead.hasValue()) << lRead.message().toStdString();
    const auto l = lRead.take();
    // wpt, wpt, rte + 2, empty rte, trk + 3 (segments 0, 0, 2), empty trk, trk of one empty segment
    QStringList types;
    for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
        types << toText(l->value(i, 0));
    EXPECT_EQ(types.join(','), QStringLiteral("wpt,wpt,rte,wptI,wptI,rte,trk,wptI,wptI,wptI,trk,trk"));

    // every child with text in order of first appearance; extensions by their
    // leaf names at any depth; nested <link> children, metadata and the
    // document's own extensions are no feature's fields
    QStringList fields;
    for (int f = 0; f < l->fieldCount(); ++f)
        fields << l->field(f).name;
    // Joined into one string, so a failure prints the whole order rather than a single differing
    // name.
    EXPECT_EQ(fields.join(','),
              QStringLiteral("GPXTYPE,GPXUID,GPXPART,ele,time,magvar,geoidheight,name,cmt,desc,src,"
                             "sym,type,fix,sat,hdop,vdop,pdop,ageofdgpsdata,dgpsid,oddzial,kod,"
                             "number,cel,uwagi,DisplayColor,hr,cad"));

    EXPECT_EQ(describe(*l, 0),
              QString::fromUtf8("wpt   ele=101.5 time=2009-05-22T06:10:00Z magvar=5.5 "
                                "geoidheight=31.2 name=Słup 12 cmt=przy drodze desc=słup & "
                                "tablica <oddział 12> src=GPSMAP 60 sym=Flag, Blue type=słup "
                                "fix=3d sat=8 hdop=1.2 vdop=1.8 pdop=2.1 ageofdgpsdata=4 "
                                "dgpsid=17 oddzial=12a kod=OK"));
    EXPECT_EQ(describe(*l, 1), QString::fromUtf8("wpt   name=Południe"));
    EXPECT_EQ(describe(*l, 2),
              QString::fromUtf8("rte   name=Dojazd cmt=droga leśna desc=od leśniczówki src=plan "
                                "type=dojazd number=3 cel=kontrola"));
    EXPECT_EQ(describe(*l, 3), QStringLiteral("wptI 3 0 ele=100 name=R1"));
    EXPECT_EQ(describe(*l, 4), QStringLiteral("wptI 3 0 name=R2 uwagi=brama"));
    EXPECT_EQ(describe(*l, 5), QStringLiteral("rte   name=Pusta"));
    EXPECT_EQ(describe(*l, 6),
              QString::fromUtf8("trk   name=Ślad 1 desc=pieszo src=GPSMAP 60 type=pieszo number=1 "
                                "DisplayColor=Red"));
    EXPECT_EQ(describe(*l, 7),
              QStringLiteral("wptI 7 0 ele=102.0 time=2009-05-22T07:31:02Z sat=7 hdop=0.9 hr=123161 cad=96"));
    EXPECT_EQ(describe(*l, 8), QStringLiteral("wptI 7 0 ele=103 time=2009-05-22T07:31:05Z"));
    EXPECT_EQ(describe(*l, 9), QStringLiteral("wptI 7 2 time=2009-05-22T08:00:00Z"));
    EXPECT_EQ(describe(*l, 10), QStringLiteral("trk   name=Pusty"));
    EXPECT_EQ(describe(*l, 11), QStringLiteral("trk  "));

    // geometry: x = lon, y = lat as written; one part per segment, the empty one kept
    EXPECT_EQ(l->points(0)[0], (Point{21.01, 52.1}));
    EXPECT_EQ(l->points(1)[0], (Point{-70.25, -33.5}));
    EXPECT_EQ(l->points(2).size(), 2u);
    EXPECT_EQ(l->points(5).size(), 0u);
    EXPECT_EQ(l->partCount(6), 3);
    // Points are numbered through all the parts, so the sole point of the third segment is vertex
    // 2 even with an empty segment before it. Feature 9 is that same point on its own.
    ASSERT_EQ(l->points(6).size(), 3u);
    EXPECT_EQ(l->points(6)[2], (Point{21.42, 52.42}));
    EXPECT_EQ(l->points(9)[0], (Point{21.42, 52.42}));
    // A line without points keeps its feature number, and its extent must be empty rather than a
    // box at the origin.
    for (std::uint32_t empty : {5u, 10u, 11u}) {
        EXPECT_EQ(l->points(empty).size(), 0u) << empty;
        EXPECT_TRUE(l->shapeExtent(empty).isEmpty()) << empty;
    }
}

TEST(GpxReader, ReadsGpx10AndSingleByteEncodings) {
    GpxFile f10(R"(<?xml version="1.0"?>
<gpx version="1.0" creator="x" xmlns="http://www.topografix.com/GPX/1/0" xmlns:t="urn:t">
<wpt lat="52" lon="21"><name>W</name><url>http://x</url><urlname>X</urlname><t:color>red</t:color></wpt>
<trk><trkseg><trkpt lat="52.1" lon="21.1"><speed>1.5</speed><course>90</course></trkpt></trkseg></trk>
</gpx>)");
    auto lRead = readGpx(f10.path);
    ASSERT_TRUE(lRead.hasValue()) << lRead.message().toStdString();
    const auto l = lRead.take();
    // The prefixed color element stands directly in the waypoint, with no extensions around it,
    // and becomes a field under its name without the prefix.
    EXPECT_EQ(describe(*l, 0), QStringLiteral("wpt   name=W url=http://x urlname=X color=red"));
    EXPECT_EQ(describe(*l, 2), QStringLiteral("wptI 2 0 speed=1.5 course=90"));

    const QString polish = QStringLiteral("Łąka źródło");
    QByteArray cp1250 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<gpx version=\"1.1\"><wpt "
                        "lat=\"1\" lon=\"2\"><name>";
    // The letter d is written as \x64 because a hex escape takes in every hex digit that follows:
    // "\xf3d" would be read as one escape, not as a byte and a letter.
    cp1250 += QByteArray("\xa3\xb9ka \x9f\x72\xf3\x64\xb3o"); // "Łąka źródło" in CP1250
    cp1250 += "</name></wpt></gpx>";
    GpxFile f2(cp1250);
    auto l2Read = readGpx(f2.path);
    ASSERT_TRUE(l2Read.hasValue()) << l2Read.message().toStdString();
    const auto l2 = l2Read.take();
    // Asks for "NAME" while the file says "name": fields are looked up without regard to case.
    EXPECT_EQ(l2->shape(0).text("NAME"), polish);

    // UTF-16 in either byte order, with its mark, and longer than one read
    const QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx version=\"1.1\">") +
        QStringLiteral("<wpt lat=\"1\" lon=\"2\"><desc>%1</desc></wpt>").arg(QString(400000, u'x')) +
        QStringLiteral("<wpt lat=\"3\" lon=\"4\"><name>") + polish + QStringLiteral("</name></wpt></gpx>");
    // The long desc alone is 800000 bytes in this encoding. The waypoint after it is the one
    // checked, so decoding has to stay aligned to byte pairs up to the end.
    for (const bool little : {true, false}) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : doc) {
            // Splits each 16-bit unit by hand, so the bytes written do not depend on the byte
            // order of the machine running the test.
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            bytes += little ? lo : hi;
            bytes += little ? hi : lo;
        }
        GpxFile f3(bytes);
        auto l3Read = readGpx(f3.path);
        ASSERT_TRUE(l3Read.hasValue()) << l3Read.message().toStdString();
        const auto l3 = l3Read.take();
        ASSERT_EQ(l3->shapeCount(), 2u);
        EXPECT_EQ(l3->shape(1).text("name"), polish);
        EXPECT_EQ(l3->points(1)[0], (Point{4, 3}));
    }
}

TEST(GpxReader, TokensCutBetweenPiecesAndALongDeclaration) {
    // entities, line ends and two-byte characters fall on every kind of cut
    // between the pieces read; the values and the noted line stay exact
    QByteArray body;
    const int count = 12000;
    for (int k = 0; k < count; ++k)
        body += "<wpt lat=\"52." + QByteArray::number(k) + "\" lon=\"-21.5\"><name>\xC5\x81&amp;" +
                QByteArray(k % 37, 'x') + "\r\n</name><desc a=\"&lt;\"/></wpt>\n";
    body += "<wpt lat=\"1\" lon=\"2\"><name>\xFF</name></wpt>";
    GpxFile f(gpx11(body));
    GpxReadNotes notes;
    auto read = readGpx(f.path, &notes);
    // ok() is required as well: the bad byte in the last waypoint is a note and must not turn the
    // result into an error.
    ASSERT_TRUE(read.hasValue() && read.ok()) << read.message().toStdString();
    const auto l = read.take();
    ASSERT_EQ(l->shapeCount(), std::uint32_t(count + 1));
    for (int k = 0; k < count; ++k) {
        ASSERT_EQ(l->shape(std::uint32_t(k)).text("name"), QStringLiteral("Ł&") + QString(k % 37, u'x')) << k;
        // Compared exactly with Qt's conversion of the same text, so a digit lost at a cut would
        // show.
        ASSERT_EQ(l->points(std::uint32_t(k))[0],
                  (Point{-21.5, QByteArray("52." + QByteArray::number(k)).toDouble()}))
            << k;
    }
    EXPECT_EQ(l->shape(std::uint32_t(count)).text("name"), QStringLiteral("\uFFFD"));
    EXPECT_TRUE(notes.invalidText.contains(QStringLiteral("wiersz %1:").arg(2 * count + 3)))
        << notes.invalidText.toStdString();

    // an XML declaration longer than a piece still names the encoding
    QByteArray decl = "<?xml version=\"1.0\"" + QByteArray(100000, ' ') + "encoding=\"windows-1250\"?>\n";
    GpxFile f2(decl + "<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"><name>\xa3\xb9ka</name></wpt></gpx>");
    auto read2 = readGpx(f2.path);
    ASSERT_TRUE(read2.hasValue()) << read2.message().toStdString();
    // These bytes are not valid UTF-8, so the word comes out right only if the encoding at the far
    // end of the declaration was found and used.
    EXPECT_EQ(read2.take()->shape(0).text("name"), QStringLiteral("Łąka"));
}

// Names, attribute names and texts longer than the reader's 16-byte blocks,
// with what ends or interrupts them at every offset within a block.
TEST(GpxReader, LongNamesAndTextsAtEveryOffset) {
    QByteArray body;
    // Lengths from 0 to 39 run past two whole blocks of 16. The entity sits after k letters in a
    // text that keeps the same length, since the w's shrink as the v's grow.
    for (int k = 0; k < 40; ++k) {
        const QByteArray name = "n" + QByteArray(k, 'a');
        body += "<wpt lat='1' lon='2' attribute" + QByteArray(k, 'b') + "='x'><" + name + (k % 2 ? " " : "") +
                ">" + QByteArray(k, 'v') + "&amp;" + QByteArray(40 - k, 'w') + (k % 3 ? "\r\n" : "\n") +
                "z\t</" + name + "></wpt>\n"; // an entity alone, or before a line end to normalise
    }
    GpxFile f(gpx11(body));
    auto read = readGpx(f.path);
    ASSERT_TRUE(read.hasValue() && read.ok()) << read.message().toStdString();
    const auto l = read.take();
    ASSERT_EQ(l->shapeCount(), 40u);
    // Each k makes a name of its own length, so there are 40 different fields; a name cut or
    // merged at a block edge would change this count.
    ASSERT_EQ(l->fieldCount(), 3 + 40);
    for (int k = 0; k < 40; ++k) {
        // Fields stand in order of first appearance, so record k supplied field 3 + k.
        EXPECT_EQ(l->field(3 + k).name, QStringLiteral("n") + QString(k, u'a')) << k;
        EXPECT_EQ(l->shape(std::uint32_t(k)).text(l->field(3 + k).name),
                  QString(k, u'v') + QStringLiteral("&") + QString(40 - k, u'w') + QStringLiteral("\nz"))
            << k;
    }

    // a control character anywhere in a long text is found at its column
    for (int k = 0; k < 40; k += 3) {
        // 27 bytes stand before the text, so k = 0 expects column 28 and k = 39 column 67. Steps
        // of 3 share no factor with 16, so the 14 values of k land on 14 different offsets of a
        // block.
        const QByteArray line = "<wpt lat='1' lon='2'><name>" + QByteArray(k, 'v') + "\x01" + "</name></wpt>";
        GpxFile bad(gpx11(line));
        auto r = readGpx(bad.path);
        // The fault lies in the first waypoint, yet a result with a layer is still expected,
        // because the gpx root was already accepted.
        ASSERT_TRUE(r.hasValue()) << k;
        const QString m = r.message();
        EXPECT_TRUE(m.contains(QStringLiteral("w wierszu 3, kolumnie %1:").arg(line.indexOf('\x01') + 1)) &&
                    m.contains(QStringLiteral("niedozwolony znak")))
            << k << " " << m.toStdString();
    }
}
