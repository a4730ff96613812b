// The legend over a map model, and the layer properties dialog.
#include "gisui/Legend.h"
#include "gis/GisTexts.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/LayerPropertiesDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// The model owns the layer and the returned pointer is borrowed. The internal flag is set before
// the layer is added, so a legend already attached to the model sees it from the start.
VectorLayer* add(MapModel& m, const QString& name, bool internal = false) {
    auto l = std::make_unique<VectorLayer>(name);
    l->addPoint({1, 1});
    l->setInternal(internal);
    return m.add(std::move(l)).take();
}

} // namespace

TEST(Legend, ListsLayersTopFirstAndReportsTheChoice) {
    // Declared before the legend, so it is destroyed after it and outlives the pointer given to
    // setModel().
    MapModel m;
    Legend legend;
    legend.setModel(&m);
    VectorLayer* a = add(m, "a.shp");
    add(m, "Warstwa pomocnicza 1", true);
    VectorLayer* b = add(m, "b.gpx");
    // The map keeps its bottom layer first and the legend lists the top one first, without
    // internal layers: a, internal, b shows as b, a.
    EXPECT_EQ(legend.listedLayers(), (QList<VectorLayer*>{b, a}));
    EXPECT_EQ(legend.tree()->topLevelItem(0)->text(0), "b.gpx");

    // The spy starts after the layers are in, so signals sent while the tree was being filled are
    // not counted.
    QSignalSpy chosen(&legend, &Legend::layerChosen);
    legend.tree()->setCurrentItem(legend.tree()->topLevelItem(1));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].value<VectorLayer*>(), a);
    EXPECT_EQ(legend.chosenLayer(), a);

    // reordering keeps the choice and lists the new order
    m.move(m.indexOf(a), m.count() - 1);
    EXPECT_EQ(legend.listedLayers(), (QList<VectorLayer*>{a, b}));
    EXPECT_EQ(legend.chosenLayer(), a);
    // Still one signal: moving the chosen layer's entry must not be reported as a new choice.
    EXPECT_EQ(chosen.count(), 1);

    // a section caption shows as an entry below its layer
    a->sections().front().caption = "wszystkie";
    // The caption was written straight into the layer's section, so the layer is told first and
    // then, through the model, whoever listens to it.
    a->sectionsChanged();
    m.notifyLayerChanged(a);
    QCoreApplication::processEvents();
    ASSERT_EQ(legend.tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(legend.tree()->topLevelItem(0)->child(0)->text(0), "wszystkie");

    // the chosen layer leaves the map: reported as none
    m.remove(a);
    // One signal from the click and one from the removal; the move and the caption change added
    // none.
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[1][0].value<VectorLayer*>(), nullptr);
    EXPECT_EQ(legend.chosenLayer(), nullptr);
    EXPECT_EQ(legend.listedLayers(), (QList<VectorLayer*>{b}));
}

TEST(Legend, CheckBoxTogglesVisibility) {
    MapModel m;
    Legend legend;
    legend.setModel(&m);
    VectorLayer* a = add(m, "a.shp");
    QSignalSpy changed(&m, &MapModel::layerChanged);
    QTreeWidgetItem* it = legend.tree()->topLevelItem(0);
    ASSERT_EQ(it->checkState(0), Qt::Checked);
    it->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(a->isVisible());
    // Exactly one signal per click; a second would mean that the legend's own refresh had set the
    // box again.
    EXPECT_EQ(changed.count(), 1);
    QCoreApplication::processEvents();
    // The item is fetched again because the refresh run by processEvents() may have replaced the
    // one held in it.
    legend.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(a->isVisible());
}

