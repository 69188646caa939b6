#pragma once

#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "cam/box_grid.h"
#include "cam/polygon_edge_index.h"
#include "cam/toolpath_contours.h"

namespace quarv {

// A polygon (implicitly closed) the tool centre must stay outside of, at
// least `clearanceMm` (less 0.001) from its edges.
struct ForbiddenArea {
    std::vector<QPointF> polygon;
    double clearanceMm = 0;
};

// Whether a tool centre at a world point is acceptable.
using ValidityTest = std::function<bool(QPointF)>;
// Given a point and its validity: a distance within which every point is
// known to have that same validity (0 when nothing is known). It lets the
// sampling skip the long stretches far from any wall; the pieces found are
// the same as with every sample tested.
using SteadyRadius = std::function<double(QPointF, bool)>;

struct Segment {
    QPointF start;
    QPointF end;
    double length() const;
};

struct Intersection {
    double t = 0;  // along the first segment
    double u = 0;  // along the second
    QPointF point;
};

// The squared distance from p to the segment a..b, as the clearance tests
// measure it: a point of a segment of no length measures to its start.
inline double squaredDistanceToEdge(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    if (lengthSquared > 0) {
        t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared, 0.0, 1.0);
    }
    const double ex = p.x() - (a.x() + t * dx), ey = p.y() - (a.y() + t * dy);
    return ex * ex + ey * ey;
}

// Smallest distance from p to an edge of the polygon, closing edge included
// (the root of the smallest squaredDistanceToEdge); 0 for fewer than 2 points.
double distanceToPolygonEdges(QPointF p, const std::vector<QPointF>& polygon);
bool isToolCenterInsideBoundary(QPointF p, const std::vector<QPointF>& boundary, double clearance);
bool isToolCenterOutsideBoundary(QPointF p, const std::vector<QPointF>& polygon, double clearance);

// At least 95 % of the inner points inside or on the outer polygon, and the
// inner bounds within the outer bounds grown by 0.001 mm.
bool isPolygonMostlyInsidePolygon(const std::vector<QPointF>& inner,
                                  const std::vector<QPointF>& outer);
// The same with the bounds of both polygons already known.
bool isPolygonMostlyInsidePolygon(const std::vector<QPointF>& inner, const QRectF& innerBounds,
                                  const std::vector<QPointF>& outer, const QRectF& outerBounds);
// Inner within outer grown by 0.001 mm on every side.
bool isBoundsWithinBounds(const QRectF& inner, const QRectF& outer);
// At least 90 % of the points and their vertex mean inside or on one boundary.
bool isPolygonInsideAnyBoundary(const std::vector<QPointF>& polygon,
                                const std::vector<std::vector<QPointF>>& boundaries);

// The polygons one nesting level below the host that lie inside it, each as a
// forbidden area with clearance max(0.001, clearance).
std::vector<ForbiddenArea> directHoleForbiddenAreasForHost(
    std::size_t hostIndex, const std::vector<int>& depths,
    const std::vector<std::vector<QPointF>>& polygons, double clearance);

// Cuts contours into the pieces along which the test holds, sampling every
// edge at clearance / 8 (0.05 .. 0.25 mm). A closed contour that survives
// whole stays closed; everything else comes back as open pieces carrying the
// source orientation. A clearance that is not positive changes nothing.
// A segment needing more samples than ClipperGrid's range allows throws its
// RangeError.
ToolpathContours clipContoursToClearance(const ToolpathContours& contours, const ValidityTest& test,
                                         double clearance, const SteadyRadius& steady = {});
ToolpathContours clipContourToClearance(const AnnotatedPolylineContour& contour,
                                        const ValidityTest& test, double step,
                                        const SteadyRadius& steady = {});
std::vector<std::vector<QPointF>> clipSegmentToClearance(QPointF a, QPointF b,
                                                         const ValidityTest& test, double step,
                                                         const SteadyRadius& steady = {});
// Bisects [t0, t1] of a..b twenty times for the change of validity; the
// result always lies on the valid side.
QPointF findTransitionPoint(QPointF a, QPointF b, const ValidityTest& test, bool startsValid,
                            double t0, double t1);
// Adds a clipped run as an open piece once simplified, unless it is a scrap
// shorter than 0.2 mm.
void appendClippedContour(ToolpathContours& output, const std::vector<QPointF>& run,
                          std::optional<CutDirection> directionOverride,
                          std::optional<bool> sourceClockwise);

ToolpathContours clipContoursToInsideClearance(const ToolpathContours& contours,
                                               const std::vector<QPointF>& boundary,
                                               double clearance);
ToolpathContours clipContoursToOutsideClearance(const ToolpathContours& contours,
                                                const std::vector<QPointF>& polygon,
                                                double clearance);
ToolpathContours clipContoursAgainstForbiddenAreas(const ToolpathContours& contours,
                                                   const std::vector<ForbiddenArea>& areas);

// Forbidden areas made ready for clipping many contours against them in
// turn: each area's edge lookups are built once, and a contour is sampled
// only against the areas that come near it. A contour far from an area
// passes through it as clipContourToClearance would pass it with every
// sample valid (rejoined and simplified), which after a pass or two leaves
// it as it is; so the result is exactly that of clipping the contours
// against each area in turn, at a cost that grows with the areas near each
// contour rather than with all of them.
class ForbiddenAreaClipper {
  public:
    explicit ForbiddenAreaClipper(std::vector<ForbiddenArea> areas);

    // clipContoursAgainstForbiddenAreas(contours, areas), leaving out the
    // area at `skip` when one is given.
    ToolpathContours clip(const ToolpathContours& contours,
                          std::optional<std::size_t> skip = std::nullopt) const;

    struct Piece;

  private:
    // Passes the pieces through every area of [from, to) but `skip`, all
    // far from them.
    void passFarAreas(std::list<Piece>& pieces, std::size_t from, std::size_t to,
                      std::optional<std::size_t> skip) const;
    void passArea(std::list<Piece>& pieces, std::size_t k) const;

    std::vector<ForbiddenArea> areas_;
    // Per area: its edge lookups, the box beyond which every tool centre
    // keeps its clearance, and the sampling step. Areas the lookups do not
    // take (odd input) are clipped the plain way, against every contour.
    std::vector<PolygonEdgeIndex> indexes_;
    std::vector<PolygonEdgeTree> trees_;
    std::vector<QRectF> reach_;
    std::vector<double> steps_;
    std::vector<bool> regular_;
    std::vector<std::size_t> irregular_;
    // The regular areas by their reach, their places in grid order.
    std::vector<std::size_t> gridAreas_;
    BoxGrid grid_;
};

// Splits an offset outline at its own crossings and rebuilds simple loops from
// the pieces lying on the wanted side of the source outline (inside for inward
// offsets). Loops come largest first.
std::vector<std::vector<QPointF>> cleanContourSelfIntersectionLoops(
    const std::vector<QPointF>& points, const std::vector<QPointF>& source, bool keepInside,
    double minSegmentMm);
// The largest such loop (1 mm minimum segments), or the points unchanged.
std::vector<QPointF> cleanContourSelfIntersections(const std::vector<QPointF>& points,
                                                   const std::vector<QPointF>& source,
                                                   bool keepInside);

std::vector<Segment> splitSegmentsAtIntersections(const std::vector<QPointF>& points);
// A crossing strictly inside both segments; touching ends do not count.
std::optional<Intersection> segmentIntersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2);
std::vector<std::vector<QPointF>> buildLoops(const std::vector<Segment>& segments);
std::string ptKey(QPointF p);

}  // namespace quarv
