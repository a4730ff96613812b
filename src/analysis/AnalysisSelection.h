#pragma once
// The choices of the analysis set-up, apart from any window: which layers the
// lists offer, which are checked when a controlled layer is chosen, the
// report fields offered, and the checks made before a run with their
// messages. The dialog and the command line share them.
#include "analysis/AnalysisReport.h"
#include "gis/MapModel.h"
#include "gis/Value.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace trakvis {

// Names of the layers the dialog lists, top layer first: every non-internal
// layer except "_Bufor_Temp".
QStringList AnalysisLayerNames(const gis::MapModel& map);

// True for the track layers an earlier run left in the map.
bool IsAnalysisTempLayer(const QString& name);

// State of one GPS list item once a controlled layer is chosen: the
// controlled layer itself is unchecked and disabled; the temporary layers of
// an earlier run are offered unchecked (checked they would count old tracks
// twice); every other layer is checked.
struct TLayerItemState {
    bool Checked = false;
    bool Enabled = true;
};
TLayerItemState LayerItemStateFor(const QString& item, const QString& controlledLayer);

// Whether a controlled layer's extent looks geographic (largest x at most 100).
bool ExtentLooksGeographic(const gis::Extent& extent);
QString GeographicExtentMessage();

// "Tekst", "Liczba", "Liczba rzeczywista", "Logiczny", "Data".
QString FieldTypeText(gis::FieldType type);

// One item of the report field list: "NAME  =  Tekst".
struct TReportFieldItem {
    QString Text;
    bool Checked = false;
    bool Locked = false; // ADR_LES is always in the report
};
std::vector<TReportFieldItem> ReportFieldItems(const gis::VectorLayer& layer);
// Name part (before "=", trailing spaces trimmed) and type text (after "=", trimmed).
ReportField ReportFieldOfItem(const QString& itemText);

// Report fields of the layer for names given by the user (any case; ADR_LES
// kept in when the layer has it), or, with no names, those checked by
// default. Names the layer lacks are returned in *missing.
std::vector<ReportField> ReportFieldsFor(const gis::VectorLayer& layer, const QStringList& names,
                                         QStringList* missing = nullptr);

// Number of the layer's objects marked selected, whatever their extent.
int CountSelectedObjects(const gis::VectorLayer& layer);
// "Tylko selekcja (N obiektów)".
QString SelectionCaption(int count);

// The three checks before a run, in order; the message of the first that
// fails, or an empty text. `Items` is any range of { Name, Checked }.
QString NoControlledLayerMessage();
QString LayerAssignedTwiceMessage(const QString& layer);
QString NoGpsLayerMessage();

template <class Items> QString CheckAnalysisSelection(const QString& controlledLayer, const Items& items) {
    if (controlledLayer.isEmpty()) return NoControlledLayerMessage();
    for (const auto& item : items)
        if (item.Checked && item.Name == controlledLayer) return LayerAssignedTwiceMessage(controlledLayer);
    for (const auto& item : items)
        if (item.Checked) return {};
    return NoGpsLayerMessage();
}

} // namespace trakvis
