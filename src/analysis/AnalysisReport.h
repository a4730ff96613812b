#pragma once
// The workbook of one analysis run, filled step by step by the run:
//   AnalysisReport report(fields);                         // workbook, "Podsumowanie", "Szczegóły"
//   report.WriteSummaryHead(buffer, controlledLayerPath);
//   report.AddLayerPath(path);                             // per checked GPS layer
//   report.WriteStatistics(stats, extentOnly);             // after stats.ComputeTotals()
//   report.WriteUncoveredHead(); report.WriteDetailHead(); report.WritePerformerSheets(stats);
//   per controlled object: AddUncoveredRow(object) or AddPerformerRow(...)... + AddDetailRow(...)
//   report.WriteUncoveredTotals(); report.WriteDetailTotals(stats, runLength, runTime);
//   report.WriteRatios(stats);
//   QString path = chooser(AnalysisReport::ProposedFileName(QDateTime::currentDateTime()));
//   if (!path.isEmpty()) saved = report.Save(path);
//
// Durations are days (stored as their true number of days, shown "[HH]:MM:SS"),
// lengths metres, areas hectares, speeds km/h.
#include "analysis/ReportWorkbook.h"
#include "analysis/StatisticData.h"
#include "gis/VectorLayer.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

namespace trakvis {

// A checked report field of the dialog: name part (trimmed) and type text ("Tekst", "Liczba", ...).
struct ReportField {
    QString Name;
    QString TypeText;
    bool IsNumber() const { return TypeText == QStringLiteral("Liczba"); }
};

// Asks where to save the workbook, given the proposed file name; an empty
// result means cancelled (nothing is written).
using ReportPathChooser = std::function<QString(const QString& proposedFileName)>;

class AnalysisReport {
public:
    static constexpr int SummarySheet = 0;
    static constexpr int DetailSheet = 1;

    // Step 1: the workbook with "Podsumowanie" and "Szczegóły".
    explicit AnalysisReport(std::vector<ReportField> fields);

    // Step 2: head of the summary sheet.
    void WriteSummaryHead(int bufferWidth, const QString& controlledLayerPath);
    // Step 3: one GPS layer's path on the next row (11, 12, ...).
    void AddLayerPath(const QString& path);
    // Step 4: the statistics table; `stats` must have its totals computed.
    void WriteStatistics(const TStatisticUser& stats, bool extentOnly);
    // Step 5: title and header of the list of uncovered objects.
    void WriteUncoveredHead();
    // Step 6: head of "Szczegóły".
    void WriteDetailHead();
    // Step 7: one sheet per performer, in the order of stats.Performers.
    void WritePerformerSheets(const TStatisticUser& stats);
    // Step 8: an uncovered object's row (its report field values).
    void AddUncoveredRow(const gis::Shape& object);
    // Step 9: a covered object's row on the sheet of the performer at
    // `performerIndex` of stats.Performers; advances performer.DetailRow and
    // adds to performer.DetailTime / DetailLength.
    void AddPerformerRow(int performerIndex, TStatisticData& performer, const gis::Shape& object,
                         double areaHa, const TDaneW3& share);
    // Step 10: a covered object's row on "Szczegóły" (length m, time days: inside the object).
    void AddDetailRow(const gis::Shape& object, double areaHa, double length, double time);
    // Step 11: totals row of the uncovered list.
    void WriteUncoveredTotals();
    // Step 12: totals rows of "Szczegóły" (whole-run length and time) and of every performer sheet.
    void WriteDetailTotals(const TStatisticUser& stats, double runLength, double runTime);
    // Step 13: the ratio column of the summary's "Razem" and "Ogółem" rows.
    void WriteRatios(const TStatisticUser& stats);
    // Step 14 (writing): an error with a Polish message naming the file on failure.
    gis::Result<void> Save(const QString& path) const;

    // The save dialog's texts and proposal.
    static QString SaveDialogTitle() { return QStringLiteral("Zapisz plik jako"); }
    static QString SaveDialogFilter() { return QStringLiteral("Plik Excel (*.xlsx)"); }
    static QString ProposedFileName(const QDateTime& now); // "__Raport_yyyymmdd_hhnnss.xlsx"

    const ReportWorkbook& Workbook() const { return mBook; }
    int UncoveredCount() const { return mUncoveredCount; }

private:
    ReportSheet& summary() { return mBook.sheet(SummarySheet); }
    ReportSheet& detail() { return mBook.sheet(DetailSheet); }
    void writeDetailHeadings(ReportSheet& s);
    void writeFieldValues(ReportSheet& s, int row, const gis::Shape& object);
    void writeMeasures(ReportSheet& s, int row, double areaHa, double length, double time);
    void writeDetailTotalsRow(ReportSheet& s, int lastDataRow, double length, double time);
    int fieldCount() const { return int(mFields.size()); }
    int areaColumn() const { return 2 + fieldCount(); }

    std::vector<ReportField> mFields;
    ReportWorkbook mBook;
    int mLayerRows = 0;           // k
    std::vector<int> mTotalsRows; // "Razem" row of each performer
    int mOverallRow = 0;          // O, the "Ogółem" row
    int mUncoveredCount = 0;
    int mDetailNextRow = 4;
    std::vector<int> mPerformerSheets; // sheet index of each performer
};

} // namespace trakvis
