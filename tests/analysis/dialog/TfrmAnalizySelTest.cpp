/*
 * Drives the analysis dialog as a user would, with clicks, choices and item checks, on small maps
 * held in memory and a settings file in a temporary directory. The first test takes one dialog
 * through its settings, layer lists and the checks made before a run. Its blocks depend on their
 * order: each starts from the choices the last one left, and the recorded messages are cleared in
 * between. The second test starts real analyses from the same dialog and map, first saving the
 * workbook, then cancelling the save.
 */
#include "analysis/TfrmAnalizySel.h"
#include "analysis/run/RunFixtures.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"

#include "ui/AppSettings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {

// Errors among the messages, every question answered Yes.
struct Recorder : RecordingMessages {
    Recorder() { errorsApart = false; }
    // called first, as the message shows
    std::function<void(const QString&)> onMessage;
    void showMessage(const QString& text) override {
        if (onMessage) onMessage(text);
        RecordingMessages::showMessage(text);
    }
    void showError(const QString& text) override {
        if (onMessage) onMessage(text);
        RecordingMessages::showError(text);
    }
};

QStringList itemTexts(const QListWidget* l) {
    QStringList t;
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text();
    return t;
}
// A partially checked item would count as unchecked here.
QList<bool> checks(const QListWidget* l) {
    QList<bool> c;
    for (int i = 0; i < l->count(); ++i)
        c << (l->item(i)->checkState() == Qt::Checked);
    return c;
}
// Looks at the enabled flag alone, so a locked item can be told apart from one that is merely
// unchecked.
QList<bool> enabled(const QListWidget* l) {
    QList<bool> c;
    for (int i = 0; i < l->count(); ++i)
        c << bool(l->item(i)->flags() & Qt::ItemIsEnabled);
    return c;
}

// Opens the file anew, so it sees what the dialog has really stored. A missing key gives -999,
// which cannot be mistaken for a value the tests write, such as the negative width -5.
int settingInt(const QString& path, const char* key) {
    return trakvis::AppSettings(path).readInt(QStringLiteral("AnalizySel"), QLatin1String(key), -999);
}

// A small map: plots in PL-1992, a point layer with 12 selected points, a
// line layer, a layer in degrees and the layers of an earlier run.
void fillMap(MapModel& map) {
    // The dialog lists layers in the reverse of the order they are added here and leaves out
    // "_Bufor_Temp". So "_Trasa_Temp", added last, is item 0 and the plots, added first, are item
    // 4. The tests below address items by these numbers, and a layer added here shifts them.
    auto plots = std::make_unique<VectorLayer>("dzialki.shp", "/dane/dzialki.shp");
    plots->addField("Adr_Les", FieldType::Text);
    plots->addField("POW", FieldType::Number, 10, 2);
    plots->addField("DZIALKA", FieldType::Text);
    plots->addField("ADR_ADM", FieldType::Text);
    // Coordinates in the hundreds of thousands keep this layer clear of the message about an
    // extent below 100. The ring is closed by repeating its first point.
    plots->addShape(
        ShapeType::Polygon,
        std::vector<Point>{{500000, 300000}, {500100, 300000}, {500100, 300100}, {500000, 300000}});
    EXPECT_TRUE(map.add(std::move(plots)).ok());
    auto pts = std::make_unique<VectorLayer>("K_pkt.shp");
    for (int i = 0; i < 20; ++i)
        pts->addPoint({500000.0 + i, 300000}).setSelected(i < 12);
    EXPECT_TRUE(map.add(std::move(pts)).ok());
    EXPECT_TRUE(map.add(std::make_unique<VectorLayer>("K_lin.shp")).ok());
    auto geo = std::make_unique<VectorLayer>("geo.shp");
    // Both coordinates are below 100, which is what makes the dialog take the layer for one in
    // degrees.
    geo->addPoint({21.0, 52.0});
    EXPECT_TRUE(map.add(std::move(geo)).ok());
    EXPECT_TRUE(map.add(std::make_unique<VectorLayer>("_Bufor_Temp")).ok());
    auto tracks = std::make_unique<VectorLayer>("_Trasa_Temp");
    // One selected object, so that checking this layer moves the dialog's count from 12 to 13.
    tracks->addPoint({500000, 300000}).setSelected(true);
    EXPECT_TRUE(map.add(std::move(tracks)).ok());
}

} // namespace

