#include "cam/polygon_edge_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// The crossing bands: at most one per edge, up to 2^20, holding at most
// eight band entries per edge in all.
constexpr std::size_t kMaxBands = std::size_t{1} << 20;
constexpr std::size_t kMaxBandEntriesPerEdge = 8;

bool isFinitePoint(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// distancePointToSegment(p, a, b) < margin, the same answer for every input.
// The squared distance decides wherever it lies clear of the squared margin
// (its rounding is far smaller than that band); only the rest pays for hypot.
bool isNearerThan(QPointF p, QPointF a, QPointF b, double margin) {
    if (!(margin >= 1e-100 && margin <= 1e100)) {
        return distancePointToSegment(p, a, b) < margin;
    }
    // The offset from p's foot on the segment, as distancePointToSegment
    // computes it.
    double ex = p.x() - a.x(), ey = p.y() - a.y();
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared != 0) {
        double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSquared;
        t = std::clamp(t, 0.0, 1.0);
        ex = p.x() - (a.x() + t * dx);
        ey = p.y() - (a.y() + t * dy);
    }
    const double squared = ex * ex + ey * ey;
    const double marginSquared = margin * margin;
    if (squared > marginSquared * (1 + 1e-6)) {
        return false;
    }
    if (squared < marginSquared * (1 - 1e-6)) {
        return true;
    }
    return std::hypot(ex, ey) < margin;
}

// A polygon the lookups take: some points, all finite, within a box of
// finite size. A point that is no number would fall in no bucket.
bool isIndexable(const std::vector<QPointF>& polygon, const QRectF& bounds) {
    return !polygon.empty() && std::all_of(polygon.begin(), polygon.end(), isFinitePoint) &&
           std::isfinite(bounds.width()) && std::isfinite(bounds.height());
}

// No edge closer to p than `margin` by distancePointToSegment, every edge
// measured: the test for input the lookups do not take, where a distance
// that is no number never keeps the margin.
bool keepsDistanceFromEveryEdge(const std::vector<QPointF>& polygon, QPointF p, double margin) {
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!(distancePointToSegment(p, polygon[i], polygon[(i + 1) % n]) >= margin)) {
            return false;
        }
    }
    return true;
}

// keepsDistance fails on an edge nearer than its margin; the margin just
// above 0.001 makes that "within 0.001", the on-edge tolerance.
double onEdgeMargin() {
    static const double margin = std::nextafter(kOnEdgeMm, 1.0);
    return margin;
}

// The distance from p to the segment a..b as distanceToPolygonEdges measures
// it.
double edgeDistance(QPointF p, QPointF a, QPointF b) {
    return std::sqrt(squaredDistanceToEdge(p, a, b));
}

// Whether the segments a..b and c..d cross or touch (collinear overlaps
// included): then no end-point distance bounds their distance.
bool segmentsMeet(QPointF a, QPointF b, QPointF c, QPointF d) {
    auto cross = [](QPointF o, QPointF u, QPointF v) {
        return (u.x() - o.x()) * (v.y() - o.y()) - (u.y() - o.y()) * (v.x() - o.x());
    };
    const double d1 = cross(c, d, a), d2 = cross(c, d, b);
    const double d3 = cross(a, b, c), d4 = cross(a, b, d);
    return !((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0) || (d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0));
}

// Slightly more than the margin: what lies farther than this from a point is
// farther than the margin by far more than any rounding of the distances.
double reachOf(double margin) {
    return margin * (1 + 1e-9) + 1e-9;
}

int bandOf(double y, double top, int bands, double height) {
    const double cell = std::floor((y - top) / height);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(bands - 1)));
}

double bandHeight(const QRectF& bounds, int bands) {
    return std::max(bounds.height() / bands, 1e-9);
}

