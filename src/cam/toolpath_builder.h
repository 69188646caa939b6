#pragma once

#include <QPointF>
#include <vector>

#include "cam/toolpath_contours.h"

namespace quarv {

// The per-shape toolpath builder is a part of ToolpathPlanner (see
// toolpath_planner.h); these are its steps that need no planner.

// Even nesting depth: an outer boundary; odd: a hole of the boundary around it.
std::vector<int> computePolygonNestingDepths(const std::vector<std::vector<QPointF>>& polygons);
// The tool-centre path around a polygon at `offset` outside it.
ToolpathContours buildOutsideContourToolpaths(const std::vector<QPointF>& polygon, double offset);
// The tool-centre path inside a polygon at `offset` from its edges.
ToolpathContours buildInsideContourToolpaths(const std::vector<QPointF>& polygon, double offset);

}  // namespace quarv
