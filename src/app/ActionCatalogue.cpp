/*
 * Expands the action table of the header into run-time lists and lays out the tool bar and menus
 * over the same identifiers. The enumerators, the catalogue and allActions all come from that one
 * table, so their order agrees, and actionDef can use an identifier as an index. The lists are
 * built on first use and never change afterwards.
 */
#include "app/ActionCatalogue.h"

namespace trakvis::app {
namespace {

QString measuringHint(const QString& caption) {
    return caption + QStringLiteral("\n[Ctr] - Dodawanie nowego węzła za ostatnim.") +
           QStringLiteral("\n[NoCtrl] - Dodawanie nowego węzła pomiędzy 2 najbliższymi węzłami.") +
           QStringLiteral("\n[Kliknięcie w węzeł] - Usuwanie węzła.");
}

std::vector<ActionDef> buildCatalogue() {
    struct Row {
        ActionId id;
        const char* name;
        const char* caption;
        int icon;
        const char* shortcut;
        Enabling enabling;
        bool check;
    };
    // The macro picks the enumerator by the bare name and also turns that name into text, so
    // identifier and spelling cannot drift apart.
    static const Row rows[] = {
#define TRAKVIS_ACTION_ROW(name, caption, icon, shortcut, enabling, check)                                   \
    {ActionId::name, #name, caption, icon, shortcut, Enabling::enabling, check},
        TRAKVIS_ACTION_TABLE(TRAKVIS_ACTION_ROW)
#undef TRAKVIS_ACTION_ROW
    };
    std::vector<ActionDef> out;
    for (const Row& r : rows) {
        ActionDef d;
        d.id = r.id;
        d.name = QString::fromLatin1(r.name);
        // Captions hold Polish letters and need UTF-8; names and shortcuts are plain ASCII, for
        // which Latin-1 is enough.
        d.caption = QString::fromUtf8(r.caption);
        d.hint = d.caption;
        d.icon = r.icon;
        d.shortcut = QString::fromLatin1(r.shortcut);
        d.enabling = r.enabling;
        d.checkable = r.check;
        // These exceptions must come after the caption has been copied into the hint, or that copy
        // would overwrite them.
        if (d.id == ActionId::acSaveLayerConf || d.id == ActionId::acSaveProjekt) d.hint.clear();
        if (d.id == ActionId::acToolAreaNew || d.id == ActionId::acToolRulerNew)
            d.hint = measuringHint(d.caption);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace

const std::vector<ActionDef>& actionCatalogue() {
    // Built once and kept until the program ends, so references from actionDef and pointers from
    // findAction stay valid.
    static const std::vector<ActionDef> catalogue = buildCatalogue();
    return catalogue;
}

const std::array<ActionId, kActionCount>& allActions() {
    static const std::array<ActionId, kActionCount> ids = {
#define TRAKVIS_ACTION_LIST(name, ...) ActionId::name,
        TRAKVIS_ACTION_TABLE(TRAKVIS_ACTION_LIST)
#undef TRAKVIS_ACTION_LIST
    };
    return ids;
}

const ActionDef& actionDef(ActionId id) {
    // There is no range check: `id` must be one of the enumerators.
    return actionCatalogue()[static_cast<std::size_t>(id)];
}

const ActionDef* findAction(const QString& name) {
    // Compares the exact spelling, case included, so "acopen" does not find acOpen.
    for (const ActionDef& d : actionCatalogue())
        if (d.name == name) return &d;
    return nullptr;
}

const std::vector<LayoutItem>& toolBarLayout() {
    using enum ActionId;
    // Order here is independent of the table. Actions in neither the bar nor the menus, such as
    // acKeyLeft, are still in the catalogue.
    static const std::vector<LayoutItem> bar = {
        kSeparator,    acOpen,        acMapClear,     kSeparator,     acPrintPreview, kSeparator,
        acScalaj,      acAnalizySel,  kSeparator,     acTematAllUser, acTematAllData, acTematAllUD,
        kSeparator,    acSelClearSel, kSeparator,     acSelWskaz,     acZoomRect,     acZoomEx,
        acZoomPan,     acInfoOb,      kSeparator,     acZoomPlus,     acZoomMinus,    acZoomAll,
        acZoomPrev,    kSeparator,    acSelMenager,   acSelLayer,     kSeparator,     acToolRulerNew,
        acToolAreaNew, kSeparator,    acDrawDirection};
    return bar;
}

const std::vector<MenuDef>& mainMenuLayout() {
    using enum ActionId;
    static const std::vector<MenuDef> menus = {
        {QStringLiteral("Plik"), {acOpen, acPrintPreview, kSeparator, acSaveProjekt, kSeparator, acClose}},
        {QStringLiteral("Widok"),
         {acSelWskaz, acZoomRect, acZoomEx, acZoomPan, kSeparator, acZoomLayer, acZoomSelected, acZoomAll}},
        {QStringLiteral("Temat"), {acTematAllUser, acTematAllData, acTematAllUD}},
        {QStringLiteral("Narzędzia"),
         {acSelLayer, acSelMenager, acInfoOb, kSeparator, acScalaj, acAnalizySel, kSeparator, acToolRulerNew,
          acToolAreaNew, acDrawDirection}},
    };
    return menus;
}

} // namespace trakvis::app
