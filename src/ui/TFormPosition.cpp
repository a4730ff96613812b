/*
 * Computes the snapped place in screen-relative coordinates and, after each move of a top-level
 * window, moves it again if that place differs.
 */
#include "ui/TFormPosition.h"

#include <QMoveEvent>
#include <QScreen>

namespace trakvis {

QPoint snapWindowPosition(QPoint requested, QSize window, QSize screen, int offset) {
    int x = requested.x(), y = requested.y();
    if (x < offset) x = 0;
    // With screen width 1000, window 300 and offset 20, x 690 exceeds 680 and becomes 700; so does
    // x 900, which would run off the screen.
    if (x > screen.width() - window.width() - offset) x = screen.width() - window.width();
    if (y < offset) y = 0;
    if (y > screen.height() - window.height() - offset) y = screen.height() - window.height();
    return {x, y};
}

TFormPosition::TFormPosition(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void TFormPosition::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Window managers move windows without asking first, so the snap follows the move.
    if (mSnapping || !isWindow()) return;
    QScreen* s = screen();
    if (!s) return;
    const QRect sg = s->geometry();
    const QPoint requested = pos() - sg.topLeft();
    const QPoint snapped = snapWindowPosition(requested, frameGeometry().size(), sg.size(), mPosOffset);
    if (snapped == requested) return;
    // move() can re-enter moveEvent(), which this flag stops.
    mSnapping = true;
    move(snapped + sg.topLeft());
    mSnapping = false;
}

} // namespace trakvis
