/*
 * Feeds hand-made plots and GPS shapes to AnalysisReport, saves the workbook and checks what
 * openpyxl reads back from it. The report is built in a set order: summary head, statistics, list
 * heads, performer sheets, rows, totals, ratios, save. Rows can only follow their heads, and
 * totals and ratios need the rows that came before. The expected addresses hang together: a row
 * more or less in one block of the first sheet shifts every block below it. Sheet 0 is the
 * summary, 1 the common detail list, and the performers follow from 2 on.
 */
#include "analysis/AnalysisReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {

// Times are fractions of a day, as spreadsheets store them: hms(8, 0, 0) is 28800 / 86400.0, about
// 0.3333. The double divisor is needed, as integer division would give 0.
double hms(int h, int m, int s) {
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// The workbook as openpyxl reads it.
class ReadBack {
public:
    // Runs the reader script on the file and parses the JSON it prints. A constructor cannot use
    // ASSERT, so a bad exit is only recorded here. Output that does not parse leaves mSheets
    // empty, and the tests then stop at their ASSERT on names().
    explicit ReadBack(const QString& path) {
        QProcess p;
        p.start(QStringLiteral(OPENPYXL_PYTHON), {QStringLiteral(READ_WORKBOOK_SCRIPT), path});
        p.waitForFinished(60000);
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        for (const auto& s : QJsonDocument::fromJson(out).object().value("sheets").toArray())
            mSheets.push_back(s.toObject());
    }
    QStringList names() const {
        QStringList n;
        for (const auto& s : mSheets)
            n << s.value("name").toString();
        return n;
    }
    // A sheet index out of range throws, while an address that is not in the JSON gives an empty
    // object, which the accessors below turn into "", 0 or an undefined value.
    QJsonObject cell(int sheet, const QString& addr) const {
        return mSheets.at(std::size_t(sheet)).value("cells").toObject().value(addr).toObject();
    }
    QJsonValue value(int sheet, const QString& addr) const { return cell(sheet, addr).value("value"); }
    // A formula cell gives its formula here, such as "=SUM(C27:C28)"; the stored result is under
    // "cached". A numeric cell gives "".
    QString text(int sheet, const QString& addr) const { return value(sheet, addr).toString(); }
    // An empty cell also reads as 0; isEmpty tells the two apart.
    double number(int sheet, const QString& addr) const { return value(sheet, addr).toDouble(); }
    bool isEmpty(int sheet, const QString& addr) const {
        // Undefined means that the cell or its value is absent from the JSON, null that it is
        // listed without content. A styled blank cell such as E26 must count as empty too.
        const QJsonValue v = value(sheet, addr);
        return v.isNull() || v.isUndefined();
    }
    QString format(int sheet, const QString& addr) const {
        return cell(sheet, addr).value("format").toString();
    }
    double width(int sheet, const QString& col) const {
        return mSheets.at(std::size_t(sheet)).value("widths").toObject().value(col).toDouble();
    }
    std::size_t count() const { return mSheets.size(); }

private:
    std::vector<QJsonObject> mSheets;
};

// Checks the style of a cell: bold, font colour (ARGB as openpyxl gives it, "" for none), horizontal
// centring.
void expectStyle(const ReadBack& b, int sheet, const QString& addr, bool bold, const char* color,
                 bool centred) {
    // The address goes into each message because the callers loop over whole rows.
    const QJsonObject c = b.cell(sheet, addr);
    EXPECT_EQ(c.value("bold").toBool(), bold) << addr.toStdString();
    // With "" the colour is not compared at all.
    if (*color) {
        EXPECT_EQ(c.value("color").toString(), QLatin1String(color)) << addr.toStdString();
    }
    EXPECT_EQ(c.value("h").toString() == "center", centred) << addr.toStdString();
}

// Four plots whose values follow from their number: plot 3 has "01-01-1-01-3-a", 30, "3/2" and
// 1.5. They share one square, which does no harm because the tests pass the areas to the report by
// hand.
struct Plots {
    std::unique_ptr<VectorLayer> layer = std::make_unique<VectorLayer>("dzialki.shp");
    Plots() {
        layer->addField("ADR_LES", FieldType::Text, 30);
        layer->addField("POW", FieldType::Number, 10, 0);
        layer->addField("DZIALKA", FieldType::Text, 10);
        layer->addField("WAGA", FieldType::Float, 12, 3);
        const std::vector<Point> sq = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
        for (int i = 1; i <= 4; ++i) {
            Shape s = layer->addShape(ShapeType::Polygon, sq);
            s.setValue("ADR_LES", Value(QStringLiteral("01-01-1-01-%1-a").arg(i)));
            s.setValue("POW", Value(i * 10));
            s.setValue("DZIALKA", Value(QStringLiteral("%1/2").arg(i)));
            s.setValue("WAGA", Value(i * 0.5));
        }
    }
    // Uids count from 1 in the order of adding, so at(3) is the plot made with i = 3.
    Shape at(int uid) { return layer->shapeByUid(uid); }
};

// The type word decides about the totals row: a "Liczba" column gets a SUM, a "Liczba rzeczywista"
// column stays blank there. Names and order match the layer in Plots.
std::vector<ReportField> plotFields() {
    return {{"ADR_LES", "Tekst"}, {"POW", "Liczba"}, {"DZIALKA", "Tekst"}, {"WAGA", "Liczba rzeczywista"}};
}

// Two performers: Kowalski works 08:00-16:00 on one day and has an untimed
// day; Nowak has one timed point (work time 0).
std::unique_ptr<TStatisticUser> statistics() {
    // The layer dies at the end of this function, so the returned statistics must hold all they
    // need themselves.
    auto gps = std::make_unique<VectorLayer>("K_pkt.shp");
    gps->addField("TLV_USER", FieldType::Text);
    gps->addField("TLV_DATA", FieldType::Date);
    gps->addField("TIME", FieldType::Text);
    // The value indexes 0, 1 and 2 follow the order of the addField calls above. The line runs
    // from (0, 0) to (3000, 4000), a 3-4-5 triangle, so its length is exactly 5000. A null time
    // leaves the third field unset.
    auto add = [&](const char* user, QDate d, const char* time, bool line) {
        Shape s = line ? gps->addShape(ShapeType::Line, std::vector<Point>{{0, 0}, {3000, 4000}})
                       : gps->addPoint({1, 1});
        s.setValue(0, Value(user));
        s.setValue(1, Value(d));
        if (time) s.setValue(2, Value(time));
    };
    const QDate d1(2009, 5, 22), d2(2009, 5, 23);
    add("Kowalski", d1, "2009-05-22T08:00:00Z", false);
    add("Kowalski", d1, "2009-05-22T16:00:00Z", true);
    add("Kowalski", d2, nullptr, false);
    add("Nowak", d1, "2009-05-22T10:00:00Z", false);
    auto st = std::make_unique<TStatisticUser>();
    for (std::uint32_t i = 0; i < gps->shapeCount(); ++i)
        st->AddShape(gps->shape(i));
    // Has to come after the last AddShape, since the totals cover the shapes added so far.
    st->ComputeTotals();
    return st;
}

} // namespace

