/*
 * Drives the selection windows as a user would, with key presses and mouse clicks on real widgets,
 * then checks their texts, the selected shapes and the visible map extent. Control runs from the
 * search dialog, which selects shapes in a layer, to the manager, which lists them and zooms the
 * viewer, and on to the information window for one object. The manager and the information window
 * are single instances reached through static calls, so one left open by a test would still be
 * there for the next. Messages go to a recorder instead of the screen, and the saving tests write
 * only into temporary folders.
 */
#include "SelectionFixture.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/MapModel.h"
#include "gisui/MapViewer.h"
#include "selection/TSaveDlg.h"
#include "selection/TfrmInfoOb.h"
#include "selection/TfrmSearchInLayer.h"
#include "selection/TfrmSelMenager.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {

// The model is declared before the viewer, so on destruction the viewer goes first, while the
// model it points to still exists.
struct Map {
    MapModel model;
    MapViewer viewer;
    VectorLayer* plots = nullptr;
    Map() {
        auto aux = std::make_unique<VectorLayer>("_pomiar");
        // This layer is added last, so it would head the top-first layer lists if a window failed
        // to leave internal layers out.
        aux->setInternal(true);
        // A plain pointer to a layer held by the model; it is valid only as long as the layer
        // stays there.
        plots = model.add(selfix::plotLayer("Lasy")).take();
        auto pts = std::make_unique<VectorLayer>("Punkty");
        pts->setDeclaredType(ShapeType::Point);
        pts->addField("NR", FieldType::Number, 5);
        pts->addPoint({50, 50}).setValue(0, 1);
        EXPECT_TRUE(model.add(std::move(pts)).ok());
        EXPECT_TRUE(model.add(std::move(aux)).ok());
        viewer.setModel(&model);
        viewer.resize(400, 300);
        viewer.show();
        viewer.showFullExtent();
    }
};

// A uid is the shape index plus one, so selected indexes 3 and 4 come back as {4, 5}, in rising
// order.
std::vector<std::int64_t> selectedUids(const VectorLayer& l) {
    std::vector<std::int64_t> out;
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
        if (l.isSelected(i)) out.push_back(i + 1);
    return out;
}

QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Chooses an item of a drop-down list with the keyboard, as a user does.
void chooseByKeys(QComboBox* c, const QString& text) {
    // Home gives a known start even when nothing is chosen yet, and the guard ends the walk after
    // count() steps if the text is missing. Key presses also raise the signals of a user's choice,
    // which setCurrentIndex would not. The ASSERT leaves only this helper, so after a failed
    // choice the calling test still goes on.
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Home);
    for (int guard = 0; c->currentText() != text && guard < c->count(); ++guard)
        QTest::keyClick(c, Qt::Key_Down);
    ASSERT_EQ(c->currentText(), text);
}

