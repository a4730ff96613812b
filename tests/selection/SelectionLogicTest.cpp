/*
 * Checks the logic behind the selection windows without opening any of them: building and running
 * attribute searches, listing a selection with its sums, describing one object and saving the
 * selected shapes. Nearly all tests start from the five plots of the fixture, whose values and
 * positions give the expected numbers. Within a test the steps often build on each other, since a
 * search or setSelected changes the selection stored in the layer and later checks read it from
 * there. The saving tests work on real files in a temporary directory and read them back.
 */
#include "SelectionFixture.h"
#include "common/TestUtil.h"
#include "gis/LayerFactory.h"
#include "gis/LayerSettings.h"
#include "selection/AttributeSearch.h"
#include "selection/ObjectInfo.h"
#include "selection/SelectionListing.h"
#include "selection/SelectionSaver.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;
using selfix::plotLayer;

namespace {

// Turns shape indexes, which start at 0, into uids, which start at 1. The result is in rising
// order, so the tests can compare it directly with a written list.
std::vector<std::int64_t> selectedUids(const VectorLayer& l) {
    std::vector<std::int64_t> out;
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
        if (l.isSelected(i)) out.push_back(i + 1);
    return out;
}

// Leaves the extent of the request at its default; a test that wants to limit the search to a
// window sets it afterwards.
SearchRequest request(const char* field, const char* op, const QString& value,
                      SelectionType type = SelectionType::NewSet) {
    SearchRequest r;
    r.field = field;
    r.op = op;
    r.value = value;
    r.type = type;
    return r;
}

using Uids = std::vector<std::int64_t>;

} // namespace

TEST(AttributeSearch, FieldsOperatorsAndSampleValues) {
    auto l = plotLayer();
    EXPECT_EQ(searchableFieldNames(*l), QStringList({"NAZWA", "ODDZ", "POW", "ZNAK", "DATA"}));
    VectorLayer other("inna");
    other.addField("Gid", FieldType::Number); // only "GID" exactly is left out
    EXPECT_EQ(searchableFieldNames(other), QStringList({"Gid"}));

    const QStringList eq{"=", "<>"}, all{"=", "<>", ">", ">=", "<", "<="};
    EXPECT_EQ(operatorsFor(FieldType::Text), eq);
    EXPECT_EQ(operatorsFor(FieldType::Logical), eq);
    EXPECT_EQ(operatorsFor(FieldType::Date), eq);
    EXPECT_EQ(operatorsFor(FieldType::Number), all);
    EXPECT_EQ(operatorsFor(FieldType::Float), all);

    // distinct without regard to case, sorted as text, the empty value an empty line
    EXPECT_EQ(sampleValues(*l, 0), QStringList({"", "Dąb", "O'Brien", "Sosna"}));
    // Sorting as text puts 9 after 12, and the 10 held by both plot 2 and plot 3 appears once.
    EXPECT_EQ(sampleValues(*l, 1), QStringList({"10", "11", "12", "9"}));
    EXPECT_EQ(sampleValues(*l, 3), QStringList({"False", "True"}));
    // dates as text, sorted as text
    EXPECT_EQ(sampleValues(*l, 4), QStringList({"", "1.05.2024", "1.06.2024", "2.05.2024"}));
}

