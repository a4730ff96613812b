#pragma once
// Base of the program's tool windows: a window moved within PosOffset pixels
// of a screen edge sticks to that edge (a negative left or top becomes 0).
#include <QDialog>
#include <QPoint>
#include <QSize>

namespace trakvis {

// Where a window asked to move to `requested` lands: within `offset` pixels of
// a screen edge it sticks to that edge. Coordinates relative to the screen.
QPoint snapWindowPosition(QPoint requested, QSize window, QSize screen, int offset);

class TFormPosition : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int PosOffset READ posOffset WRITE setPosOffset)
public:
    explicit TFormPosition(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    int posOffset() const { return mPosOffset; }
    void setPosOffset(int pixels) { mPosOffset = pixels; }

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    int mPosOffset = 20;
    bool mSnapping = false;
};

} // namespace trakvis
