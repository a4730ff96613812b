#pragma once
// The main window's commands as data: name, caption, hint, icon number,
// shortcut and when each is enabled. The window builds its actions, tool bar
// and menus from this table, so captions live in one place.
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// Every action of the main window, in the order of its action list:
// identifier (also the QAction's object name), caption, icon number (-1:
// none), shortcut (QKeySequence text), when it is enabled, check mark.
// clang-format off
#define TRAKVIS_ACTION_TABLE(X) \
    X(acOpen, "Otwórz warstwy do analizy ...", 8, "", Always, false) \
    X(acScalaj, "Scalanie plików .gpx ...", 9, "", Always, false) \
    X(acTematUser, "Kolorystyka wg. wykonawców", 10, "", NeedsMap, false) \
    X(acTematData, "Kolorystyka wg. daty", 11, "", NeedsMap, false) \
    X(acTematUD, "Kolorystyka wg. wykonawców i daty", 12, "", NeedsMap, false) \
    X(acTematAllUser, "Kolorystyka wszystkich warstw wg. wykonawców", 10, "", NeedsMap, false) \
    X(acTematAllData, "Kolorystyka wszystkich warstw wg. daty", 11, "", NeedsMap, false) \
    X(acTematAllUD, "Kolorystyka wszystkich warstw wg. wykonawców i daty", 12, "", NeedsMap, false) \
    X(acSelLayer, "Selekcja według atrybutów warstw ...", 13, "", NeedsMap, false) \
    X(acSelMenager, "Menadżer selekcji ...", 16, "", NeedsMap, false) \
    X(acInfoOb, "Informacja o obiekcie ...", 15, "", NeedsMap, true) \
    X(acSelWskaz, "Wybiera obiekt na mapie za pomocą kursora", 14, "", NeedsMap, true) \
    X(acZoomRect, "Powiększa/pomniejsza wskazany obszar", 2, "", NeedsMap, true) \
    X(acSelClearSel, "Wyczyść selekcję", 17, "", NeedsMap, false) \
    X(acAnalizySel, "Trakvis ...", 18, "", NeedsMap, false) \
    X(acClose, "Zamnkij", 19, "", Always, false) \
    X(acZoomPan, "Przesuwanie okna", 4, "", NeedsMap, true) \
    X(acZoomPlus, "Powiększanie", 0, "", NeedsMap, false) \
    X(acZoomMinus, "Pomniejszanie", 1, "", NeedsMap, false) \
    X(acZoomEx, "Płynna zmiana skali", 3, "", NeedsMap, true) \
    X(acZoomAll, "Widok całości", 5, "", NeedsMap, false) \
    X(acMapClear, "Usuń wszystkie warstwy z okna mapy", 6, "", NeedsMap, false) \
    X(acZoomLayer, "Widok warstwy", 20, "", NeedsMap, false) \
    X(acZoomSelected, "Widok wybranych", -1, "", NeedsMap, false) \
    X(acSaveSel, "Zapisz selekcję jako ... (.dxf, .mif, .shp)", -1, "", NeedsMap, false) \
    X(acZoomPrev, "Poprzedni widok", 21, "", NeedsMap, false) \
    X(acPrintPreview, "Podgląd wydruku ...", 22, "", NeedsMap, false) \
    X(acSelInvSel, "Odwróć selekcję", 23, "", NeedsMap, false) \
    X(acTabela, "Tabela warstwy", 7, "", NeedsMap, false) \
    X(acSaveLayerConf, "Zapisz ustawienia warstwy", -1, "", NeedsMap, false) \
    X(acSaveProjekt, "Zapisz projekt okna mapy", -1, "", NeedsMap, false) \
    X(acKeyLeft, "acKeyLeft", -1, "Left", Always, false) \
    X(acKeyRight, "acKeyRight", -1, "Right", Always, false) \
    X(acKeyUp, "acKeyUp", -1, "Up", Always, false) \
    X(acKeyDown, "acKeyDown", -1, "Down", Always, false) \
    X(acToolAreaNew, "Pomiar powierzchni (edycja) ...", 24, "", NeedsMap, true) \
    X(acToolRulerNew, "Pomiar odległości (edycja) ...", 25, "", NeedsMap, true) \
    X(acKeyEscPress, "escKey", -1, "Esc", Always, false) \
    X(acDrawDirection, "Wyświetlaj kierunek linii", 26, "", NeedsMap, true)
// clang-format on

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

// An action's compile-time identity; a mistyped name does not compile.
enum class ActionId : int {
#define TRAKVIS_ACTION_ID(name, ...) name,
    TRAKVIS_ACTION_TABLE(TRAKVIS_ACTION_ID)
#undef TRAKVIS_ACTION_ID
};
inline constexpr std::size_t kActionCount = 0
#define TRAKVIS_ACTION_COUNT(...) +1
    TRAKVIS_ACTION_TABLE(TRAKVIS_ACTION_COUNT)
#undef TRAKVIS_ACTION_COUNT
    ;
// Every identifier, in table order.
const std::array<ActionId, kActionCount>& allActions();

struct ActionDef {
    ActionId id{};
    QString name; // the identifier's spelling, e.g. "acOpen"
    QString caption;
    QString hint;     // empty: no hint
    int icon = -1;    // number in the icon list, -1: none
    QString shortcut; // QKeySequence text, empty: none
    Enabling enabling = Enabling::NeedsMap;
    bool checkable = false;
};

// Every action, in the order of the window's action list.
const std::vector<ActionDef>& actionCatalogue();
const ActionDef& actionDef(ActionId id);
// By the identifier's spelling (files and tests name actions so); nullptr for an unknown name.
const ActionDef* findAction(const QString& name);

// Tool bar and menus: an action, or none for a separator.
using LayoutItem = std::optional<ActionId>;
inline constexpr std::nullopt_t kSeparator = std::nullopt;
const std::vector<LayoutItem>& toolBarLayout();
struct MenuDef {
    QString title;
    std::vector<LayoutItem> items;
};
const std::vector<MenuDef>& mainMenuLayout();

} // namespace trakvis::app

namespace trakvis {
using app::ActionId;
} // namespace trakvis