TEST(AttributeSearch, BuildsTheQueryAndRefusesWhatIsNoNumber) {
    auto l = plotLayer();
    // The space in this name makes the query put it in double quotes, while plain names such as
    // ODDZ stay bare.
    l->addField("NR DZ", FieldType::Text);
    struct Case {
        const char* field;
        const char* op;
        QString value;
        const char* query; // nullptr: refused
        const char* error;
    } cases[] = {
        {"ODDZ", ">=", "2.5", "ODDZ>=2.5", nullptr},
        {"ODDZ", "<", "-3,5", "ODDZ<-3,5", nullptr},
        {"POW", "=", " 1e3 ", "POW=1e3", nullptr},
        {"NAZWA", "=", "x", "NAZWA='x'", nullptr},
        {"NAZWA", "=", "O'Brien", "NAZWA='O''Brien'", nullptr},
        {"ZNAK", "<>", "True", "ZNAK<>'True'", nullptr},
        {"DATA", "=", "01.05.2024", "DATA='01.05.2024'", nullptr},
        {"NR DZ", "=", "1", "\"NR DZ\"='1'", nullptr},
        {"ODDZ", "=", "NAZWA", nullptr, "Wartość nie jest liczbą: NAZWA"},
        {"ODDZ", "=", "1 OR 1=1", nullptr, "Wartość nie jest liczbą: 1 OR 1=1"},
        {"ODDZ", "=", "5x", nullptr, "Wartość nie jest liczbą: 5x"},
        {"ODDZ", "=", "1.", nullptr, "Wartość nie jest liczbą: 1."},
        {"NAZWA", ">", "a", nullptr, "Nieprawidłowy operator dla pola NAZWA: >"},
        {"GID", "=", "1", nullptr, "Warstwa Lasy nie ma pola GID."},
        {"BRAK", "=", "1", nullptr, "Warstwa Lasy nie ma pola BRAK."},
    };
    for (const Case& c : cases) {
        const auto q = buildSearchQuery(*l, c.field, c.op, c.value);
        if (c.query) {
            ASSERT_TRUE(q.ok()) << c.field << c.op << c.value.toStdString() << q.message().toStdString();
            EXPECT_EQ(q.value(), c.query);
        } else {
            EXPECT_FALSE(q.hasValue()) << c.field << c.op << c.value.toStdString();
            EXPECT_EQ(q.message(), c.error);
            // The error names the field as it was asked for, even when the layer has no such field
            // or keeps it out of searches, as with GID.
            EXPECT_EQ(q.error().object, c.field);
        }
    }
}

TEST(AttributeSearch, SelectionTypesAndExtent) {
    auto l = plotLayer();
    // Demands that the search really ran, because a request without a field or value also counts
    // as ok. The layer is shared by all calls, so each search starts from the selection the one
    // before it left.
    auto run = [&](SearchRequest r) {
        const Result<SearchOutcome> res = runAttributeSearch(*l, r);
        EXPECT_TRUE(res.ok() && res.value().ran) << res.message().toStdString();
        return res.value();
    };
    EXPECT_EQ(run(request("ODDZ", "=", "10")).query, "ODDZ=10");
    EXPECT_EQ(selectedUids(*l), Uids({2, 3}));
    // new set replaces; text compares without regard to case
    run(request("NAZWA", "=", "DĄB"));
    // Plots 1 (Dąb) and 2 (dąb) both match. Plot 3, selected by the search before, drops out
    // because the default type starts a new set.
    EXPECT_EQ(selectedUids(*l), Uids({1, 2}));
    // adding the same set twice selects nothing more
    run(request("ODDZ", ">", "10", SelectionType::AddToSet));
    EXPECT_EQ(selectedUids(*l), Uids({1, 2, 4, 5}));
    // The outcome lists the shapes whose state the search changed, not those that matched: plots 4
    // and 5 match again but were already selected.
    EXPECT_TRUE(run(request("ODDZ", ">", "10", SelectionType::AddToSet)).changed.empty());
    EXPECT_EQ(selectedUids(*l), Uids({1, 2, 4, 5}));
    // removing takes out exactly those
    run(request("ODDZ", ">", "10", SelectionType::RemoveFromSet));
    EXPECT_EQ(selectedUids(*l), Uids({1, 2}));
    // the quoted value stays one literal
    run(request("NAZWA", "=", "O'Brien"));
    EXPECT_EQ(selectedUids(*l), Uids({4}));
    run(request("ZNAK", "=", "True"));
    EXPECT_EQ(selectedUids(*l), Uids({1, 3}));
    // The date is written in the short format of the default locale, the same form in which a null
    // date is expected in the object information below.
    run(request("DATA", "=", QLocale().toString(QDate(2024, 5, 1), QLocale::ShortFormat)));
    EXPECT_EQ(selectedUids(*l), Uids({1, 3}));
    // A decimal comma is accepted in the value. POW is 0.5 on plot 3 and 0 on plot 5; the other
    // plots have 1.5 or more.
    run(request("POW", "<=", "0,5"));
    EXPECT_EQ(selectedUids(*l), Uids({3, 5}));

    // the map window's extent: only shapes whose extent meets it
    SearchRequest inWindow = request("ODDZ", ">", "0");
    // ODDZ is above 0 on all five plots, so the extent alone decides. Plot 2 spans x 200 to 300
    // and lies within the window's width; plot 3 spans 400 to 500 and is only partly covered,
    // which is enough.
    inWindow.extent = Extent::of(150, -10, 450, 10);
    run(inWindow);
    EXPECT_EQ(selectedUids(*l), Uids({2, 3}));
    // The same condition without an extent selects all plots again, so the window belongs to one
    // request and is not remembered.
    run(request("ODDZ", ">", "0"));
    EXPECT_EQ(selectedUids(*l), Uids({1, 2, 3, 4, 5}));
}

