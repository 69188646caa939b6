/*
 * Turns a pixel mask into ranked closed outlines. extractContours flood-fills one region at a time
 * and passes its pixels through contoursForComponent to orderedBoundaries, which joins the exposed
 * pixel sides into loops. Back in extractContours, each loop is measured, filtered, simplified by
 * rdpClosed and ranked by area. The functions share no state, but they rely on the same
 * conventions: row-major pixel indexes, corner coordinates that run one past the last pixel, and
 * point lists that do not repeat their first point.
 */
#include "vision/contour_tracing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "utils/geo_utils.h"

namespace quarv::contour_tracing {
namespace {

// Points closer than this are one point (pixels).
constexpr double kNearbyPx = 0.25;
// Smallest simplification tolerance (pixels).
constexpr double kMinTolerancePx = 0.25;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The area is measured on the traced loop before simplification, so the tolerance does not affect
// the ranking.
struct Candidate {
    Contour points;
    double area = 0;
};

}  // namespace

// The mask must hold at least width * height entries in row-major order, because its pixels are
// indexed without a check against its size.
std::vector<Contour> extractContours(const contour_raster::Mask& mask, int width, int height,
                                     const ExtractionRules& rules) {
    std::vector<Candidate> candidates;
    if (width <= 0 || height <= 0) {
        return {};
    }
    auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    std::vector<std::uint8_t> visited(mask.size(), 0);
    std::vector<QPoint> stack;
    for (int sy = 0; sy < height; ++sy) {
        for (int sx = 0; sx < width; ++sx) {
            if (!mask[at(sx, sy)] || visited[at(sx, sy)]) {
                continue;
            }
            std::vector<QPoint> region;
            // Pixels are marked when pushed, not when popped. Otherwise a pixel reached from
            // several neighbours would enter the stack, and then the region, more than once.
            visited[at(sx, sy)] = 1;
            stack.push_back(QPoint(sx, sy));
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                region.push_back(p);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx, ny = p.y() + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height || !mask[at(nx, ny)] ||
                            visited[at(nx, ny)]) {
                            continue;
                        }
                        visited[at(nx, ny)] = 1;
                        stack.push_back(QPoint(nx, ny));
                    }
                }
            }
            if (static_cast<int>(region.size()) < rules.minRegionPixels) {
                continue;
            }
            for (const Contour& contour :
                 contoursForComponent(region, width, height, rules.allContours)) {
                if (contour.size() < 3) {
                    continue;
                }
                // Holes are traced the other way round and have a negative signed area, so filter
                // and ranking use the magnitude.
                const double area = std::abs(polygonArea(contour));
                if (area <= rules.minArea) {
                    continue;
                }
                // With simplifyEpsilon 1, a perimeter of 4000 gives a tolerance of 0.4, while a
                // perimeter of 1000 gives 0.1, which is raised to 0.25.
                const double tolerance =
                    std::max(kMinTolerancePx, rules.simplifyEpsilon / 10000 * perimeter(contour));
                Contour simplified = rdpClosed(contour, tolerance);
                if (simplified.size() < 3) {
                    continue;
                }
                if (rules.rejectBorderMargin &&
                    bboxTouchesBorder(simplified, width, height, *rules.rejectBorderMargin)) {
                    continue;
                }
                candidates.push_back({std::move(simplified), area});
            }
        }
    }
    // The sort is stable, so contours of equal area stay in the order in which their regions were
    // found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.area > b.area; });
    // A maxContours of zero or less still keeps one contour.
    const std::size_t keep = static_cast<std::size_t>(std::clamp(rules.maxContours, 1, 100));
    std::vector<Contour> result;
    for (std::size_t i = 0; i < candidates.size() && i < keep; ++i) {
        result.push_back(std::move(candidates[i].points));
    }
    return result;
}

std::vector<Contour> contoursForComponent(const std::vector<QPoint>& region, int width, int height,
                                          bool allContours) {
    std::vector<Contour> boundaries = orderedBoundaries(region, width, height);
    // Keeping the first entry keeps the outer boundary, because the list arrives sorted by area
    // and the outer loop encloses the holes.
    if (!allContours && boundaries.size() > 1) {
        boundaries.resize(1);
    }
    return boundaries;
}