TEST(TfrmAnalizySel, SettingsListsChecksAndMessages) {
    QTemporaryDir dir;
    const QString config = dir.filePath("Config.ini");

    // Settings read at creation; a value that differs from the control's own is written back.
    {
        // This dialog lives only within the block: it must be gone before the file is changed and
        // read by the next one.
        TfrmAnalizySel fresh(config);
        EXPECT_TRUE(fresh.extentOnlyBox()->isChecked());
        EXPECT_EQ(fresh.bufferWidthBox()->value(), 20);
        EXPECT_EQ(settingInt(config, "BuforExt"), 1);
        EXPECT_EQ(settingInt(config, "Bufor"), -999); // the default equals the control's own: not written
    }
    {
        // Both values differ from the defaults seen above (checked, 20), so finding them in the
        // next dialog proves they came from the file.
        trakvis::AppSettings s(config);
        ASSERT_TRUE(s.setBuforExt(false).ok());
        ASSERT_TRUE(s.setBufor(35).ok());
    }
    MapModel map;
    fillMap(map);
    Recorder rec;
    TfrmAnalizySel dlg(config);
    dlg.setMessages(&rec);
    EXPECT_FALSE(dlg.extentOnlyBox()->isChecked());
    EXPECT_EQ(dlg.bufferWidthBox()->value(), 35);
    EXPECT_EQ(dlg.windowTitle(), "Trakvis");
    EXPECT_EQ(dlg.size(), QSize(401, 525));
    {
        // centred on the screen even when its owner sits in a corner
        QWidget owner;
        owner.setGeometry(0, 0, 200, 150);
        owner.show();
        TfrmAnalizySel owned(config, &owner);
        owned.show();
        // (up to the window frame)
        EXPECT_LE(
            (owned.frameGeometry().center() - owner.screen()->availableGeometry().center()).manhattanLength(),
            4);
    }
    EXPECT_TRUE(dlg.runButton()->isDefault());
    EXPECT_TRUE(dlg.useBufferBox()->isChecked());

    dlg.FillLayerLists(&map);
    dlg.show();
    const QStringList listed = {"_Trasa_Temp", "geo.shp", "K_lin.shp", "K_pkt.shp", "dzialki.shp"};
    ASSERT_EQ(dlg.controlledLayerBox()->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dlg.controlledLayerBox()->itemText(i), listed[i]);
    EXPECT_EQ(itemTexts(dlg.gpsLayerList()), listed);
    EXPECT_EQ(checks(dlg.gpsLayerList()), QList<bool>({false, false, false, false, false}));
    // Nothing is preselected although five layers are listed, and so the first click on the run
    // button meets the check for a missing controlled layer.
    EXPECT_EQ(dlg.controlledLayerBox()->currentText(), QString());
    EXPECT_EQ(dlg.onlySelectedBox()->text(), "Tylko selekcja (0 obiektów)");
    EXPECT_FALSE(dlg.onlySelectedBox()->isEnabled());

    // check 1: no controlled layer
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    EXPECT_EQ(rec.messages, QStringList({"Nie podano nazwy warstwy do selekcji obiektów !"}));
    rec.messages.clear();

    // a layer in degrees: message, "Wykonaj" disabled; each time it is chosen
    dlg.controlledLayerBox()->setCurrentIndex(1);
    EXPECT_FALSE(dlg.runButton()->isEnabled());
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0],
              "Zasięg wybranej warstwy jest < 100. Prawdopodobnie warstwa jest w układzie WGS84.\r\n"
              "Proszę ponownie scalić warstwę z zaznaczoną opcją przeliczania układów.");
    rec.messages.clear();
    QCoreApplication::processEvents();
    // Setting the current index to the value it already has emits no signal, so the user's second
    // choice of the same entry is imitated by emitting the signal directly.
    emit dlg.controlledLayerBox()->activated(1); // chosen again from the list
    EXPECT_EQ(rec.messages.size(), 1);
    rec.messages.clear();

    // the plots: own item unchecked and locked, the earlier run's tracks offered unchecked, others checked
    dlg.controlledLayerBox()->setCurrentIndex(4);
    EXPECT_TRUE(dlg.runButton()->isEnabled());
    EXPECT_TRUE(rec.messages.isEmpty());
    // Item 0 holds the earlier run's tracks and item 4 the plots themselves. Both are unchecked,
    // but only the plots are locked, as the next line shows.
    EXPECT_EQ(checks(dlg.gpsLayerList()), QList<bool>({false, true, true, true, false}));
    EXPECT_EQ(enabled(dlg.gpsLayerList()), QList<bool>({true, true, true, true, false}));
    EXPECT_EQ(itemTexts(dlg.reportFieldList()),
              QStringList({"Adr_Les  =  Tekst", "POW  =  Liczba", "DZIALKA  =  Tekst", "ADR_ADM  =  Tekst"}));
    // The text fields start checked and the number field does not. "Adr_Les" is also locked, so
    // the user cannot take it out of the report.
    EXPECT_EQ(checks(dlg.reportFieldList()), QList<bool>({true, false, true, true}));
    EXPECT_EQ(enabled(dlg.reportFieldList()), QList<bool>({false, true, true, true}));
    // 12 selected points in K_pkt.shp
    EXPECT_EQ(dlg.onlySelectedBox()->text(), "Tylko selekcja (12 obiektów)");
    // The layers geo.shp and K_lin.shp are checked too but have no selected object, so the count
    // is 0 + 0 + 12. A count above zero enables the box without checking it.
    EXPECT_TRUE(dlg.onlySelectedBox()->isEnabled());
    EXPECT_FALSE(dlg.onlySelectedBox()->isChecked());
    // The click goes 8 pixels from the left edge, onto the check mark. The default is the middle
    // of the widget, which may lie beyond the label, where a check box ignores clicks.
    QTest::mouseClick(dlg.onlySelectedBox(), Qt::LeftButton, {},
                      QPoint(8, dlg.onlySelectedBox()->height() / 2));
    EXPECT_TRUE(dlg.OnlySelected());
    // checking a layer recounts and always unchecks the selection flag
    dlg.gpsLayerList()->item(0)->setCheckState(Qt::Checked);
    // The 12 points of K_pkt.shp and the one selected object of "_Trasa_Temp".
    EXPECT_EQ(dlg.onlySelectedBox()->text(), "Tylko selekcja (13 obiektów)");
    EXPECT_FALSE(dlg.onlySelectedBox()->isChecked());
    dlg.gpsLayerList()->item(0)->setCheckState(Qt::Unchecked);
    // With items 0 and 3 both unchecked, just the two layers without selected objects remain
    // checked. The count falls to 0 and the box is disabled again.
    dlg.gpsLayerList()->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dlg.onlySelectedBox()->text(), "Tylko selekcja (0 obiektów)");
    EXPECT_FALSE(dlg.onlySelectedBox()->isEnabled());

    // check 2: the controlled layer among the checked ones
    dlg.gpsLayerList()->item(4)->setCheckState(Qt::Checked);
    // Item 4 is locked for the user, but code can still set its check state. That is how the test
    // reaches this check at all.
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    EXPECT_EQ(rec.messages, QStringList({"Warstwa [dzialki.shp] - jest podwójnie przypisana !"}));
    rec.messages.clear();
    // check 3: nothing checked
    for (int i = 0; i < dlg.gpsLayerList()->count(); ++i)
        dlg.gpsLayerList()->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    EXPECT_EQ(rec.messages, QStringList({"Nie zaznaczono warstw przecinających !"}));

    // what the run takes
    std::vector<ReportField> fields = dlg.CheckedReportFields();
    // "Adr_Les", "DZIALKA" and "ADR_ADM"; the unchecked "POW" is left out. Name and type come back
    // apart, without the " = " shown in the list.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].Name, "Adr_Les");
    EXPECT_EQ(fields[0].TypeText, "Tekst");
    EXPECT_EQ(dlg.ControlledLayer(), "dzialki.shp");

    // settings written as the controls change
    QTest::mouseClick(dlg.extentOnlyBox(), Qt::LeftButton, {}, QPoint(8, dlg.extentOnlyBox()->height() / 2));
    // The file said false when the dialog was made, so one click turns the setting to 1.
    EXPECT_EQ(settingInt(config, "BuforExt"), 1);
    // A spin box clamps a value to its range, so reading -5 back shows that the range reaches
    // below zero. The analysis accepts negative widths.
    dlg.bufferWidthBox()->setValue(-5);
    EXPECT_EQ(settingInt(config, "Bufor"), -5);
    EXPECT_EQ(dlg.BufferWidth(), -5);
}

