// The per-shape toolpath builder of ToolpathPlanner: from a shape and its
// machining settings to the tool-centre contours that are cut, in world
// millimetres.

#include <algorithm>
#include <cmath>
#include <exception>

#include "cam/contour_group_index.h"
#include "cam/contour_ops.h"
#include "cam/contour_tabs.h"
#include "cam/planning_budget.h"
#include "cam/pocket_linking.h"
#include "cam/polygon_offset.h"
#include "cam/raster_pocket.h"
#include "cam/spiral_pocket.h"
#include "cam/toolpath_builder.h"
#include "cam/toolpath_planner.h"
#include "cam/wall_contours.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"
#include "utils/path2d.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

bool hasClosedPolygons(ShapeType type) {
    return type == ShapeType::text || type == ShapeType::rect || type == ShapeType::path ||
           type == ShapeType::circle;
}

// Whether one contour of the shape's outline has a finite length.
bool hasMeasurableOutline(const ShapeItem& shape) {
    const Path2D outline = shape.outlinePathWorld();
    for (const PathContour& contour : outline.contours()) {
        const double length = ContourMeasure(contour).length();
        if (length > 0 && std::isfinite(length)) {
            return true;
        }
    }
    return false;
}

// The least the links of a raster fill of the hosts among `polygons` cost.
// A scan line across a host gives at least one pass; where the passes are
// cut both ways, two may be chained, and every piece left is linked at depth
// (see optimizePocketLinks). A fill whose links alone would not fit is
// refused before its lines are made and clipped: that work, for millions of
// lines, takes minutes on its own.
double rasterLinkWorkEstimateNs(const std::vector<std::vector<QPointF>>& polygons,
                                const std::vector<int>& depths, double clearance, double stepover) {
    double lines = 0;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (depths[i] % 2 != 0 || polygons[i].size() < 3) {
            continue;
        }
        const QRectF box = boundsOfPoints(polygons[i]);
        // The passes run along the longer side (see scanlineFill), inside
        // the clearance.
        const double across = std::min(box.width(), box.height()) - 2 * clearance;
        if (across > 0) {
            lines += std::floor(across / stepover);
        }
    }
    return lines / 2 * PlanningBudget::kLinkContourNs;
}

}  // namespace

std::vector<PolylineContour> ToolpathPlanner::shapeOutlinePolylinesForMachining(
    const ShapeItem& shape) const {
    if (const auto* rect = dynamic_cast<const RectItem*>(&shape)) {
        if (auto direct = directRectPolylineIfLinear(*rect)) {
            return {*direct};
        }
    }
    if (const auto path = shape.cornerRoundedPolyline()) {
        if (auto direct = directPathPolylineIfLinear(*path)) {
            return {*direct};
        }
    }
    std::vector<PolylineContour> outline = shape.machiningOutlinePolylines(outlineSamplingMm);
    if (outline.empty() && hasMeasurableOutline(shape)) {
        // Kilometres of outline at the sampling step are dropped by the
        // sampling: the shape is there, too large for its planning.
        throw PlanningBudgetExceeded();
    }
    return outline;
}

std::vector<std::vector<QPointF>> ToolpathPlanner::shapeToClosedPolygons(
    const ShapeItem& shape) const {
    std::vector<std::vector<QPointF>> polygons;
    if (!hasClosedPolygons(shape.type())) {
        return polygons;
    }
    for (const PolylineContour& contour : shapeOutlinePolylinesForMachining(shape)) {
        if (!contour.closed || contour.points.size() < 3) {
            continue;
        }
        std::vector<QPointF> points = contour.points;
        if (pointDistance(points.back(), points.front()) < kSamePointMm) {
            points.pop_back();
        }
        if (points.size() >= 3) {
            polygons.push_back(std::move(points));
        }
    }
    return polygons;
}