TEST(AttributeSearch, RefusalsAndEmptyValues) {
    auto l = plotLayer();
    // Plot 1 serves as a marker: if an idle or refused search touched the selection, the checks
    // for uid 1 below would fail.
    l->setSelected(0, true);
    // nothing to do without a value or a field
    for (const SearchRequest& r : {request("ODDZ", "=", ""), request("", "=", "1")}) {
        const Result<SearchOutcome> idle = runAttributeSearch(*l, r);
        ASSERT_TRUE(idle.ok());
        // An incomplete request is not an error. The result is ok with ran unset, which lets a
        // caller tell it from a refused value, where there is no outcome at all.
        EXPECT_FALSE(idle.value().ran);
    }
    EXPECT_EQ(selectedUids(*l), Uids({1}));
    // a value that is no number changes nothing
    const Result<SearchOutcome> bad = runAttributeSearch(*l, request("ODDZ", "=", "ODDZ"));
    EXPECT_FALSE(bad.hasValue());
    EXPECT_EQ(bad.message(), "Wartość nie jest liczbą: ODDZ");
    EXPECT_EQ(bad.error().object, "ODDZ");
    EXPECT_EQ(selectedUids(*l), Uids({1}));
    // a field name that is no plain name stays one name of the query
    const int odd = l->addField("A\"]B", FieldType::Number);
    // Only plot 5 gets a value in the new field, so finding exactly that plot shows that the
    // quoted name reached the right column.
    l->shape(4).setValue(odd, 1);
    const Result<SearchOutcome> quoted = runAttributeSearch(*l, request("A\"]B", "=", "1"));
    ASSERT_TRUE(quoted.ok()) << quoted.message().toStdString();
    // The double quote inside the name is doubled so that it does not end the quoted name early;
    // the bracket passes through as it is.
    EXPECT_EQ(quoted.value().query, "\"A\"\"]B\"=1");
    EXPECT_EQ(selectedUids(*l), Uids({5}));
}

