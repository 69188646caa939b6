/*
 * Checks that the edge index and the edge tree answer queries about a polygon as the plain
 * functions that go over every edge do. The polygons of edgeIndexCases go to samplesFor, which
 * draws points from a seeded generator, so a failure comes back on the next run; each point is
 * then put to both sides. Index and tree are built from a polygon and are handed the same polygon
 * again with each query, so the two must match. Further tests place points a hair from a margin,
 * or use coordinates that are not numbers.
 */
#include "cam/polygon_edge_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// Vertices alternate between the two radii around (50, 50), 180 / points degrees apart. star(9,
// 40, 12) has 18 vertices every 20 degrees, the even ones 40 from the centre and the odd ones 12.
Points star(int points, double outer, double inner) {
    Points star;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = degToRad(180.0 * i / points);
        const double r = i % 2 == 0 ? outer : inner;
        star.push_back(QPointF(50 + r * std::cos(a), 50 + r * std::sin(a)));
    }
    return star;
}

struct Case {
    const char* name;
    Points polygon;
};

// A circle sampled every `step` mm, as machining outlines are.
Points sampledCircle(double radius, double step) {
    // Rounded up, so that neighbours lie no further apart than `step`: radius 400 and step 0.6
    // give 2513.27 / 0.6 = 4188.8, hence 4189 vertices.
    const int count = static_cast<int>(std::ceil(2 * M_PI * radius / step));
    Points circle;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        // The centre is (radius, radius), which keeps both coordinates between 0 and twice the
        // radius.
        circle.push_back(QPointF(radius + radius * std::cos(a), radius + radius * std::sin(a)));
    }
    return circle;
}