// Closing only queues the window's deletion, so the queued deletion is carried out here by hand;
// otherwise existing() could still return the old window. Call it before the viewer and model of
// the test go out of scope.
void closeManager() {
    if (auto* m = TfrmSelMenager::existing()) {
        m->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

TEST(TfrmSearchInLayer, ListsChoosesAndSearches) {
    Map map;
    RecordingMessages messages;
    {
        TfrmSearchInLayer dlg(messages);
        // The name has to be set before FillLayers, which makes the choice. Letter case is
        // ignored: "lasy" finds "Lasy".
        dlg.setPreferredLayerName("lasy");
        dlg.FillLayers(&map.viewer);
        EXPECT_EQ(dlg.windowTitle(), "Szukaj według atrybutów warstwy");
        EXPECT_EQ(items(dlg.layerBox()), QStringList({"Punkty", "Lasy"})); // top first, no internal layer
        EXPECT_EQ(dlg.layerBox()->currentText(), "Lasy");
        // The plot layer has a sixth field, GID, which this dialog leaves out although the manager
        // and the information window show it.
        EXPECT_EQ(items(dlg.fieldBox()), QStringList({"NAZWA", "ODDZ", "POW", "ZNAK", "DATA"}));
        EXPECT_EQ(dlg.fieldBox()->currentIndex(), -1);
        EXPECT_EQ(items(dlg.extentBox()), QStringList({"Zasięg warstwy", "Zasięg okna mapy"}));
        EXPECT_EQ(dlg.selectionTypeBox()->currentText(), "Nowy zestaw");
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

        chooseByKeys(dlg.fieldBox(), "ODDZ");
        EXPECT_EQ(items(dlg.operationBox()), QStringList({"=", "<>", ">", ">=", "<", "<="}));
        EXPECT_EQ(dlg.operationBox()->currentText(), "=");
        // The field is numeric, yet its distinct values are listed in text order, which puts 9
        // after 12.
        EXPECT_EQ(items(dlg.valueBox()), QStringList({"10", "11", "12", "9"}));
        chooseByKeys(dlg.operationBox(), ">");
        QTest::keyClicks(dlg.valueBox()->lineEdit(), "10");
        QTest::mouseClick(dlg.searchButton(), Qt::LeftButton);
        // The comparison is numeric: 11 and 12 are the listed values above 10, giving two plots.
        // Compared as text, "9" would also be greater than "10" and its plot would be selected
        // too.
        EXPECT_EQ(selectedUids(*map.plots), std::vector<std::int64_t>({4, 5}));
        // the manager opens on the searched layer; the dialog stays open
        TfrmSelMenager* mgr = TfrmSelMenager::existing();
        ASSERT_TRUE(mgr);
        EXPECT_TRUE(mgr->isVisible());
        EXPECT_FALSE(mgr->isModal());
        EXPECT_EQ(mgr->layerBox()->currentText(), "Lasy");
        EXPECT_EQ(mgr->countText(), "2");
        EXPECT_TRUE(dlg.isVisible());

        // a value that is no number is refused and changes nothing
        dlg.valueBox()->lineEdit()->clear();
        // The typed text is also the name of the searched field, so this shows as well that a
        // value is not read as a reference to a field.
        QTest::keyClicks(dlg.valueBox()->lineEdit(), "ODDZ");
        QTest::mouseClick(dlg.searchButton(), Qt::LeftButton);
        EXPECT_EQ(messages.errors, QStringList({"Wartość nie jest liczbą: ODDZ"}));
        EXPECT_EQ(selectedUids(*map.plots), std::vector<std::int64_t>({4, 5}));

        // a text field: equality only, values sorted as text; removing from the set
        chooseByKeys(dlg.fieldBox(), "NAZWA");
        EXPECT_EQ(items(dlg.operationBox()), QStringList({"=", "<>"}));
        EXPECT_TRUE(dlg.valueBox()->currentText().isEmpty());
        chooseByKeys(dlg.selectionTypeBox(), "Usuń z zestawu");
        // The apostrophe must reach the comparison as plain text and not end a quoted value early.
        // Of the set {4, 5} only plot 4 has this name, so removing it leaves {5}.
        QTest::keyClicks(dlg.valueBox()->lineEdit(), "O'Brien");
        QTest::mouseClick(dlg.searchButton(), Qt::LeftButton);
        EXPECT_EQ(selectedUids(*map.plots), std::vector<std::int64_t>({5}));
        EXPECT_EQ(mgr->countText(), "1"); // rebuilt by the search

        // choosing another layer refills the fields and clears the value
        chooseByKeys(dlg.layerBox(), "Punkty");
        EXPECT_EQ(items(dlg.fieldBox()), QStringList({"NR"}));
        EXPECT_TRUE(dlg.valueBox()->currentText().isEmpty());
    }
    // The manager outlives the dialog's block, but it works on map.viewer and so must be gone
    // before map is destroyed.
    closeManager();
}

TEST(TfrmSelMenager, ListsStepsZoomsAndShowsInformation) {
    Map map;
    // Indexes 1 and 3 are uids 2 and 4, which become rows 0 and 1 of the manager's list.
    for (std::uint32_t i : {1u, 3u})
        map.plots->setSelected(i, true);
    TfrmSelMenager* mgr = TfrmSelMenager::showAfterSearch(map.viewer, "LASY");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mgr));
    EXPECT_EQ(mgr->windowTitle(), "Menadżer selekcji");
    EXPECT_EQ(items(mgr->layerBox()), QStringList({"Punkty", "Lasy"}));
    EXPECT_EQ(mgr->list()->model()->rowCount(), 2);
    EXPECT_EQ(mgr->list()->model()->index(0, 0).data().toString(), "2");
    EXPECT_EQ(mgr->countText(), "2");
    // The totals cover both selected plots and use a decimal comma. They fit two squares with a
    // side of 100: 2 x 10000 square metres is 200 ar, and 2 x 400 of outline is 800.
    EXPECT_EQ(mgr->areaText(), "200,00");
    EXPECT_EQ(mgr->lengthText(), "800,00");
    EXPECT_EQ(items(mgr->fieldBox()).last(), "GID"); // the manager lists GID too

    auto* prior = mgr->findChild<QPushButton*>("btnPrior");
    auto* next = mgr->findChild<QPushButton*>("btnNext");
    auto* zoom = mgr->findChild<QPushButton*>("btnZoomTo");
    auto* info = mgr->findChild<QToolButton*>("sbtnInfoObj");
    ASSERT_TRUE(prior && next && zoom && info);
    const Extent before = map.viewer.visibleExtent();
    QTest::mouseClick(prior, Qt::LeftButton); // nothing chosen: nothing happens
    EXPECT_EQ(map.viewer.visibleExtent(), before);
    QTest::mouseClick(next, Qt::LeftButton); // nothing chosen: the first line
    EXPECT_EQ(mgr->list()->currentIndex().row(), 0);
    // the object's extent widened by 50 on every side is in view, fitted to the window
    const Extent want = map.plots->shapeExtent(1).grown(50);
    const Extent shown = map.viewer.visibleExtent();
    EXPECT_NEAR(shown.center().x, want.center().x, 1e-6);
    EXPECT_NEAR(shown.center().y, want.center().y, 1e-6);
    // Fitting keeps the window's proportions, so only one dimension has to match. A square extent
    // in a 4:3 window, for example, fills the height and leaves spare width.
    EXPECT_TRUE(std::abs(shown.width() - want.width()) < 1e-6 ||
                std::abs(shown.height() - want.height()) < 1e-6);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(mgr->list()->currentIndex().row(), 1);
    QTest::mouseClick(next, Qt::LeftButton); // the last line stays
    EXPECT_EQ(mgr->list()->currentIndex().row(), 1);

    // The button acts on the current line, row 1, which is uid 4.
    QTest::mouseClick(info, Qt::LeftButton);
    TfrmInfoOb* ob = TfrmInfoOb::existing();
    ASSERT_TRUE(ob);
    EXPECT_TRUE(ob->isVisible());
    EXPECT_EQ(ob->windowTitle(), "Lasy ID: 4");

    QTest::mouseClick(zoom, Qt::LeftButton);
    const Extent all = map.viewer.visibleExtent();
    const Extent sel = mgr->selectionExtent();
    // Unlike the step to one object, this extent has no margin. It spans the whole selection, 500
    // wide and 100 high, so in a 4:3 window the width is the side that fits exactly.
    EXPECT_EQ(sel, Extent::of(200, 0, 700, 100));
    EXPECT_TRUE(std::abs(all.width() - sel.width()) < 1e-6 || std::abs(all.height() - sel.height()) < 1e-6);

    // choosing a field gives uid=value lines in the same order
    chooseByKeys(mgr->fieldBox(), "NAZWA");
    EXPECT_EQ(mgr->list()->model()->index(1, 0).data().toString(), "4=O'Brien");
    // another layer clears the field choice
    chooseByKeys(mgr->layerBox(), "Punkty");
    EXPECT_EQ(mgr->fieldBox()->currentIndex(), -1);
    EXPECT_EQ(mgr->countText(), "0");
    EXPECT_EQ(mgr->areaText(), "0,00");
    closeManager();
    EXPECT_FALSE(TfrmSelMenager::existing());
    // the information window lent to the manager outlives it
    ASSERT_TRUE(TfrmInfoOb::existing());
    EXPECT_EQ(TfrmInfoOb::existing(), ob);
    EXPECT_FALSE(ob->isVisible());
}

