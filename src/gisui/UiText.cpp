#include "gisui/UiText.h"

#include <QHash>

namespace gis {

namespace {
// Built-ins of the widgets' keys until the GIS layer's text table serves them.
const QHash<QString, QString>& localTexts() {
    static const QHash<QString, QString> t = {
        {"GIS_RS_BTN_OK", "OK"},
        {"GIS_RS_BTN_CANCEL", "Cancel"},
        {"GIS_RS_BTN_APPLY", "Apply"},
        {"GIS_RS_BTN_ADD", "Add"},
        {"GIS_RS_BTN_DELETE", "Delete"},
        {"GIS_RS_LEGEND_PRM_GENERAL", "General"},
        {"GIS_RS_LEGEND_PRM_SECTION", "Section"},
        {"GIS_RS_LEGEND_PRM_LINE", "Line"},
        {"GIS_RS_LEGEND_PRM_AREA", "Area"},
        {"GIS_RS_LEGEND_PRM_MARKER", "Marker"},
        {"GIS_RS_LEGEND_PRM_LABEL", "Label"},
        {"GIS_RS_LEGEND_PRM_COLOR", "Color"},
        {"GIS_RS_LEGEND_PRM_PATTERN", "Pattern"},
        {"GIS_RS_LEGEND_PRM_WIDTH", "Width"},
        {"GIS_RS_LEGEND_PRM_SIZE", "Size"},
        {"GIS_RS_LEGEND_PRM_STYLE", "Style"},
        {"GIS_RS_LEGEND_PRM_QUERY", "Query"},
        {"GIS_RS_LEGEND_PRM_CAPTION", "Legend caption"},
        {"GIS_RS_LEGEND_PRM_VISIBLE", "Visible"},
        {"GIS_RS_LEGEND_PRM_SHOWLEGEND", "Show in legend"},
        {"GIS_RS_LEGEND_PRM_TRANSPARENCY", "Transparency"},
        {"GIS_RS_LEGEND_PRM_MINSCALE", "Minimum scale"},
        {"GIS_RS_LEGEND_PRM_MAXSCALE", "Maximum scale"},
        {"GIS_RS_LEGEND_PRM_ADDSECTION", "Add section"},
        {"GIS_RS_LEGEND_PRM_DELETESECTION", "Delete section"},
        {"GIS_RS_LEGEND_DLGPARAMS", "Layer properties"},
        {"GIS_RS_LEGEND_HINT", "Double-click a layer\nto open its properties"},
        {"GIS_RS_LEGEND_PRM_MOVEUP", "Up"},
        {"GIS_RS_LEGEND_PRM_MOVEDOWN", "Down"},
        {"GIS_RS_LEGEND_PRM_OUTLINECOLOR", "Outline color"},
        {"GIS_RS_LEGEND_PRM_OUTLINEPATTERN", "Outline pattern"},
        {"GIS_RS_LEGEND_PRM_OUTLINEWIDTH", "Outline width"},
        {"GIS_RS_LEGEND_PRM_FIELD", "Field"},
        {"GIS_RS_LEGEND_PRM_FONTSIZE", "Font size"},
        {"GIS_RS_LEGEND_PRM_POSITION", "Position"},
        {"GIS_RS_LEGEND_PRM_PEN_SOLID", "Solid"},
        {"GIS_RS_LEGEND_PRM_PEN_CLEAR", "Transparent"},
        {"GIS_RS_LEGEND_PRM_PEN_DASH", "Dash"},
        {"GIS_RS_LEGEND_PRM_PEN_DOT", "Dot"},
        {"GIS_RS_LEGEND_PRM_PEN_DASHDOT", "Dash dot"},
        {"GIS_RS_LEGEND_PRM_PEN_DASHDOTDOT", "Dash dot dot"},
        {"GIS_RS_LEGEND_PRM_BRUSH_SOLID", "Solid"},
        {"GIS_RS_LEGEND_PRM_BRUSH_CLEAR", "Transparent"},
        {"GIS_RS_LEGEND_PRM_BRUSH_HORIZONTAL", "Horizontal"},
        {"GIS_RS_LEGEND_PRM_BRUSH_VERTICAL", "Vertical"},
        {"GIS_RS_LEGEND_PRM_BRUSH_FDIAGONAL", "Forward diagonal"},
        {"GIS_RS_LEGEND_PRM_BRUSH_BDIAGONAL", "Backward diagonal"},
        {"GIS_RS_LEGEND_PRM_BRUSH_CROSS", "Cross"},
        {"GIS_RS_LEGEND_PRM_BRUSH_DIAGCROSS", "Diagonal cross"},
        {"GIS_RS_LEGEND_PRM_MARKER_BOX", "Box"},
        {"GIS_RS_LEGEND_PRM_MARKER_CIRCLE", "Circle"},
        {"GIS_RS_LEGEND_PRM_MARKER_CROSS", "Cross"},
        {"GIS_RS_LEGEND_PRM_MARKER_DIAGCROSS", "Diagonal cross"},
        {"GIS_RS_LEGEND_PRM_MARKER_TRIANGLEUP", "Triangle up"},
        {"GIS_RS_LEGEND_PRM_MARKER_TRIANGLEDOWN", "Triangle down"},
        {"GIS_RS_LEGEND_PRM_LABEL_UPRIGHT", "Up right"},
        {"GIS_RS_LEGEND_PRM_LABEL_UPCENTER", "Up center"},
        {"GIS_RS_LEGEND_PRM_LABEL_MIDDLERIGHT", "Middle right"},
        {"GIS_RS_LEGEND_PRM_LABEL_MIDDLECENTER", "Middle center"},
        {"GIS_RS_LEGEND_PRM_LABEL_DOWNCENTER", "Down center"},
        {"GIS_RS_ERR_BADQUERY", "Bad query"},
    };
    return t;
}
} // namespace

QString uiText(const GisTexts*, const char* key) {
    const QString k = QString::fromLatin1(key);
    return localTexts().value(k, k);
}

} // namespace gis
