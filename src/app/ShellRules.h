#pragma once
// Small rules of the main window that need no window: the scale box's input,
// the coordinate read-out and edge scrolling with Ctrl+wheel.
#include "gis/Geometry.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace trakvis::app {

// The scale box takes only digits, Backspace and Enter; `text` is what the key types.
bool scaleBoxAcceptsKey(const QString& text);
// The denominator typed into the scale box (spaces removed); none unless a positive integer.
std::optional<qint64> parseScaleDenominator(const QString& text);
// What the box shows for the viewer's scale text "1:N": N (the text without its first two characters).
QString scaleBoxText(const QString& viewerScaleText);

// "X: 123,45  Y: 678,90" with the locale's decimal separator.
QString coordinateText(gis::Point p);

// Ctrl+wheel near the map's edges: -1/0/+1 lines horizontally (+1 = right)
// and vertically (+1 = down), for a mouse at `pos` in a client area of `client`.
struct EdgeScroll {
    int dx = 0;
    int dy = 0;
};
EdgeScroll edgeScroll(QPoint pos, QSize client, int wheelDelta, int margin = 40);

} // namespace trakvis::app
