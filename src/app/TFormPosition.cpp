/*
 * Corrects a top-level dialog's position after each move, using the snap rule and the current
 * screen.
 */
#include "app/TFormPosition.h"

#include "app/ShellRules.h"

#include <QMoveEvent>
#include <QScreen>

TFormPosition::TFormPosition(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TFormPosition::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Window managers move windows without asking first, so the snap follows the move.
    if (mSnapping || !isWindow()) return;
    QScreen* s = screen();
    if (!s) return;
    const QRect sg = s->geometry();
    // Snapping works relative to the screen: x 1930 on a screen starting at 1920 becomes 10.
    const QPoint requested = pos() - sg.topLeft();
    const QPoint snapped = app::snapWindowPosition(requested, frameGeometry().size(), sg.size(), mPosOffset);
    if (snapped == requested) return;
    // move() can re-enter this handler; the flag stops a second snap.
    mSnapping = true;
    move(snapped + sg.topLeft());
    mSnapping = false;
}