TEST(AnalysisReport, WholeWorkbookReadBack) {
    Plots plots;
    auto st = statistics();
    // Performers are numbered in order of first appearance, and the same number picks the sheet:
    // performer 0 is sheet 2, performer 1 is sheet 3.
    AnalysisReport r(plotFields());
    r.WriteSummaryHead(20, "/dane/dzialki.shp");
    r.AddLayerPath("/dane/K_pkt.shp");
    r.AddLayerPath("/dane/K_lin.shp");
    // True adds the note about the extent in A14, which pushes the table header to row 16.
    r.WriteStatistics(*st, true);
    // The list starts two rows below the grand total of the statistics, so the statistics must be
    // written by now.
    r.WriteUncoveredHead();
    r.WriteDetailHead();
    r.WritePerformerSheets(*st);
    r.AddUncoveredRow(plots.at(1));
    r.AddUncoveredRow(plots.at(2));
    // Taken by reference, because AddPerformerRow keeps its running row, time and length in these
    // objects and WriteRatios is later given the same statistics.
    TStatisticData& kowalski = st->Performers.At(0);
    TStatisticData& nowak = st->Performers.At(1);
    // Both performers cross plot 3. Each sheet gets its own share, 1000 m in 1 h and 500 m in no
    // time, while the common detail row below gets the sum, 1500 m in 1 h.
    r.AddPerformerRow(0, kowalski, plots.at(3), 1.0, TDaneW3{1000, hms(1, 0, 0)});
    r.AddPerformerRow(1, nowak, plots.at(3), 1.0, TDaneW3{500, 0});
    r.AddDetailRow(plots.at(3), 1.0, 1500, hms(1, 0, 0));
    r.AddPerformerRow(0, kowalski, plots.at(4), 0.0, TDaneW3{0, 0}); // area 0: nothing per hectare
    r.AddDetailRow(plots.at(4), 0.0, 0, 0);
    // Rows start at 4 and two were added, so 6 is the next free row.
    EXPECT_EQ(kowalski.DetailRow, 6);
    EXPECT_NEAR(kowalski.DetailTime, hms(1, 0, 0), 1e-12);
    EXPECT_DOUBLE_EQ(kowalski.DetailLength, 1000);
    // The totals stand above their rows but are written last, when the end of each range and the
    // cached sums are known.
    r.WriteUncoveredTotals();
    r.WriteDetailTotals(*st, 1500, hms(1, 0, 0));
    // Needs the time inside objects gathered by the performer rows and the work time from the
    // statistics.
    r.WriteRatios(*st);

    QTemporaryDir dir;
    const QString path = dir.filePath("raport.xlsx");
    const gis::Result<void> saved = r.Save(path);
    // Without a saved file the read-back would only produce misleading failures, so the test ends
    // here.
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    const ReadBack b(path);
    // Also guards the checks below: with four sheets present, the indexes 0 to 3 cannot throw.
    ASSERT_EQ(b.names(), QStringList({"Podsumowanie", "Szczegóły", "Szczegóły_Kowalski", "Szczegóły_Nowak"}));
    // The width read back may differ a little from the one that was set, hence the tolerance of 1.
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(b.width(s, "A"), 20, 1) << s;
        EXPECT_NEAR(b.width(s, "U"), 20, 1) << s;
    }

    // --- summary head and layer paths
    const int S = 0;
    // One blank row separates the blocks. The paths fill rows 11 and 12, so each further layer
    // would move the note and all that follows down by one.
    const std::pair<const char*, const char*> head[] = {
        {"A1", "TOLVENA - Zestawienie danych GPS"},
        {"A3", "Aplikacja: Tolvena - Trakvis :: ver. 1.0.9"},
        {"A5", "Bufor: 20 [m]"},
        {"A7", "Warstwa kontrolowana"},
        {"A8", "/dane/dzialki.shp"},
        {"A10", "Warstwy z danymi GPS"},
        {"A11", "/dane/K_pkt.shp"},
        {"A12", "/dane/K_lin.shp"},
        {"A14", "Statystyki tylko dla zasięgu warstwy kontrolowanej (mniej obiektów)"}};
    for (auto [addr, text] : head)
        EXPECT_EQ(b.text(S, addr), QString::fromUtf8(text)) << addr;
    for (const char* a : {"A1", "A3", "A5", "A7", "A10"})
        expectStyle(b, S, a, true, "", false);
    expectStyle(b, S, "A8", false, "", false);

    // --- statistics table: header in row 16
    const char* headers[] = {"Wykonawca",
                             "Data",
                             "Wykonawca_Data",
                             "Czas pracy od",
                             "Czas pracy do",
                             "Czas pracy",
                             "Ilość punktów",
                             "Ilość linii",
                             "Długość linii [m]",
                             "Przeciętna prędkość [km/h]",
                             "Stosunek czasu przejścia do czasu pracy [%]"};
    for (int c = 0; c < 11; ++c) {
        const QString a = ColumnLetters(c + 1) + "16";
        EXPECT_EQ(b.text(S, a), QString::fromUtf8(headers[c]));
        expectStyle(b, S, a, true, "", true);
        EXPECT_EQ(b.cell(S, a).value("v").toString(), "center");
        EXPECT_TRUE(b.cell(S, a).value("wrap").toBool());
    }
    // Kowalski 22.05: 08:00-16:00, 1 point, 1 line of 5000 m, 5 km / 8 h
    EXPECT_EQ(b.text(S, "A17"), "Kowalski");
    EXPECT_EQ(b.text(S, "B17"), "22.05.2009");
    EXPECT_EQ(b.text(S, "C17"), "Kowalski_22.05.2009");
    EXPECT_NEAR(b.number(S, "D17"), hms(8, 0, 0), 1e-9);
    EXPECT_NEAR(b.number(S, "E17"), hms(16, 0, 0), 1e-9);
    EXPECT_NEAR(b.number(S, "F17"), hms(8, 0, 0), 1e-9);
    // The brackets in [HH] let the hours run past 24 instead of starting again at 0, which matters
    // for sums over several days. D19 and E19 carry the format though they stay blank.
    for (const char* a : {"D17", "E17", "F17", "D19", "E19", "F19"})
        EXPECT_EQ(b.format(S, a), "[HH]:MM:SS") << a;
    EXPECT_EQ(b.number(S, "G17"), 1);
    EXPECT_EQ(b.number(S, "H17"), 1);
    EXPECT_DOUBLE_EQ(b.number(S, "I17"), 5000);
    EXPECT_EQ(b.format(S, "I17"), "0");
    EXPECT_DOUBLE_EQ(b.number(S, "J17"), 5.0 / 8.0);
    EXPECT_EQ(b.format(S, "J17"), "0.00");
    // Stops at J: the ratio in K is looked for only in the total rows, whose loops run to 11.
    for (int c = 1; c <= 10; ++c)
        expectStyle(b, S, ColumnLetters(c) + "17", false, "", true);
    // Kowalski 23.05: no time stamp -> no times, work time 0, speed 0
    EXPECT_TRUE(b.isEmpty(S, "D18"));
    EXPECT_TRUE(b.isEmpty(S, "E18"));
    EXPECT_EQ(b.number(S, "F18"), 0);
    EXPECT_EQ(b.number(S, "J18"), 0);
    // Razem rows (19 Kowalski, 21 Nowak), Ogółem 22
    EXPECT_EQ(b.text(S, "A19"), "Razem");
    EXPECT_TRUE(b.isEmpty(S, "D19"));
    EXPECT_NEAR(b.number(S, "F19"), hms(8, 0, 0), 1e-9);
    // The untimed point of 23.05 counts as well: 1 + 1 = 2.
    EXPECT_EQ(b.number(S, "G19"), 2);
    for (int c = 1; c <= 11; ++c)
        expectStyle(b, S, ColumnLetters(c) + "19", true, "FF800000", true);
    EXPECT_EQ(b.text(S, "A20"), "Nowak");
    EXPECT_NEAR(b.number(S, "D20"), hms(10, 0, 0), 1e-9);
    // With a single time stamp, start and end coincide and the work time is 0.
    EXPECT_EQ(b.number(S, "F20"), 0);
    EXPECT_EQ(b.text(S, "A21"), "Razem");
    EXPECT_EQ(b.text(S, "A22"), "Ogółem");
    EXPECT_EQ(b.number(S, "G22"), 3);
    EXPECT_DOUBLE_EQ(b.number(S, "I22"), 5000);
    for (int c = 1; c <= 11; ++c)
        expectStyle(b, S, ColumnLetters(c) + "22", true, "FFFF0000", true);
    // ratio: 1 h inside objects of 8 h work; Nowak's work time 0 gives no ratio
    EXPECT_DOUBLE_EQ(b.number(S, "K19"), 12.5);
    EXPECT_EQ(b.format(S, "K19"), "0.00");
    EXPECT_TRUE(b.isEmpty(S, "K21"));
    // 1 h of 8 h again, since Nowak adds nothing to either side.
    EXPECT_DOUBLE_EQ(b.number(S, "K22"), 12.5);

    // --- uncovered list: O = 22
    EXPECT_EQ(b.text(S, "A24"), "Lista obiektów dla których nie ma współrzędnych z GPS");
    expectStyle(b, S, "A24", true, "", false);
    const char* listHead[] = {"Lp.", "ADR_LES", "POW", "DZIALKA", "WAGA"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(b.text(S, ColumnLetters(c + 1) + "25"), listHead[c]);
        expectStyle(b, S, ColumnLetters(c + 1) + "25", true, "", true);
    }
    // The highest running number serves as the count of objects. openpyxl hands back the formula,
    // so the result is checked through "cached", which is what a reader that does not recalculate
    // shows.
    EXPECT_EQ(b.text(S, "A26"), "=MAX(A27:A28)");
    EXPECT_EQ(b.cell(S, "A26").value("cached").toDouble(), 2);
    EXPECT_EQ(b.text(S, "C26"), "=SUM(C27:C28)");
    // POW of plots 1 and 2: 10 + 20.
    EXPECT_EQ(b.cell(S, "C26").value("cached").toDouble(), 30);
    EXPECT_TRUE(b.isEmpty(S, "E26")); // a real number gets no sum
    for (int c = 1; c <= 5; ++c)
        expectStyle(b, S, ColumnLetters(c) + "26", true, "FFFF0000", true);
    EXPECT_EQ(b.number(S, "A27"), 1);
    EXPECT_EQ(b.text(S, "B27"), "01-01-1-01-1-a");
    EXPECT_EQ(b.number(S, "C27"), 10);
    EXPECT_EQ(b.text(S, "D27"), "1/2");
    EXPECT_DOUBLE_EQ(b.number(S, "E27"), 0.5);
    EXPECT_EQ(b.number(S, "A28"), 2);
    for (int c = 1; c <= 5; ++c)
        expectStyle(b, S, ColumnLetters(c) + "28", false, "", true);
    EXPECT_TRUE(b.isEmpty(S, "A29"));

    // --- detail sheets: Lp., 4 fields, then area F, length G, time H, speed I, per ha J, K
    const char* detailHead[] = {"Lp.",
                                "ADR_LES",
                                "POW",
                                "DZIALKA",
                                "WAGA",
                                "Pow. rzeczywista [ha]",
                                "Długość trasy [m]",
                                "Czas pobytu",
                                "Przeciętna prędkość [km/h]",
                                "Czas przejścia / 1 ha",
                                "Długość trasy / 1 ha"};
    // The three detail sheets share one layout. Only the title differs, bold on the common sheet
    // and plain on the performers' sheets.
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(b.text(s, "A1"), "Lista obiektów ze współrzędnymi z GPS");
        expectStyle(b, s, "A1", s == 1, "", false);
        for (int c = 0; c < 11; ++c) {
            const QString a = ColumnLetters(c + 1) + "2";
            EXPECT_EQ(b.text(s, a), QString::fromUtf8(detailHead[c]));
            expectStyle(b, s, a, true, "", true);
            EXPECT_TRUE(b.cell(s, a).value("wrap").toBool());
            EXPECT_EQ(b.cell(s, a).value("v").toString(), "center");
        }
        for (int c = 1; c <= 9; ++c)
            expectStyle(b, s, ColumnLetters(c) + "3", true, "FFFF0000", true);
        EXPECT_EQ(b.format(s, "F3"), "0.0000");
        EXPECT_EQ(b.format(s, "G3"), "0");
        EXPECT_EQ(b.format(s, "H3"), "[HH]:MM:SS");
        EXPECT_EQ(b.format(s, "I3"), "0.00");
        EXPECT_TRUE(b.isEmpty(s, "J3"));
        EXPECT_TRUE(b.isEmpty(s, "K3"));
        EXPECT_TRUE(b.isEmpty(s, "E3"));
    }
    // Szczegóły: rows 4 and 5, totals of the whole run
    const int D = 1;
    EXPECT_EQ(b.text(D, "A3"), "=MAX(A4:A5)");
    EXPECT_EQ(b.text(D, "C3"), "=SUM(C4:C5)");
    // Plots 3 and 4: 30 + 40.
    EXPECT_EQ(b.cell(D, "C3").value("cached").toDouble(), 70);
    EXPECT_EQ(b.text(D, "F3"), "=SUM(F4:F5)");
    // Length and time are stored as the plain numbers given to WriteDetailTotals, not as formulas.
    EXPECT_DOUBLE_EQ(b.number(D, "G3"), 1500);
    EXPECT_NEAR(b.number(D, "H3"), hms(1, 0, 0), 1e-9);
    // 1.5 km in 1 h; the speed comes from the total length and time, not from adding up the rows.
    EXPECT_DOUBLE_EQ(b.number(D, "I3"), 1.5);
    EXPECT_EQ(b.number(D, "A4"), 1);
    EXPECT_EQ(b.text(D, "B4"), "01-01-1-01-3-a");
    EXPECT_DOUBLE_EQ(b.number(D, "F4"), 1.0);
    EXPECT_EQ(b.format(D, "F4"), "0.0000");
    EXPECT_DOUBLE_EQ(b.number(D, "G4"), 1500);
    EXPECT_EQ(b.format(D, "G4"), "0");
    EXPECT_NEAR(b.number(D, "H4"), hms(1, 0, 0), 1e-9); // true number of days, no shift
    EXPECT_EQ(b.format(D, "H4"), "[HH]:MM:SS");
    EXPECT_DOUBLE_EQ(b.number(D, "I4"), 1.5);
    EXPECT_NEAR(b.number(D, "J4"), hms(1, 0, 0), 1e-9);
    EXPECT_EQ(b.format(D, "J4"), "[HH]:MM:SS");
    EXPECT_DOUBLE_EQ(b.number(D, "K4"), 1500);
    for (int c = 1; c <= 11; ++c)
        expectStyle(b, D, ColumnLetters(c) + "4", false, "", true);
    EXPECT_EQ(b.number(D, "A5"), 2);
    // No time means speed 0, not a division by zero.
    EXPECT_EQ(b.number(D, "I5"), 0);
    EXPECT_TRUE(b.isEmpty(D, "J5")); // area 0
    EXPECT_TRUE(b.isEmpty(D, "K5"));
    // Kowalski's sheet: two rows; Nowak's: one row with speed 0
    EXPECT_EQ(b.text(2, "A3"), "=MAX(A4:A5)");
    // Only Kowalski's own 1000 m, not the 1500 m of the common sheet.
    EXPECT_DOUBLE_EQ(b.number(2, "G3"), 1000);
    EXPECT_DOUBLE_EQ(b.number(2, "I3"), 1.0);
    EXPECT_DOUBLE_EQ(b.number(2, "G4"), 1000);
    EXPECT_EQ(b.number(2, "A5"), 2);
    EXPECT_EQ(b.text(3, "A3"), "=MAX(A4:A4)");
    EXPECT_EQ(b.text(3, "C3"), "=SUM(C4:C4)");
    EXPECT_DOUBLE_EQ(b.number(3, "G4"), 500);
    // 500 m without any time still gives speed 0.
    EXPECT_EQ(b.number(3, "I4"), 0);
    EXPECT_TRUE(b.isEmpty(3, "A5"));
}