std::vector<ForbiddenArea> ToolpathPlanner::groupForbiddenAreasForShapeIn(
    const ShapeList& shapes, const ShapeItem& shape) const {
    std::vector<ForbiddenArea> areas;
    const QString group = trimmedContourGroupId(shape);
    if (group.isEmpty() || shapes.empty()) {
        return areas;
    }
    const auto own = shapeToClosedPolygons(shape);
    if (own.empty()) {
        return areas;
    }
    const double hostRadius = std::max(0.0, shape.machining.toolDiameterMm / 2);
    QRectF ownBounds = boundsOfPoints(own.front());
    for (const auto& polygon : own) {
        const QRectF b = boundsOfPoints(polygon);
        ownBounds = QRectF(
            QPointF(std::min(ownBounds.left(), b.left()), std::min(ownBounds.top(), b.top())),
            QPointF(std::max(ownBounds.right(), b.right()),
                    std::max(ownBounds.bottom(), b.bottom())));
    }
    const QRectF ownReach = ownBounds.adjusted(-1, -1, 1, 1);
    // With an index open for the list, only the members near this shape.
    const ContourGroupIndex* index = ContourGroupIndex::current(shapes);
    std::vector<std::size_t> places;
    if (index != nullptr) {
        index->membersNear(group, ownReach, places);
    }
    const std::size_t count = index != nullptr ? places.size() : shapes.size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t place = index != nullptr ? places[n] : n;
        const ShapePtr& other = shapes[place];
        if (!other || other.get() == &shape || trimmedContourGroupId(*other) != group) {
            continue;
        }
        // A circle or a rectangle lies within its box: one far from this
        // shape's outlines is no island of it, and need not be sampled.
        if (other->type() == ShapeType::circle || other->type() == ShapeType::rect) {
            const QRectF b = index != nullptr ? index->boxAt(place) : other->worldBounds();
            if (b.right() < ownReach.left() || b.left() > ownReach.right() ||
                b.bottom() < ownReach.top() || b.top() > ownReach.bottom()) {
                continue;
            }
        }
        const double stock = std::isfinite(other->machining.stockAllowanceMm)
                                 ? std::max(0.0, other->machining.stockAllowanceMm)
                                 : 0;
        for (const auto& polygon : shapeToClosedPolygons(*other)) {
            if (isPolygonInsideAnyBoundary(polygon, own)) {
                areas.push_back({polygon, std::max(kMinClearanceMm, stock + hostRadius)});
            }
        }
    }
    return areas;
}

std::vector<int> computePolygonNestingDepths(const std::vector<std::vector<QPointF>>& polygons) {
    const std::size_t n = polygons.size();
    std::vector<int> depths(n, 0);
    // Each polygon's box once, and the polygons sorted by the left of their
    // box: only those starting left of a polygon's box can hold it, so a
    // long text (polygons side by side) tests few pairs point by point.
    std::vector<QRectF> bounds(n);
    std::vector<std::size_t> byLeft;
    byLeft.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (polygons[i].size() < 3) {
            continue;
        }
        bounds[i] = boundsOfPoints(polygons[i]);
        // A box that is not finite holds nothing and lies in nothing.
        const QRectF& b = bounds[i];
        if (std::isfinite(b.left()) && std::isfinite(b.right()) && std::isfinite(b.top()) &&
            std::isfinite(b.bottom())) {
            byLeft.push_back(i);
        }
    }
    std::sort(byLeft.begin(), byLeft.end(), [&bounds](std::size_t a, std::size_t b) {
        return bounds[a].left() < bounds[b].left();
    });
    std::vector<double> lefts;
    lefts.reserve(byLeft.size());
    for (const std::size_t k : byLeft) {
        lefts.push_back(bounds[k].left());
    }
    for (const std::size_t i : byLeft) {
        const auto end = std::upper_bound(lefts.begin(), lefts.end(), bounds[i].left() + 0.001);
        for (auto it = lefts.begin(); it != end; ++it) {
            const std::size_t k = byLeft[static_cast<std::size_t>(it - lefts.begin())];
            if (k != i && isBoundsWithinBounds(bounds[i], bounds[k]) &&
                isPolygonMostlyInsidePolygon(polygons[i], bounds[i], polygons[k], bounds[k])) {
                ++depths[i];
            }
        }
    }
    return depths;
}

ToolpathContours buildOutsideContourToolpaths(const std::vector<QPointF>& polygon, double offset) {
    if (polygon.size() < 3 || !(offset > 0)) {
        return {};
    }
    const std::vector<QPointF> grown = offsetPolygonMitred(polygon, offset);
    if (grown.size() < 3) {
        return {};
    }
    std::vector<QPointF> cleaned = cleanContourSelfIntersections(grown, polygon, false);
    if (cleaned.size() < 3) {
        cleaned = grown;
    }
    return clipContoursToOutsideClearance({annotatedContour(std::move(cleaned), true)}, polygon,
                                          offset);
}

