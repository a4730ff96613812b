/*
 * Checks the rules behind the analysis dialog without opening a window: which layers are offered,
 * how list items start out, which report fields are taken, and what stops a run. Layers are built
 * in memory and the functions are called directly, so a failure here points at a rule and not at a
 * control. The expected texts are the ones the user sees, down to the spaces around the equals
 * sign.
 */
#include "analysis/AnalysisSelection.h"

#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {
// CheckAnalysisSelection accepts a vector of this test's own type, so it works on the members and
// not on a fixed item class.
struct Item {
    QString Name;
    bool Checked;
};
} // namespace

TEST(AnalysisSelection, ListedLayersTopFirstWithoutBuffersAndInternal) {
    MapModel map;
    for (const char* n : {"dzialki.shp", "_Bufor_Temp", "K_pkt.shp", "_Trasa_Temp", "Warstwa pomocnicza 1"})
        EXPECT_TRUE(map.add(std::make_unique<VectorLayer>(n)).ok());
    map.layer("Warstwa pomocnicza 1")->setInternal(true);
    // The order is the reverse of adding, as the last layer added lies on top. Of the temporary
    // layers only the buffer is left out; the tracks of an earlier run stay on offer.
    EXPECT_EQ(AnalysisLayerNames(map), QStringList({"_Trasa_Temp", "K_pkt.shp", "dzialki.shp"}));
    EXPECT_TRUE(AnalysisLayerNames(MapModel()).isEmpty());
}

TEST(AnalysisSelection, ItemStatesWhenAControlledLayerIsChosen) {
    struct Case {
        const char* item;
        bool checked, enabled;
    };
    const Case cases[] = {{"dzialki.shp", false, false}, // the controlled layer itself
                          {"DZIALKI.shp", true, true},   // exact comparison
                          {"K_pkt.shp", true, true},
                          {"_Trasa_Temp", false, true}, // an earlier run's layers: offered, not checked
                          {"_Trasa_przycieta_Temp", false, true},
                          {"_Trasa_segmenty_Temp", false, true}};
    for (const Case& c : cases) {
        const TLayerItemState s = LayerItemStateFor(c.item, "dzialki.shp");
        EXPECT_EQ(s.Checked, c.checked) << c.item;
        EXPECT_EQ(s.Enabled, c.enabled) << c.item;
    }
}

TEST(AnalysisSelection, ReportFieldItemsAndTheirDefaults) {
    VectorLayer l("d");
    l.addField("adr_les", FieldType::Text);
    l.addField("POW", FieldType::Number, 10, 2);
    l.addField("WAGA", FieldType::Float);
    l.addField("OK", FieldType::Logical);
    l.addField("Dzialka", FieldType::Text);
    l.addField("KIEDY", FieldType::Date);
    l.addField("ADR_ADM", FieldType::Text);
    const auto items = ReportFieldItems(l);
    struct Expect {
        const char* text;
        bool checked, locked;
    };
    // The address field is checked and locked, so the user cannot drop it. Dzialka and ADR_ADM
    // start checked but can be cleared. The mixed case of the names shows that letter case does
    // not matter for these defaults.
    const Expect expected[] = {{"adr_les  =  Tekst", true, true},
                               {"POW  =  Liczba", false, false},
                               {"WAGA  =  Liczba rzeczywista", false, false},
                               {"OK  =  Logiczny", false, false},
                               {"Dzialka  =  Tekst", true, false},
                               {"KIEDY  =  Data", false, false},
                               {"ADR_ADM  =  Tekst", true, false}};
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Text, QString::fromUtf8(expected[i].text));
        EXPECT_EQ(items[i].Checked, expected[i].checked) << i;
        EXPECT_EQ(items[i].Locked, expected[i].locked) << i;
    }
    const ReportField f = ReportFieldOfItem("WAGA  =  Liczba rzeczywista");
    EXPECT_EQ(f.Name, "WAGA");
    EXPECT_EQ(f.TypeText, "Liczba rzeczywista");
    // Only the exact type text "Liczba" counts as a number; "Liczba rzeczywista" begins with the
    // same word but does not.
    EXPECT_FALSE(f.IsNumber());
    EXPECT_TRUE(ReportFieldOfItem("POW  =  Liczba").IsNumber());

    auto names = [](const std::vector<ReportField>& fs) {
        QStringList n;
        for (const auto& f : fs)
            n << f.Name;
        return n;
    };
    // With no names requested, the fields checked by default are taken, in layer order.
    EXPECT_EQ(names(ReportFieldsFor(l, {})), QStringList({"adr_les", "Dzialka", "ADR_ADM"}));
    QStringList missing;
    // "pow" finds POW despite its case, adr_les comes along unasked, and the unknown BRAK is
    // reported through the third argument instead of being dropped silently.
    EXPECT_EQ(names(ReportFieldsFor(l, {"pow", "BRAK"}, &missing)), QStringList({"adr_les", "POW"}));
    EXPECT_EQ(missing, QStringList({"BRAK"}));
}

TEST(AnalysisSelection, ChecksBeforeARunInOrder) {
    const std::vector<Item> none;
    const std::vector<Item> unchecked = {{"K_pkt.shp", false}};
    const std::vector<Item> twice = {{"K_pkt.shp", false}, {"dzialki.shp", true}};
    const std::vector<Item> good = {{"K_pkt.shp", true}, {"dzialki.shp", false}};
    EXPECT_EQ(CheckAnalysisSelection("", good), "Nie podano nazwy warstwy do selekcji obiektów !");
    // The only checked item is the controlled layer itself, and the answer is the double
    // assignment, not the lack of crossing layers.
    EXPECT_EQ(CheckAnalysisSelection("dzialki.shp", twice),
              "Warstwa [dzialki.shp] - jest podwójnie przypisana !");
    EXPECT_EQ(CheckAnalysisSelection("dzialki.shp", unchecked), "Nie zaznaczono warstw przecinających !");
    EXPECT_EQ(CheckAnalysisSelection("dzialki.shp", none), "Nie zaznaczono warstw przecinających !");
    EXPECT_EQ(CheckAnalysisSelection("dzialki.shp", good), QString());
}

TEST(AnalysisSelection, ExtentTestAndSelectionCount) {
    EXPECT_TRUE(ExtentLooksGeographic(Extent::of(14, 49, 24, 55)));
    // The limit is inclusive: 100 still looks like degrees, while 100.5 in one direction is enough
    // to pass as metres.
    EXPECT_TRUE(ExtentLooksGeographic(Extent::of(0, 0, 100, 100)));
    EXPECT_FALSE(ExtentLooksGeographic(Extent::of(0, 0, 100.5, 1)));
    EXPECT_TRUE(ExtentLooksGeographic(Extent())); // an empty layer cannot be analysed either
    VectorLayer l("g");
    for (int i = 0; i < 20; ++i)
        l.addPoint({double(i), 0}).setSelected(i < 12);
    EXPECT_EQ(CountSelectedObjects(l), 12);
    EXPECT_EQ(SelectionCaption(12), "Tylko selekcja (12 obiektów)");
}
