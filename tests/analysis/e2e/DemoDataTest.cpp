// The demo data end to end: the dumps merged, the merged layers and the plots
// opened into a map, the analysis dialog driven with Qt Test, and the result
// compared with trakvis-cli analyze on the same files.
#include "analysis/TfrmAnalizySel.h"
#include "common/RecordingMessages.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "merge/DumpListing.h"
#include "merge/MergeRun.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

using namespace gis;
using namespace trakvis;

namespace {

// Errors among the messages, every question answered Yes.
struct Recorder : RecordingMessages {
    Recorder() { errorsApart = false; }
};

// Sheet names, the uncovered list (its ADR_LES values) and the covered
// objects' ADR_LES of "Szczegóły", and every formula whose cached value is
// not a number, as openpyxl reads them.
const char* kReadBack = R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
cached = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = {"sheets": book.sheetnames, "uncovered": [], "covered": [], "badFormulas": []}
s = book["Podsumowanie"]
head = next(r for r in range(1, s.max_row + 1)
            if s.cell(r, 1).value == "Lista obiektów dla których nie ma współrzędnych z GPS")
assert s.cell(head + 1, 1).value == "Lp." and s.cell(head + 1, 2).value == "ADR_LES"
r = head + 3
while s.cell(r, 1).value is not None:
    assert s.cell(r, 1).value == r - head - 2
    out["uncovered"].append(s.cell(r, 2).value)
    r += 1
d = book["Szczegóły"]
r = 4
while d.cell(r, 1).value is not None:
    out["covered"].append(d.cell(r, 2).value)
    r += 1
for ws in book.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if isinstance(c.value, str) and c.value.startswith("="):
                v = cached[ws.title][c.coordinate].value
                if not isinstance(v, (int, float)):
                    out["badFormulas"].append(ws.title + "!" + c.coordinate)
print(json.dumps(out))
)PY";

// Every cell (value or formula) of two workbooks, compared sheet by sheet.
const char* kSameCells = R"PY(
import sys, openpyxl
def cells(p):
    b = openpyxl.load_workbook(p)
    return [(ws.title, [[c.value for c in row] for row in ws.iter_rows()]) for ws in b.worksheets]
a, b = cells(sys.argv[1]), cells(sys.argv[2])
print("same" if a == b else "different")
)PY";

// A missing key or a value that is not an array gives an empty list, so a wrong key shows up as a
// failed comparison and not as a crash.
QStringList stringsOf(const QJsonValue& v) {
    QStringList s;
    for (const QJsonValue& e : v.toArray())
        s << e.toString();
    return s;
}

} // namespace

