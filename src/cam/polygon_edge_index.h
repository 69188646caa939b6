#pragma once

#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <utility>
#include <vector>

namespace quarv {

// Sample k of n + 1 evenly spaced points from a to b, both ends included.
inline QPointF segmentSample(QPointF a, QPointF b, long long k, long long n) {
    return a + (b - a) * (static_cast<double>(k) / static_cast<double>(n));
}

// A uniform grid of buckets over a closed polygon's bounding box, each
// listing the edges (edge i runs from point i to the next, the closing edge
// included) whose boxes reach into it. Point tests then look only at nearby
// edges and give exactly the answers of the plain tests over every edge.
// The index keeps no copy of the polygon: every query takes the polygon it
// was built from.
class PolygonEdgeIndex {
  public:
    PolygonEdgeIndex() = default;
    explicit PolygonEdgeIndex(const std::vector<QPointF>& polygon);

    const QRectF& bounds() const { return bounds_; }

    // Indices of the edges whose boxes may overlap `box`, each once.
    void edgesNear(const QRectF& box, std::vector<std::size_t>& out) const;
    // Calls `visit` (edge index -> bool) for the edges whose boxes may
    // overlap `box`, an edge possibly more than once, and stops at the first
    // false; returns whether every call returned true.
    template <typename Visit>
    bool everyEdgeNear(const QRectF& box, Visit&& visit) const {
        if (bucketStart_.empty()) {
            for (std::size_t i = 0; i < edgeCount_; ++i) {
                if (!visit(i)) {
                    return false;
                }
            }
            return true;
        }
        const int c0 = column(box.left()), c1 = column(box.right());
        const int r0 = row(box.top()), r1 = row(box.bottom());
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
                for (std::size_t k = bucketStart_[cell]; k < bucketStart_[cell + 1]; ++k) {
                    if (!visit(bucketEdges_[k])) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
    // pointInPolygon (even-odd) of the polygon.
    bool contains(const std::vector<QPointF>& polygon, QPointF p) const;
    // pointInPolygonOrOnEdge of the polygon: inside, or within 0.001 mm of an
    // edge.
    bool containsOrTouches(const std::vector<QPointF>& polygon, QPointF p) const;
    // distanceToPolygonEdges(p, polygon) < margin, the same answer for every
    // input, looking only at the edges within reach of the margin.
    bool hasEdgeNearerThan(const std::vector<QPointF>& polygon, QPointF p, double margin) const;
    // Whether hasEdgeNearerThan holds for one of the samples
    // segmentSample(a, b, k, n), k = 0 .. n. Only the edges that come nearer
    // than the margin to the whole segment are measured sample by sample.
    bool hasEdgeNearerThanAlong(const std::vector<QPointF>& polygon, QPointF a, QPointF b,
                                long long n, double margin) const;
    // No edge lies closer to p than `margin` (by distancePointToSegment).
    bool keepsDistance(const std::vector<QPointF>& polygon, QPointF p, double margin) const;

  private:
    int column(double x) const;
    int row(double y) const;

    QRectF bounds_;
    std::size_t edgeCount_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    double cellWidth_ = 1;
    double cellHeight_ = 1;
    // Bucket b lists bucketEdges_[bucketStart_[b] .. bucketStart_[b + 1]),
    // edges in increasing order. The crossing test of contains() has its own
    // horizontal bands over the bounds, finer than the rows of buckets (one
    // per edge up to 2^20, fewer where tall edges would list more than eight
    // entries per edge, never fewer than the rows): band r lists
    // rowEdges_[rowStart_[r] .. rowStart_[r + 1]), each edge once per band
    // its height spans, in increasing order. Flat lists: an index is built
    // for every polygon clipped against.
    std::vector<std::size_t> bucketStart_;
    std::vector<std::size_t> bucketEdges_;
    std::vector<std::size_t> rowStart_;
    std::vector<std::size_t> rowEdges_;
};

// A tree of boxes over a closed polygon's edges taken in their own order
// (edge i runs from point i to the next, the closing edge included): the
// consecutive edges of an outline lie close together, so each run of them
// has a tight box, and the tree is built in one pass. Unlike the buckets of
// PolygonEdgeIndex, whose number is bounded, the leaves hold a few edges
// each, so that the work of a query near a long, finely sampled outline
// stays small. Like the index it keeps no copy of the polygon: every query
// takes the polygon it was built from.
class PolygonEdgeTree {
  public:
    PolygonEdgeTree() = default;
    explicit PolygonEdgeTree(const std::vector<QPointF>& polygon);

    // PolygonEdgeIndex::keepsDistance, the same answer for every input.
    bool keepsDistance(const std::vector<QPointF>& polygon, QPointF p, double margin) const;
    // pointInPolygonOrOnEdge through the index's crossing test and this
    // tree's distance test: PolygonEdgeIndex::containsOrTouches.
    bool containsOrTouches(const std::vector<QPointF>& polygon, const PolygonEdgeIndex& index,
                           QPointF p) const;
    // A lower bound (up to rounding) of the distance from p to the nearest
    // edge, at least that distance divided by `ratio` (above 1) and exact
    // where the nearest edges stand out: it passes over the edges farther
    // than `ratio` times the nearest one found, which keeps a query far
    // inside a round pocket, where every edge is almost as near, short.
    // 0 for odd input.
    double distanceAtLeast(const std::vector<QPointF>& polygon, QPointF p, double ratio) const;
    // Indices of the edges whose boxes may meet `box`: every edge whose box
    // meets it and a few others near it, in increasing order, each once;
    // every edge for odd input.
    void edgesNear(const QRectF& box, std::vector<std::size_t>& out) const;

    // Calls `visit` (edge index -> bool) for the edges whose boxes may meet
    // `box` (those of edgesNear) in increasing order, and stops at the first
    // false; returns whether every call returned true.
    template <typename Visit>
    bool everyEdgeNear(const QRectF& box, Visit&& visit) const {
        if (levels_.empty()) {
            for (std::size_t i = 0; i < edgeCount_; ++i) {
                if (!visit(i)) {
                    return false;
                }
            }
            return true;
        }
        return everyLeafNear(box, [&](std::size_t leaf) {
            const std::size_t end = std::min(edgeCount_, (leaf + 1) * kLeafEdges);
            for (std::size_t i = leaf * kLeafEdges; i < end; ++i) {
                if (!visit(i)) {
                    return false;
                }
            }
            return true;
        });
    }

  private:
    static constexpr std::size_t kLeafEdges = 8;
    struct Box {
        double left, top, right, bottom;
    };
    // A node: its level (0 for the leaves) and its place in that level.
    using Node = std::pair<std::size_t, std::size_t>;
    // Room for a depth-first walk: it holds at most one node more than
    // there are levels, and 64 levels would take 2^64 edges.
    static constexpr std::size_t kMaxStack = 128;

    // Calls `visit` (leaf index -> bool) for the leaves whose boxes meet
    // `box`, in increasing order, and stops at the first false.
    template <typename Visit>
    bool everyLeafNear(const QRectF& box, Visit&& visit) const {
        Node stack[kMaxStack];
        std::size_t size = 0;
        stack[size++] = {levels_.size() - 1, 0};
        while (size > 0) {
            const auto [level, k] = stack[--size];
            const Box& b = levels_[level][k];
            if (b.right < box.left() || b.left > box.right() || b.bottom < box.top() ||
                b.top > box.bottom()) {
                continue;
            }
            if (level == 0) {
                if (!visit(k)) {
                    return false;
                }
                continue;
            }
            if (2 * k + 1 < levels_[level - 1].size()) {
                stack[size++] = {level - 1, 2 * k + 1};
            }
            stack[size++] = {level - 1, 2 * k};
        }
        return true;
    }

    std::size_t edgeCount_ = 0;
    // levels_[0][k] bounds the edges k * kLeafEdges .. (k + 1) * kLeafEdges - 1;
    // levels_[l + 1][k] bounds levels_[l][2k] and levels_[l][2k + 1]. Empty
    // when a point is not finite: the queries then look at every edge.
    std::vector<std::vector<Box>> levels_;
};

}  // namespace quarv