// Each pixel side that faces outside becomes one directed edge with the region on its right, and
// the edges are then followed from corner to corner until they close. A single pixel at (0,0)
// gives (0,0), (1,0), (1,1), (0,1) with area 1.
std::vector<Contour> orderedBoundaries(const std::vector<QPoint>& region, int width, int height) {
    std::unordered_set<std::int64_t> pixels;
    pixels.reserve(region.size() * 2);
    for (const QPoint& p : region) {
        pixels.insert(static_cast<std::int64_t>(p.y()) * width + p.x());
    }
    // The range tests must come before the lookup, since an x outside the row would alias another
    // pixel: with width 10, (-1, 1) has key 9, the same as (9, 0).
    auto outside = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= height ||
               !pixels.count(static_cast<std::int64_t>(y) * width + x);
    };
    // Corners run from 0 to width inclusive, hence width + 1 keys per row. With width 10, corner
    // (10, 0) is 10 and corner (0, 1) is 11.
    auto key = [width](std::int64_t cx, std::int64_t cy) { return cx + (width + 1) * cy; };

    // Successor lists by corner key; `order` keeps the keys' first insertion.
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> successors;
    std::vector<std::int64_t> order;
    auto addEdge = [&](std::int64_t from, std::int64_t to) {
        auto [it, inserted] = successors.try_emplace(from);
        if (inserted) {
            order.push_back(from);
        }
        it->second.push_back(to);
    };
    for (const QPoint& p : region) {
        const int x = p.x(), y = p.y();
        if (outside(x, y - 1))
            addEdge(key(x, y), key(x + 1, y));
        if (outside(x + 1, y))
            addEdge(key(x + 1, y), key(x + 1, y + 1));
        if (outside(x, y + 1))
            addEdge(key(x + 1, y + 1), key(x, y + 1));
        if (outside(x - 1, y))
            addEdge(key(x, y + 1), key(x, y));
    }

    auto corner = [width](std::int64_t k) {
        return QPointF(static_cast<double>(k % (width + 1)), static_cast<double>(k / (width + 1)));
    };
    // A pixel has four sides and each step uses up one edge, so a walk needs at most 4 steps per
    // pixel and this limit does not cut one short.
    const std::size_t maxSteps = 8 * region.size();
    std::vector<Contour> loops;
    std::size_t next = 0;
    while (!successors.empty()) {
        // Erased keys are not added again, so the index only moves forward. While `successors` has
        // entries, one of them lies at or after it, which keeps the access in range.
        while (!successors.count(order[next])) {
            ++next;
        }
        const std::int64_t start = order[next];
        Contour loop{corner(start)};
        std::int64_t current = start;
        std::optional<std::int64_t> previous;
        for (std::size_t step = 0; step < maxSteps; ++step) {
            auto it = successors.find(current);
            if (it == successors.end() || it->second.empty()) {
                break;
            }
            // From here to the end of the step, `next` is this corner's edge list and hides the
            // index into `order`.
            std::vector<std::int64_t>& next = it->second;
            // Where two region pixels touch only at this corner, two edges
            // leave it. Turning left keeps those pixels on one boundary, as
            // the regions are 8-connected; any other choice can splice an
            // outer boundary to a hole's boundary, whose areas then cancel.
            auto chosen = std::prev(next.end());
            if (next.size() > 1 && previous) {
                const QPointF in = corner(current) - corner(*previous);
                // With y pointing down, the left of (dx, dy) is (dy, -dx): heading right, (1, 0),
                // gives (0, -1), which is up on screen.
                const QPointF left(in.y(), -in.x());
                const auto turn = std::find_if(next.begin(), next.end(), [&](std::int64_t k) {
                    return corner(k) - corner(current) == left;
                });
                if (turn != next.end()) {
                    chosen = turn;
                }
            }
            // The target is copied first because erasing invalidates the iterator. Using each edge
            // once is what makes the outer loop end.
            const std::int64_t s = *chosen;
            next.erase(chosen);
            // Emptied corners must leave the map, as both the outer loop's end and the search for
            // a start corner depend on it.
            if (next.empty()) {
                successors.erase(it);
            }
            previous = current;
            current = s;
            // The start corner is not appended again, since contours close implicitly.
            if (s == start) {
                break;
            }
            loop.push_back(corner(s));
        }
        if (loop.size() >= 3) {
            loops.push_back(dedupeNearby(loop));
        }
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Contour& a, const Contour& b) {
        return std::abs(polygonArea(a)) > std::abs(polygonArea(b));
    });
    return loops;
}

Contour dedupeNearby(const Contour& points) {
    if (points.empty()) {
        return points;
    }
    Contour out{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The comparison is with the last kept point, so small steps add up: from x = 0, 0.2 is
        // dropped but 0.4 is kept.
        if (distance(points[i], out.back()) > kNearbyPx) {
            out.push_back(points[i]);
        }
    }
    if (out.size() > 2 && distance(out.front(), out.back()) <= kNearbyPx) {
        out.pop_back();
    }
    return out;
}

Contour rdpClosed(const Contour& points, double tolerance) {
    const std::size_t n = points.size();
    if (n <= 3) {
        return points;
    }
    // Appending the first point lets the closing segment be simplified like the others. Indexes 0
    // and n are then the same point, and both are pinned.
    Contour work = points;
    work.push_back(points.front());
    std::vector<std::uint8_t> keep(n + 1, 0);
    keep[0] = 1;
    keep[n] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n}};
    while (!stack.empty()) {
        const auto [start, end] = stack.back();
        stack.pop_back();
        // Neighbouring indexes have nothing between them, so worst stays at -1 and the span is not
        // split further.
        double worst = -1;
        std::size_t worstIndex = 0;
        for (std::size_t i = start + 1; i < end; ++i) {
            const double d = distancePointToSegment(work[i], work[start], work[end]);
            if (d > worst) {
                worst = d;
                worstIndex = i;
            }
        }
        if (worst > tolerance) {
            keep[worstIndex] = 1;
            stack.push_back({start, worstIndex});
            stack.push_back({worstIndex, end});
        }
    }
    Contour result;
    // Stopping before n leaves out the appended copy of the first point.
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            result.push_back(work[i]);
        }
    }
    return result.size() < 3 ? points : result;
}

double polygonArea(const Contour& points) {
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        // The modulo pairs the last point with the first. An empty list does not enter the loop,
        // so there is no division by zero and the area is 0.
        const QPointF& b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

double perimeter(const Contour& points) {
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        sum += distance(points[i], points[(i + 1) % points.size()]);
    }
    return sum;
}

bool bboxTouchesBorder(const Contour& points, int width, int height, int margin) {
    if (points.empty()) {
        return false;
    }
    // A negative margin counts as 0. With margin 5 and width 100, the box must lie within x = 5 to
    // 94.
    const double m = std::max(margin, 0);
    const QRectF box = boundsOfPoints(points);
    return box.left() < m || box.top() < m || box.right() > width - 1 - m ||
           box.bottom() > height - 1 - m;
}

}  // namespace quarv::contour_tracing