// Fills the crossing bands: as many as edges (up to kMaxBands), fewer when
// tall edges would list more than kMaxBandEntriesPerEdge entries per edge,
// never fewer than the rows of buckets.
void buildBands(const std::vector<QPointF>& polygon, const QRectF& bounds, int minBands,
                std::vector<std::size_t>& bandStart, std::vector<std::size_t>& bandEdges) {
    const std::size_t n = polygon.size();
    const double top = bounds.top();
    auto forEachBand = [&](int bands, auto&& place) {
        const double height = bandHeight(bounds, bands);
        for (std::size_t i = 0; i < n; ++i) {
            const double y0 = std::min(polygon[i].y(), polygon[(i + 1) % n].y());
            const double y1 = std::max(polygon[i].y(), polygon[(i + 1) % n].y());
            const int r0 = bandOf(y0, top, bands, height), r1 = bandOf(y1, top, bands, height);
            place(i, r0, r1);
        }
    };
    auto entries = [&](int bands) {
        std::size_t total = 0;
        forEachBand(bands, [&](std::size_t, int r0, int r1) {
            total += static_cast<std::size_t>(r1 - r0) + 1;
        });
        return total;
    };
    int bands = static_cast<int>(std::min<std::size_t>(n, kMaxBands));
    while (bands > minBands && entries(bands) > kMaxBandEntriesPerEdge * n) {
        bands = std::max(bands / 4, minBands);
    }
    bandStart.assign(static_cast<std::size_t>(bands) + 1, 0);
    forEachBand(bands, [&](std::size_t, int r0, int r1) {
        for (int r = r0; r <= r1; ++r) {
            ++bandStart[static_cast<std::size_t>(r) + 1];
        }
    });
    for (std::size_t r = 0; r < static_cast<std::size_t>(bands); ++r) {
        bandStart[r + 1] += bandStart[r];
    }
    bandEdges.resize(bandStart[static_cast<std::size_t>(bands)]);
    std::vector<std::size_t> fill(bandStart.begin(), bandStart.end() - 1);
    forEachBand(bands, [&](std::size_t i, int r0, int r1) {
        for (int r = r0; r <= r1; ++r) {
            bandEdges[fill[static_cast<std::size_t>(r)]++] = i;
        }
    });
}

}  // namespace

PolygonEdgeIndex::PolygonEdgeIndex(const std::vector<QPointF>& polygon)
    : bounds_(boundsOfPoints(polygon)), edgeCount_(polygon.size()) {
    const std::size_t n = polygon.size();
    if (!isIndexable(polygon, bounds_)) {
        return;  // queries then look at every edge
    }
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, 128);
    columns_ = side;
    rows_ = side;
    cellWidth_ = std::max(bounds_.width() / columns_, 1e-9);
    cellHeight_ = std::max(bounds_.height() / rows_, 1e-9);
    const std::size_t cells = static_cast<std::size_t>(columns_) * rows_;
    // Two passes over the edges: count each bucket's edges, then place them.
    auto forEachPlace = [&](auto&& place) {
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = polygon[i];
            const QPointF b = polygon[(i + 1) % n];
            const int c0 = column(std::min(a.x(), b.x())), c1 = column(std::max(a.x(), b.x()));
            const int r0 = row(std::min(a.y(), b.y())), r1 = row(std::max(a.y(), b.y()));
            for (int r = r0; r <= r1; ++r) {
                place(i, static_cast<std::size_t>(r) * columns_ + c0,
                      static_cast<std::size_t>(c1 - c0 + 1));
            }
        }
    };
    bucketStart_.assign(cells + 1, 0);
    forEachPlace([&](std::size_t, std::size_t firstCell, std::size_t count) {
        for (std::size_t c = 0; c < count; ++c) {
            ++bucketStart_[firstCell + c + 1];
        }
    });
    for (std::size_t b = 0; b < cells; ++b) {
        bucketStart_[b + 1] += bucketStart_[b];
    }
    bucketEdges_.resize(bucketStart_[cells]);
    std::vector<std::size_t> bucketFill(bucketStart_.begin(), bucketStart_.end() - 1);
    forEachPlace([&](std::size_t i, std::size_t firstCell, std::size_t count) {
        for (std::size_t c = 0; c < count; ++c) {
            bucketEdges_[bucketFill[firstCell + c]++] = i;
        }
    });
    // The crossing test looks at the edges spanning the point's row:
    // rowStart_ and rowEdges_ hold their own rows (bands), finer than the
    // rows of buckets.
    buildBands(polygon, bounds_, rows_, rowStart_, rowEdges_);
}

