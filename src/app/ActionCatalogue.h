#pragma once
// The main window's commands as data: name, caption, hint, icon number,
// shortcut and when each is enabled. The window builds its actions, tool bar
// and menus from this table, so captions live in one place.
#include <QString>
#include <vector>

namespace trakvis::app {

enum class Enabling {
    Always,   // open, merge, close, arrow keys, Esc
    NeedsMap, // disabled while the map has no layer or an empty full extent
};

// The pointing tool each check mark follows (the codes users' tool modes keep).
enum class ToolMode : int {
    None = 0,
    ZoomRect = 1,
    Pan = 2,
    Info = 4,
    Select = 5,
    SmoothZoom = 7,
    Area = 8,
    Ruler = 9
};

struct ActionDef {
    QString name; // e.g. "acOpen"
    QString caption;
    QString hint;     // empty: no hint
    int icon = -1;    // number in the icon list, -1: none
    QString shortcut; // QKeySequence text, empty: none
    Enabling enabling = Enabling::NeedsMap;
    bool checkable = false;
};

// Every action, in the order of the window's action list.
const std::vector<ActionDef>& actionCatalogue();
// nullptr for an unknown name.
const ActionDef* findAction(const QString& name);

// Tool bar and menus: action names, "|" for a separator.
const std::vector<QString>& toolBarLayout();
struct MenuDef {
    QString title;
    std::vector<QString> items; // action names or "|"
};
const std::vector<MenuDef>& mainMenuLayout();

} // namespace trakvis::app