// Outlines are closed implicitly: the last point joins the first, and no case repeats its first
// point at the end. The repeated (0, 0) in the third case makes an edge of no length.
std::vector<Case> edgeIndexCases() {
    return {
        {"star", star(9, 40, 12)},
        {"thin rectangle with long edges", {{0, 0}, {300, 0}, {300, 2}, {0, 2}}},
        {"repeated and collinear points", {{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}},
        {"finely sampled circle", sampledCircle(400, 0.6)},
    };
}

// The first vertex, the middle of the first edge, points a little off the
// outline and points anywhere in the grown bounds.
Points samplesFor(const Points& polygon, std::mt19937& random) {
    // Grown by 5 on each side so that some of the random points fall outside the polygon.
    const QRectF bounds = boundsOfPoints(polygon).adjusted(-5, -5, 5, 5);
    std::uniform_real_distribution<double> x(bounds.left(), bounds.right());
    std::uniform_real_distribution<double> y(bounds.top(), bounds.bottom());
    // Up to 4 mm off a vertex in x and y, a little more than the largest margin the tests ask for,
    // so these points fall on both sides of it.
    std::uniform_real_distribution<double> off(-4, 4);
    // Both limits of this distribution are inclusive, hence size() - 1.
    std::uniform_int_distribution<std::size_t> vertex(0, polygon.size() - 1);
    // Needs at least two points. The vertex lies at distance 0, which puts a margin of 0 exactly
    // on its limit.
    Points samples{polygon.front(), (polygon[0] + polygon[1]) / 2};
    for (int k = 0; k < 1500; ++k) {
        samples.push_back({x(random), y(random)});
        samples.push_back(polygon[vertex(random)] + QPointF(off(random), off(random)));
    }
    return samples;
}

TEST(PolygonEdgeIndex, AnswersExactlyAsThePlainTestsOverEveryEdge) {
    // One generator serves all cases in turn, so adding or reordering cases changes the points
    // drawn for the later ones.
    std::mt19937 random(7);
    for (const Case& c : edgeIndexCases()) {
        SCOPED_TRACE(c.name);
        const PolygonEdgeIndex index(c.polygon);
        for (QPointF p : samplesFor(c.polygon, random)) {
            ASSERT_EQ(index.contains(c.polygon, p), pointInPolygon(c.polygon, p))
                << p.x() << ", " << p.y();
            // The comparison is >=, so with a margin of 0 even a point on the outline keeps its
            // distance.
            for (double margin : {0.0, 0.5, 3.0}) {
                ASSERT_EQ(index.keepsDistance(c.polygon, p, margin),
                          distanceToPolygonEdges(p, c.polygon) >= margin)
                    << p.x() << ", " << p.y() << " margin " << margin;
            }
        }
    }
}

TEST(PolygonEdgeTree, AnswersExactlyAsThePlainTestsOverEveryEdge) {
    std::mt19937 random(11);
    for (const Case& c : edgeIndexCases()) {
        SCOPED_TRACE(c.name);
        const PolygonEdgeIndex index(c.polygon);
        const PolygonEdgeTree tree(c.polygon);
        const std::size_t n = c.polygon.size();
        std::vector<std::size_t> near;
        for (QPointF p : samplesFor(c.polygon, random)) {
            const double distance = distanceToPolygonEdges(p, c.polygon);
            ASSERT_EQ(tree.containsOrTouches(c.polygon, index, p),
                      pointInPolygonOrOnEdge(c.polygon, p))
                << p.x() << ", " << p.y();
            for (double margin : {0.0, 0.5, 3.0}) {
                ASSERT_EQ(tree.keepsDistance(c.polygon, p, margin), distance >= margin)
                    << p.x() << ", " << p.y() << " margin " << margin;
            }
            // The result may fall short of the true distance by a factor of at most 1.25 and may
            // not exceed it: for a true distance of 5 anything from 4 to 5 passes. The 1e-9
            // absorbs rounding.
            const double bound = tree.distanceAtLeast(c.polygon, p, 1.25);
            ASSERT_LE(bound, distance + 1e-9) << p.x() << ", " << p.y();
            ASSERT_GE(bound, distance / 1.25 - 1e-9) << p.x() << ", " << p.y();
            // Every edge whose box meets a box around p, in order, once.
            const QRectF box(p - QPointF(2, 3), p + QPointF(2, 3));
            tree.edgesNear(box, near);
            // Order comes first: the search for equal neighbours finds every duplicate only in a
            // sorted list, and binary_search below needs one too.
            ASSERT_TRUE(std::is_sorted(near.begin(), near.end()));
            ASSERT_EQ(std::adjacent_find(near.begin(), near.end()), near.end());
            for (std::size_t i = 0; i < n; ++i) {
                // An edge running left or up would give a negative width or height, so the box is
                // normalized before its sides are compared.
                const QRectF edgeBox = QRectF(c.polygon[i], c.polygon[(i + 1) % n]).normalized();
                // Compared by hand with <=, because QRectF::intersects is false for the flat box
                // of a horizontal or vertical edge. Only missing edges fail here; the list may
                // hold extra ones.
                if (edgeBox.left() <= box.right() && edgeBox.right() >= box.left() &&
                    edgeBox.top() <= box.bottom() && edgeBox.bottom() >= box.top()) {
                    ASSERT_TRUE(std::binary_search(near.begin(), near.end(), i)) << "edge " << i;
                }
            }
        }
    }
}

TEST(PolygonEdgeIndex, KeepsDistanceDecidesExactlyAtTheMargin) {
    // Points a hair either side of the margin from slanted edges, where a
    // shortcut on squared distances could disagree with the plain test.
    const Points polygon = star(7, 30, 11);
    const PolygonEdgeIndex index(polygon);
    const PolygonEdgeTree tree(polygon);
    const std::size_t n = polygon.size();
    for (double margin : {0.001, 0.2375, 1.5875, 3.0}) {
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const QPointF mid = (a + b) / 2;
            const QPointF d = b - a;
            // Divided by the edge length to give a unit normal, so that `offset` below is a
            // distance in mm.
            const QPointF normal = QPointF(-d.y(), d.x()) / std::hypot(d.x(), d.y());
            // Both sides of the edge, so inside and outside points are tried.
            for (double side : {-1.0, 1.0}) {
                for (double factor :
                     {1 - 2e-6, 1 - 1e-6, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-6, 1 + 2e-6}) {
                    const double offset = margin * factor;
                    const QPointF p = mid + normal * (side * offset);
                    bool plain = true;
                    // Every edge is asked, not just edge i, since near a narrow corner another
                    // edge may be the closer one.
                    for (std::size_t e = 0; e < n; ++e) {
                        plain = plain && distancePointToSegment(p, polygon[e],
                                                                polygon[(e + 1) % n]) >= margin;
                    }
                    ASSERT_EQ(index.keepsDistance(polygon, p, margin), plain)
                        << "edge " << i << " margin " << margin << " factor " << factor;
                    ASSERT_EQ(tree.keepsDistance(polygon, p, margin), plain)
                        << "edge " << i << " margin " << margin << " factor " << factor;
                }
            }
        }
    }
}

TEST(PolygonEdgeIndex, PointsThatAreNoNumbersNeverKeepTheirDistance) {
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const PolygonEdgeIndex index(square);
    // Comparisons with NaN are false, so a test written as "too near?" would let such a point
    // through; these expectations pin the refusing answer.
    const double nan = std::nan("");
    EXPECT_FALSE(index.contains(square, {nan, 5}));
    EXPECT_FALSE(index.keepsDistance(square, {nan, 5}, 1));
    EXPECT_FALSE(index.keepsDistance(square, {5, nan}, 0));
    const PolygonEdgeTree tree(square);
    EXPECT_FALSE(tree.keepsDistance(square, {nan, 5}, 1));
    EXPECT_FALSE(tree.keepsDistance(square, {5, nan}, 0));
    // Zero is the lower bound that promises nothing about the distance.
    EXPECT_EQ(tree.distanceAtLeast(square, {nan, 5}, 1.25), 0);
    // An outline with a point that is no number: the tree answers as the
    // index does.
    const Points broken{{0, 0}, {10, 0}, {nan, 10}, {0, 10}};
    const PolygonEdgeIndex brokenIndex(broken);
    const PolygonEdgeTree brokenTree(broken);
    for (QPointF p : {QPointF(5, 5), QPointF(9.5, 5), QPointF(5, 0.5)}) {
        EXPECT_EQ(brokenTree.keepsDistance(broken, p, 1), brokenIndex.keepsDistance(broken, p, 1));
    }
}

}  // namespace
}  // namespace quarv