TEST(TfrmSelMenager, HundredThousandSelectedListAtOnce) {
    MapModel model;
    auto pts = std::make_unique<VectorLayer>("gps");
    pts->setDeclaredType(ShapeType::Point);
    pts->addField("TLV_USER", FieldType::Text, 20);
    pts->reserve(100000, 100000);
    // The points form a grid of 1000 columns and 100 rows; integer division gives the row, so
    // index 99999 lies at (999, 99).
    for (int i = 0; i < 100000; ++i)
        pts->addPoint({double(i % 1000), double(i / 1000)}).setValue(0, QStringLiteral("Jan"));
    // Nothing is selected yet, so one inversion selects all 100000 points. It is done before the
    // layer is moved into the model, which leaves pts empty.
    pts->invertSelection();
    EXPECT_TRUE(model.add(std::move(pts)).ok());
    MapViewer viewer;
    viewer.setModel(&model);
    TfrmSelMenager* mgr = TfrmSelMenager::showAfterSearch(viewer, "gps");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mgr));
    EXPECT_EQ(mgr->countText(), "100000");
    EXPECT_EQ(mgr->list()->model()->rowCount(), 100000);
    chooseByKeys(mgr->fieldBox(), "TLV_USER");
    EXPECT_EQ(mgr->list()->model()->index(99999, 0).data().toString(), "100000=Jan");
    // removing the layer leaves an empty list, never a dangling one
    model.remove("gps");
    EXPECT_EQ(mgr->list()->model()->rowCount(), 0);
    closeManager();
}

