#pragma once

#include <QPointF>
#include <vector>

#include "cam/toolpath_contours.h"

namespace quarv {

class PolygonEdgeIndex;

// Parallel straight passes of the tool centre one stepover apart, clearing
// the inside of a closed polygon (world points, implicitly closed, either
// orientation). The passes run along the longer side of the polygon's
// bounding box; a square box gives passes parallel to the y axis. One-way
// output is one open two-point contour per pass, always run towards the
// larger coordinate; bidirectional output alternates the passes and chains
// them into zigzags wherever the connecting move stays inside the polygon.
// Fewer than 3 points give nothing. The caller clips the passes to the
// tool-centre clearance; the last pass may lie up to one stepover short of
// the far extent, which the wall contour finishes.
ToolpathContours scanlineFill(const std::vector<QPointF>& polygon, bool bidirectional,
                              double stepover);

// The same with scan lines of constant x (passes parallel to the y axis),
// from the leftmost extent on, whatever the shape of the bounding box.
ToolpathContours scanlineFillVertical(const std::vector<QPointF>& polygon, bool bidirectional,
                                      double stepover);

// Whether the straight move from a to b stays inside the polygon, judged on
// interior samples at most max(stepover / 2, 0.5 mm) apart (the ends are not
// tested). A move of no length counts as inside.
bool segmentInsidePolygon(QPointF a, QPointF b, const std::vector<QPointF>& polygon,
                          double stepover);
// The same with an edge index of the polygon already built.
bool segmentInsidePolygon(QPointF a, QPointF b, const std::vector<QPointF>& polygon,
                          const PolygonEdgeIndex& index, double stepover);

}  // namespace quarv