int PolygonEdgeIndex::column(double x) const {
    const double cell = std::floor((x - bounds_.left()) / cellWidth_);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(columns_ - 1)));
}

int PolygonEdgeIndex::row(double y) const {
    const double cell = std::floor((y - bounds_.top()) / cellHeight_);
    return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(rows_ - 1)));
}

void PolygonEdgeIndex::edgesNear(const QRectF& box, std::vector<std::size_t>& out) const {
    out.clear();
    if (bucketStart_.empty()) {
        for (std::size_t i = 0; i < edgeCount_; ++i) {
            out.push_back(i);
        }
        return;
    }
    const int c0 = column(box.left()), c1 = column(box.right());
    const int r0 = row(box.top()), r1 = row(box.bottom());
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
            out.insert(out.end(), bucketEdges_.begin() + bucketStart_[cell],
                       bucketEdges_.begin() + bucketStart_[cell + 1]);
        }
    }
    if (r0 != r1 || c0 != c1) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

bool PolygonEdgeIndex::contains(const std::vector<QPointF>& polygon, QPointF p) const {
    const std::size_t n = polygon.size();
    if (n < 3 || n != edgeCount_ || bucketStart_.empty() || !isFinitePoint(p)) {
        return pointInPolygon(polygon, p);
    }
    if (!(p.y() >= bounds_.top() && p.y() <= bounds_.bottom())) {
        return false;  // no edge spans the point's height
    }
    // The crossing test of pointInPolygon, edge by edge: an edge the
    // horizontal ray can cross spans the point's height, so it is listed in
    // the point's row, once. The parity does not depend on the order.
    bool inside = false;
    const double x = p.x(), y = p.y();
    const int bands = static_cast<int>(rowStart_.size()) - 1;
    const auto r =
        static_cast<std::size_t>(bandOf(y, bounds_.top(), bands, bandHeight(bounds_, bands)));
    for (std::size_t j = rowStart_[r]; j < rowStart_[r + 1]; ++j) {
        const std::size_t k = rowEdges_[j];
        const QPointF from = polygon[k];
        const QPointF to = polygon[(k + 1) % n];
        const double xi = to.x(), yi = to.y();
        const double xj = from.x(), yj = from.y();
        if ((yi > y) != (yj > y)) {
            const double crossing = (xj - xi) * (y - yi) / (yj - yi) + xi;
            if (x < crossing) {
                inside = !inside;
            }
        }
    }
    return inside;
}

bool PolygonEdgeIndex::containsOrTouches(const std::vector<QPointF>& polygon, QPointF p) const {
    if (!isFinitePoint(p)) {
        return pointInPolygonOrOnEdge(polygon, p);
    }
    return contains(polygon, p) || !keepsDistance(polygon, p, onEdgeMargin());
}

bool PolygonEdgeIndex::hasEdgeNearerThan(const std::vector<QPointF>& polygon, QPointF p,
                                         double margin) const {
    const std::size_t n = polygon.size();
    if (n < 2 || n != edgeCount_ || bucketStart_.empty() || !isFinitePoint(p) || !(margin > 0) ||
        !std::isfinite(margin)) {
        return distanceToPolygonEdges(p, polygon) < margin;
    }
    // The square root of the smallest squared distance is below the margin
    // exactly when one edge's is (the rounded root never decreases), so each
    // edge is measured the way distanceToPolygonEdges measures it. An edge
    // whose box lies out of reach is farther than the margin by far more
    // than any rounding.
    const double reach = reachOf(margin);
    return !everyEdgeNear(QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach),
                          [&](std::size_t i) {
                              return !(edgeDistance(p, polygon[i], polygon[(i + 1) % n]) < margin);
                          });
}

