// Rules of the main window that need no window.
#include "app/ActionCatalogue.h"
#include "app/DkTrans.h"
#include "app/ProgramLocale.h"
#include "app/ShellRules.h"
#include "app/ViewHistory.h"
#include "gis/GisTexts.h"
#include "ui/TFormPosition.h"

#include <gtest/gtest.h>
#include <set>

using namespace trakvis;
using namespace trakvis::app;

TEST(ActionCatalogue, EveryActionOnceWithItsEnablingRule) {
    const std::set<QString> mapActions = {
        "acToolRulerNew", "acToolAreaNew",  "acDrawDirection", "acAnalizySel",   "acInfoOb",
        "acMapClear",     "acSelClearSel",  "acSelLayer",      "acSelMenager",   "acSelWskaz",
        "acTematAllData", "acTematAllUD",   "acTematAllUser",  "acTematData",    "acTematUD",
        "acTematUser",    "acZoomAll",      "acZoomEx",        "acZoomMinus",    "acZoomPan",
        "acZoomPlus",     "acZoomRect",     "acZoomLayer",     "acZoomSelected", "acZoomPrev",
        "acSaveSel",      "acPrintPreview", "acSelInvSel",     "acTabela",       "acSaveLayerConf",
        "acSaveProjekt"};
    // A set drops repeated names, so this count catches a name typed twice in the list above.
    ASSERT_EQ(mapActions.size(), 31u);
    std::set<QString> seen, needsMap;
    for (const ActionDef& d : actionCatalogue()) {
        // insert() reports false for a name already seen, which exposes two rows sharing one name.
        EXPECT_TRUE(seen.insert(d.name).second) << d.name.toStdString();
        if (d.enabling == Enabling::NeedsMap) needsMap.insert(d.name);
    }
    EXPECT_EQ(seen.size(), 39u);
    // Comparing whole sets works both ways: an action that wrongly needs a map fails just as one
    // that wrongly does not. The remaining 8 of the 39 have another enabling rule.
    EXPECT_EQ(needsMap, mapActions);
    // Each identifier finds its own row, also under its spelling.
    ASSERT_EQ(allActions().size(), 39u);
    for (ActionId id : allActions()) {
        EXPECT_EQ(actionDef(id).id, id);
        // The addresses are compared, so both lookups must lead to the same row of the catalogue
        // and not merely to equal ones.
        EXPECT_EQ(findAction(actionDef(id).name), &actionDef(id));
    }
    EXPECT_EQ(findAction(QStringLiteral("acNoSuchAction")), nullptr);
    // Layout entries name real actions.
    for (const LayoutItem& n : toolBarLayout())
        EXPECT_TRUE(!n || static_cast<std::size_t>(*n) < kActionCount);
    // An empty layout entry stands for no action and is passed over; the others must be valid
    // indexes below kActionCount.
    for (const MenuDef& m : mainMenuLayout())
        for (const LayoutItem& n : m.items)
            EXPECT_TRUE(!n || static_cast<std::size_t>(*n) < kActionCount);
}

TEST(ActionCatalogue, HintsAndShortcuts) {
    // Captions are compared letter for letter with what the catalogue holds, so any change of
    // spelling there has to be made here too.
    EXPECT_EQ(findAction("acClose")->caption, QStringLiteral("Zamnkij"));
    EXPECT_EQ(findAction("acOpen")->hint, QStringLiteral("Otwórz warstwy do analizy ..."));
    EXPECT_TRUE(findAction("acSaveProjekt")->hint.isEmpty());
    EXPECT_TRUE(findAction("acSaveLayerConf")->hint.isEmpty());
    EXPECT_EQ(findAction("acToolRulerNew")->hint,
              QStringLiteral("Pomiar odległości (edycja) ...\n[Ctr] - Dodawanie nowego węzła za ostatnim.\n"
                             "[NoCtrl] - Dodawanie nowego węzła pomiędzy 2 najbliższymi węzłami.\n"
                             "[Kliknięcie w węzeł] - Usuwanie węzła."));
    EXPECT_EQ(findAction("acKeyEscPress")->shortcut, QStringLiteral("Esc"));
    EXPECT_EQ(findAction("acKeyUp")->shortcut, QStringLiteral("Up"));
    EXPECT_EQ(findAction("acZoomSelected")->icon, -1);
    EXPECT_EQ(findAction("acDrawDirection")->icon, 26);
}

TEST(ViewHistory, RingShowsTheThreeRecordedViewsInTurn) {
    ViewHistory h;
    // Slots not yet recorded hold an all-zero extent, which isNullView recognises, so a caller can
    // tell them from a real view.
    EXPECT_EQ(h.at(0), (gis::Extent{0, 0, 0, 0}));
    EXPECT_TRUE(ViewHistory::isNullView(h.at(2)));
    const gis::Extent a{0, 0, 10, 10}, b{1, 1, 5, 5}, c{2, 2, 3, 3};
    h.record(a);
    h.record(b);
    h.record(b); // same as the newest: not recorded
    h.record(c);
    // With three slots holding a, b and c, the step back from the newest wraps to the oldest, so a
    // comes first and returns after c. Had the repeated b been recorded, it would have taken a
    // slot and c would have overwritten a.
    EXPECT_EQ(h.previous(), a);
    EXPECT_EQ(h.previous(), b);
    EXPECT_EQ(h.previous(), c);
    EXPECT_EQ(h.previous(), a);
}

