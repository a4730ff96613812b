/*
 * Lays out the analysis results as spreadsheet cells: a summary sheet, a detail sheet and one
 * sheet per performer. Row positions are not fixed in advance. Each step leaves counters and row
 * numbers behind that later steps build on, so the steps must run in order. The summary grows
 * downwards from the layer paths through the statistics table to the list of uncovered objects.
 * Totals rows stand above their data and are filled last, once the number of data rows is known.
 */
#include "analysis/AnalysisReport.h"

#include "analysis/DaysToHours.h"

#include <algorithm>

namespace trakvis {

namespace {

constexpr std::uint32_t DarkRed = 128;
constexpr std::uint32_t Red = 255;
constexpr int StatisticsColumns = 11;
// The brackets make the hours run on past 24 instead of starting again each day: 1.5 days shows as
// 36:00:00.
const QString DurationFormat = QStringLiteral("[HH]:MM:SS");

void setColumnWidths(ReportSheet& s) {
    s.setColumnWidth(1, 21, 20);
}

// Speed in km/h of a length (m) over a duration (days); none for a duration of 0 hours or less.
std::optional<double> speed(double length, double days) {
    const double hours = DaysToHours(days);
    // 5000 m in 2 hours gives 5000 / 1000 / 2 = 2.5 km/h.
    if (hours > 0) return length / 1000.0 / hours;
    return std::nullopt;
}

// Where there is no speed the cell gets a 0, shown as 0.00, so it is never left empty.
void writeSpeed(ReportSheet& s, int row, int col, double length, double days) {
    if (auto v = speed(length, days))
        s.setNumber(row, col, *v);
    else
        s.setInteger(row, col, 0);
    s.setNumberFormat(row, col, row, col, QStringLiteral("0.00"));
}

QString rangeFormula(const char* fn, int col, int first, int last) {
    const QString c = ColumnLetters(col);
    // The first call fills %1 and both %2 together; each later arg takes the lowest marker left,
    // so first must come before last. SUM, column 3, rows 4 to 9 gives =SUM(C4:C9).
    return QStringLiteral("=%1(%2%3:%2%4)").arg(QLatin1String(fn), c).arg(first).arg(last);
}

} // namespace

AnalysisReport::AnalysisReport(std::vector<ReportField> fields) : mFields(std::move(fields)) {
    // The order of these two calls matters: summary() and detail() find their sheets by the fixed
    // indexes 0 and 1.
    mBook.addSheet(QStringLiteral("Podsumowanie"));
    mBook.addSheet(QStringLiteral("Szczegóły"));
    setColumnWidths(summary());
    setColumnWidths(detail());
}

QString AnalysisReport::ProposedFileName(const QDateTime& now) {
    // 22 May 2009, 07:31:02 gives __Raport_20090522_073102.xlsx; it is a bare name without a
    // folder.
    return QStringLiteral("__Raport_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
           QStringLiteral(".xlsx");
}

void AnalysisReport::WriteSummaryHead(int bufferWidth, const QString& controlledLayerPath) {
    ReportSheet& s = summary();
    s.setText(1, 1, QStringLiteral("TOLVENA - Zestawienie danych GPS"));
    s.setText(3, 1, QStringLiteral("Aplikacja: Tolvena - Trakvis :: ver. 1.0.9"));
    s.setText(5, 1, QStringLiteral("Bufor: %1 [m]").arg(bufferWidth));
    s.setText(7, 1, QStringLiteral("Warstwa kontrolowana"));
    s.setText(8, 1, controlledLayerPath);
    s.setText(10, 1, QStringLiteral("Warstwy z danymi GPS"));
    for (int r : {1, 3, 5, 7, 10})
        s.setBold(r, 1, r, 1);
}

void AnalysisReport::AddLayerPath(const QString& path) {
    // Counted before use, so the first path lands in row 11. WriteStatistics starts its table from
    // this count, so a path added after it would land in rows the table may already use.
    ++mLayerRows;
    summary().setText(10 + mLayerRows, 1, path);
}

void AnalysisReport::WriteStatistics(const TStatisticUser& stats, bool extentOnly) {
    ReportSheet& s = summary();
    // With two layer paths this is row 12: the table header goes to row 14, or to row 16 when the
    // extent note takes row 14.
    int row = 10 + mLayerRows;
    if (extentOnly) {
        row += 2;
        s.setText(row, 1,
                  QStringLiteral("Statystyki tylko dla zasięgu warstwy kontrolowanej (mniej obiektów)"));
    }
    row += 2;
    // Column 11 gets only its heading here. Its values need the times spent inside objects, which
    // are known only when WriteRatios runs.
    static const char* const headers[StatisticsColumns] = {"Wykonawca",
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
    for (int c = 0; c < StatisticsColumns; ++c)
        s.setText(row, c + 1, QString::fromUtf8(headers[c]));
    s.setBold(row, 1, row, StatisticsColumns);
    s.setCentered(row, 1, row, StatisticsColumns, true, true);
    s.setWrap(row, 1, row, StatisticsColumns);

    // Columns 6 to 10 of a date or totals row.
    auto writeFigures = [&s](int r, const TDane& d) {
        s.setNumber(r, 6, d.WorkTime);
        s.setInteger(r, 7, d.PointCount);
        s.setInteger(r, 8, d.LineCount);
        s.setNumber(r, 9, d.LineLength);
        // Formats the start and end times as well, which only the date rows fill; in totals rows
        // columns 4 and 5 stay empty.
        s.setNumberFormat(r, 4, r, 6, DurationFormat);
        s.setNumberFormat(r, 9, r, 9, QStringLiteral("0"));
        writeSpeed(s, r, 10, d.LineLength, d.WorkTime);
        s.setCentered(r, 1, r, 10, true, false);
    };

    mTotalsRows.clear();
    // Each performer takes one row per date and then a totals row. With the header in row 14 and
    // performers of two dates and one date, the dates are in rows 15, 16 and 18, the performers'
    // totals in 17 and 19, and the overall total in 20.
    for (const auto& p : stats.Performers) {
        const TStatisticData& performer = *p.Value;
        for (const auto& d : performer.Dates) {
            ++row;
            s.setText(row, 1, p.Key);
            s.setText(row, 2, d.Key);
            s.setText(row, 3, p.Key + QStringLiteral("_") + d.Key);
            // Without a time stamp the day has no span: its times stay empty.
            if (d.Value->HasTime()) {
                s.setNumber(row, 4, d.Value->FirstTime);
                s.setNumber(row, 5, d.Value->LastTime);
            }
            writeFigures(row, *d.Value);
        }
        ++row;
        s.setText(row, 1, QStringLiteral("Razem"));
        writeFigures(row, performer.Totals);
        s.setFontColor(row, 1, row, 10, DarkRed);
        s.setBold(row, 1, row, 10);
        // Pushed in performer order: WriteRatios pairs entry i with performer i.
        mTotalsRows.push_back(row);
    }
    ++row;
    s.setText(row, 1, QStringLiteral("Ogółem"));
    writeFigures(row, stats.Totals);
    s.setFontColor(row, 1, row, 10, Red);
    s.setBold(row, 1, row, 10);
    // The whole uncovered list hangs on this row. If it is 20, the title is in row 22, the
    // headings in 23, the totals in 24 and the objects from 25 on.
    mOverallRow = row;
}

void AnalysisReport::WriteUncoveredHead() {
    ReportSheet& s = summary();
    const int o = mOverallRow;
    s.setText(o + 2, 1, QStringLiteral("Lista obiektów dla których nie ma współrzędnych z GPS"));
    s.setBold(o + 2, 1, o + 2, 1);
    s.setText(o + 3, 1, QStringLiteral("Lp."));
    for (int i = 0; i < fieldCount(); ++i)
        s.setText(o + 3, i + 2, mFields[std::size_t(i)].Name);
    s.setBold(o + 3, 1, o + 3, 1 + fieldCount());
    s.setCentered(o + 3, 1, o + 3, 1 + fieldCount(), true, false);
}

void AnalysisReport::writeDetailHeadings(ReportSheet& s) {
    s.setText(1, 1, QStringLiteral("Lista obiektów ze współrzędnymi z GPS"));
    // The column order here must match writeFieldValues and writeMeasures, which work out their
    // columns on their own. With two report fields, the fields are in columns 2 and 3 and the six
    // measures in 4 to 9. Row 3 is left for the totals.
    int c = 1;
    s.setText(2, c++, QStringLiteral("Lp."));
    for (const ReportField& f : mFields)
        s.setText(2, c++, f.Name);
    for (const char* h : {"Pow. rzeczywista [ha]", "Długość trasy [m]", "Czas pobytu",
                          "Przeciętna prędkość [km/h]", "Czas przejścia / 1 ha", "Długość trasy / 1 ha"})
        s.setText(2, c++, QString::fromUtf8(h));
    const int last = c - 1;
    s.setBold(2, 1, 2, last);
    s.setWrap(2, 1, 2, last);
    s.setCentered(2, 1, 2, last, true, true);
}

void AnalysisReport::WriteDetailHead() {
    writeDetailHeadings(detail());
    detail().setBold(1, 1, 1, 1);
}

void AnalysisReport::WritePerformerSheets(const TStatisticUser& stats) {
    mPerformerSheets.clear();
    for (const auto& p : stats.Performers) {
        // The sheet index is kept by performer position, so AddPerformerRow reaches the sheet
        // without looking up its name.
        const int i = mBook.addSheet(QStringLiteral("Szczegóły_") + p.Key);
        ReportSheet& s = mBook.sheet(i);
        setColumnWidths(s);
        writeDetailHeadings(s);
        mPerformerSheets.push_back(i);
    }
}

void AnalysisReport::writeFieldValues(ReportSheet& s, int row, const gis::Shape& object) {
    // Values are looked up by field name, and column i + 2 leaves column 1 to the running number.
    for (int i = 0; i < fieldCount(); ++i)
        s.setValue(row, i + 2, object.value(mFields[std::size_t(i)].Name));
}

void AnalysisReport::AddUncoveredRow(const gis::Shape& object) {
    ReportSheet& s = summary();
    ++mUncoveredCount;
    // With the overall total in row 20, the third uncovered object goes to row 27 and gets number
    // 3.
    const int row = mOverallRow + 4 + mUncoveredCount;
    s.setInteger(row, 1, mUncoveredCount);
    writeFieldValues(s, row, object);
    s.setCentered(row, 1, row, 1 + fieldCount(), true, false);
}

void AnalysisReport::writeMeasures(ReportSheet& s, int row, double areaHa, double length, double time) {
    const int c = areaColumn();
    s.setNumber(row, c, areaHa);
    s.setNumberFormat(row, c, row, c, QStringLiteral("0.0000"));
    s.setNumber(row, c + 1, length);
    s.setNumberFormat(row, c + 1, row, c + 1, QStringLiteral("0"));
    s.setNumber(row, c + 2, time);
    s.setNumberFormat(row, c + 2, row, c + 2, DurationFormat);
    writeSpeed(s, row, c + 3, length, time);
    // Per hectare only where there is an area to divide by.
    if (areaHa != 0) {
        // 0.05 days on 2 ha gives 0.025 days, shown as 00:36:00; 3000 m on 2 ha gives 1500.
        s.setNumber(row, c + 4, time / areaHa);
        s.setNumber(row, c + 5, length / areaHa);
    }
    s.setNumberFormat(row, c + 4, row, c + 4, DurationFormat);
    s.setNumberFormat(row, c + 5, row, c + 5, QStringLiteral("0"));
    s.setCentered(row, 1, row, c + 5, true, false);
}

void AnalysisReport::AddPerformerRow(int performerIndex, TStatisticData& performer, const gis::Shape& object,
                                     double areaHa, const TDaneW3& share) {
    // at() throws if WritePerformerSheets has not made a sheet for this index.
    ReportSheet& s = mBook.sheet(mPerformerSheets.at(std::size_t(performerIndex)));
    const int row = performer.DetailRow;
    s.setInteger(row, 1, row - 3);
    writeFieldValues(s, row, object);
    // The area is that of the whole object, while length and time are this performer's share. An
    // object visited by two performers therefore counts with its full area on both sheets.
    writeMeasures(s, row, areaHa, share.Length, share.Time);
    performer.DetailRow += 1;
    // These sums feed the performer's totals row, and the time also feeds the ratio in
    // WriteRatios.
    performer.DetailTime += share.Time;
    performer.DetailLength += share.Length;
}

void AnalysisReport::AddDetailRow(const gis::Shape& object, double areaHa, double length, double time) {
    ReportSheet& s = detail();
    const int row = mDetailNextRow++;
    // Data starts in row 4, below title, headings and totals, so row 4 gets number 1.
    s.setInteger(row, 1, row - 3);
    writeFieldValues(s, row, object);
    writeMeasures(s, row, areaHa, length, time);
}

void AnalysisReport::WriteUncoveredTotals() {
    ReportSheet& s = summary();
    const int row = mOverallRow + 4;
    const int first = row + 1;
    // With no row the range names the first data row alone: a range back up to
    // the totals row would refer to the formula's own cell.
    const int last = std::max(first, row + mUncoveredCount);
    // The highest running number is the number of objects. The formula is stored together with its
    // value worked out here, so all rows must be in place before this call.
    s.setFormula(row, 1, rangeFormula("MAX", 1, first, last), s.max(1, first, last));
    for (int i = 0; i < fieldCount(); ++i) {
        if (!mFields[std::size_t(i)].IsNumber()) continue;
        const int col = i + 2;
        s.setFormula(row, col, rangeFormula("SUM", col, first, last), s.sum(col, first, last));
    }
    s.setBold(row, 1, row, 1 + fieldCount());
    s.setFontColor(row, 1, row, 1 + fieldCount(), Red);
    s.setCentered(row, 1, row, 1 + fieldCount(), true, false);
}

// Length and time come in as sums made by the caller and are written as plain numbers, while the
// area and the numeric fields get formulas. The two per-hectare columns get no total.
void AnalysisReport::writeDetailTotalsRow(ReportSheet& s, int lastDataRow, double length, double time) {
    const int first = 4;
    const int last = std::max(first, lastDataRow); // see WriteUncoveredTotals
    s.setFormula(3, 1, rangeFormula("MAX", 1, first, last), s.max(1, first, last));
    for (int i = 0; i < fieldCount(); ++i) {
        if (!mFields[std::size_t(i)].IsNumber()) continue;
        const int col = i + 2;
        s.setFormula(3, col, rangeFormula("SUM", col, first, last), s.sum(col, first, last));
    }
    const int c = areaColumn();
    s.setFormula(3, c, rangeFormula("SUM", c, first, last), s.sum(c, first, last));
    s.setNumberFormat(3, c, 3, c, QStringLiteral("0.0000"));
    s.setNumber(3, c + 1, length);
    s.setNumberFormat(3, c + 1, 3, c + 1, QStringLiteral("0"));
    s.setNumber(3, c + 2, time);
    s.setNumberFormat(3, c + 2, 3, c + 2, DurationFormat);
    writeSpeed(s, 3, c + 3, length, time);
    s.setBold(3, 1, 3, c + 3);
    s.setFontColor(3, 1, 3, c + 3, Red);
    s.setCentered(3, 1, 3, c + 3, true, false);
}

void AnalysisReport::WriteDetailTotals(const TStatisticUser& stats, double runLength, double runTime) {
    // The next free row less one is the last filled row. With no data that is row 3, the totals
    // row itself, which writeDetailTotalsRow raises to 4.
    writeDetailTotalsRow(detail(), mDetailNextRow - 1, runLength, runTime);
    for (int i = 0; i < stats.Performers.Count() && i < int(mPerformerSheets.size()); ++i) {
        const TStatisticData& p = stats.Performers.At(i);
        writeDetailTotalsRow(mBook.sheet(mPerformerSheets[std::size_t(i)]), p.DetailRow - 1, p.DetailLength,
                             p.DetailTime);
    }
}

void AnalysisReport::WriteRatios(const TStatisticUser& stats) {
    ReportSheet& s = summary();
    // A work time of 0 gives no ratio: the cell stays empty.
    auto ratio = [&s](int row, double detailTime, double workTime, std::uint32_t color) {
        // 0.1 days inside objects out of 0.4 days worked gives 25.00.
        if (workTime != 0) s.setNumber(row, 11, detailTime * 100.0 / workTime);
        s.setNumberFormat(row, 11, row, 11, QStringLiteral("0.00"));
        s.setCentered(row, 11, row, 11, true, false);
        s.setFontColor(row, 11, row, 11, color);
        s.setBold(row, 11, row, 11);
    };
    double detailTime = 0;
    for (int i = 0; i < stats.Performers.Count() && i < int(mTotalsRows.size()); ++i) {
        const TStatisticData& p = stats.Performers.At(i);
        ratio(mTotalsRows[std::size_t(i)], p.DetailTime, p.Totals.WorkTime, DarkRed);
        // The overall ratio is taken from summed times, not as a mean of the performers' ratios.
        // Time of a performer missing from the statistics is not in it, although the run's total
        // time on the detail sheet includes it.
        detailTime += p.DetailTime;
    }
    ratio(mOverallRow, detailTime, stats.Totals.WorkTime, Red);
}

// The run calls this on a thread of its own, so the report must not be changed until it returns.
gis::Result<void> AnalysisReport::Save(const QString& path) const {
    return mBook.save(path);
}

} // namespace trakvis
