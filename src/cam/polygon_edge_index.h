#pragma once

#include <QPointF>
#include <QRectF>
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
    // The larger side of a bucket (the bounds' larger side without buckets).
    double cellSize() const;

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
    // The distance from p to the nearest edge when it is at most `reach`,
    // else `reach`: a lower bound that looks only at edges within reach.
    // 0 for odd input.
    double distanceUpTo(const std::vector<QPointF>& polygon, QPointF p, double reach) const;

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

}  // namespace quarv
