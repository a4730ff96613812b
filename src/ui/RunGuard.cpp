/*
 * Counts a run from begin() to finish(), which Scope pairs up, and meanwhile swallows the dialog's
 * close and Esc events in an event filter. Buttons and guard are held through QPointer, so either
 * may be deleted during the run.
 */
#include "ui/RunGuard.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>

namespace trakvis {

RunGuard::RunGuard(QDialog& dialog) : QObject(&dialog) {
    dialog.installEventFilter(this);
}

void RunGuard::addButtons(std::initializer_list<QWidget*> buttons) {
    for (QWidget* b : buttons)
        if (b) mButtons.push_back({b, b->isEnabled()});
}

void RunGuard::begin() {
    mRunning = true;
    for (Button& b : mButtons) {
        if (!b.widget) continue;
        // Read afresh for each run, because a button's state may have changed since addButtons().
        b.wasEnabled = b.widget->isEnabled();
        b.widget->setEnabled(false);
    }
}

void RunGuard::finish() {
    // A repeated finish() must not put old button states back over later changes.
    if (!mRunning) return;
    mRunning = false;
    for (const Button& b : mButtons)
        if (b.widget) b.widget->setEnabled(b.wasEnabled);
}

bool RunGuard::eventFilter(QObject* watched, QEvent* event) {
    if (mRunning) {
        if (event->type() == QEvent::Close) {
            // an accepted close event would close the dialog even though it was filtered out
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

RunGuard::Scope::Scope(RunGuard& guard) : mGuard(&guard) {
    guard.begin();
}

void RunGuard::Scope::end() {
    if (mGuard) mGuard->finish();
    mGuard = nullptr;
}

} // namespace trakvis