// Takes the same data along two routes, the dialog and the batch command, and demands the same
// uncovered plots from both. The numbered steps build on each other: the merge supplies the
// layers, the map holds them, the first dialog run sets the selection that everything later is
// compared with.
TEST(AnalysisDemoData, DialogSelectsUncoveredPlotsAsTheCommandLineDoes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The merge writes beside its source: work on a copy.
    ASSERT_EQ(QProcess::execute("cp", {"-r", QStringLiteral(TRAKVIS_EXAMPLES "/05_Z_GPSa"), tmp.path()}), 0);
    const QString source = tmp.filePath("05_Z_GPSa");

    // 1. merge, as the dialog's defaults do (every performer, the dumps' own period, PL-1992)
    trakvis::DumpListOptions lo;
    lo.sourceDir = source;
    lo.subdirs = trakvis::ListSubdirectories(source);
    const trakvis::DumpList dumps = trakvis::ListDumpFiles(lo);
    // Stops here if the demo data changes, since the 18 layers expected below follow from these
    // nine dumps.
    ASSERT_EQ(dumps.entries.size(), 9);
    trakvis::MergeOptions mo;
    mo.sourceDir = source;
    mo.entries = dumps.entries;
    // Using the dumps' own first and last times keeps the period from leaving anything out.
    mo.from = dumps.earliest;
    mo.to = dumps.latest;
    Recorder mergeMessages;
    NullProgress noProgress;
    const trakvis::MergeResult merged = trakvis::MergeRun(mo, mergeMessages, noProgress);
    ASSERT_TRUE(merged.complete()) << mergeMessages.messages.join('\n').toStdString();
    // Nine dumps with two layers each make 18.
    ASSERT_EQ(merged.resultPaths.size(), 18); // a point and a line layer per performer and day

    // 2. the map: the merged layers, then the plots
    MapModel map;
    QStringList gpsNames;
    const QString plotsPath = QStringLiteral(TRAKVIS_EXAMPLES "/plots/plots.shp");
    // The plots come last in the list and so end up on top of the map.
    for (const QString& path : merged.resultPaths + QStringList{plotsPath}) {
        QString error;
        // The file name becomes the layer's name, by which the dialog's lists and map.layer() find
        // it later.
        auto layerRead = openLayerFile(path, QFileInfo(path).fileName());
        // The message is fetched before take() moves the layer out, so that a failed check can
        // still print the reason.
        error = layerRead.message();
        auto layer = layerRead.take();
        ASSERT_TRUE(layer) << error.toStdString();
        const gis::Result<gis::VectorLayer*> added = map.add(std::move(layer));
        ASSERT_TRUE(added.hasValue()) << added.message().toStdString();
        if (path != plotsPath) gpsNames << QFileInfo(path).fileName();
    }

    // 3. the dialog: the plots against every merged layer, defaults otherwise
    Recorder messages;
    QString proposed;
    const QString reportPath = tmp.filePath("raport.xlsx");
    // Created on the heap because WA_DeleteOnClose deletes the dialog after close(); a local
    // variable would then be destroyed twice. The pointer must not be used after that call.
    auto* dlg = new TfrmAnalizySel(tmp.filePath("Config.ini"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setMessages(&messages);
    dlg->setReportPathChooser([&](const QString& name) {
        proposed = name;
        return reportPath;
    });
    dlg->FillLayerLists(&map);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    const int plotsItem = dlg->controlledLayerBox()->findText("plots.shp");
    // findText() returns -1 when the name is absent, and setCurrentIndex(-1) would quietly clear
    // the choice.
    ASSERT_GE(plotsItem, 0);
    dlg->controlledLayerBox()->setCurrentIndex(plotsItem);
    QStringList checked;
    for (int i = 0; i < dlg->gpsLayerList()->count(); ++i)
        if (dlg->gpsLayerList()->item(i)->checkState() == Qt::Checked)
            checked << dlg->gpsLayerList()->item(i)->text();
    // Both lists are sorted because the dialog shows the top layer first, while the names were
    // gathered in the order of opening. Only the set of checked layers matters here.
    std::sort(checked.begin(), checked.end());
    std::sort(gpsNames.begin(), gpsNames.end());
    EXPECT_EQ(checked, gpsNames);
    // The click returns only when the run is over, so the results can be read straight away.
    QTest::mouseClick(dlg->runButton(), Qt::LeftButton);
    ASSERT_FALSE(messages.messages.isEmpty());
    EXPECT_EQ(messages.messages.last(), QStringLiteral("Analiza zakończona."))
        << messages.messages.join('\n').toStdString();
    EXPECT_TRUE(proposed.startsWith("__Raport_") && proposed.endsWith(".xlsx")) << proposed.toStdString();
    dlg->close();

    // The layer belongs to the map, not to the dialog just closed, so its selection can still be
    // read.
    VectorLayer* plots = map.layer("plots.shp");
    ASSERT_NE(plots, nullptr);
    QStringList selectedUids, selectedAddresses;
    const int fAdr = plots->findField("ADR_LES");
    for (std::uint32_t i = 0; i < plots->shapeCount(); ++i)
        if (plots->isSelected(i)) {
            // Shapes are indexed from 0 but numbered from 1 in the command's list, so index 0 is
            // written as "1".
            selectedUids << QString::number(i + 1);
            selectedAddresses << toText(plots->value(i, fAdr));
        }
    // the demo tracks walk through part of the plots only
    EXPECT_GT(selectedUids.size(), 0);
    // With none or all of the plots selected, the comparisons below could agree without proving
    // much.
    EXPECT_LT(selectedUids.size(), int(plots->shapeCount()));

    const char* const tempNames[] = {"_Bufor_Temp", "_Trasa_Temp", "_Trasa_przycieta_Temp",
                                     "_Trasa_segmenty_Temp"};
    std::vector<std::uint32_t> tempCounts;
    for (const char* name : tempNames) {
        const VectorLayer* l = map.layer(QLatin1String(name));
        ASSERT_NE(l, nullptr) << name;
        EXPECT_GT(l->shapeCount(), 0u) << name;
        // The sizes are kept so that the second run can show that it replaces these layers and
        // does not add to them.
        tempCounts.push_back(l->shapeCount());
    }

    // A fresh dialog on the same map lists the track layers of this run
    // unchecked; run again, it gives the same selection and layers.
    {
        auto* again = new TfrmAnalizySel(tmp.filePath("Config.ini"));
        again->setAttribute(Qt::WA_DeleteOnClose);
        again->setMessages(&messages);
        // A second path keeps the first report intact for the comparison of cells later on.
        again->setReportPathChooser([&](const QString&) { return tmp.filePath("raport2.xlsx"); });
        again->FillLayerLists(&map);
        again->controlledLayerBox()->setCurrentIndex(again->controlledLayerBox()->findText("plots.shp"));
        // These layers would be checked like the merged ones if the dialog did not know their
        // names, and the second run would then count its own earlier output as GPS data.
        for (const char* name : {"_Trasa_Temp", "_Trasa_przycieta_Temp", "_Trasa_segmenty_Temp"}) {
            const auto items = again->gpsLayerList()->findItems(QLatin1String(name), Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << name;
            EXPECT_EQ(items[0]->checkState(), Qt::Unchecked) << name;
        }
        // The buffer is not offered at all, unlike the three track layers.
        EXPECT_TRUE(again->gpsLayerList()->findItems("_Bufor_Temp", Qt::MatchExactly).isEmpty());
        QTest::mouseClick(again->runButton(), Qt::LeftButton);
        EXPECT_EQ(messages.messages.last(), QStringLiteral("Analiza zakończona."));
        again->close();
        QStringList uids;
        for (std::uint32_t i = 0; i < plots->shapeCount(); ++i)
            if (plots->isSelected(i)) uids << QString::number(i + 1);
        // The selection left by the first run must not influence the second, and the order has to
        // agree as well.
        EXPECT_EQ(uids, selectedUids);
        for (std::size_t k = 0; k < tempCounts.size(); ++k)
            EXPECT_EQ(map.layer(QLatin1String(tempNames[k]))->shapeCount(), tempCounts[k]) << tempNames[k];
    }

    // 4. the same inputs in batch mode
    QStringList args{"analyze",
                     "--controlled",
                     plotsPath,
                     "--report",
                     tmp.filePath("cli.xlsx"),
                     "--uncovered-list",
                     tmp.filePath("cli_uncovered.txt")};
    // The option is repeated once per file. The old temporary layers exist only in the map, so the
    // command never sees them.
    for (const QString& path : merged.resultPaths)
        args << "--gps" << path;
    QProcess cli;
    cli.start(QStringLiteral(TRAKVIS_CLI), args);
    // Two minutes, as the default wait of 30 seconds could be too short for all 18 layers.
    ASSERT_TRUE(cli.waitForFinished(120000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QFile list(tmp.filePath("cli_uncovered.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QStringList cliUids = QString::fromUtf8(list.readAll()).split('\n', Qt::SkipEmptyParts);
    // Compared without sorting: the command has to list the plots in ascending order, as the loop
    // over the layer gathered them.
    EXPECT_EQ(cliUids, selectedUids);
    // Only the last line is the summary; earlier output is ignored.
    const QString lastLine = QString::fromUtf8(cli.readAllStandardOutput()).trimmed().split('\n').last();
    // Covered is worked out as all plots minus the selected ones, so the three numbers must also
    // add up.
    EXPECT_EQ(lastLine, QStringLiteral("objects %1, covered %2, uncovered %3")
                            .arg(plots->shapeCount())
                            .arg(plots->shapeCount() - selectedUids.size())
                            .arg(selectedUids.size()));

    QProcess same;
    same.start(QStringLiteral(E2E_PYTHON),
               {"-c", QString::fromUtf8(kSameCells), reportPath, tmp.filePath("raport2.xlsx")});
    ASSERT_TRUE(same.waitForFinished(60000));
    // Compares cell contents and not bytes, so differences in how the two files are packed do not
    // count. Sheet names and their order are part of the comparison.
    EXPECT_EQ(QString::fromUtf8(same.readAllStandardOutput()).trimmed(), "same")
        << same.readAllStandardError().toStdString();

    // 5. the dialog's workbook as a real reader sees it
    ASSERT_TRUE(QFileInfo::exists(reportPath));
    QProcess py;
    py.start(QStringLiteral(E2E_PYTHON), {"-c", QString::fromUtf8(kReadBack), reportPath});
    ASSERT_TRUE(py.waitForFinished(60000));
    // The script has assertions of its own on the column titles and the running numbers; a failed
    // one ends it with a nonzero code, and its traceback is printed here.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonObject book = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    // Two common sheets come first, then one for each performer in the demo data.
    EXPECT_EQ(stringsOf(book["sheets"]), (QStringList{"Podsumowanie", "Szczegóły", "Szczegóły_Zespol_A",
                                                      "Szczegóły_Zespol_B", "Szczegóły_Zespol_C"}));
    // The script reads from three rows below the list's heading down to the first empty number, so
    // a gap in the list would cut it short and fail here.
    EXPECT_EQ(stringsOf(book["uncovered"]), selectedAddresses);
    // Each covered plot takes one row from row 4 on, so together with the uncovered list every
    // plot appears in the report.
    EXPECT_EQ(book["covered"].toArray().size(), int(plots->shapeCount()) - selectedUids.size());
    // A formula without a stored number would look empty in a reader that does not recalculate;
    // the script names the sheet and cell of each one.
    EXPECT_EQ(stringsOf(book["badFormulas"]), QStringList{});
}
