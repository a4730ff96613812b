/*
 * Checks which title a message box shows: its own, the application's or the default. The boxes are
 * modal, so a timer reads and closes each one from inside its own event loop.
 */
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {
// Shows a box through `show` and returns the title it came up with.
template <typename Show> QString titleOfBox(Show show) {
    QString seen;
    // Must be queued before show(), which blocks until the box closes; the captured references
    // stay valid for the same reason.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->windowTitle();
            box->done(QMessageBox::Yes);
        }
    });
    show();
    return seen;
}
} // namespace

TEST(MessageBoxes, BoxesCarryTheApplicationsTitle) {
    MessageBoxes boxes; // as the subsystems' dialogs make them
    // Set after the boxes object was made, so the title has to be looked up when a box is shown.
    SetApplicationTitle(QStringLiteral("Tolvena - Trakvis :: ver. 1.0.9"));
    EXPECT_EQ(titleOfBox([&] { boxes.showMessage("a"); }), "Tolvena - Trakvis :: ver. 1.0.9");
    EXPECT_EQ(titleOfBox([&] { boxes.showError("b"); }), "Tolvena - Trakvis :: ver. 1.0.9");
    EXPECT_EQ(titleOfBox([&] { boxes.askYesNo({}, "c"); }), "Tolvena - Trakvis :: ver. 1.0.9");
    EXPECT_EQ(titleOfBox([&] { boxes.askYesNo("Pytanie", "d"); }), "Pytanie");
    MessageBoxes own(nullptr, "Scalanie");
    EXPECT_EQ(titleOfBox([&] { own.showMessage("e"); }), "Scalanie");
    SetApplicationTitle({});
    EXPECT_EQ(titleOfBox([&] { boxes.showMessage("f"); }), "Trakvis");
}