TEST(TfrmInfoOb, GridAndGeometryOfOneObjectAfterAnother) {
    Map map;
    // instance() creates the window when there is none, whereas existing() only reports one that
    // is already there.
    TfrmInfoOb* ob = TfrmInfoOb::instance();
    ob->ShowObjectInfo(map.plots->shape(3));
    QTableWidget* grid = ob->grid();
    ASSERT_EQ(grid->rowCount(), 7); // six fields and a trailing empty row
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Wartość");
    EXPECT_EQ(grid->item(0, 1)->text(), "O'Brien");
    EXPECT_EQ(grid->item(5, 0)->text(), "GID");
    EXPECT_EQ(grid->item(5, 1)->text(), "4");
    EXPECT_EQ(grid->columnWidth(1), 105);
    EXPECT_TRUE(ob->geometryText()->toPlainText().contains("Powierzchnia: 100,00 [ar]"));
    // a layer with fewer fields leaves nothing of the earlier object
    ob->ShowObjectInfo(map.model.layer("Punkty")->shape(0));
    EXPECT_EQ(ob->windowTitle(), "Punkty ID: 1");
    // One field, NR, plus the empty last row. There is no GID row, so GID above is a field of the
    // plot layer itself and not something the window adds.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), "1");
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(grid->item(1, c)->text().isEmpty());
    EXPECT_TRUE(ob->geometryText()->toPlainText().contains("Typ obiektu: Punkt"));
    auto* ok = ob->findChild<QPushButton*>("btnOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(ob->isVisible());
    EXPECT_EQ(TfrmInfoOb::instance(), ob); // kept and reused
}

TEST(TSaveDlg, SuppliesTheExtensionAndRefusesAnExistingFile) {
    QTemporaryDir tmp;
    // The file that the typed name "wynik" leads to once the .mif extension of the chosen filter
    // is supplied.
    testutil::writeFile(tmp.filePath("wynik.mif"), "old");
    RecordingMessages messages;
    TSaveDlg dlg(messages, "Lasy_Selekcja");
    dlg.setDirectory(tmp.path());
    EXPECT_EQ(dlg.windowTitle(), "Zapisz selekcję jako ...");
    EXPECT_EQ(dlg.selectedNameFilter(), "ArcView Shape (*.shp)");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // This is the object name of the name field inside Qt's own file dialog; a native system
    // dialog would have no such child to find.
    auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Lasy_Selekcja");
    dlg.selectNameFilter("Plik wymiany MapInfo (*.mif)");
    name->clear();
    QTest::keyClicks(name, "wynik");
    // The dialog was opened with show(), not exec(), so Return is handled during this call and the
    // outcome can be checked on the next line.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(messages.messages,
              QStringList({"Plik o podanej nazwie już istnieje. Proszę podać inną nazwę !"}));
    EXPECT_TRUE(dlg.isVisible());
    name->clear();
    QTest::keyClicks(name, "nowy");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Both paths are cleaned first, so a difference in separators or a redundant part does not
    // fail the comparison.
    EXPECT_EQ(QDir::cleanPath(dlg.chosenPath()), QDir::cleanPath(tmp.filePath("nowy.mif")));
    EXPECT_EQ(dlg.chosenFormat(), VectorFormat::Mif);
}