bool PolygonEdgeIndex::hasEdgeNearerThanAlong(const std::vector<QPointF>& polygon, QPointF a,
                                              QPointF b, long long n, double margin) const {
    const std::size_t count = polygon.size();
    if (count < 2 || count != edgeCount_ || bucketStart_.empty() || !isFinitePoint(a) ||
        !isFinitePoint(b) || !(margin > 0) || !std::isfinite(margin) || n < 1) {
        for (long long k = 0; k <= n; ++k) {
            if (hasEdgeNearerThan(polygon, segmentSample(a, b, k, n), margin)) {
                return true;
            }
        }
        return false;
    }
    // An edge that keeps more than the reach from both ends of the segment
    // and from both of its own ends to the segment, without meeting it,
    // keeps it from every point of the segment: no sample needs it.
    const double reach = reachOf(margin);
    const QRectF box = QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
    // The step between samples, rounded up a little against its own rounding.
    const double spacing =
        std::hypot(b.x() - a.x(), b.y() - a.y()) / static_cast<double>(n) * (1 + 1e-9);
    return !everyEdgeNear(box, [&](std::size_t i) {
        const QPointF c = polygon[i];
        const QPointF d = polygon[(i + 1) % count];
        if (!segmentsMeet(a, b, c, d) && edgeDistance(a, c, d) > reach &&
            edgeDistance(b, c, d) > reach && edgeDistance(c, a, b) > reach &&
            edgeDistance(d, a, b) > reach) {
            return true;
        }
        // Samples move by `spacing` at most from one to the next: a sample
        // at distance `distance` keeps the ones within (distance - reach) /
        // spacing steps clear of this edge.
        for (long long k = 0; k <= n;) {
            const double distance = edgeDistance(segmentSample(a, b, k, n), c, d);
            if (distance < margin) {
                return false;
            }
            const double clearSteps = std::floor((distance - reach) / spacing);
            k += clearSteps >= 1 && clearSteps < static_cast<double>(n) + 1
                     ? static_cast<long long>(clearSteps)
                     : (clearSteps >= 1 ? n + 1 : 1);
        }
        return true;
    });
}

bool PolygonEdgeIndex::keepsDistance(const std::vector<QPointF>& polygon, QPointF p,
                                     double margin) const {
    const std::size_t n = polygon.size();
    if (n != edgeCount_ || bucketStart_.empty() || !isFinitePoint(p) || !std::isfinite(margin)) {
        return keepsDistanceFromEveryEdge(polygon, p, margin);  // no lookup for odd input
    }
    if (!(margin > 0)) {
        return true;
    }
    // An edge seen twice gives the same answer twice: no need to sort the
    // candidates into a set first.
    const double reach = margin + 1e-9;
    return everyEdgeNear(
        QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach),
        [&](std::size_t k) { return !isNearerThan(p, polygon[k], polygon[(k + 1) % n], margin); });
}

namespace {

QRectF squareAround(QPointF p, double halfSide) {
    return QRectF(p.x() - halfSide, p.y() - halfSide, 2 * halfSide, 2 * halfSide);
}

}  // namespace

PolygonEdgeTree::PolygonEdgeTree(const std::vector<QPointF>& polygon) : edgeCount_(polygon.size()) {
    const std::size_t n = polygon.size();
    // The same odd input as PolygonEdgeIndex falls back to every edge.
    if (!isIndexable(polygon, boundsOfPoints(polygon))) {
        return;
    }
    std::vector<Box> leaves((n + kLeafEdges - 1) / kLeafEdges);
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        Box box{polygon[k * kLeafEdges].x(), polygon[k * kLeafEdges].y(),
                polygon[k * kLeafEdges].x(), polygon[k * kLeafEdges].y()};
        const std::size_t end = std::min(n, (k + 1) * kLeafEdges);
        for (std::size_t i = k * kLeafEdges; i < end; ++i) {
            const QPointF q = polygon[(i + 1) % n];
            box = {std::min(box.left, q.x()), std::min(box.top, q.y()), std::max(box.right, q.x()),
                   std::max(box.bottom, q.y())};
        }
        leaves[k] = box;
    }
    levels_.push_back(std::move(leaves));
    while (levels_.back().size() > 1) {
        const std::vector<Box>& below = levels_.back();
        std::vector<Box> above((below.size() + 1) / 2);
        for (std::size_t k = 0; k < above.size(); ++k) {
            const Box& a = below[2 * k];
            const Box& b = 2 * k + 1 < below.size() ? below[2 * k + 1] : a;
            above[k] = {std::min(a.left, b.left), std::min(a.top, b.top),
                        std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
        }
        levels_.push_back(std::move(above));
    }
}

