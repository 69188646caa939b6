#pragma once

#include <QPointF>
#include <optional>
#include <vector>

#include "cam/clearance_clipping.h"
#include "cam/toolpath_contours.h"

namespace quarv {

class ShapeItem;

// The contours that run once along every wall of one outer boundary (the
// host) at a tool-centre offset: the host's own boundary, then around each of
// its direct holes, then around each forbidden area inside it. Used for
// pocket walls and finish passes and for the inside profile of text, whose
// counters are its holes. A rectangle `hostShape` gets its exact wall.
ToolpathContours buildPocketBoundaryCleanupContours(
    const std::vector<ForbiddenArea>& areas, std::size_t hostIndex, const std::vector<int>& depths,
    const std::vector<std::vector<QPointF>>& polygons, double offset,
    const ShapeItem* hostShape = nullptr);

// One polygon offset by `signedOffset` (positive grows the area, negative
// shrinks it, as offsetPolygonMitred), cleaned of
// self-intersections and clipped to keep `clearance` inside (or outside) it.
ToolpathContours buildOffsetCleanupContour(const std::vector<QPointF>& polygon, bool inside,
                                           double clearance, double signedOffset);

// A rectangle shrunk by `offset`, its corners rounded exactly, sampled into
// one closed world contour; none for other shapes or a collapsed rectangle.
std::optional<ToolpathContours> buildDirectRoundedRectBoundaryCleanupContour(const ShapeItem& shape,
                                                                             double offset);

}  // namespace quarv
