#pragma once

#include <QPointF>
#include <vector>

#include "cam/toolpath_output.h"
#include "shapes/machining_settings.h"

namespace quarv {

class ShapeItem;

// The stretch of a segment a tab covers, as fractions of its length.
struct TabInterval {
    double startT = 0;
    double endT = 0;
};

// A profile with tab points and a positive, finite tab width and lift.
bool hasContourTabs(const ShapeItem& shape);

// The stretches of a..b that tabs cover, sorted and merged. A tab belongs to
// the segment when its point lies within max(1, 0.35 * width) of it and does
// not project onto either end (within 0.1 % of the length).
std::vector<TabInterval> tabIntervalsOnSegment(QPointF a, QPointF b,
                                               const std::vector<QPointF>& tabs, double width);

// Cuts from a to b at `cutZ` starting from the tool's position and height,
// rising to min(0, cutZ + lift) over every tab when `applyTabs` is set. Z
// moves use the plunge rate, XY moves the feed rate; the tool leaves the
// segment at `cutZ`. Points in machine coordinates.
void writeSegmentWithTabs(ToolpathOutput& output, bool applyTabs,
                          const std::vector<QPointF>& tabPoints, QPointF position, QPointF a,
                          double currentZ, double cutZ, const MachiningSettings& settings,
                          QPointF b);

}  // namespace quarv
