/*
 * Presses and pointer moves in tab mode share one hit test in world millimetres, which yields an
 * existing tab, a point on the toolpath or nothing. A press changes the shape's own tab list by
 * that result; a move only stores the result as hover for painting. The tab points live in the
 * shape's machining settings, while the state here holds just the mode and the hover. A tab is
 * known by its index in that list, so the hover is worked out again after each change.
 */
#include "page/gestures/tab_edit_gesture.h"

#include <algorithm>
#include <cmath>

#include "utils/geo_utils.h"

namespace quarv {
namespace {

// A tab or the toolpath is within reach of a click up to 8 px, and never
// closer than 1 mm at high zoom.
constexpr double kTabHitPx = 8;
constexpr double kTabHitMinMm = 1;
// A segment shorter than this is a point.
constexpr double kDegenerateSegmentSquaredMm = 1e-12;

}  // namespace

bool TabEditGesture::isContourTabEditingAvailable() const {
    const ShapeList& selection = tools().controller().view.selection;
    if (selection.size() != 1) {
        return false;
    }
    const ShapeItem& shape = *selection.front();
    const MachiningSettings& m = shape.machining;
    return shape.isMachiningEnabled && m.toolType != ToolType::laser &&
           (m.area == CutArea::contour || m.area == CutArea::contourOutside);
}

// Shares ownership of the selected shape, so an edit through this pointer changes the shape
// itself. It is null when tabs can't be edited, which callers must check.
ShapePtr TabEditGesture::selectedContourTabShape() const {
    return isContourTabEditingAvailable() ? tools().controller().view.selection.front() : nullptr;
}

std::vector<QPointF> TabEditGesture::selectedContourTabPointsMm() const {
    const ShapePtr shape = selectedContourTabShape();
    return shape ? shape->machining.contourTabsMm : std::vector<QPointF>();
}

void TabEditGesture::setContourTabEditMode(bool on) {
    // Asking for the mode while it is unavailable turns it off, hover included.
    state_.contourTabEditMode = on && isContourTabEditingAvailable();
    if (state_.contourTabEditMode) {
        PointEditingState& points = tools().pointEditing();
        points.editPathPointsMode = false;
        points.segmentLinkMode = false;
        points.pointMergeMode = false;
        // The first picks go with their modes, so no half-made link or merge is left behind.
        points.segmentLinkFirstIndex.reset();
        points.pointMergeFirstIndex.reset();
    } else {
        state_.clearHover();
    }
    tools().page().rebuild();
}

// The mode survives a change of selection as long as the new shape can have tabs too.
void TabEditGesture::documentChanged() {
    if (!isContourTabEditingAvailable()) {
        state_.contourTabEditMode = false;
        state_.clearHover();
    }
}

QPointF TabEditGesture::closestPointOnSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double dd = QPointF::dotProduct(d, d);
    // Also keeps the division below from dividing by zero when both ends coincide.
    if (dd <= kDegenerateSegmentSquaredMm) {
        return a;
    }
    // Clamping keeps the result on the segment: for a (0,0), b (10,0) and p (13,4), 130 / 100 =
    // 1.3 becomes 1, which gives b.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / dd, 0.0, 1.0);
    return a + d * t;
}

std::optional<TabEditGesture::TabHit> TabEditGesture::hitTestContourTab(const ShapeItem& shape,
                                                                        QPointF p) const {
    // At 2 px per mm the reach is 4 mm; at 20 px per mm, 0.4 mm is raised to 1 mm.
    const double tolerance = std::max(kTabHitPx / tools().controller().view.ppm, kTabHitMinMm);
    const std::vector<QPointF>& tabs = shape.machining.contourTabsMm;
    std::optional<int> nearestTab;
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
        if (!nearestTab || pointDistance(tabs[i], p) < pointDistance(tabs[*nearestTab], p)) {
            nearestTab = i;
        }
    }
    // Tabs are tried before the toolpath and win even when the path is nearer; otherwise a click
    // meant to remove a tab could add another beside it.
    if (nearestTab && pointDistance(tabs[*nearestTab], p) <= tolerance) {
        return TabHit{tabs[*nearestTab], nearestTab};
    }
    std::optional<QPointF> best;
    auto consider = [&](QPointF a, QPointF b) {
        const QPointF c = closestPointOnSegment(p, a, b);
        if (!best || pointDistance(c, p) < pointDistance(*best, p)) {
            best = c;
        }
    };
    for (const AnnotatedPolylineContour& path : tools().toolpathsForShape(shape)) {
        const std::vector<QPointF>& points = path.points;
        if (points.size() < 2) {
            continue;
        }
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            consider(points[i], points[i + 1]);
        }
        // The closing segment isn't stored as a repeated point. With two points it would only
        // retrace the first segment.
        if (path.closed && points.size() >= 3) {
            consider(points.back(), points.front());
        }
    }
    if (best && pointDistance(*best, p) <= tolerance) {
        return TabHit{*best, std::nullopt};
    }
    return std::nullopt;
}

bool TabEditGesture::handleContourTabPrimaryClick(QPointF canvasPx, QPointF worldMm) {
    const ShapePtr shape = selectedContourTabShape();
    if (!shape) {
        return false;
    }
    const std::optional<TabHit> hit = hitTestContourTab(*shape, worldMm);
    if (!hit) {
        return false;
    }
    std::vector<QPointF>& tabs = shape->machining.contourTabsMm;
    if (hit->tabIndex && *hit->tabIndex >= 0 && *hit->tabIndex < static_cast<int>(tabs.size())) {
        // Erasing shifts the later tabs down by one, so indices taken before this are stale.
        tabs.erase(tabs.begin() + *hit->tabIndex);
    } else {
        tabs.push_back(hit->positionMm);
    }
    tools().controller().refresh();
    updateContourTabHover(canvasPx);
    return true;
}

CanvasGesture::Press TabEditGesture::press(const GesturePress& press) {
    if (!press.primary() || press.additive || !state_.contourTabEditMode) {
        return Press::ignored;
    }
    return handleContourTabPrimaryClick(press.event.positionPx, tools().pointer().lastMm)
               ? Press::handled
               : Press::ignored;
}

bool TabEditGesture::hover(QPointF canvasPx) {
    if (!state_.contourTabEditMode) {
        return false;
    }
    updateContourTabHover(canvasPx);
    // True throughout the mode, even with nothing under the pointer.
    return true;
}

void TabEditGesture::updateContourTabHover(QPointF canvasPx) {
    const ShapePtr shape = selectedContourTabShape();
    if (!shape) {
        setContourTabHover(std::nullopt, std::nullopt);
        return;
    }
    const std::optional<TabHit> hit = hitTestContourTab(*shape, tools().toWorld(canvasPx));
    // A position without an index marks a proposed tab; with an index, an existing one.
    setContourTabHover(hit ? std::optional<QPointF>(hit->positionMm) : std::nullopt,
                       hit ? hit->tabIndex : std::nullopt);
}

void TabEditGesture::setContourTabHover(std::optional<QPointF> positionMm,
                                        std::optional<int> index) {
    // Skips the rebuild for pointer moves that change nothing.
    if (positionMm == state_.hoverContourTabMm && index == state_.hoverContourTabIndex) {
        return;
    }
    state_.hoverContourTabMm = positionMm;
    state_.hoverContourTabIndex = index;
    tools().page().rebuild();
}

void TabEditGesture::paint(CanvasOverlay& overlay) const {
    state_.paint(overlay);
    overlay.contourTabPointsMm = selectedContourTabPointsMm();
    overlay.hoverOnContourTab = state_.hoverContourTabIndex.has_value();
}

}  // namespace quarv
