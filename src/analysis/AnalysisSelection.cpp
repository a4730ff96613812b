/*
 * Turns a map's layers and fields into the choices offered before an analysis, with their Polish
 * texts. A report field travels as one display string: ReportFieldItems builds it and sets its
 * flags, ReportFieldOfItem splits it again, and ReportFieldsFor chains the two, so all three
 * depend on the same layout around the equals sign. No state is kept between calls. The last three
 * messages are picked by the CheckAnalysisSelection template in the header.
 */
#include "analysis/AnalysisSelection.h"

namespace trakvis {

QStringList AnalysisLayerNames(const gis::MapModel& map) {
    QStringList names;
    // Counts down because the highest index is the top layer; an empty map starts at -1 and yields
    // an empty list.
    for (int i = map.count() - 1; i >= 0; --i) {
        const gis::VectorLayer* l = map.at(i);
        if (l->isInternal() || l->name() == QStringLiteral("_Bufor_Temp")) continue;
        names << l->name();
    }
    return names;
}

bool IsAnalysisTempLayer(const QString& name) {
    for (const char* t : {"_Trasa_Temp", "_Trasa_przycieta_Temp", "_Trasa_segmenty_Temp"})
        if (name.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

TLayerItemState LayerItemStateFor(const QString& item, const QString& controlledLayer) {
    // Tested first, so a temporary layer chosen as the controlled one is disabled too, not merely
    // unchecked.
    if (item == controlledLayer) return {false, false};
    return {!IsAnalysisTempLayer(item), true};
}

bool ExtentLooksGeographic(const gis::Extent& extent) {
    // Exactly 100 counts as geographic, and so does a NaN, since the negated comparison is then
    // true.
    return !(extent.xmax > 100);
}

QString GeographicExtentMessage() {
    return QStringLiteral(
        "Zasięg wybranej warstwy jest < 100. Prawdopodobnie warstwa jest w układzie WGS84.\r\n"
        "Proszę ponownie scalić warstwę z zaznaczoną opcją przeliczania układów.");
}

QString FieldTypeText(gis::FieldType type) {
    switch (type) {
    case gis::FieldType::Text:
        return QStringLiteral("Tekst");
    case gis::FieldType::Number:
        return QStringLiteral("Liczba");
    case gis::FieldType::Float:
        return QStringLiteral("Liczba rzeczywista");
    case gis::FieldType::Logical:
        return QStringLiteral("Logiczny");
    case gis::FieldType::Date:
        return QStringLiteral("Data");
    }
    // Reached only by a value outside the enumeration; the item text then ends after the equals
    // sign.
    return {};
}

std::vector<TReportFieldItem> ReportFieldItems(const gis::VectorLayer& layer) {
    std::vector<TReportFieldItem> items;
    for (const gis::Field& f : layer.fields()) {
        TReportFieldItem item;
        item.Text = f.name + QStringLiteral("  =  ") + FieldTypeText(f.type);
        // Keeps the two spaces before the equals sign, so "ADR_LES  =  Tekst" gives "ADR_LES  ";
        // the literals below need the same two spaces to match.
        const QString namePart = item.Text.section(u'=', 0, 0);
        if (namePart.compare(QStringLiteral("ADR_LES  "), Qt::CaseInsensitive) == 0) {
            item.Checked = true;
            item.Locked = true;
        } else if (namePart.compare(QStringLiteral("ADR_ADM  "), Qt::CaseInsensitive) == 0 ||
                   namePart.compare(QStringLiteral("DZIALKA  "), Qt::CaseInsensitive) == 0) {
            item.Checked = true;
        }
        items.push_back(item);
    }
    return items;
}

ReportField ReportFieldOfItem(const QString& itemText) {
    const int eq = int(itemText.indexOf(u'='));
    if (eq < 0) return {itemText.trimmed(), {}};
    QString name = itemText.left(eq);
    // Only trailing spaces go; leading ones stay part of the field name.
    while (name.endsWith(u' '))
        name.chop(1);
    return {name, itemText.mid(eq + 1).trimmed()};
}

std::vector<ReportField> ReportFieldsFor(const gis::VectorLayer& layer, const QStringList& names,
                                         QStringList* missing) {
    std::vector<ReportField> fields;
    if (names.isEmpty()) {
        for (const TReportFieldItem& item : ReportFieldItems(layer))
            if (item.Checked) fields.push_back(ReportFieldOfItem(item.Text));
        return fields;
    }
    // In the layer's field order, as the dialog's list shows them.
    for (const TReportFieldItem& item : ReportFieldItems(layer)) {
        const ReportField f = ReportFieldOfItem(item.Text);
        // Walking the layer's fields means a name given twice still adds its field once.
        if (item.Locked || names.contains(f.Name, Qt::CaseInsensitive)) fields.push_back(f);
    }
    if (missing) {
        missing->clear();
        for (const QString& n : names)
            if (layer.findField(n) < 0) missing->append(n);
    }
    return fields;
}

int CountSelectedObjects(const gis::VectorLayer& layer) {
    return int(layer.selectedCount());
}

QString SelectionCaption(int count) {
    return QStringLiteral("Tylko selekcja (%1 obiektów)").arg(count);
}

QString NoControlledLayerMessage() {
    return QStringLiteral("Nie podano nazwy warstwy do selekcji obiektów !");
}

QString LayerAssignedTwiceMessage(const QString& layer) {
    return QStringLiteral("Warstwa [%1] - jest podwójnie przypisana !").arg(layer);
}

QString NoGpsLayerMessage() {
    return QStringLiteral("Nie zaznaczono warstw przecinających !");
}

} // namespace trakvis