TEST(SelectionListing, LinesSumsAndExtent) {
    auto l = plotLayer();
    l->setSelected(1, true);
    l->setSelected(3, true);
    const SelectionListing ids(*l, -1);
    ASSERT_EQ(ids.count(), 2);
    EXPECT_EQ(ids.line(0), "2");
    EXPECT_EQ(ids.line(1), "4");
    // The sum is kept in square metres and divided by 100 for ar: two plots of 10000 m2 give
    // 20000, or 200 ar.
    EXPECT_DOUBLE_EQ(ids.areaSum() / 100, 200.0);
    EXPECT_DOUBLE_EQ(ids.lengthSum(), 800.0);
    // The extent encloses the whole selection: plot 2 at x 200 to 300 and plot 4 at 600 to 700.
    // Plot 3 lies between them without being selected.
    EXPECT_EQ(ids.extent(), Extent::of(200, 0, 700, 100));
    EXPECT_EQ(formatTwoDecimals(ids.areaSum() / 100), "200,00");
    // The double nearest to 1234567.255 is slightly below it, so two decimals give .25 and not
    // .26. No thousands separator is put in.
    EXPECT_EQ(formatTwoDecimals(1234567.255, QLatin1Char('.')), "1234567.25");

    const SelectionListing named(*l, 0);
    EXPECT_EQ(named.line(0), "2=dąb");
    EXPECT_EQ(named.line(1), "4=O'Brien");
    // Only the first equals sign ends the uid, so a field value may contain others. The flag tells
    // whether the line carries a value; text that does not start with a number yields no uid.
    EXPECT_EQ(uidOfLine("4=O'Brien=x", true), 4);
    EXPECT_EQ(uidOfLine("17", false), 17);
    EXPECT_FALSE(uidOfLine("x=1", true));

    // lines: lengths only; points: neither
    VectorLayer lines("linie");
    lines.setDeclaredType(ShapeType::Line);
    lines.addShape(ShapeType::Line, std::vector<Point>{{0, 0}, {30, 40}});
    lines.addShape(ShapeType::Line, std::vector<Point>{{0, 0}, {10, 0}});
    lines.setSelected(0, true);
    lines.setSelected(1, true);
    const SelectionListing ll(lines, -1);
    // The first line is 50 long (sides 30 and 40), the second 10.
    EXPECT_DOUBLE_EQ(ll.lengthSum(), 60.0);
    EXPECT_DOUBLE_EQ(ll.areaSum(), 0.0);
    VectorLayer pts("pkt");
    pts.setDeclaredType(ShapeType::Point);
    pts.addPoint({5, 5});
    pts.setSelected(0, true);
    const SelectionListing pl(pts, -1);
    EXPECT_EQ(pl.count(), 1);
    EXPECT_EQ(pl.lengthSum() + pl.areaSum(), 0.0);
    // deleted shapes are not listed
    l->removeShape(1);
    // Index 1 is plot 2, which was selected when it was removed. Only plot 4 remains in a listing
    // built afterwards.
    EXPECT_EQ(SelectionListing(*l, -1).count(), 1);
}

TEST(ObjectInfo, RowsAndGeometryText) {
    auto l = plotLayer();
    // a polygon of one hectare, with an empty name and date
    const auto rows = objectInfoRows(l->shape(3));
    // GID has a row here although searches leave it out, hence six rows for six fields.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].field, "NAZWA");
    EXPECT_EQ(rows[0].value, "O'Brien");
    EXPECT_EQ(rows[0].type, "Tekst");
    EXPECT_EQ(rows[1].type, "Całkowity");
    EXPECT_EQ(rows[2].type, "Całkowity");
    EXPECT_EQ(rows[3].value, "False");
    EXPECT_EQ(rows[3].type, "Logiczny");
    // Plot 4 has no date, and a missing date is shown as 1 January 1900 instead of an empty text.
    EXPECT_EQ(rows[4].value, QLocale().toString(QDate(1900, 1, 1), QLocale::ShortFormat));
    EXPECT_EQ(rows[4].type, "Data");
    EXPECT_EQ(rows[5].value, "4"); // GID shows the uid, not the stored 777
    EXPECT_EQ(objectInfoCaption(l->shape(3)), "Lasy ID: 4");
    const auto empty = objectInfoRows(l->shape(4));
    EXPECT_EQ(empty[0].value, "");
    // Clears the number to an empty value. It is shown as 0, while the empty name just above stays
    // an empty text.
    l->shape(4).setValue(1, Value());
    EXPECT_EQ(objectInfoRows(l->shape(4))[1].value, "0");

    const QStringList poly = objectGeometryLines(l->shape(3));
    // The lines are compared by position, blank ones included. Plot 4 is the square from x 600 to
    // 700, so its centroid is at 650, 50. It counts five points because the ring repeats its first
    // point at the end.
    const QStringList expected = {"Warstwa: Lasy",
                                  "",
                                  "Typ obiektu: Poligon",
                                  "",
                                  "Liczba punktów: 5",
                                  "Liczba części: 1",
                                  "",
                                  "Powierzchnia: 100,00 [ar]",
                                  "Długość: 400,00 [m]",
                                  "",
                                  "Współrzędne centroidy:",
                                  "x: 650,00   y: 50,00",
                                  "",
                                  "Zakres współrzędnych:",
                                  "Min x: 600,00",
                                  "Max x: 700,00",
                                  "Min y: 0,00",
                                  "Max y: 100,00"};
    EXPECT_EQ(poly, expected);

    VectorLayer pts("pkt");
    pts.addPoint({1.5, 2.25});
    const std::vector<Point> two{{0, 0}, {4, 2}};
    pts.addShape(ShapeType::MultiPoint, two);
    const QStringList point = objectGeometryLines(pts.shape(0));
    EXPECT_EQ(point[2], "Typ obiektu: Punkt");
    EXPECT_EQ(point[7], "Powierzchnia: 0,00 [ar]");
    EXPECT_EQ(point[8], "Długość: 0,00 [m]");
    EXPECT_EQ(point[11], "x: 1,50   y: 2,25");
    EXPECT_EQ(point[14], "Min x: 1,50");
    const QStringList multi = objectGeometryLines(pts.shape(1));
    // A multipoint has no type line. The blank line after it stays, so everything below moves up
    // by one and the point count is at index 3 instead of 4.
    EXPECT_EQ(multi.size(), point.size() - 1);
    EXPECT_EQ(multi[2], "");
    EXPECT_EQ(multi[3], "Liczba punktów: 2");
}