// The dialog works on its own copy of the sections. accept() stores them all at once, or nothing
// while a query does not parse.
TEST(LayerPropertiesDialog, RefusesAQueryThatDoesNotParseAndStoresSections) {
    MapModel m;
    VectorLayer* a = add(m, "a.shp");
    a->addField("TLV_USER", FieldType::Text, 20);
    LayerPropertiesDialog d(a, &m);
    d.addSection();
    ASSERT_EQ(d.sections().size(), 2u);
    // The new section goes behind the layer's single one and becomes current, so the edits below
    // go to index 1.
    EXPECT_EQ(d.currentSection(), 1);
    d.captionEdit()->setText("Jan");
    d.queryEdit()->setText("TLV_USER = ");
    // The error appears as soon as the text changes, before accept() is called.
    EXPECT_FALSE(d.errorLabel()->text().isEmpty());
    d.accept();
    // Rejected is also the result a QDialog starts with, so this shows that accept() did not
    // finish.
    EXPECT_EQ(d.result(), QDialog::Rejected); // still open
    EXPECT_EQ(a->sections().size(), 1u);      // nothing stored
    d.queryEdit()->setText("TLV_USER = 'Jan'");
    EXPECT_TRUE(d.errorLabel()->text().isEmpty());
    // Moves the current section from index 1 to 0, which is why "Jan" is expected first in the
    // layer.
    d.moveSection(-1);
    QSignalSpy changed(&m, &MapModel::layerChanged);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(a->sections().size(), 2u);
    EXPECT_EQ(a->sections()[0].caption, "Jan");
    EXPECT_EQ(a->sections()[0].query, "TLV_USER = 'Jan'");
    EXPECT_EQ(changed.count(), 1);
}

TEST(LayerPropertiesDialog, TakesItsTextsFromTheGisTexts) {
    MapModel m;
    VectorLayer* a = add(m, "a.shp");
    GisTexts texts;
    // An entry has the form key=text. The text replaces the dialog's built-in English title, and
    // the layer's name is appended after a dash.
    ASSERT_TRUE(texts.load({"GIS_RS_LEGEND_DLGPARAMS=Właściwości warstwy"}, QString()).ok());
    LayerPropertiesDialog d(a, &m, &texts);
    EXPECT_EQ(d.windowTitle(), "Właściwości warstwy - a.shp");
    LayerPropertiesDialog english(a, &m);
    EXPECT_EQ(english.windowTitle(), "Layer properties - a.shp");
}

TEST(Legend, DroppingALayerMovesItInTheMap) {
    MapModel m;
    Legend legend;
    legend.setModel(&m);
    VectorLayer* a = add(m, "a");
    VectorLayer* b = add(m, "b");
    VectorLayer* c = add(m, "c");
    legend.moveLayer(a, c); // the bottom layer dropped on the top one
    QCoreApplication::processEvents();
    // From bottom to top a, b, c becomes b, c, a; the legend shows the reverse, a, c, b.
    EXPECT_EQ(m.layers(), (std::vector<VectorLayer*>{b, c, a}));
    EXPECT_EQ(legend.listedLayers(), (QList<VectorLayer*>{a, c, b}));
    EXPECT_EQ(legend.chosenLayer(), a);
}

TEST(Legend, LongNamesLoseTheirMiddleAndShowWholeInTheTooltip) {
    MapModel m;
    Legend legend;
    legend.setModel(&m);
    // Narrower than the names added below, so they have to be shortened. The widget must also be
    // shown, and its events processed, before the scroll bar and item rectangles can be relied on.
    legend.resize(120, 120);
    legend.show();
    // The number is padded to two digits, giving 00, 01 and 02, so the names differ only near the
    // end.
    for (int i = 0; i < 3; ++i)
        add(m, QStringLiteral("Zespol_A_200905%1_lin.shp").arg(i, 2, 10, QLatin1Char('0')));
    QCoreApplication::processEvents();
    // no sideways scrolling: a name wider than the view is cut in its middle,
    // so the day and the ending stay in sight
    QTreeWidget* tree = legend.tree();
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(tree->textElideMode(), Qt::ElideMiddle);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = tree->topLevelItem(i);
        EXPECT_LE(tree->visualItemRect(it).right(), tree->viewport()->width());
        // Eliding affects only the painting: the item's text stays whole and can serve as the
        // tooltip.
        EXPECT_EQ(it->toolTip(0), it->text(0));
        EXPECT_TRUE(it->text(0).endsWith(QStringLiteral("_lin.shp")));
    }

    legend.setToolTip(QStringLiteral("Legenda - dodatkowe narzędzia w menu kontekstowym"));
    // The tree lies over the legend, so a tooltip set on the legend has to be passed on to it.
    EXPECT_EQ(legend.tree()->toolTip(), QStringLiteral("Legenda - dodatkowe narzędzia w menu kontekstowym"));
}
