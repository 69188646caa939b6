#pragma once

#include <QPointF>
#include <functional>
#include <span>
#include <vector>

#include "cam/toolpath_output.h"
#include "shapes/machining_settings.h"

namespace quarv {

class ShapeItem;

// A profile with tab points and a positive, finite tab width and lift.
bool hasContourTabs(const ShapeItem& shape);

// The stretch of a contour a tab covers, as distances in mm along the contour
// from its first point (startMm < endMm).
struct TabSpan {
    double startMm = 0;
    double endMm = 0;
};

// The stretches of a contour that tabs cover, sorted and merged. A tab belongs
// to the contour when its point lies within max(1, 0.35 * width) of it; it
// then covers `width` measured along the contour, centred on the contour's
// point nearest to it, across as many vertices as that takes. On a closed
// contour (the last point joined back to the first) a tab over the first
// point wraps round: its two parts are the contour's last and first
// stretches. On an open contour a tab stops at the contour's ends.
std::vector<TabSpan> tabSpansOnContour(std::span<const QPointF> points, bool closed,
                                       const std::vector<QPointF>& tabs, double width);

// Whether the contour's first point lies under a tab.
bool startsOnTab(const std::vector<TabSpan>& spans);

// The height at which the tool crosses a tab on the pass at `cutZ`: `lift`
// above it, never above the stock top.
double tabTopZ(double cutZ, double lift);

// One straight stretch of a contour, cut either at depth or over a tab.
struct TabbedStretch {
    QPointF from;
    QPointF to;
    bool overTab = false;
};

// Visits the contour's stretches in order, from its first point (closed: back
// to it): each segment cut where a span starts or ends. Segments and pieces of
// 0.000001 mm or less are left out; vertices are passed on exactly.
void forEachTabbedStretch(std::span<const QPointF> points, bool closed,
                          const std::vector<TabSpan>& spans,
                          const std::function<void(const TabbedStretch&)>& visit);

// Cuts the contour at `cutZ`, starting from the tool's `position` and
// `currentZ` and rising to tabTopZ over the spans. The tool reaches the first
// point at that point's height (the tab top when the contour starts on a tab),
// rises and descends vertically at the ends of each span and leaves the
// contour at the height of its end. Z moves use the plunge rate, XY moves the
// feed rate. Points in machine coordinates. On return `position` is the
// contour's end (its first point when closed) and `currentZ` the tool height.
void writeContourWithTabs(ToolpathOutput& output, std::span<const QPointF> points, bool closed,
                          const std::vector<TabSpan>& spans, double cutZ,
                          const MachiningSettings& settings, QPointF& position, double& currentZ);

}  // namespace quarv
