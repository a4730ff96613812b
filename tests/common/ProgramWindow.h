#pragma once
// The main window as a user meets it: a program directory of its own, the
// messages recorded (errors among them, as a plain message box shows them),
// shown on the screen and every action wired to its window.
#include "app/DialogWiring.h"
#include "app/TfrmTrakvis.h"
#include "common/RecordingMessages.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct ProgramWindow {
    // `answer`: what every question gets.
    explicit ProgramWindow(bool answer) {
        msgs.answer = answer;
        msgs.errorsApart = false;
        trakvis::TfrmTrakvis::Options o;
        o.appDir = app.path();
        o.messages = &msgs;
        o.startupChooser = false;
        window = std::make_unique<trakvis::TfrmTrakvis>(o);
        window->resize(900, 600);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
        trakvis::wireDialogs(*window);
    }

    QTemporaryDir app;
    RecordingMessages msgs;
    std::unique_ptr<trakvis::TfrmTrakvis> window; // last: goes first
    bool exposed = false;
};