TEST(ShellRules, ScaleBoxInput) {
    // Besides digits, backspace and Enter have to pass or the box could not be edited or
    // confirmed. The empty text stands for keys that produce no character.
    for (const char* ok : {"0", "7", "\b", "\r", ""})
        EXPECT_TRUE(scaleBoxAcceptsKey(QString::fromLatin1(ok))) << ok;
    // "\x16" is the character that Ctrl+V produces, so it is refused along with signs, blanks and
    // separators.
    for (const char* bad : {" ", "a", "-", ",", ".", "\x16"})
        EXPECT_FALSE(scaleBoxAcceptsKey(QString::fromLatin1(bad))) << bad;
    // Grouping blanks are ignored, so "25 000" gives 25000. Empty text and text with a letter give
    // no value at all, which keeps them distinct from a scale of 0.
    EXPECT_EQ(parseScaleDenominator("25 000"), 25000);
    EXPECT_EQ(parseScaleDenominator(""), std::nullopt);
    EXPECT_EQ(parseScaleDenominator("12a"), std::nullopt);
    EXPECT_EQ(scaleBoxText("1:25000"), QStringLiteral("25000"));
    EXPECT_EQ(scaleBoxText(""), QString());
}

TEST(ShellRules, CoordinateReadOutUsesTheLocaleSeparator) {
    // Both numbers have two decimals: 654321.456 is rounded to 654321,46 and 1234.5 is padded to
    // 1234,50. No thousands separator is put in.
    EXPECT_EQ(coordinateText({654321.456, 1234.5}), QStringLiteral("X: 654321,46  Y: 1234,50"));
}

TEST(ShellRules, EdgeScrollWithin40Pixels) {
    const QSize client(400, 300);
    struct Case {
        QPoint pos;
        int delta;
        int dx;
        int dy;
    };
    // The position chooses the axis and the sign of delta the direction. At (5, 5), near the left
    // and top edges, a delta of -120 still gives (1, 1), towards the right and bottom. The limit
    // is exclusive: x = 40 does not scroll.
    const Case cases[] = {
        {{200, 150}, 120, 0, 0},  {{200, 10}, 120, 0, -1}, {{200, 290}, -120, 0, 1}, {{10, 150}, 120, -1, 0},
        {{395, 150}, -120, 1, 0}, {{5, 5}, -120, 1, 1},    {{40, 150}, 120, 0, 0},
    };
    for (const Case& c : cases) {
        const EdgeScroll s = edgeScroll(c.pos, client, c.delta);
        EXPECT_EQ(s.dx, c.dx) << c.pos.x() << "," << c.pos.y();
        EXPECT_EQ(s.dy, c.dy) << c.pos.x() << "," << c.pos.y();
    }
}

TEST(ShellRules, SnappingAt15And25Pixels) {
    // The last argument of the calls, 20, is the snapping distance: a gap of 15 closes and one of
    // 25 stays. A window partly off the screen, at (-30, -5), is brought back to the edge.
    const QSize screen(1600, 1000), win(300, 200);
    EXPECT_EQ(snapWindowPosition({15, 400}, win, screen, 20), QPoint(0, 400));
    EXPECT_EQ(snapWindowPosition({25, 400}, win, screen, 20), QPoint(25, 400));
    EXPECT_EQ(snapWindowPosition({-30, -5}, win, screen, 20), QPoint(0, 0));
    // At the far sides the window's own size counts. x = 1285 puts the right edge at 1585, 15
    // short of 1600, so it moves to 1300; x = 1275 leaves 25 and stays.
    EXPECT_EQ(snapWindowPosition({1600 - 300 - 15, 1000 - 200 - 15}, win, screen, 20), QPoint(1300, 800));
    EXPECT_EQ(snapWindowPosition({1600 - 300 - 25, 1000 - 200 - 25}, win, screen, 20), QPoint(1275, 775));
}

TEST(DkTrans, CoversEveryTextOfTheGisLayer) {
    gis::GisTexts texts;
    ASSERT_TRUE(texts.load(dkTransLines(), QString()));
    // The missing keys are joined into the failure message, so a failing run names the texts that
    // still need a line.
    EXPECT_TRUE(texts.missingKeys().isEmpty()) << texts.missingKeys().join(", ").toStdString();
    EXPECT_EQ(texts.text("GIS_RS_BTN_CANCEL"), QStringLiteral("Anuluj"));
    EXPECT_EQ(texts.text("GIS_RS_PREVIEW_PRINT"), QStringLiteral("Drukuj")); // the first of the repeated key
}

TEST(ProgramLocale, PolishWhateverTheSystemSays) {
    for (const QLocale& system : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        const QLocale l = trakvis::programLocale(system);
        // Whatever language the system locale has, including the plain C locale, the result must
        // be Polish.
        EXPECT_EQ(l.language(), QLocale::Polish) << system.name().toStdString();
        // what Qt's calendars show
        EXPECT_EQ(l.standaloneMonthName(1), QStringLiteral("styczeń")) << system.name().toStdString();
    }
    // A system that is already Polish ends up with the same full name, language and country
    // together.
    EXPECT_EQ(trakvis::programLocale(QLocale(QLocale::Polish, QLocale::Poland)).name(),
              QStringLiteral("pl_PL"));
}
