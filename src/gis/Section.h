#pragma once
// Drawing parameters of a vector layer: an ordered list of sections. A shape
// is drawn by every visible section whose query it meets (an empty query meets
// every shape). Colours are QColor; an invalid QColor means "no colour".
#include <QColor>
#include <QString>
#include <limits>

namespace gis {

enum class LinePattern : unsigned char { Solid = 0, Transparent, Dash, Dot, DashDot, DashDotDot };
// Numbers as stored in settings files; ForwardDiagonal is the hatch "4".
enum class AreaPattern : unsigned char {
    Solid = 0,
    Transparent = 1,
    Horizontal = 2,
    Vertical = 3,
    ForwardDiagonal = 4,
    BackwardDiagonal = 5,
    Cross = 6,
    DiagonalCross = 7
};
enum class MarkerStyle : unsigned char { Box = 0, Circle, Cross, DiagCross, TriangleUp, TriangleDown };
enum class LabelPosition : unsigned char { UpRight = 0, UpCenter, MiddleRight, MiddleCenter, DownCenter };

struct LineParams {
    QColor color = QColor(0, 0, 0);
    LinePattern pattern = LinePattern::Solid;
    int width = 1; // screen pixels
    bool showLegend = true;
    QColor outlineColor; // invalid: no outline
    int outlineWidth = 0;
    friend bool operator==(const LineParams&, const LineParams&) = default;
};

struct AreaParams {
    QColor color = QColor(192, 192, 192);
    AreaPattern pattern = AreaPattern::Solid;
    QColor outlineColor = QColor(0, 0, 0);
    LinePattern outlinePattern = LinePattern::Solid;
    int outlineWidth = 1; // screen pixels
    bool showLegend = true;
    friend bool operator==(const AreaParams&, const AreaParams&) = default;
};

struct MarkerParams {
    QColor color = QColor(255, 0, 0);
    QColor outlineColor = QColor(0, 0, 0);
    MarkerStyle style = MarkerStyle::Box;
    int size = 4; // screen pixels; 0 draws nothing
    bool showLegend = true;
    friend bool operator==(const MarkerParams&, const MarkerParams&) = default;
};

struct LabelParams {
    QString field; // empty: no labels
    QColor color = QColor(0, 0, 0);
    int fontSize = 8; // points
    int width = 0;    // pixels reserved for the text, 0 = as needed
    LabelPosition position = LabelPosition::UpRight;
    bool visible = true;
    friend bool operator==(const LabelParams&, const LabelParams&) = default;
};

// Colouring by a numeric field over a range in zones ("render" parameters):
// value v in [minValue, maxValue] falls in one of `zones` equal zones, coloured
// from startColor to endColor; outside the range or null: defaultColor.
// Applies to the line colour of lines, the area colour of polygons and the
// marker colour of points.
struct RenderParams {
    QString expression; // field name; empty: no thematic colouring
    double minValue = 0;
    double maxValue = 0;
    int zones = 0;
    QColor startColor;
    QColor endColor;
    QColor defaultColor = QColor(0, 0, 0);
    bool active() const { return !expression.isEmpty() && zones > 0; }
    friend bool operator==(const RenderParams&, const RenderParams&) = default;
};

struct Section {
    QString caption; // legend caption
    QString query;   // condition in the query language; empty = every shape
    bool visible = true;
    double minZoom = 0; // pixels per map unit
    double maxZoom = std::numeric_limits<double>::max();
    double minScale = 0; // scale as a fraction, 1:N is 1/N
    double maxScale = 1.7e308;
    LineParams line;
    AreaParams area;
    MarkerParams marker;
    LabelParams label;
    RenderParams render;
    friend bool operator==(const Section&, const Section&) = default;
};

} // namespace gis