TEST(TSaveDlg, KeepsAskingForANameOfTheChosenFormat) {
    QTemporaryDir tmp;
    RecordingMessages messages;
    TSaveDlg dlg(messages, "Lasy_Selekcja");
    dlg.setDirectory(tmp.path());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    // the shapefile entry is chosen; a ".mif" name is not taken for it
    name->clear();
    QTest::keyClicks(name, "wynik.mif");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].contains("rozszerzenia .shp")) << messages.messages[0].toStdString();
    EXPECT_TRUE(dlg.isVisible());
    name->clear();
    // An extension that already fits the format is kept as typed and not added twice.
    QTest::keyClicks(name, "wynik.shp");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(QDir::cleanPath(dlg.chosenPath()), QDir::cleanPath(tmp.filePath("wynik.shp")));
    EXPECT_EQ(dlg.chosenFormat(), VectorFormat::Shapefile);
}

TEST(SaveSelectionAs, NothingSelectedSavedAndFailed) {
    QTemporaryDir tmp;
    auto l = selfix::plotLayer("Lasy");
    RecordingMessages messages;
    bool asked = false;
    // Stands in for the save dialog: it checks the proposed name, records that it was asked and
    // returns a fixed choice.
    const SaveAsker ask = [&](const QString& proposed) {
        asked = true;
        EXPECT_EQ(proposed, "Lasy_Selekcja");
        return SaveChoice{tmp.filePath("s.shp"), VectorFormat::Shapefile};
    };
    SaveSelectionAs(*l, "Lasy_Selekcja", messages, nullptr, ask);
    EXPECT_FALSE(asked); // no dialog without a selection
    EXPECT_EQ(messages.messages, QStringList({"Lasy - Brak obiektów w selekcji !"}));
    for (std::uint32_t i : {0u, 1u, 2u})
        l->setSelected(i, true);
    // The recorder accumulates, so it is emptied before each further save to let the exact list
    // comparisons see only that save's messages.
    messages.messages.clear();
    SaveSelectionAs(*l, "Lasy_Selekcja", messages, nullptr, ask);
    EXPECT_EQ(messages.messages, QStringList({"Zapis zakończony powodzeniem. Zapisano: [3] obiektów"}));
    for (const char* f : {"s.shp", "s.shx", "s.dbf", "s.shp.ini"})
        EXPECT_TRUE(QFile::exists(tmp.filePath(f))) << f;
    // a failure is reported with the file, never as a success
    messages.messages.clear();
    const SaveAsker nowhere = [&](const QString&) {
        // The folder "brak" is never created, so the file cannot be opened for writing.
        return SaveChoice{tmp.filePath("brak/s.shp"), VectorFormat::Shapefile};
    };
    SaveSelectionAs(*l, "Lasy_Selekcja", messages, nullptr, nowhere);
    EXPECT_TRUE(messages.messages.isEmpty());
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QDir::toNativeSeparators(tmp.filePath("brak/s.shp"))));
}