TEST(TfrmAnalizySel, RunFromTheDialogSavesOrCancels) {
    using fixture::plotLayer, fixture::addPlot, fixture::square, fixture::pointLayer, fixture::addPoint;
    QTemporaryDir dir;
    MapModel map;
    // The map owns both layers. These references stay in use through the two runs, which work on
    // the same objects.
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 1);       // crossed by the track
    addPlot(plots, square(5000, 5000, 100), 2); // far from everything
    VectorLayer& pts = pointLayer(map, "K_pkt");
    const char* times[] = {"08:00:00", "08:00:30", "08:01:00", "08:01:30", "08:02:00", "08:02:30"};
    // The points lie at x = -50, 0, 50, 100, 150 and 200, 30 seconds apart, so the track goes
    // right through plot 1 and never comes near plot 2.
    for (int i = 0; i < 6; ++i)
        addPoint(pts, -50 + 50.0 * i, 50, "Jan", times[i]);

    Recorder rec;
    TfrmAnalizySel dlg(dir.filePath("Config.ini"));
    dlg.setMessages(&rec);
    dlg.FillLayerLists(&map);
    dlg.show();
    dlg.controlledLayerBox()->setCurrentText("dzialki");
    // If the name were not in the list, the run would stop at its first check and the failures
    // further down would mislead.
    ASSERT_EQ(dlg.ControlledLayer(), "dzialki");
    ASSERT_TRUE(dlg.runButton()->isEnabled());

    QString proposed;
    bool buttonsOffDuringRun = false;
    const QString path = dir.filePath("raport.xlsx");
    // the dialog shows it is busy whenever the run lets events through (the
    // workbook's saving at the end moves no gauge), but not over the file
    // dialog's question nor under the run's messages
    auto busy = [&] { return dlg.testAttribute(Qt::WA_SetCursor) && dlg.cursor().shape() == Qt::BusyCursor; };
    int eventsBusy = 0, eventsIdle = 0;
    // With an interval of 0 the timer fires whenever events are processed, so it samples the
    // dialog's state each time the run lets events through.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.IsRunning()) ++(busy() ? eventsBusy : eventsIdle);
    });
    watch.start(0);
    // Starts as true, the failing value, so the test also fails if the question is never asked.
    bool busyAtQuestion = true;
    rec.onMessage = [&](const QString&) { EXPECT_FALSE(busy()); };
    // Stands in for the file dialog. It is called in the middle of the run, which makes it the
    // place to see whether the buttons are off.
    dlg.setReportPathChooser([&](const QString& name) {
        proposed = name;
        buttonsOffDuringRun =
            !dlg.runButton()->isEnabled() && !dlg.closeButton()->isEnabled() && dlg.IsRunning();
        busyAtQuestion = busy();
        return path;
    });
    // The whole run takes place inside this click, question and messages included, so its results
    // can be checked straight afterwards.
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    watch.stop();
    rec.onMessage = {};
    // For an index out of range, value() gives an empty string, so a run without messages fails
    // the comparison and does not crash.
    EXPECT_EQ(rec.messages.value(rec.messages.size() - 1), "Analiza zakończona.");
    EXPECT_TRUE(buttonsOffDuringRun);
    // At least one sample is needed, or the zero idle samples expected next would prove nothing.
    EXPECT_GT(eventsBusy, 0);
    EXPECT_EQ(eventsIdle, 0);
    EXPECT_FALSE(busyAtQuestion);
    EXPECT_FALSE(busy());
    EXPECT_TRUE(dlg.runButton()->isEnabled());
    EXPECT_TRUE(dlg.closeButton()->isEnabled());
    // The name holds the moment of the run, so only its form can be checked: eight digits, then
    // six.
    EXPECT_TRUE(QRegularExpression("^__Raport_\\d{8}_\\d{6}\\.xlsx$").match(proposed).hasMatch())
        << proposed.toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
    // The run leaves the uncovered objects selected: plot 1 was crossed and is not, plot 2 is.
    EXPECT_FALSE(plots.shapeByUid(1).isSelected());
    EXPECT_TRUE(plots.shapeByUid(2).isSelected());
    ASSERT_NE(map.layer("_Bufor_Temp"), nullptr);
    EXPECT_GT(map.layer("_Trasa_Temp")->liveCount(), 0u);

    // cancelling the save writes nothing and still ends the run
    QFile::remove(path);
    rec.messages.clear();
    dlg.setReportPathChooser([](const QString&) { return QString(); });
    QTest::mouseClick(dlg.runButton(), Qt::LeftButton);
    EXPECT_EQ(rec.messages, QStringList({"Analiza zakończona."}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(plots.shapeByUid(2).isSelected());
    // Hidden files are listed as well, so a temporary file left behind by an abandoned save would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Config.ini"}));
}
