// The selection tools opened from the main window: the actions, the
// information tool and the messages without a chosen layer.
#include "SelectionFixture.h"
#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"
#include "common/ProgramWindow.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "selection/TfrmInfoOb.h"
#include "selection/TfrmSearchInLayer.h"
#include "selection/TfrmSelMenager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace trakvis;

TEST(SelectionInProgram, ActionsAndInformationTool) {
    ProgramWindow program(false);
    ASSERT_TRUE(program.exposed);
    TfrmTrakvis& w = *program.window;
    RecordingMessages& msgs = program.msgs;
    gis::VectorLayer* plots = w.mapModel().add(selfix::plotLayer("Lasy")).take();
    w.viewer().showFullExtent();
    QAction* search = w.actions().action(ActionId::acSelLayer);
    QAction* manager = w.actions().action(ActionId::acSelMenager);
    QAction* save = w.actions().action(ActionId::acSaveSel);
    QAction* info = w.actions().action(ActionId::acInfoOb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isEnabled(); }, 2000));

    QTimer guard; // a window the test cannot close would wait for ever
    guard.setInterval(20000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(0);
    });
    guard.start();

    // without a layer chosen in the legend
    w.legend().setChosenLayer(nullptr);
    if (!w.currentLayer()) {
        save->trigger();
        EXPECT_EQ(msgs.messages, QStringList({"Brak zaznaczonej warstwy wektorowej w legendzie !"}));
        msgs.messages.clear();
    }
    w.legend().setChosenLayer(plots);
    ASSERT_EQ(w.currentLayer(), plots);
    save->trigger(); // nothing selected: no dialog
    EXPECT_EQ(msgs.messages, QStringList({"Lasy - Brak obiektów w selekcji !"}));
    msgs.messages.clear();

    // the search, opened with the current layer; the manager opens after the search
    bool seen = false;
    QTimer::singleShot(0, [&] {
        TfrmSearchInLayer* dlg = TfrmSearchInLayer::existing();
        ASSERT_TRUE(dlg);
        seen = true;
        EXPECT_EQ(dlg->layerBox()->currentText(), "Lasy");
        dlg->fieldBox()->setFocus();
        QTest::keyClick(dlg->fieldBox(), Qt::Key_Down); // NAZWA
        QTest::keyClicks(dlg->valueBox()->lineEdit(), "Sosna");
        QTest::mouseClick(dlg->searchButton(), Qt::LeftButton);
        TfrmSelMenager* mgr = TfrmSelMenager::existing();
        ASSERT_TRUE(mgr);
        EXPECT_TRUE(mgr->isVisible());
        EXPECT_EQ(mgr->countText(), "1");
        dlg->close();
    });
    search->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(TfrmSearchInLayer::existing());
    EXPECT_EQ(plots->selectedCount(), 1u);

    // the manager's action with the manager open after a search: refreshed, not made modal
    TfrmSelMenager* mgr = TfrmSelMenager::existing();
    ASSERT_TRUE(mgr);
    plots->setSelected(0, true);
    manager->trigger();
    EXPECT_EQ(TfrmSelMenager::existing(), mgr);
    EXPECT_EQ(mgr->countText(), "2");
    EXPECT_FALSE(mgr->isModal());
    mgr->close();

    // the information tool on the third plot (x 400..500)
    info->trigger();
    const QPoint at = w.viewer().mapToScreen({450, 50}).toPoint();
    QTest::mouseMove(&w.viewer(), at);
    QTest::mouseClick(&w.viewer(), Qt::LeftButton, {}, at);
    TfrmInfoOb* ob = TfrmInfoOb::existing();
    ASSERT_TRUE(ob);
    EXPECT_TRUE(ob->isVisible());
    EXPECT_EQ(ob->windowTitle(), "Lasy ID: 3");
    EXPECT_TRUE(msgs.messages.isEmpty()) << msgs.messages.join('\n').toStdString();
    // a press that no move came before describes the object under the press
    QTest::mousePress(&w.viewer(), Qt::LeftButton, {}, w.viewer().mapToScreen({850, 50}).toPoint());
    QTest::mouseRelease(&w.viewer(), Qt::LeftButton, {}, w.viewer().mapToScreen({850, 50}).toPoint());
    EXPECT_EQ(ob->windowTitle(), "Lasy ID: 5");
    ob->hide();
}
