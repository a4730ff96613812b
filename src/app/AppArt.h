#pragma once
// The program's pictures: the icon list of the actions (by number) and the
// seven map cursors (by number), drawn from our own SVG resources.
#include <QCursor>
#include <QIcon>
#include <map>

namespace trakvis::app {

class ImageListGis {
public:
    ImageListGis();
    // Icon `number` of the list; a null icon for -1 or an unknown number.
    QIcon icon(int number) const;
    static constexpr int count = 27;

private:
    std::map<int, QIcon> mIcons;
};

// Cursor numbers as the tools use them.
enum CursorId : int {
    crInfo = 50,
    crSmoothZoom = 51,
    crPan = 53,
    crRuler = 54,
    crArea = 55,
    crZoomRect = 59,
    crSelect = 61
};

class CursorSet {
public:
    // Loads and registers the cursors in the order 50, 51, 59, 53, 61, 55, 54.
    CursorSet();
    // Unknown numbers give the plain arrow.
    QCursor cursor(int number) const;
    // The grabbing hand shown before any tool is chosen.
    static QCursor grabbingHand() { return QCursor(Qt::OpenHandCursor); }
    QPoint hotSpot(int number) const;

private:
    std::map<int, QCursor> mCursors;
};

} // namespace trakvis::app
