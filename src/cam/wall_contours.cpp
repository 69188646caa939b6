/*
 * Builds the tool-centre contours that follow the walls of a pocket. The host outline is offset
 * inwards, or taken from exact arcs when it is a rectangle, while holes and forbidden areas are
 * offset outwards. The contours are then clipped to stay clear of the host wall and of other
 * obstacles, and joined into one list. The clippers know an obstacle by its index, so the hole and
 * area lists must keep their order once the clippers are built.
 */
#include "cam/wall_contours.h"

#include <algorithm>

#include "cam/arc_programs.h"
#include "cam/polygon_offset.h"
#include "shapes/rect_item.h"
#include "utils/tolerances.h"

namespace quarv {

ToolpathContours buildOffsetCleanupContour(const std::vector<QPointF>& polygon, bool inside,
                                           double clearance, double signedOffset) {
    const std::vector<QPointF> offset = offsetPolygonMitred(polygon, signedOffset);
    // Fewer than three points enclose no area, so there is no wall to follow.
    if (offset.size() < 3) {
        return {};
    }
    // Every simple loop of the offset is a wall: where a pocket narrows
    // below twice the offset the walls of the parts on either side are
    // separate loops, and keeping only the largest would leave the others'
    // walls uncut. The clipping below keeps each one at its clearance.
    ToolpathContours loops;
    for (std::vector<QPointF>& loop :
         cleanContourSelfIntersectionLoops(offset, polygon, inside, 1.0)) {
        loops.push_back(annotatedContour(std::move(loop), true));
    }
    // When the cleaning yields no loop, the raw offset goes on instead and still passes through
    // the clipping below.
    if (loops.empty()) {
        loops.push_back(annotatedContour(offset, true));
    }
    return inside ? clipContoursToInsideClearance(loops, polygon, clearance)
                  : clipContoursToOutsideClearance(loops, polygon, clearance);
}

std::optional<ToolpathContours> buildDirectRoundedRectBoundaryCleanupContour(const ShapeItem& shape,
                                                                             double offset) {
    const auto* rect = dynamic_cast<const RectItem*>(&shape);
    // The negated comparison also refuses a NaN offset. An empty result makes the pocket builder
    // fall back to the general polygon offset.
    if (rect == nullptr || !(offset > 0)) {
        return std::nullopt;
    }
    const auto program = buildRoundedRectArcProgramForClearance(
        desiredClockwise(shape.machining), true, rectWorldMapping(), *rect, offset);
    if (!program) {
        return std::nullopt;
    }
    PolylineContour wall = arcProgramToWorldPolyline(*program);
    if (wall.points.size() < 3) {
        return std::nullopt;
    }
    return ToolpathContours{annotatedContour(std::move(wall.points), true)};
}

ToolpathContours buildPocketBoundaryCleanupContours(
    const std::vector<ForbiddenArea>& areas, std::size_t hostIndex, const std::vector<int>& depths,
    const std::vector<std::vector<QPointF>>& polygons, double offset, const ShapeItem* hostShape) {
    // Polygons and depths share one index, so lists of different sizes give no contours.
    if (hostIndex >= polygons.size() || depths.size() != polygons.size() ||
        polygons[hostIndex].size() < 3 || !(offset > 0)) {
        return {};
    }
    const std::vector<QPointF>& host = polygons[hostIndex];
    std::vector<ForbiddenArea> holes;
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        // A direct hole lies exactly one level deeper: a host at depth 0 takes polygons at depth 1
        // and leaves those at depth 2. The inside test drops holes that belong to another host of
        // the same depth.
        if (k != hostIndex && depths[k] == depths[hostIndex] + 1 &&
            isPolygonMostlyInsidePolygon(polygons[k], host)) {
            holes.push_back({polygons[k], std::max(offset, kMinClearanceMm)});
        }
    }
    std::vector<ForbiddenArea> inner;
    for (const ForbiddenArea& area : areas) {
        if (isPolygonMostlyInsidePolygon(area.polygon, host)) {
            // The larger distance wins: with a 3 mm offset, a 2 mm clearance becomes 3 and a 5 mm
            // one stays 5.
            inner.push_back({area.polygon, std::max(area.clearanceMm, offset)});
        }
    }
    // Each list's lookups once for every contour clipped against it; a
    // wall is not clipped against its own island.
    const ForbiddenAreaClipper holeClipper(holes);
    const ForbiddenAreaClipper innerClipper(inner);

    ToolpathContours result;
    std::optional<ToolpathContours> hostContours;
    if (hostShape != nullptr) {
        hostContours = buildDirectRoundedRectBoundaryCleanupContour(*hostShape, offset);
    }
    if (!hostContours) {
        hostContours = buildOffsetCleanupContour(host, true, offset, -offset);
    }
    if (!holes.empty()) {
        hostContours = holeClipper.clip(*hostContours);
    }
    if (!inner.empty()) {
        hostContours = innerClipper.clip(*hostContours);
    }
    result.insert(result.end(), hostContours->begin(), hostContours->end());

    for (std::size_t k = 0; k < holes.size(); ++k) {
        ToolpathContours around =
            buildOffsetCleanupContour(holes[k].polygon, false, offset, offset);
        around = clipContoursToInsideClearance(around, host, offset);
        // A lone hole has no other to be clipped against; with more, index k exempts the hole this
        // contour surrounds.
        if (holes.size() >= 2) {
            around = holeClipper.clip(around, k);
        }
        result.insert(result.end(), around.begin(), around.end());
    }
    for (std::size_t k = 0; k < inner.size(); ++k) {
        const double clearance = inner[k].clearanceMm;
        ToolpathContours around =
            buildOffsetCleanupContour(inner[k].polygon, false, clearance, clearance);
        // The area's own clearance, possibly wider, applies around it, but the host wall only
        // needs the plain offset.
        around = clipContoursToInsideClearance(around, host, offset);
        if (!holes.empty()) {
            around = holeClipper.clip(around);
        }
        if (inner.size() >= 2) {
            around = innerClipper.clip(around, k);
        }
        result.insert(result.end(), around.begin(), around.end());
    }
    return result;
}

}  // namespace quarv
