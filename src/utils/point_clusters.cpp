#include "utils/point_clusters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "utils/geo_utils.h"

namespace quarv {
namespace {

// Widens a query box by this share of its coordinates, so that rounding in
// the box's ends never leaves out a point at exactly the distance.
constexpr double kQueryRoundingShare = 1e-9;

// The points not yet reached, by grid cell; a cell's list drops its reached
// points whenever a query reads it.
class PointGrid {
  public:
    // Points with a coordinate that is not finite are left out: no distance
    // to them is ever within reach.
    PointGrid(const std::vector<QPointF>& points, double cell) : points_(points), cell_(cell) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (isFinite(points[i])) {
                cells_[key(column(points[i].x()), column(points[i].y()))].push_back(i);
            }
        }
    }

    static bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

    // Appends to `found` the unreached points of other owners within
    // `distance` of point i, in no particular order.
    template <typename Reached>
    void unreachedNeighbours(std::size_t i, const std::vector<int>& owners, double distance,
                             const Reached& reached, std::vector<std::size_t>& found) {
        const QPointF p = points_[i];
        const double margin =
            distance + kQueryRoundingShare * (std::abs(p.x()) + std::abs(p.y()) + distance);
        const std::int64_t x0 = column(p.x() - margin), x1 = column(p.x() + margin);
        const std::int64_t y0 = column(p.y() - margin), y1 = column(p.y() + margin);
        for (std::int64_t y = y0; y <= y1; ++y) {
            for (std::int64_t x = x0; x <= x1; ++x) {
                const auto cell = cells_.find(key(x, y));
                if (cell == cells_.end()) {
                    continue;
                }
                std::vector<std::size_t>& members = cell->second;
                std::erase_if(members, reached);
                for (std::size_t j : members) {
                    if (owners[j] != owners[i] && pointDistance(p, points_[j]) <= distance) {
                        found.push_back(j);
                    }
                }
            }
        }
    }

  private:
    std::int64_t column(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    // Cells far beyond any drawing may share keys: a shared cell is read
    // once per key it answers, and the caller drops repeated points.
    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint64_t>(y & 0xffffffff);
    }

    const std::vector<QPointF>& points_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

}  // namespace

std::vector<std::vector<std::size_t>> clusterNearPointsOfDifferentOwners(
    const std::vector<QPointF>& points, const std::vector<int>& owners, double distance) {
    std::vector<std::vector<std::size_t>> clusters;
    if (points.size() < 2 || owners.size() != points.size() || !(distance >= 0) ||
        !std::isfinite(distance)) {
        return clusters;
    }
    std::vector<char> reached(points.size(), 0);
    const auto isReached = [&reached](std::size_t j) { return reached[j] != 0; };
    // A zero distance still needs cells of some width: only equal points
    // are neighbours then, and they share a cell.
    PointGrid grid(points, std::max(distance, 1e-6));
    std::vector<std::size_t> found;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < points.size(); ++start) {
        if (reached[start] || !PointGrid::isFinite(points[start])) {
            continue;
        }
        // A point not reached has no reached neighbour: that neighbour would
        // have pushed it.
        found.clear();
        grid.unreachedNeighbours(start, owners, distance, isReached, found);
        if (found.empty()) {
            continue;
        }
        std::vector<std::size_t> cluster;
        reached[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t current = stack.back();
            stack.pop_back();
            cluster.push_back(current);
            found.clear();
            grid.unreachedNeighbours(current, owners, distance, isReached, found);
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            for (std::size_t next : found) {
                reached[next] = 1;
                stack.push_back(next);
            }
        }
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

}  // namespace quarv