TEST(SaveSelection, NamesFiltersAndRefusals) {
    EXPECT_EQ(proposedSelectionName("Lasy"), "Lasy_Selekcja");
    EXPECT_EQ(saveSelectionFilter().split(";;").size(), 3);
    EXPECT_EQ(formatOfFilterEntry(kPreselectedSaveFilter), VectorFormat::Shapefile);
    EXPECT_EQ(withFormatExtension("/a/b", VectorFormat::Mif), "/a/b.mif");
    // An extension already present is kept even when it belongs to another format. Such a path is
    // not corrected here; saveSelection refuses it, as the next test shows.
    EXPECT_EQ(withFormatExtension("/a/b.shp", VectorFormat::Mif), "/a/b.shp");
    EXPECT_EQ(formatOfPath("x.DXF"), VectorFormat::Dxf);
    EXPECT_FALSE(formatOfPath("x.tab"));
    EXPECT_EQ(savedMessage(3), "Zapis zakończony powodzeniem. Zapisano: [3] obiektów");

    QTemporaryDir tmp;
    auto l = plotLayer();
    const Result<SavedSelection> none = saveSelection(*l, tmp.filePath("a.shp"), VectorFormat::Shapefile);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.message(), "Lasy - Brak obiektów w selekcji !");
    EXPECT_EQ(none.error().object, "Lasy");
    l->setSelected(0, true);
    // Known content in the target lets the check below tell a refusal from a file that was
    // rewritten.
    testutil::writeFile(tmp.filePath("a.mif"), "old");
    const Result<SavedSelection> exists = saveSelection(*l, tmp.filePath("a.mif"), VectorFormat::Mif);
    EXPECT_EQ(exists.message(), existingFileMessage());
    EXPECT_EQ(exists.error().file, QDir::toNativeSeparators(tmp.filePath("a.mif")));
    EXPECT_EQ(testutil::readFile(tmp.filePath("a.mif")), "old");
    // a directory that cannot be written: the file is named, nothing is left anywhere
    const QString locked = tmp.filePath("ro");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // Some accounts and file systems ignore the missing write permission. The probe finds out, and
    // the check runs only where writing is really refused.
    if (!QFile(locked + "/probe").open(QIODevice::WriteOnly)) {
        const Result<SavedSelection> failed = saveSelection(*l, locked + "/s.shp", VectorFormat::Shapefile);
        EXPECT_FALSE(failed.ok());
        EXPECT_TRUE(failed.message().contains(QDir::toNativeSeparators(locked + "/s.shp")))
            << failed.message().toStdString();
        // Hidden entries are included, since a temporary file whose name starts with a dot would
        // otherwise go unnoticed.
        EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    // Gives the write permission back so that the clean-up of the temporary directory can delete
    // whatever is inside.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A name whose extension is not the chosen format's is refused, and so is a
// name that differs from an existing data file only in case: neither may
// replace a file already there.
TEST(SaveSelection, NameOfAnotherFormatOrCaseReplacesNothing) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    auto l = plotLayer();
    l->setSelected(0, true);
    testutil::writeFile(d + "/las.shp", "old shp");
    testutil::writeFile(d + "/las.dbf", "old dbf");
    // The path says MIF but the chosen format is Shapefile. Files of the same base name already
    // exist, so swapping the extension and writing on would destroy las.shp and las.dbf.
    const Result<SavedSelection> other = saveSelection(*l, d + "/las.mif", VectorFormat::Shapefile);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.message(), extensionMismatchMessage(d + "/las.mif", VectorFormat::Shapefile));
    EXPECT_TRUE(other.message().contains(".shp")) << other.message().toStdString();
    EXPECT_EQ(testutil::readFile(d + "/las.shp"), "old shp");
    EXPECT_EQ(testutil::readFile(d + "/las.dbf"), "old dbf");
    EXPECT_FALSE(QFile::exists(d + "/las.mif.ini"));

    testutil::writeFile(d + "/mapa.mif", "old mif");
    // Where file names are case-sensitive, mapa.MIF does not exist yet, so looking for that exact
    // name would not find mapa.mif. The refusal has to come from a comparison that ignores case.
    const Result<SavedSelection> cased = saveSelection(*l, d + "/mapa.MIF", VectorFormat::Mif);
    ASSERT_FALSE(cased.ok());
    EXPECT_EQ(cased.message(), existingFileMessage());
    EXPECT_EQ(testutil::readFile(d + "/mapa.mif"), "old mif");
    EXPECT_FALSE(QFile::exists(d + "/mapa.mid"));
    EXPECT_FALSE(QFile::exists(d + "/mapa.MIF.ini"));

    // An empty message means the extension fits, whatever its case. A number after a dot, as in
    // a.2009, counts as an extension and therefore does not fit DXF.
    EXPECT_TRUE(extensionMismatchMessage(d + "/a.SHP", VectorFormat::Shapefile).isEmpty());
    EXPECT_FALSE(extensionMismatchMessage(d + "/a.2009", VectorFormat::Dxf).isEmpty());
    ASSERT_TRUE(saveSelection(*l, d + "/nowy.SHP", VectorFormat::Shapefile).ok());
}

