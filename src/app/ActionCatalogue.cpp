#include "app/ActionCatalogue.h"

namespace trakvis::app {
namespace {

QString measuringHint(const QString& caption) {
    return caption + QStringLiteral("\n[Ctr] - Dodawanie nowego węzła za ostatnim.") +
           QStringLiteral("\n[NoCtrl] - Dodawanie nowego węzła pomiędzy 2 najbliższymi węzłami.") +
           QStringLiteral("\n[Kliknięcie w węzeł] - Usuwanie węzła.");
}

std::vector<ActionDef> buildCatalogue() {
    using E = Enabling;
    // name, caption, icon, shortcut, enabling, checkable; hint = caption unless changed below
    struct Row {
        const char* name;
        const char* caption;
        int icon;
        const char* shortcut;
        E enabling;
        bool check;
    };
    static const Row rows[] = {
        {"acOpen", "Otwórz warstwy do analizy ...", 8, "", E::Always, false},
        {"acScalaj", "Scalanie plików .gpx ...", 9, "", E::Always, false},
        {"acTematUser", "Kolorystyka wg. wykonawców", 10, "", E::NeedsMap, false},
        {"acTematData", "Kolorystyka wg. daty", 11, "", E::NeedsMap, false},
        {"acTematUD", "Kolorystyka wg. wykonawców i daty", 12, "", E::NeedsMap, false},
        {"acTematAllUser", "Kolorystyka wszystkich warstw wg. wykonawców", 10, "", E::NeedsMap, false},
        {"acTematAllData", "Kolorystyka wszystkich warstw wg. daty", 11, "", E::NeedsMap, false},
        {"acTematAllUD", "Kolorystyka wszystkich warstw wg. wykonawców i daty", 12, "", E::NeedsMap, false},
        {"acSelLayer", "Selekcja według atrybutów warstw ...", 13, "", E::NeedsMap, false},
        {"acSelMenager", "Menadżer selekcji ...", 16, "", E::NeedsMap, false},
        {"acInfoOb", "Informacja o obiekcie ...", 15, "", E::NeedsMap, true},
        {"acSelWskaz", "Wybiera obiekt na mapie za pomocą kursora", 14, "", E::NeedsMap, true},
        {"acZoomRect", "Powiększa/pomniejsza wskazany obszar", 2, "", E::NeedsMap, true},
        {"acSelClearSel", "Wyczyść selekcję", 17, "", E::NeedsMap, false},
        {"acAnalizySel", "Trakvis ...", 18, "", E::NeedsMap, false},
        {"acClose", "Zamnkij", 19, "", E::Always, false},
        {"acZoomPan", "Przesuwanie okna", 4, "", E::NeedsMap, true},
        {"acZoomPlus", "Powiększanie", 0, "", E::NeedsMap, false},
        {"acZoomMinus", "Pomniejszanie", 1, "", E::NeedsMap, false},
        {"acZoomEx", "Płynna zmiana skali", 3, "", E::NeedsMap, true},
        {"acZoomAll", "Widok całości", 5, "", E::NeedsMap, false},
        {"acMapClear", "Usuń wszystkie warstwy z okna mapy", 6, "", E::NeedsMap, false},
        {"acZoomLayer", "Widok warstwy", 20, "", E::NeedsMap, false},
        {"acZoomSelected", "Widok wybranych", -1, "", E::NeedsMap, false},
        {"acSaveSel", "Zapisz selekcję jako ... (.dxf, .mif, .shp)", -1, "", E::NeedsMap, false},
        {"acZoomPrev", "Poprzedni widok", 21, "", E::NeedsMap, false},
        {"acPrintPreview", "Podgląd wydruku ...", 22, "", E::NeedsMap, false},
        {"acSelInvSel", "Odwróć selekcję", 23, "", E::NeedsMap, false},
        {"acTabela", "Tabela warstwy", 7, "", E::NeedsMap, false},
        {"acSaveLayerConf", "Zapisz ustawienia warstwy", -1, "", E::NeedsMap, false},
        {"acSaveProjekt", "Zapisz projekt okna mapy", -1, "", E::NeedsMap, false},
        {"acKeyLeft", "acKeyLeft", -1, "Left", E::Always, false},
        {"acKeyRight", "acKeyRight", -1, "Right", E::Always, false},
        {"acKeyUp", "acKeyUp", -1, "Up", E::Always, false},
        {"acKeyDown", "acKeyDown", -1, "Down", E::Always, false},
        {"acToolAreaNew", "Pomiar powierzchni (edycja) ...", 24, "", E::NeedsMap, true},
        {"acToolRulerNew", "Pomiar odległości (edycja) ...", 25, "", E::NeedsMap, true},
        {"acKeyEscPress", "escKey", -1, "Esc", E::Always, false},
        {"acDrawDirection", "Wyświetlaj kierunek linii", 26, "", E::NeedsMap, true},
    };
    std::vector<ActionDef> out;
    for (const Row& r : rows) {
        ActionDef d;
        d.name = QString::fromLatin1(r.name);
        d.caption = QString::fromUtf8(r.caption);
        d.hint = d.caption;
        d.icon = r.icon;
        d.shortcut = QString::fromLatin1(r.shortcut);
        d.enabling = r.enabling;
        d.checkable = r.check;
        if (d.name == u"acSaveLayerConf" || d.name == u"acSaveProjekt") d.hint.clear();
        if (d.name == u"acToolAreaNew" || d.name == u"acToolRulerNew") d.hint = measuringHint(d.caption);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace

const std::vector<ActionDef>& actionCatalogue() {
    static const std::vector<ActionDef> catalogue = buildCatalogue();
    return catalogue;
}

const ActionDef* findAction(const QString& name) {
    for (const ActionDef& d : actionCatalogue())
        if (d.name == name) return &d;
    return nullptr;
}

const std::vector<QString>& toolBarLayout() {
    static const std::vector<QString> bar = {"|",
                                             "acOpen",
                                             "acMapClear",
                                             "|",
                                             "acPrintPreview",
                                             "|",
                                             "acScalaj",
                                             "acAnalizySel",
                                             "|",
                                             "acTematAllUser",
                                             "acTematAllData",
                                             "acTematAllUD",
                                             "|",
                                             "acSelClearSel",
                                             "|",
                                             "acSelWskaz",
                                             "acZoomRect",
                                             "acZoomEx",
                                             "acZoomPan",
                                             "acInfoOb",
                                             "|",
                                             "acZoomPlus",
                                             "acZoomMinus",
                                             "acZoomAll",
                                             "acZoomPrev",
                                             "|",
                                             "acSelMenager",
                                             "acSelLayer",
                                             "|",
                                             "acToolRulerNew",
                                             "acToolAreaNew",
                                             "|",
                                             "acDrawDirection"};
    return bar;
}

const std::vector<MenuDef>& mainMenuLayout() {
    static const std::vector<MenuDef> menus = {
        {QStringLiteral("Plik"), {"acOpen", "acPrintPreview", "|", "acSaveProjekt", "|", "acClose"}},
        {QStringLiteral("Widok"),
         {"acSelWskaz", "acZoomRect", "acZoomEx", "acZoomPan", "|", "acZoomLayer", "acZoomSelected",
          "acZoomAll"}},
        {QStringLiteral("Temat"), {"acTematAllUser", "acTematAllData", "acTematAllUD"}},
        {QStringLiteral("Narzędzia"),
         {"acSelLayer", "acSelMenager", "acInfoOb", "|", "acScalaj", "acAnalizySel", "|", "acToolRulerNew",
          "acToolAreaNew", "acDrawDirection"}},
    };
    return menus;
}

} // namespace trakvis::app