ToolpathContours buildInsideContourToolpaths(const std::vector<QPointF>& polygon, double offset) {
    const std::vector<QPointF> inset = offsetPolygonMitred(polygon, -offset);
    if (inset.size() < 3) {
        return {};
    }
    const auto loops = cleanContourSelfIntersectionLoops(inset, polygon, true, 1.0);
    std::vector<QPointF> chosen = loops.empty() ? inset : loops.front();
    if (chosen.size() < 3) {
        chosen = inset;
    }
    return clipContoursToInsideClearance({annotatedContour(std::move(chosen), true)}, polygon,
                                         offset);
}

ToolpathContours ToolpathPlanner::buildToolpaths(const ShapeItem& shape,
                                                 const std::vector<ForbiddenArea>& areas,
                                                 const ShapeList& context) const {
    // One shape's work, however it is asked for.
    const PlanningBudget budget;
    const MachiningSettings& settings = shape.machining;
    if (settings.area == CutArea::vCarve) {
        return vCarvePlanToolpaths(shape, context);
    }
    CutArea area = settings.area;
    if (settings.toolType == ToolType::laser && area == CutArea::contourOutside) {
        area = CutArea::contour;
    }
    const DerivedMachiningValues v = DerivedMachiningValues::from(settings);
    const auto polygons = shapeToClosedPolygons(shape);
    if (polygons.empty()) {
        // Lines, open paths and single-stroke text: the tool centre follows
        // the outline itself.
        ToolpathContours outline;
        for (const PolylineContour& c : shapeOutlinePolylinesForMachining(shape)) {
            outline.push_back(annotatedContour(c.points, c.closed));
        }
        return outline;
    }

    ToolpathContours contours;
    auto append = [&contours](ToolpathContours more) {
        contours.insert(contours.end(), std::make_move_iterator(more.begin()),
                        std::make_move_iterator(more.end()));
    };
    if (area == CutArea::contourOutside) {
        // Outer boundaries are followed outside; a hole (a letter's counter,
        // the middle of a ring) is followed inside itself, away from the
        // material around it, and an island in a hole outside again.
        // The hole's path gets the opposite direction so that the material
        // stays on the same hand of the tool as along the outline.
        const std::vector<int> depths = computePolygonNestingDepths(polygons);
        const CutDirection holeDirection = settings.direction == CutDirection::climb
                                               ? CutDirection::conventional
                                               : CutDirection::climb;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (depths[i] % 2 == 0) {
                append(buildOutsideContourToolpaths(polygons[i], v.profileOffset));
                continue;
            }
            for (const AnnotatedPolylineContour& contour :
                 buildInsideContourToolpaths(polygons[i], v.profileOffset)) {
                contours.push_back(withDirectionOverride(contour, holeDirection));
            }
        }
    } else if (area == CutArea::contour) {
        if (shape.type() == ShapeType::text && settings.toolType == ToolType::milling) {
            // Each letter is cut along the inside of its outline, its counters
            // along their outside.
            const std::vector<int> depths = computePolygonNestingDepths(polygons);
            for (std::size_t i = 0; i < polygons.size(); ++i) {
                if (depths[i] % 2 == 0) {
                    append(buildPocketBoundaryCleanupContours({}, i, depths, polygons,
                                                              v.profileOffset));
                }
            }
        } else {
            for (const auto& polygon : polygons) {
                append(buildInsideContourToolpaths(polygon, v.profileOffset));
            }
        }
    } else if (area == CutArea::pocket) {
        return buildPocketToolpaths(shape, polygons, areas);
    }
    return clipContoursAgainstForbiddenAreas(contours, areas);
}

