// The program as it starts: every action of the main window runs a handler.
#include "app/ActionCatalogue.h"
#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"
#include "common/RecordingMessages.h"

#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trakvis;

TEST(ActionWiring, EveryActionOfTheMainWindowHasAHandler) {
    QTemporaryDir dir;
    RecordingMessages msgs;
    TfrmTrakvis::Options o;
    o.appDir = dir.path();
    o.messages = &msgs;
    o.startupChooser = false;
    TfrmTrakvis w(o);
    wireDialogs(w);
    for (ActionId id : app::allActions()) {
        const app::ActionDef& d = app::actionDef(id);
        EXPECT_TRUE(w.actions().hasHandler(id)) << d.name.toStdString();
        QAction* a = w.actions().action(id);
        ASSERT_NE(a, nullptr) << d.name.toStdString();
        EXPECT_EQ(a->objectName(), d.name);
    }
    // Every action object the window names as one of ours is in the table.
    for (const QAction* a : w.findChildren<QAction*>())
        if (a->objectName().startsWith(QLatin1String("ac")))
            EXPECT_NE(app::findAction(a->objectName()), nullptr) << a->objectName().toStdString();
}
