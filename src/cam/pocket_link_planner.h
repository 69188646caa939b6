#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cam/box_grid.h"
#include "cam/polygon_edge_index.h"

namespace quarv {

// A closed polygon (world points, implicitly closed) whose edges the tool
// centre must keep `clearanceMm` (less 0.001) away from.
struct PocketBoundary {
    std::vector<QPointF> polygon;
    double clearanceMm = 0;
    QRectF bounds;

    PocketBoundary() = default;
    PocketBoundary(std::vector<QPointF> polygon, double clearanceMm);

    // Nearby-edge lookups for the safety tests.
    PolygonEdgeIndex index;
    PolygonEdgeTree tree;
};

// Routes the tool centre between two points of a pocket at cutting depth:
// inside the pocket (inside an odd number of `boundaries`), clear of every
// boundary edge and outside every obstacle by its clearance. Straight moves
// first; otherwise an A* search over a visibility graph whose nodes are
// sampled from the pocket's own toolpath points. Safety is exact (segment
// against edge distances), never sampled; each test looks only at the
// boundaries and obstacles whose boxes, grown by their clearance, the point
// or the move passes through, so that a pocket around thousands of islands
// tests each move against the few beside it.
class PocketLinkPlanner {
  public:
    static constexpr std::size_t kMaxWaypoints = 384;

    PocketLinkPlanner(std::vector<PocketBoundary> obstacles, std::vector<PocketBoundary> boundaries,
                      const std::vector<QPointF>& candidatePoints);

    bool isPointSafe(QPointF p) const;
    // With `blocker`, an unsafe move's polygon whose edges it comes too near
    // (a place for polygonAt), or kNoPolygon when an end is unsafe.
    bool isSegmentSafe(QPointF a, QPointF b, std::size_t* blocker = nullptr) const;
    static constexpr std::size_t kNoPolygon = static_cast<std::size_t>(-1);
    // The boundary (below boundaries().size()) or obstacle (the rest, in
    // order) at a place.
    const PocketBoundary& polygonAt(std::size_t k) const;
    // A safe polyline from `from` to `to` no longer than `maxLength`, or none.
    std::optional<std::vector<QPointF>> route(QPointF from, QPointF to, double maxLength);

    const std::vector<PocketBoundary>& boundaries() const { return boundaries_; }
    const std::vector<PocketBoundary>& obstacles() const { return obstacles_; }
    const std::vector<QPointF>& waypoints() const { return waypoints_; }

  private:
    bool isPointSafeUncached(QPointF p) const;
    static bool edgesClear(QPointF a, QPointF b, const PocketBoundary& boundary);
    bool waypointSegmentSafe(std::size_t i, std::size_t j);

    std::vector<PocketBoundary> obstacles_;
    std::vector<PocketBoundary> boundaries_;
    std::vector<QPointF> waypoints_;
    // The boundaries then the obstacles, each by its box grown by its
    // clearance and a little more: a point or a move that keeps out of it
    // keeps clear of that polygon and lies outside it.
    BoxGrid reach_;
    // Calls `test` (place in reach_ -> bool) once for each polygon whose
    // reach the point or the move passes through, nearest a first, and
    // stops at the first false: the answer of testing them all.
    template <typename Test>
    bool everyPolygonAlong(QPointF a, QPointF b, Test&& test) const;
    // The polygons already tested by the running walk: those marked with
    // its number.
    mutable std::vector<std::uint32_t> visited_;
    mutable std::uint32_t visit_ = 0;
    std::unordered_map<std::uint64_t, bool> segmentCache_;
    // The last two points tested by isPointSafe and their answers: a link
    // search tests the same tool position against many entries in a row.
    mutable std::optional<std::pair<QPointF, bool>> recentPoints_[2];
    mutable int nextRecent_ = 0;
};

// Whether two segments meet, ends included; parallel or degenerate segments
// meet when an end point lies within 1e-9 mm of the other segment.
bool segmentsIntersect(QPointF p1, QPointF p2, QPointF p3, QPointF p4);

}  // namespace quarv