// Edge cases in one workbook: columns past Z, an empty list, a performer without rows and names
// that cannot be sheet names as they stand.
TEST(AnalysisReport, EmptyListsManyFieldsAndOddPerformerNames) {
    // 25 number fields push the area column to AA.
    std::vector<ReportField> fields;
    auto layer = std::make_unique<VectorLayer>("k.shp");
    for (int i = 1; i <= 25; ++i) {
        fields.push_back({QStringLiteral("F%1").arg(i), "Liczba"});
        layer->addField(fields.back().Name, FieldType::Number, 10, 0);
    }
    Shape plot = layer->addShape(ShapeType::Polygon, std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    for (int i = 0; i < 25; ++i)
        plot.setValue(i, Value(i + 1));
    auto gps = std::make_unique<VectorLayer>("g.shp");
    // There are no date or time fields here, so no performer has any work time.
    gps->addField("TLV_USER", FieldType::Text);
    // The first two differ only in case and make one performer; the third is full of characters
    // that sheet names may not contain.
    for (const char* u : {"A/B", "a/b", "x:y*z?[1]"})
        gps->addPoint({0, 0}).setValue(0, Value(u));
    TStatisticUser st;
    for (std::uint32_t i = 0; i < gps->shapeCount(); ++i)
        st.AddShape(gps->shape(i));
    st.ComputeTotals();

    AnalysisReport r(fields);
    r.WriteSummaryHead(-5, "k.shp");
    r.WriteStatistics(st, false);
    r.WriteUncoveredHead();
    r.WriteDetailHead();
    r.WritePerformerSheets(st);
    // Only the second performer gets a row, so the sheet of the first keeps just its head and
    // totals.
    r.AddPerformerRow(1, st.Performers.At(1), plot, 0.5, TDaneW3{10, 0});
    r.AddDetailRow(plot, 0.5, 10, 0);
    r.WriteUncoveredTotals();
    r.WriteDetailTotals(st, 10, 0);
    r.WriteRatios(st);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    const gis::Result<void> saved = r.Save(path);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    const ReadBack b(path);
    // Each forbidden character becomes one underscore, so "?[" turns into two.
    ASSERT_EQ(b.names(), QStringList({"Podsumowanie", "Szczegóły", "Szczegóły_A_B", "Szczegóły_x_y_z__1_"}));
    // without the extent-only note and without layers the header is in row 12
    EXPECT_EQ(b.text(0, "A5"), "Bufor: -5 [m]");
    EXPECT_EQ(b.text(0, "A12"), "Wykonawca");
    EXPECT_EQ(b.text(0, "A13"), "A/B"); // one performer, first spelling
    EXPECT_TRUE(b.isEmpty(0, "K14"));   // no work time: no ratio
    // Header 12, then a day row and a "Razem" row for each of the two performers, 13 to 16, then
    // the grand total in 17.
    EXPECT_EQ(b.text(0, "A17"), "Ogółem");
    // no uncovered object: title, header and totals only; the range stays off the totals cell
    EXPECT_EQ(b.text(0, "A21"), "=MAX(A22:A22)");
    // F25 is column Z, after "Lp." in A. A range from row 22 back to row 21 would take in this
    // very cell and make the formula circular.
    EXPECT_EQ(b.text(0, "Z21"), "=SUM(Z22:Z22)");
    EXPECT_TRUE(b.isEmpty(0, "A22"));
    // letters beyond Z on the detail sheet
    EXPECT_EQ(b.text(1, "AA2"), "Pow. rzeczywista [ha]");
    EXPECT_EQ(b.text(1, "Z3"), "=SUM(Z4:Z4)");
    EXPECT_EQ(b.text(1, "AA3"), "=SUM(AA4:AA4)");
    EXPECT_DOUBLE_EQ(b.cell(1, "AA3").value("cached").toDouble(), 0.5);
    // 10 m on 0.5 ha. The area is in AA, so the last of the six computed columns is AF.
    EXPECT_DOUBLE_EQ(b.number(1, "AF4"), 20);  // length per hectare
    EXPECT_EQ(b.text(2, "A3"), "=MAX(A4:A4)"); // a performer without rows
    EXPECT_TRUE(b.isEmpty(2, "A4"));
    EXPECT_EQ(b.number(3, "A4"), 1);
}

// The proposed name carries date and time down to the second. A failed save must come back as an
// error that names the file, both in the message and in its file member.
TEST(AnalysisReport, ProposedNameAndFailedSave) {
    EXPECT_EQ(AnalysisReport::ProposedFileName(QDateTime(QDate(2009, 5, 22), QTime(14, 30, 5))),
              "__Raport_20090522_143005.xlsx");
    // No fields and no Write calls: saving must still return an error in the normal way.
    AnalysisReport r({});
    const gis::Result<void> saved = r.Save("/nonexistent-dir/r.xlsx");
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.message().contains("/nonexistent-dir/r.xlsx")) << saved.message().toStdString();
    EXPECT_EQ(saved.error().file, "/nonexistent-dir/r.xlsx");
}
