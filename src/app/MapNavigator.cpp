/*
 * Turns tool choices, buttons, wheel turns and mouse events into changes of the viewer's extent,
 * zoom and selection. The active tool decides what a press does, while the viewer's mode, set
 * along with it, governs the viewer itself. Mouse moves store the last map position, which
 * selecting by pointing later uses. Methods that move the view either call recordView()
 * afterwards, so that zoomPrev() has something to return to, or leave it to the caller. Most view
 * changes are skipped while the map has nothing to show.
 */
#include "app/MapNavigator.h"

#include "app/AppArt.h"
#include "app/ShellRules.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/MapViewer.h"

#include <QComboBox>

namespace trakvis::app {

using gis::MapViewer;

MapNavigator::MapNavigator(gis::MapViewer& viewer, gis::MapModel& map, gis::UserMessages& messages,
                           const CursorSet& cursors, QComboBox& scaleBox, Hooks hooks)
    : mViewer(viewer), mMap(map), mMessages(messages), mCursors(cursors), mScaleBox(scaleBox),
      mHooks(std::move(hooks)) {
    // The same mode and cursor as the ToolMode::None row in setTool(), set directly so that
    // toolChanged does not run during construction.
    mViewer.setMode(MapViewer::Mode::Pan);
    mViewer.setMapCursor(CursorSet::grabbingHand());
}

bool MapNavigator::mapIsEmpty() const {
    // Layers may be present and still span no area, for instance before they hold shapes, so the
    // extent is tested too.
    return mMap.isEmpty() || mMap.fullExtent().isEmpty();
}

void MapNavigator::setTool(ToolMode mode) {
    struct Row {
        ToolMode tool;
        MapViewer::Mode mode;
        int cursor;
    };
    // A cursor of -1 stands for the grabbing hand. Info and Select share one viewer mode, as do
    // Area and Ruler; mousePressed() tells them apart by mTool, so a new tool needs a row here
    // and, if it reacts to presses, a case there.
    static const Row rows[] = {
        {ToolMode::None, MapViewer::Mode::Pan, -1},
        {ToolMode::ZoomRect, MapViewer::Mode::ZoomRect, crZoomRect},
        {ToolMode::Pan, MapViewer::Mode::Pan, crPan},
        {ToolMode::Info, MapViewer::Mode::Select, crInfo},
        {ToolMode::Select, MapViewer::Mode::Select, crSelect},
        {ToolMode::SmoothZoom, MapViewer::Mode::SmoothZoom, crSmoothZoom},
        {ToolMode::Area, MapViewer::Mode::Edit, crArea},
        {ToolMode::Ruler, MapViewer::Mode::Edit, crRuler},
    };
    for (const Row& r : rows) {
        if (r.tool != mode) continue;
        mTool = mode;
        mViewer.setMode(r.mode);
        mViewer.setMapCursor(r.cursor < 0 ? CursorSet::grabbingHand() : mCursors.cursor(r.cursor));
        break;
    }
    // Runs even when no row matched and the tool stayed as it was, so check marks are brought back
    // in line with mTool.
    if (mHooks.toolChanged) mHooks.toolChanged();
}

void MapNavigator::recordView() {
    mHistory.record(mViewer.visibleExtent());
}

void MapNavigator::setVisibleExtent(const gis::Extent& e) {
    // The ring's initial zero-size views would mean an endless zoom.
    if (ViewHistory::isNullView(e) || mapIsEmpty()) return;
    mViewer.setVisibleExtent(e);
}

void MapNavigator::zoomPlus() {
    if (mapIsEmpty()) return;
    mViewer.setZoom(mViewer.zoom() * 2);
    recordView();
}

void MapNavigator::zoomMinus() {
    if (mapIsEmpty()) return;
    mViewer.setZoom(mViewer.zoom() / 2);
    recordView();
}

void MapNavigator::showFullExtent() {
    if (mapIsEmpty()) return;
    mViewer.showFullExtent();
}

void MapNavigator::zoomAll() {
    // showFullExtent() alone leaves the history untouched, which is what opening layers needs;
    // this action adds the record.
    showFullExtent();
    recordView();
}

void MapNavigator::zoomLayer() {
    gis::VectorLayer* l = mHooks.legendChosenLayer ? mHooks.legendChosenLayer() : nullptr;
    if (!l) return;
    const gis::Extent e = l->extent();
    // The view is not recorded here, unlike with the zoom buttons.
    if (!e.isEmpty()) mViewer.setVisibleExtent(e);
}

void MapNavigator::zoomSelected() {
    gis::VectorLayer* l = mHooks.currentLayer ? mHooks.currentLayer() : nullptr;
    if (!l) {
        mMessages.showMessage(noLayerText());
        return;
    }
    gis::Extent united;
    // Deleted shapes keep their index, so the loop has to pass over them; otherwise a deleted but
    // selected shape would widen the view.
    for (std::uint32_t i = 0; i < l->shapeCount(); ++i)
        if (!l->isDeleted(i) && l->isSelected(i)) united.add(l->shapeExtent(i));
    if (united.isEmpty()) {
        const QString text = QStringLiteral("Brak obiektów w selekcji !");
        if (mHooks.showInformation)
            mHooks.showInformation(text);
        else
            mMessages.showMessage(text);
        return;
    }
    mViewer.setVisibleExtent(united);
}

void MapNavigator::zoomPrev() {
    // The returned view is shown without being recorded again, so stepping back does not itself
    // add to the history.
    const gis::Extent t = mHistory.previous();
    setVisibleExtent(t);
}

void MapNavigator::scrollLines(int dx, int dy) {
    if (mapIsEmpty()) return;
    // The viewer counts lines northwards.
    mViewer.scrollLine(dx, -dy);
}

void MapNavigator::arrowKey(int dx, int dy) {
    scrollLines(dx, dy);
    recordView();
}

void MapNavigator::clearSelection() {
    for (gis::VectorLayer* l : mMap.layers()) {
        // Layers with nothing selected are passed over, which spares them a change notice.
        if (l->selectedCount() == 0) continue;
        l->clearSelection();
        mMap.notifyLayerChanged(l);
    }
}

void MapNavigator::invertSelection() {
    gis::VectorLayer* l = mHooks.currentLayer ? mHooks.currentLayer() : nullptr;
    if (!l) {
        mMessages.showMessage(noLayerText());
        return;
    }
    l->invertSelection();
    mMap.notifyLayerChanged(l);
}

void MapNavigator::mouseMoved(gis::Point map) {
    // With an empty map the last position and the read-out keep their former values.
    if (mapIsEmpty()) return;
    mLastMapPoint = map;
    if (mHooks.setCoordinateText) mHooks.setCoordinateText(coordinateText(mLastMapPoint));
}

gis::Shape MapNavigator::shapeUnderMouse(gis::VectorLayer& layer) const {
    return mViewer.locate(&layer, mLastMapPoint, 5.0);
}

void MapNavigator::mousePressed(gis::Point map, Qt::MouseButton button, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers mods) {
    switch (mTool) {
    case ToolMode::Info: {
        gis::VectorLayer* l = mHooks.currentLayer ? mHooks.currentLayer() : nullptr;
        if (!l) {
            mMessages.showMessage(noLayerText());
            return;
        }
        // The press itself: a click that no move came before (a pen, a window
        // raised under the pointer) must not describe the object of an older position.
        const gis::Shape s = mViewer.locate(l, map, 5.0);
        if (s && mHooks.showObjectInfo) mHooks.showObjectInfo(s);
        return;
    }
    case ToolMode::Select: {
        // Only Shift alone or Ctrl alone with the left button adds to the selection.
        const Qt::KeyboardModifiers keys = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // `button` is the one just pressed and `buttons` all that are held. A left press while the
        // right button is down gives Left|Right and is therefore not additive.
        const bool leftOnly = button == Qt::LeftButton && buttons == Qt::LeftButton;
        const bool additive = leftOnly && (keys == Qt::ShiftModifier || keys == Qt::ControlModifier);
        selectByPointing(additive);
        return;
    }
    case ToolMode::Area:
    case ToolMode::Ruler:
        if (mHooks.measuringPress) mHooks.measuringPress();
        return;
    default:
        return;
    }
}

void MapNavigator::selectByPointing(bool additive) {
    gis::VectorLayer* l = mHooks.currentLayer ? mHooks.currentLayer() : nullptr;
    if (!l) {
        mMessages.showMessage(noLayerText());
        return;
    }
    gis::Shape s = shapeUnderMouse(*l);
    if (!s) {
        // A miss without Shift or Ctrl clears the selection of every layer, whereas a hit below
        // clears only the current one. An additive miss changes nothing, so a slip of the pointer
        // does not lose a selection being built up.
        if (!additive) clearSelection();
        return;
    }
    if (!additive) l->clearSelection();
    // Flipping rather than setting lets an additive click on a selected shape take it out again.
    s.setSelected(!s.isSelected());
    mMap.notifyLayerChanged(l);
}

void MapNavigator::mouseReleased() {
    recordView();
}

bool MapNavigator::wheel(QPointF pixel, int delta, Qt::KeyboardModifiers mods) {
    const QPoint pos = pixel.toPoint();
    if (!mViewer.rect().contains(pos)) return false;
    // The turn still counts as handled, but neither zooms nor records a view.
    if (delta == 0) return true; // a sideways turn of a touchpad: no direction to zoom in
    const Qt::KeyboardModifiers keys = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Ctrl alone scrolls, by the pointer's place in the window and the turn's direction; any other
    // combination of keys zooms.
    if (keys == Qt::ControlModifier) {
        const EdgeScroll s = edgeScroll(pos, mViewer.size(), delta);
        if (s.dx || s.dy) scrollLines(s.dx, s.dy);
    } else {
        if (mapIsEmpty()) return true;
        // Keeps the map point under the pointer in place. Say the centre x is 100 and the pointer
        // is over 140: doubling the zoom about the centre puts 120 under the pointer, so the
        // centre moves by 140 - 120 to 120 and the pointer is over 140 again.
        const gis::Point p1 = mViewer.screenToMap(pixel);
        // Painting waits until the centre is corrected, so the view between the two steps is not
        // drawn. Each suspend needs its resume, so no return may come in between.
        mViewer.suspendPainting();
        mViewer.setZoom(delta > 0 ? mViewer.zoom() * 2 : mViewer.zoom() / 2);
        const gis::Point p2 = mViewer.screenToMap(pixel);
        const gis::Point c = mViewer.center();
        mViewer.setCenter({c.x + (p1.x - p2.x), c.y + (p1.y - p2.y)});
        mViewer.resumePainting();
    }
    recordView();
    return true;
}

bool MapNavigator::scaleKeyAccepted(const QString& text) const {
    return scaleBoxAcceptsKey(text);
}

void MapNavigator::applyScaleBox() {
    const auto n = parseScaleDenominator(mScaleBox.currentText());
    // Text that is not a scale leaves the view and the focus as they are. A denominator of 5000 is
    // passed on as "1:5000".
    if (!n) return;
    mViewer.setScaleText(QStringLiteral("1:%1").arg(*n));
    // Moves the keyboard from the box to the map.
    mViewer.setFocus();
}

void MapNavigator::zoomChanged() {
    // The box takes its text from the viewer, so it shows the scale in force and not what was
    // typed.
    mScaleBox.setEditText(scaleBoxText(mViewer.scaleText()));
}

} // namespace trakvis::app