TEST(SaveSelection, ShapefileMifAndDxfWithFieldsSettingsAndSystem) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    auto l = plotLayer();
    // The layer exists only in memory, and this path ties it to a place on disk. The coordinate
    // system is then found in the lasy.prj written beside it, although lasy.shp itself is not
    // there.
    l->setPath(d + "/lasy.shp");
    testutil::writeFile(d + "/lasy.prj", "PROJCS[\"ETRF2000-PL_CS92\",GEOGCS[\"GCS_ETRF2000-PL\","
                                         "DATUM[\"D_ETRF2000_Poland\",SPHEROID[\"GRS_1980\",6378137.0,"
                                         "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\","
                                         "0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                                         "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\","
                                         "-5300000.0],PARAMETER[\"Central_Meridian\",19.0],PARAMETER["
                                         "\"Scale_Factor\",0.9993],PARAMETER[\"Latitude_Of_Origin\",0.0],"
                                         "UNIT[\"Meter\",1.0]]");
    // The changed caption is a mark that has to travel through sel.shp.ini and show up again when
    // the saved file is opened. The layer is told of the direct edit by sectionsChanged.
    l->sections()[0].caption = "Drzewostany";
    l->sectionsChanged();
    for (std::uint32_t i : {0u, 2u, 3u})
        l->setSelected(i, true);
    // stale companions of the chosen name are replaced
    testutil::writeFile(d + "/sel.dbf", "stale");
    // Leftover companions do not block the save as an existing sel.shp would; only the main file
    // counts as already there.
    testutil::writeFile(d + "/sel.shx", "stale");

    const Result<SavedSelection> shp = saveSelection(*l, d + "/sel.shp", VectorFormat::Shapefile);
    ASSERT_TRUE(shp.ok()) << shp.message().toStdString();
    EXPECT_EQ(shp.value().written, 3u);
    for (const char* f : {"sel.shp", "sel.shx", "sel.dbf", "sel.shp.ini", "sel.prj"})
        EXPECT_TRUE(QFile::exists(d + "/" + f)) << f;
    EXPECT_EQ(testutil::readFile(d + "/sel.prj"), testutil::readFile(d + "/lasy.prj"));
    // nothing of the temporary files stays
    EXPECT_TRUE(QDir(d).entryList({".selekcja*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(l->selectedCount(), 3u); // the source is untouched

    QProcess ogr;
    ogr.start("ogrinfo", {"-al", "-so", d + "/sel.shp"});
    // Uses the ogrinfo tool of GDAL as an independent reader. If it is not installed or takes
    // longer than 30 seconds, waitForFinished returns false and these checks are skipped.
    if (ogr.waitForFinished(30000)) {
        const QString info = QString::fromUtf8(ogr.readAllStandardOutput());
        EXPECT_TRUE(info.contains("Feature Count: 3")) << info.toStdString();
        EXPECT_TRUE(info.contains("NAZWA: String (20.0)")) << info.toStdString();
        EXPECT_TRUE(info.contains("ODDZ: Integer (5.0)")) << info.toStdString();
        EXPECT_TRUE(info.contains("ZNAK: String (1.0)") || info.contains("ZNAK: Integer(Boolean)"))
            << info.toStdString();
        EXPECT_TRUE(info.contains("DATA: Date")) << info.toStdString();
        EXPECT_TRUE(info.contains("CS92")) << info.toStdString();
    }
    auto back = openLayerFile(d + "/sel.shp").take();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->shapeCount(), 3u);
    // The shapes keep their order: indexes 0, 2 and 3 of the source become 0, 1 and 2, so O'Brien
    // is last.
    EXPECT_EQ(back->shape(2).text("NAZWA"), "O'Brien");
    EXPECT_EQ(back->sections()[0].caption, "Drzewostany"); // from sel.shp.ini
    EXPECT_DOUBLE_EQ(back->shape(0).area(), 10000.0);

    const Result<SavedSelection> mif = saveSelection(*l, d + "/sel.mif", VectorFormat::Mif);
    ASSERT_TRUE(mif.ok()) << mif.message().toStdString();
    EXPECT_EQ(mif.value().written, 3u);
    EXPECT_TRUE(QFile::exists(d + "/sel.mid"));
    EXPECT_TRUE(QFile::exists(d + "/sel.mif.ini"));
    // Projection 8 is Transverse Mercator in MapInfo, so the system from lasy.prj was translated
    // into the MIF header rather than copied.
    EXPECT_TRUE(testutil::readFile(d + "/sel.mif").contains("CoordSys Earth Projection 8"));

    // a MapInfo source names its system inside: the shapefile gets it as a .prj
    auto fromMif = openLayerFile(d + "/sel.mif").take();
    ASSERT_TRUE(fromMif);
    // Nothing is selected in a layer just opened, so inverting selects everything. Without this
    // the save would be refused for an empty selection.
    fromMif->invertSelection();
    ASSERT_TRUE(saveSelection(*fromMif, d + "/z_mif.shp", VectorFormat::Shapefile).ok());
    EXPECT_TRUE(testutil::readFile(d + "/z_mif.prj").contains("Transverse_Mercator"));
    // a GPX source is in WGS 84
    testutil::writeFile(d + "/t.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"x\" "
                                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"52\" "
                                      "lon=\"19\"><name>a</name></wpt></gpx>");
    auto gpx = openLayerFile(d + "/t.gpx").take();
    ASSERT_TRUE(gpx);
    gpx->invertSelection();
    ASSERT_TRUE(saveSelection(*gpx, d + "/z_gpx.shp", VectorFormat::Shapefile).ok());
    // The text starts with GEOGCS and not PROJCS because GPX positions are plain latitude and
    // longitude, with no projection.
    EXPECT_TRUE(testutil::readFile(d + "/z_gpx.prj").startsWith("GEOGCS[\"GCS_WGS_1984\""))
        << testutil::readFile(d + "/z_gpx.prj").toStdString();

    const Result<SavedSelection> dxf = saveSelection(*l, d + "/sel.dxf", VectorFormat::Dxf);
    ASSERT_TRUE(dxf.ok()) << dxf.message().toStdString();
    auto dxfBack = openLayerFile(d + "/sel.dxf").take();
    ASSERT_TRUE(dxfBack);
    // For DXF only the number of shapes is compared after reading back, not their attributes.
    EXPECT_EQ(dxfBack->liveCount(), 3u);
}