bool PolygonEdgeTree::keepsDistance(const std::vector<QPointF>& polygon, QPointF p,
                                    double margin) const {
    const std::size_t n = polygon.size();
    if (n != edgeCount_ || levels_.empty() || !isFinitePoint(p) || !std::isfinite(margin)) {
        return keepsDistanceFromEveryEdge(polygon, p, margin);
    }
    if (!(margin > 0)) {
        return true;
    }
    // The edges PolygonEdgeIndex looks at for the same reach, and perhaps a
    // few more, each measured the same way.
    return everyEdgeNear(squareAround(p, margin + 1e-9), [&](std::size_t i) {
        return !isNearerThan(p, polygon[i], polygon[(i + 1) % n], margin);
    });
}

bool PolygonEdgeTree::containsOrTouches(const std::vector<QPointF>& polygon,
                                        const PolygonEdgeIndex& index, QPointF p) const {
    if (!isFinitePoint(p)) {
        return pointInPolygonOrOnEdge(polygon, p);
    }
    return index.contains(polygon, p) || !keepsDistance(polygon, p, onEdgeMargin());
}

double PolygonEdgeTree::distanceAtLeast(const std::vector<QPointF>& polygon, QPointF p,
                                        double ratio) const {
    const std::size_t n = polygon.size();
    if (n != edgeCount_ || n < 2 || levels_.empty() || !isFinitePoint(p) || !(ratio >= 1) ||
        !std::isfinite(ratio)) {
        return 0;
    }
    // Depth first, the nearer child first. A box no nearer than the nearest
    // edge found so far divided by the ratio is passed over, its distance
    // bounding those of its edges. Squared distances throughout, one square
    // root at the end.
    auto boxDistance = [p](const Box& b) {
        const double dx = std::max({b.left - p.x(), 0.0, p.x() - b.right});
        const double dy = std::max({b.top - p.y(), 0.0, p.y() - b.bottom});
        return dx * dx + dy * dy;
    };
    const double ratioSquared = ratio * ratio;
    const double inf = std::numeric_limits<double>::infinity();
    double nearest = inf;
    double passedOver = inf;
    Node stack[kMaxStack];
    std::size_t size = 0;
    stack[size++] = {levels_.size() - 1, 0};
    while (size > 0) {
        const auto [level, k] = stack[--size];
        const double boxNear = boxDistance(levels_[level][k]);
        if (!(boxNear * ratioSquared < nearest)) {
            passedOver = std::min(passedOver, boxNear);
            continue;
        }
        if (level == 0) {
            const std::size_t end = std::min(n, (k + 1) * kLeafEdges);
            for (std::size_t i = k * kLeafEdges; i < end; ++i) {
                nearest =
                    std::min(nearest, squaredDistanceToEdge(p, polygon[i], polygon[(i + 1) % n]));
            }
            continue;
        }
        const std::vector<Box>& below = levels_[level - 1];
        if (2 * k + 1 >= below.size()) {
            stack[size++] = {level - 1, 2 * k};
        } else if (boxDistance(below[2 * k]) <= boxDistance(below[2 * k + 1])) {
            stack[size++] = {level - 1, 2 * k + 1};
            stack[size++] = {level - 1, 2 * k};
        } else {
            stack[size++] = {level - 1, 2 * k};
            stack[size++] = {level - 1, 2 * k + 1};
        }
    }
    const double bound = std::sqrt(std::min(nearest, passedOver));
    return std::isfinite(bound) ? bound : 0;
}

void PolygonEdgeTree::edgesNear(const QRectF& box, std::vector<std::size_t>& out) const {
    out.clear();
    everyEdgeNear(box, [&out](std::size_t i) {
        out.push_back(i);
        return true;
    });
}

}  // namespace quarv