ToolpathContours ToolpathPlanner::buildPocketToolpaths(
    const ShapeItem& shape, const std::vector<std::vector<QPointF>>& polygons,
    const std::vector<ForbiddenArea>& areas) const {
    const MachiningSettings& settings = shape.machining;
    const DerivedMachiningValues v = DerivedMachiningValues::from(settings);
    const double a = v.pocketOffset;
    const double s = v.stepover;
    const PocketStrategy strategy = settings.pocketStrategy;
    const std::vector<int> depths = computePolygonNestingDepths(polygons);

    if (strategy == PocketStrategy::spiralOut) {
        // The spiral levels of every host, refused before the first is made
        // when they would not fit together.
        double work = 0;
        for (std::size_t i = 0; i < polygons.size(); ++i) {
            if (depths[i] % 2 == 0) {
                work += spiralPocketWorkEstimateNs(polygons[i], a, s);
            }
        }
        PlanningBudget::expect(work);
    } else if (settings.keepsToolDownInPocket()) {
        PlanningBudget::expect(rasterLinkWorkEstimateNs(polygons, depths, a, s));
    }

    ToolpathContours contours;
    auto append = [&contours](const ToolpathContours& more) {
        contours.insert(contours.end(), more.begin(), more.end());
    };
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (depths[i] % 2 != 0) {
            continue;  // a hole: cut around from its host
        }
        const std::vector<QPointF>& host = polygons[i];
        const std::vector<ForbiddenArea> holes =
            directHoleForbiddenAreasForHost(i, depths, polygons, a);
        const std::vector<QPointF> inset = offsetPolygonMitred(host, -a);
        const bool insetUsable = inset.size() >= 3;
        const std::vector<QPointF>& region = insetUsable ? inset : host;
        auto clipFill = [&](const ToolpathContours& fill) {
            ToolpathContours clipped = clipContoursToInsideClearance(fill, host, a);
            return holes.empty() ? clipped : clipContoursAgainstForbiddenAreas(clipped, holes);
        };

        ToolpathContours spiral;
        if (strategy == PocketStrategy::spiralOut) {
            spiral =
                spiralPocketFill(host, settings.direction == CutDirection::climb, &shape, a, s);
        }
        ToolpathContours fill = spiral;
        if (fill.empty()) {
            const bool bidirectional =
                settings.bidirectionalPocket && insetUsable && settings.sweepsPocketInRows();
            fill = scanlineFill(region, bidirectional, s);
        }
        ToolpathContours clipped = clipFill(fill);
        if (clipped.empty() && !spiral.empty()) {
            // The spiral did not survive the clearance and the holes.
            clipped =
                clipFill(scanlineFill(region, settings.bidirectionalPocket && insetUsable, s));
        }
        append(clipped);
        append(buildPocketBoundaryCleanupContours(areas, i, depths, polygons, a, &shape));
        if (settings.pocketFinishEnabled) {
            const CutDirection finishDirection = settings.effectiveFinishDirection();
            for (const AnnotatedPolylineContour& contour : buildPocketBoundaryCleanupContours(
                     areas, i, depths, polygons, v.profileOffset, &shape)) {
                contours.push_back(withDirectionOverride(contour, finishDirection));
            }
        }
    }
    contours = clipContoursAgainstForbiddenAreas(dedupeContoursBySignature(contours), areas);
    if (settings.keepsToolDownInPocket()) {
        return optimizePocketLinks(contours, polygons, areas, settings);
    }
    return contours;
}

ToolpathContours ToolpathPlanner::orientedToolpaths(const ShapeItem& shape,
                                                    const std::vector<ForbiddenArea>& areas,
                                                    const ShapeList& context) const {
    const double diameter = shape.machining.toolDiameterMm;
    if (!(diameter > 0) || !std::isfinite(diameter)) {
        return {};
    }
    ToolpathContours contours = buildToolpaths(shape, areas, context);
    for (AnnotatedPolylineContour& contour : contours) {
        contour = ensureOrientation(contour, shape.machining);
    }
    return contours;
}

ToolpathContours ToolpathPlanner::buildToolpathsForShape(const ShapeItem& shape,
                                                         const ShapeList& context) const {
    try {
        return orientedToolpaths(shape, {}, context);
    } catch (const std::exception&) {
        // The canvas asks this under the pointer: a shape that cannot be
        // planned has no toolpath to put a tab on (its preview says why).
        return {};
    }
}

ToolpathContours ToolpathPlanner::buildToolpathsForShapeWithGroupAvoids(
    const ShapeItem& shape, const ShapeList& context) const {
    return orientedToolpaths(shape, groupForbiddenAreasForShapeIn(context, shape), context);
}

}  // namespace quarv
