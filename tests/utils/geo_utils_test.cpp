/*
 * Checks the plane geometry helpers: bounds, point-in-polygon, distances, hit tests, rotation with
 * translation, and the conversion between paths and sampled polylines. Expected values are mostly
 * worked out by hand from right triangles and axis-aligned squares. The sampling of curved paths
 * is instead compared with samplesByMeasure, a plain reference that asks ContourMeasure for each
 * point. Sampling rules that other code can depend on, such as the repeated end point and the
 * contours left out, are pinned here too.
 */
#include "utils/geo_utils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "utils/math.h"

namespace quarv {
namespace {

// The corners run from the origin along x first, and the flag closes the contour, so the fourth
// side, from (0, size) back to (0, 0), is the closing edge. The sampling and hit tests count on
// this order.
Path2D closedSquare(double size) {
    Path2D path;
    path.addPolygon({QPointF(0, 0), QPointF(size, 0), QPointF(size, size), QPointF(0, size)}, true);
    return path;
}

TEST(GeoUtils, BoundsOfPoints) {
    // No points give a zero rectangle at the origin, which the result alone does not tell apart
    // from the bounds of a single point at (0, 0).
    EXPECT_EQ(boundsOfPoints({}), QRectF(0, 0, 0, 0));
    const QRectF single = boundsOfPoints({QPointF(3, 4)});
    EXPECT_EQ(single.left(), 3);
    EXPECT_EQ(single.top(), 4);
    EXPECT_EQ(single.right(), 3);
    EXPECT_EQ(single.bottom(), 4);
    // The edges come from different points: left and bottom from (-5, 7), top from (2, -1) and
    // right from (4, 3).
    EXPECT_EQ(boundsOfPoints({QPointF(2, -1), QPointF(-5, 7), QPointF(4, 3)}),
              QRectF(QPointF(-5, -1), QPointF(4, 7)));
}

// With half-open edges, a point on the border shared by two adjoining squares belongs to one of
// them, not to both or neither.
TEST(GeoUtils, PointInPolygonUsesTheHalfOpenEdgeRule) {
    const std::vector<QPointF> square{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10),
                                      QPointF(0, 10)};
    struct Case {
        QPointF point;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},
        // Edges of least x and least y are inside, the others outside.
        {{0, 5}, true},
        {{5, 0}, true},
        {{10, 5}, false},
        {{5, 10}, false},
        {{0, 0}, true},
        {{10, 10}, false},
        {{-0.001, 5}, false},
        {{5, 10.001}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInPolygon(square, c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
    // A repeated closing point adds an edge that never counts.
    std::vector<QPointF> repeated = square;
    repeated.push_back(square.front());
    for (const Case& c : cases) {
        EXPECT_EQ(pointInPolygon(repeated, c.point), c.inside);
    }
    // Two points enclose no area, so even the midpoint between them is outside.
    EXPECT_FALSE(pointInPolygon({QPointF(0, 0), QPointF(10, 10)}, QPointF(5, 5)));
    EXPECT_FALSE(pointInPolygon({}, QPointF(0, 0)));
}

TEST(GeoUtils, PointInPolygonFollowsTheEvenOddRule) {
    // A pentagram: its centre is covered twice and so lies outside.
    std::vector<QPointF> star;
    for (int i = 0; i < 5; ++i) {
        // Each step turns by 144 degrees, which skips one of the five tips and makes the edges
        // cross. The first tip is at (0, -10), and the inner pentagon's edge below it lies at
        // about y = -3.1, so (0, -7) is in the spike and covered once.
        const double a = -kPi / 2 + i * 4 * kPi / 5;
        star.emplace_back(10 * std::cos(a), 10 * std::sin(a));
    }
    EXPECT_FALSE(pointInPolygon(star, QPointF(0, 0)));
    EXPECT_TRUE(pointInPolygon(star, QPointF(0, -7)));  // inside the top spike
}

TEST(GeoUtils, DistancePointToSegment) {
    struct Case {
        QPointF p, a, b;
        double expected;
    };
    // The distances of 5 come from 3-4-5 triangles where the nearest point is an end: (13, -4) is
    // 3 and 4 away from (10, 0), and (4, 5) is 3 and 4 away from (1, 1). The last point lies on
    // its segment.
    const Case cases[] = {
        {{5, 5}, {0, 0}, {10, 0}, 5},
        {{-3, 4}, {0, 0}, {10, 0}, 5},  // nearest point is the end (0, 0)
        {{13, -4}, {0, 0}, {10, 0}, 5},
        {{4, 5}, {1, 1}, {1, 1}, 5},  // degenerate segment: distance to its point
        {{0, 0}, {-1, 1}, {1, -1}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(distancePointToSegment(c.p, c.a, c.b), c.expected)
            << c.p.x() << "," << c.p.y();
    }
}

TEST(GeoUtils, OutlineStepFromToleranceIsClamped) {
    // The results fit half the tolerance held between 0.4 and 5: 0.25 is raised to 0.4, 3 gives
    // 1.5, and 10 is lowered to 5.
    EXPECT_DOUBLE_EQ(outlineStepFromTolerance(0.5), 0.4);
    EXPECT_DOUBLE_EQ(outlineStepFromTolerance(3), 1.5);
    EXPECT_DOUBLE_EQ(outlineStepFromTolerance(20), 5);
}

TEST(GeoUtils, PathToPolylinesSamplesAClosedSquareByArcLength) {
    const auto polylines = pathToPolylines(closedSquare(10), 3);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_TRUE(polylines[0].closed);
    // The perimeter is 40, so a step of 3 gives 14 samples at 0 to 39, and the end at 40 makes 15.
    // Distance carries over the corners: the sample at 12 is 2 along the second side, at (10, 2).
    // Corners are not added, so (10, 0) and (10, 10) are absent, while (0, 10) appears because it
    // lies at distance 30.
    const std::vector<QPointF> expected{{0, 0},  {3, 0},  {6, 0},  {9, 0},  {10, 2},
                                        {10, 5}, {10, 8}, {9, 10}, {6, 10}, {3, 10},
                                        {0, 10}, {0, 7},  {0, 4},  {0, 1},  {0, 0}};
    ASSERT_EQ(polylines[0].points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(polylines[0].points[i].x(), expected[i].x(), 1e-12) << i;
        EXPECT_NEAR(polylines[0].points[i].y(), expected[i].y(), 1e-12) << i;
    }
}

TEST(GeoUtils, PathToPolylinesRepeatsTheEndWhenASampleLandsOnIt) {
    Path2D line;
    line.moveTo(QPointF(0, 0));
    line.lineTo(QPointF(6, 0));
    const auto polylines = pathToPolylines(line, 3);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_FALSE(polylines[0].closed);
    // The samples fall at 0, 3 and 6, then the end is added without checking whether it is already
    // there. Code that walks the points must therefore accept a last segment of zero length.
    EXPECT_EQ(polylines[0].points,
              (std::vector<QPointF>{QPointF(0, 0), QPointF(3, 0), QPointF(6, 0), QPointF(6, 0)}));
}

TEST(GeoUtils, PathToPolylinesFollowsArcsAndSkipsEmptyContours) {
    Path2D path;
    path.addCircle(QPointF(5, 5), 10);
    path.moveTo(QPointF(40, 40));  // a lone point: no length
    const auto polylines = pathToPolylines(path, 0.6);
    ASSERT_EQ(polylines.size(), 1u);
    const auto& points = polylines[0].points;
    // The circumference is about 62.83, which holds 104 whole steps of 0.6. The sample at 0 and
    // the added end point make 106.
    EXPECT_EQ(points.size(), static_cast<std::size_t>(std::floor(20 * kPi / 0.6)) + 2);
    for (const QPointF& p : points) {
        EXPECT_NEAR(std::hypot(p.x() - 5, p.y() - 5), 10, 1e-9);
    }
    // The end point at full length comes back to the start, up to rounding.
    EXPECT_NEAR(points.front().x(), points.back().x(), 1e-9);
    EXPECT_NEAR(points.front().y(), points.back().y(), 1e-9);

    EXPECT_TRUE(pathToPolylines(Path2D(), 1).empty());
}

// A contour of absurd length is left out like one reaching infinity: a circle
// of radius 1e50 once sampled until memory ran out (or forever, once adding
// the step no longer changed the distance).
TEST(GeoUtils, PathToPolylinesLeavesOutContoursWithTooManySamples) {
    struct Case {
        const char* name;
        double radius;
        double step;
        bool kept;
    };
    const double bound = 1e7;  // samples of one contour
    // At step 1, the second radius gives a circumference of 1e7 + 10, ten samples too many. Radius
    // 1e6 is about 6.3e6 long, but at 0.4 that needs some 1.6e7 samples, so the limit is on
    // samples and not on length.
    const Case cases[] = {
        {"radius 100", 100, 1, true},
        {"just over the bound", (bound + 10) / (2 * kPi), 1, false},
        {"radius 1e50", 1e50, 0.6, false},
        {"radius 1e6 at 0.4 mm", 1e6, 0.4, false},
    };
    for (const Case& c : cases) {
        Path2D path;
        path.addCircle(QPointF(0, 0), c.radius);
        path.moveTo(QPointF(0, 0));
        path.lineTo(QPointF(3, 0));
        const auto polylines = pathToPolylines(path, c.step);
        // The circle comes first when it is kept, so the line is the last polyline in either case
        // and back() finds it.
        ASSERT_EQ(polylines.size(), c.kept ? 2u : 1u) << c.name;
        // The short line beside it stays.
        EXPECT_EQ(polylines.back().points.front(), QPointF(0, 0)) << c.name;
        EXPECT_EQ(polylines.back().points.back(), QPointF(3, 0)) << c.name;
    }
}

// The sampling by measure: ContourMeasure::pointAt every `step` from 0 up to
// the length, then at the length.
std::vector<PolylineContour> samplesByMeasure(const Path2D& path, double step) {
    std::vector<PolylineContour> result;
    for (const ContourMeasure& m : path.measure()) {
        const double length = m.length();
        // An infinite length must be skipped here, because the loop below would not end. A zero
        // length is skipped to match the contours that pathToPolylines drops.
        if (length == 0 || !std::isfinite(length)) {
            continue;
        }
        PolylineContour contour;
        contour.closed = m.isClosed();
        // The distance is a running sum and gathers rounding errors as it goes. Computing it as a
        // multiple of the step could differ in the last bit and break the exact comparison made
        // with these points. A sample equal to the length is kept, and the end is then added
        // again.
        for (double d = 0; d <= length; d += step) {
            contour.points.push_back(m.pointAt(d));
        }
        contour.points.push_back(m.pointAt(length));
        result.push_back(std::move(contour));
    }
    return result;
}

TEST(GeoUtils, PathToPolylinesGivesExactlyTheMeasuredPointsOnCurvedPaths) {
    Path2D wave;  // closed cubics, long enough for thousands of pieces
    wave.moveTo(QPointF(0, 0));
    for (int i = 0; i < 40; ++i) {
        const double x = 5.0 * i;
        wave.cubicTo(QPointF(x + 1.7, i % 2 ? 3.1 : -3.1), QPointF(x + 3.3, i % 2 ? -2.9 : 2.9),
                     QPointF(x + 5, 0.37 * i));
    }
    wave.close();

    Path2D mixed;  // quads, an arc reached across a gap, a zero-length tail
    mixed.moveTo(QPointF(0.1, 0.3));
    mixed.quadTo(QPointF(4.7, 9.1), QPointF(8.3, 0.7));
    mixed.arcTo(QPointF(15, 2), 4.2, kPi, -2.5);
    mixed.quadTo(QPointF(20, -6), QPointF(25.3, 1.9));
    // Repeats the point where the quad ended, so this last piece has no length.
    mixed.lineTo(QPointF(25.3, 1.9));
    mixed.moveTo(QPointF(40, 40));
    mixed.arcToPoint(QPointF(52.5, 41.25), 7, true, false);
    // Returns to the start by a line instead of a call to close(), so the closed flag is compared
    // for such a contour too.
    mixed.lineTo(QPointF(40, 40));

    Path2D shapes;  // arcs and lines only, closed
    shapes.addRoundedRect(QRectF(-3.3, 1.1, 27.7, 13.9), 4.4);
    shapes.addCircle(QPointF(60, 7), 12.5);

    // A sample landing exactly on the length inside the last piece with
    // length, followed by one without: the contour's end is taken there.
    Path2D exactEnd;
    exactEnd.moveTo(QPointF(0.1, 0.3));
    exactEnd.lineTo(QPointF(0.7, 1.1));
    exactEnd.lineTo(QPointF(0.7, 1.1));
    // The first line spans 0.6 by 0.8 and is about 1 long, so the step is about 0.25. Dividing by
    // 4 and multiplying by 4 again is exact in binary, so the coarse case below steps from 0
    // straight onto the length.
    const double exactStep = ContourMeasure(exactEnd.contours()[0]).length() / 4;

    // The path is held by reference, so the paths must be declared before the table and outlive
    // it.
    struct Case {
        const char* name;
        const Path2D& path;
        double step;
    };
    const Case cases[] = {{"wave", wave, 0.6},
                          {"wave fine", wave, 0.05},
                          {"mixed", mixed, 0.25},
                          {"mixed coarse", mixed, 7},
                          {"shapes", shapes, 0.4},
                          {"exact end", exactEnd, exactStep},
                          {"exact end coarse", exactEnd, exactStep * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = samplesByMeasure(c.path, c.step);
        const auto actual = pathToPolylines(c.path, c.step);
        // The counts are asserted before the elements are compared, since the loops index both
        // vectors by the expected size.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(actual[k].closed, expected[k].closed);
            ASSERT_EQ(actual[k].points.size(), expected[k].points.size()) << k;
            for (std::size_t i = 0; i < expected[k].points.size(); ++i) {
                // Bit for bit, not merely close.
                EXPECT_EQ(actual[k].points[i].x(), expected[k].points[i].x()) << k << " " << i;
                EXPECT_EQ(actual[k].points[i].y(), expected[k].points[i].y()) << k << " " << i;
            }
        }
    }
}

// The empty contour is dropped even though it is marked closed, so the third input becomes the
// second contour of the path.
TEST(GeoUtils, PolylinesToPathKeepsClosedFlagsAndSkipsEmptyContours) {
    const std::vector<PolylineContour> contours{
        {{QPointF(0, 0), QPointF(4, 0), QPointF(4, 3)}, true},
        {{}, true},
        {{QPointF(10, 0), QPointF(10, 5)}, false},
    };
    const Path2D path = polylinesToPath(contours);
    ASSERT_EQ(path.contours().size(), 2u);
    EXPECT_TRUE(path.contours()[0].closed);
    EXPECT_FALSE(path.contours()[1].closed);
    const auto measures = path.measure();
    // The closing edge counts towards the length: 4 + 3 + 5 = 12. The open contour has just its
    // one line of 5.
    EXPECT_DOUBLE_EQ(measures[0].length(), 12);
    EXPECT_DOUBLE_EQ(measures[1].length(), 5);
}

// The point survives as the start of a contour without segments, but the way back loses it, since
// contours without length are not sampled.
TEST(GeoUtils, OnePointContourGivesAMoveWithoutLength) {
    const Path2D path = polylinesToPath({{{QPointF(2, 3)}, false}});
    ASSERT_EQ(path.contours().size(), 1u);
    EXPECT_EQ(path.contours()[0].start, QPointF(2, 3));
    EXPECT_TRUE(path.contours()[0].segments.empty());
    EXPECT_TRUE(pathToPolylines(path, 1).empty());
}

TEST(GeoUtils, PointNearContourCountsSegmentsClosingEdgeAndLonePoints) {
    const PolylineContour open{{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}, false};
    PolylineContour closed = open;
    closed.closed = true;
    // (2, 5) lies about 2.1 from the closing edge (10, 10)-(0, 0) and at least 5
    // from every other segment and point.
    const QPointF nearClosingEdge(2, 5);
    // The tolerance is computed by the distance function itself, not written as 2.12, so that the
    // test for equality below does not hang on rounding.
    const double toClosing = distancePointToSegment(nearClosingEdge, QPointF(10, 10), QPointF());
    EXPECT_FALSE(pointNearContour(open, nearClosingEdge, toClosing));
    EXPECT_TRUE(pointNearContour(closed, nearClosingEdge, toClosing));  // equal counts as near
    EXPECT_FALSE(pointNearContour(closed, nearClosingEdge, toClosing - 1e-9));

    const PolylineContour lone{{QPointF(5, 5)}, false};
    // (8, 9) is 3 and 4 away from the lone point, so exactly 5, and the limit itself still counts
    // as near.
    EXPECT_TRUE(pointNearContour(lone, QPointF(8, 9), 5));
    EXPECT_FALSE(pointNearContour(lone, QPointF(8, 9), 4.99));
    // A polyline is judged by its segments, so one point has nothing to be near, even at distance
    // 0. The lone point is a case that pointNearContour handles.
    EXPECT_FALSE(pointNearPolyline({QPointF(5, 5)}, QPointF(5, 5), 1));

    // One near contour is enough: (10, 5) is 5 away from the lone point but lies on the second
    // segment of the open one.
    EXPECT_TRUE(pointNearContours({lone, open}, QPointF(10, 5), 0.1));
    EXPECT_FALSE(pointNearContours({}, QPointF(10, 5), 0.1));
}

TEST(GeoUtils, HitTestPathStrokeNeedsAPositiveTolerance) {
    const Path2D square = closedSquare(10);
    struct Case {
        QPointF point;
        double tolerance;
        bool hit;
    };
    // The centre misses because the stroke is tested and not the filled area. With a tolerance of
    // 0 or less even a point on the edge misses, unlike pointNearContour, where a distance equal
    // to the tolerance is near.
    const Case cases[] = {
        {{10, 5}, 0.5, true}, {{10.4, 5}, 0.5, true},
        {{5, 5}, 0.5, false}, {{0, 7}, 0.5, true},  // on the closing edge
        {{10, 5}, 0, false},  {{10, 5}, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitTestPathStroke(square, c.point, c.tolerance), c.hit)
            << c.point.x() << "," << c.point.y() << " tol " << c.tolerance;
    }
}

TEST(GeoUtils, Matrix4RotateTranslateIsColumnMajor) {
    const auto m = matrix4RotateTranslate(QPointF(7, -2), kPi / 2);
    // Each group of four is a column: the x axis turns to (0, 1), the y axis to (-1, 0), and the
    // translation fills elements 12 and 13. The cosine of the rounded kPi / 2 is not exactly 0,
    // hence the small tolerance.
    const std::array<double, 16> expected{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, -2, 0, 1};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-15) << i;
    }
}

TEST(GeoUtils, TransformPathRotateTranslateRotatesThenTranslates) {
    Path2D path;
    path.moveTo(QPointF(1, 0));
    path.lineTo(QPointF(3, 2));
    // A quarter turn takes (1, 0) to (0, 1), and the shift then gives (10, 21). Likewise (3, 2)
    // becomes (-2, 3) and then (8, 23). Shifting first would turn (11, 20) into (-20, 11), so the
    // values fix the order.
    const Path2D moved = transformPathRotateTranslate(path, QPointF(10, 20), kPi / 2);
    ASSERT_EQ(moved.contours().size(), 1u);
    const QPointF start = moved.contours()[0].start;
    const QPointF end = moved.contours()[0].end();
    EXPECT_NEAR(start.x(), 10, 1e-12);
    EXPECT_NEAR(start.y(), 21, 1e-12);
    EXPECT_NEAR(end.x(), 8, 1e-12);
    EXPECT_NEAR(end.y(), 23, 1e-12);
}

}  // namespace
}  // namespace quarv
