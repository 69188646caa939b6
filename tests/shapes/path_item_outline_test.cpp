/*
 * Checks the geometry that PathItem derives from its points: the world outline with its arcs,
 * cubic splines and linked strokes, and the polylines, bounds, hit tests and painting that go with
 * it. Many tests build a path through makePath at the world origin, ask for outlinePathWorld and
 * compare the contours with values worked out by hand. Contour 0 is the path itself; linked
 * segments follow as contours of their own. Coordinates are in millimetres, and a positive sweep
 * turns from +x towards +y, which is clockwise on a screen where y points down.
 */
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "shapes/path_item.h"
#include "support/expect_near.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Kind = PathSegment::Kind;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

using testing::expectNear;

// The position stays at the origin, so base points equal world points unless the options scale or
// rotate. An empty radii list leaves options.cornerRadiiMm as the caller set it, which differs
// from passing a list of zeros.
PathItem makePath(std::vector<QPointF> points, bool closed, std::vector<double> radii = {},
                  PathItemOptions options = {}) {
    if (!radii.empty()) {
        options.cornerRadiiMm = radii;
    }
    return PathItem("path_0001", QPointF(), std::move(points), closed, options);
}

// Runs clockwise on screen, so its corners give arcs of positive sweep.
const std::vector<QPointF> kSquare{{0, 0}, {20, 0}, {20, 20}, {0, 20}};

// A wrong kind ends this helper early, before fields that belong to another kind of segment are
// compared. The calling test still goes on to its next check.
void expectArc(const PathSegment& s, QPointF start, QPointF end, QPointF center, double radius,
               double sweep) {
    ASSERT_EQ(s.kind, Kind::arc);
    expectNear(s.start, start);
    expectNear(s.end, end);
    expectNear(s.center, center);
    EXPECT_NEAR(s.radius, radius, 1e-9);
    EXPECT_NEAR(s.sweepAngle, sweep, 1e-9);
}

void expectLine(const PathSegment& s, QPointF start, QPointF end) {
    ASSERT_EQ(s.kind, Kind::line);
    expectNear(s.start, start);
    expectNear(s.end, end);
}

TEST(PathItemOutline, RoundedSquareIsTenMillimetreSidesBetweenQuarterArcs) {
    // Four arcs but only three lines: the contour starts at corner 0's first tangent point, (0,
    // 5), and the fourth side from (0, 15) is left to the closing of the contour.
    const Path2D outline = makePath(kSquare, true, {5, 5, 5, 5}).outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    const PathContour& c = outline.contours()[0];
    EXPECT_TRUE(c.closed);
    expectNear(c.start, QPointF(0, 5));
    ASSERT_EQ(c.segments.size(), 7u);
    const double quarter = kPi / 2;
    expectArc(c.segments[0], {0, 5}, {5, 0}, {5, 5}, 5, quarter);
    expectLine(c.segments[1], {5, 0}, {15, 0});
    expectArc(c.segments[2], {15, 0}, {20, 5}, {15, 5}, 5, quarter);
    expectLine(c.segments[3], {20, 5}, {20, 15});
    expectArc(c.segments[4], {20, 15}, {15, 20}, {15, 15}, 5, quarter);
    expectLine(c.segments[5], {15, 20}, {5, 20});
    expectArc(c.segments[6], {5, 20}, {0, 15}, {5, 15}, 5, quarter);
    // The close runs from the last arc back to corner 0's start tangent point.
    const auto measures = outline.measure();
    // Four sides of 20 - 2 * 5 = 10 mm and four quarter arcs of 2.5 * pi each. The total only
    // comes out if the measure counts the closing side, which has no segment of its own.
    EXPECT_NEAR(measures[0].length(), 40 + 10 * kPi, 1e-9);
}

TEST(PathItemOutline, CounterClockwiseCornersTurnTheArcTheOtherWay) {
    // Corner 0 is now (0, 20), reached from (0, 0) and left towards (20, 20), so the turn goes
    // from +y back towards +x and the sweep is negative.
    const std::vector<QPointF> reversed(kSquare.rbegin(), kSquare.rend());
    const Path2D outline = makePath(reversed, true, {5, 5, 5, 5}).outlinePathWorld();
    const PathContour& c = outline.contours().at(0);
    expectArc(c.segments.at(0), {0, 15}, {5, 20}, {5, 15}, 5, -kPi / 2);
}

TEST(PathItemOutline, RadiusIsClampedByTheShorterRunOnly) {
    // Radius 30 on a 20 mm square: each corner takes 20 * tan(45 deg) = 20,
    // its tangent points on the neighbouring corners; the path then runs
    // back along the whole side to the next corner's start.
    const Path2D outline = makePath(kSquare, true, {30, 30, 30, 30}).outlinePathWorld();
    const PathContour& c = outline.contours().at(0);
    ASSERT_EQ(c.segments.size(), 7u);
    expectArc(c.segments[0], {0, 20}, {20, 0}, {20, 20}, 20, kPi / 2);
    // Corner 1 at (20, 0) also takes its full 20 mm, so its arc starts on (0, 0). A corner does
    // not make room for what its neighbour takes from the shared side; splitting the side between
    // them would change this shape.
    expectLine(c.segments[1], {20, 0}, {0, 0});
    expectArc(c.segments[2], {0, 0}, {20, 20}, {0, 20}, 20, kPi / 2);
    expectLine(c.segments[3], {20, 20}, {20, 0});
}

TEST(PathItemOutline, OpenPathRoundsOnlyItsInteriorPoints) {
    // The end points carry a radius of 5 as well, but they have no second neighbour to form a
    // corner with. The outline therefore begins and ends exactly on them.
    const Path2D outline =
        makePath({{0, 0}, {20, 0}, {20, 20}}, false, {5, 5, 5}).outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    const PathContour& c = outline.contours()[0];
    EXPECT_FALSE(c.closed);
    expectNear(c.start, QPointF(0, 0));
    ASSERT_EQ(c.segments.size(), 3u);
    expectLine(c.segments[0], {0, 0}, {15, 0});
    expectArc(c.segments[1], {15, 0}, {20, 5}, {15, 5}, 5, kPi / 2);
    expectLine(c.segments[2], {20, 5}, {20, 20});
}

// Counts over all contours, so an arc in a linked segment's contour would show up too.
int arcCount(const Path2D& path) {
    int count = 0;
    for (const PathContour& c : path.contours()) {
        for (const PathSegment& s : c.segments) {
            count += s.kind == Kind::arc ? 1 : 0;
        }
    }
    return count;
}

TEST(PathItemOutline, RunsPassThroughPointsOnAStraightSide) {
    // Point 1 sits halfway along the top side: it gets no arc, and corner 0
    // measures its run through it (20 mm, so the 15 mm radius fits).
    const Path2D outline =
        makePath({{0, 0}, {10, 0}, {20, 0}, {20, 20}, {0, 20}}, true, {15, 8, 0, 0, 0})
            .outlinePathWorld();
    // If corner 0 measured only as far as point 1, its run would be 10 mm and the radius would
    // shrink from 15 to 10. Point 1 has a radius of 8 but no turn to round.
    ASSERT_EQ(arcCount(outline), 1);
    expectArc(outline.contours()[0].segments[0], {0, 15}, {15, 0}, {15, 15}, 15, kPi / 2);
}

TEST(PathItemOutline, DegenerateCornersStaySharp) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool closed;
        std::vector<double> radii;
    };
    // Each entry reaches the sharp result for a different reason: too few points, a turn close to
    // 180 or to 0 degrees, a radius that is too small, not a number or negative, or a run without
    // length.
    const std::vector<Case> cases{
        {"closed path of two points", {{0, 0}, {10, 0}}, true, {5, 5}},
        {"fold back", {{0, 0}, {10, 0}, {0, 0.000001}}, false, {0, 5, 0}},
        {"straight on", {{0, 0}, {10, 0}, {20, 0.001}}, false, {0, 5, 0}},
        {"radius at the floor", {{0, 0}, {10, 0}, {10, 10}}, false, {0, 1e-6, 0}},
        {"radius not a number", {{0, 0}, {10, 0}, {10, 10}}, false, {0, kNaN, 0}},
        {"negative radius", {{0, 0}, {10, 0}, {10, 10}}, false, {0, -3, 0}},
        {"neighbours coincide", {{0, 0}, {10, 0}, {10, 0}}, false, {0, 5, 0}},
    };
    for (const Case& c : cases) {
        const Path2D outline = makePath(c.points, c.closed, c.radii).outlinePathWorld();
        EXPECT_EQ(arcCount(outline), 0) << c.name;
        ASSERT_EQ(outline.contours().size(), 1u) << c.name;
        // Holds for the closed entry too: with two points there is no area to enclose, so its
        // contour comes out open.
        EXPECT_FALSE(outline.contours()[0].closed) << c.name;
        // One line per pair of neighbouring points. In "neighbours coincide" that includes a line
        // of no length from (10, 0) to itself.
        EXPECT_EQ(outline.contours()[0].segments.size(), c.points.size() - 1) << c.name;
    }
}

TEST(PathItemOutline, CoincidentFollowingPointIsSkippedByTheRun) {
    const Path2D outline =
        makePath({{0, 0}, {10, 0}, {10, 0}, {10, 10}}, false, {0, 3, 0, 0}).outlinePathWorld();
    const PathContour& c = outline.contours().at(0);
    ASSERT_GE(c.segments.size(), 2u);
    // Point 2 repeats corner 1, so the direction out of the corner comes from point 3. With 3 mm
    // taken on both sides of (10, 0), the arc runs from (7, 0) to (10, 3).
    expectArc(c.segments[1], {7, 0}, {10, 3}, {7, 3}, 3, kPi / 2);
}

TEST(PathItemOutline, OutlineFollowsScaleRotationAndPosition) {
    PathItemOptions options;
    options.rotationDeg = 90;
    options.scaleX = 2;
    PathItem path("path_0001", QPointF(100, 100), {{0, 0}, {10, 0}, {10, 10}}, false, options);
    path.setCornerRadiusMm(1, 4);
    const Path2D outline = path.outlinePathWorld();
    const PathContour& c = outline.contours().at(0);
    expectNear(c.start, QPointF(100, 100));
    ASSERT_EQ(c.segments.size(), 3u);
    // In world terms the corner lies at (100, 120): (10, 0) is scaled to (20, 0), turned to (0,
    // 20) and then moved. The arc takes 4 mm of that run, so the line stops at y = 116.
    expectLine(c.segments[0], {100, 100}, {100, 116});
    // Radii are applied after the scaling. Rounding in the path's own frame would stretch the arc
    // by scaleX = 2 along one axis, and it would no longer be a circle.
    EXPECT_NEAR(c.segments[1].radius, 4, 1e-9);
    expectNear(c.segments[2].end, QPointF(90, 120));
}

// States the expected tension separately from the code under test: it rises from 0.25 at order 1
// to 1 at order 12, and orders outside that range are clamped. Order 4 gives 0.25 + 0.75 * (3 /
// 11)^0.75, about 0.533.
double bezierTension(double order) {
    return 0.25 + 0.75 * std::pow(std::clamp((order - 1) / 11, 0.0, 1.0), 0.75);
}

PathItemOptions bezier() {
    PathItemOptions options;
    options.useBezierInterpolation = true;
    return options;
}

TEST(PathItemOutline, TwoPointSplineHasHandlesOnTheChord) {
    const PathItem path = makePath({{0, 0}, {30, 40}}, false, {}, bezier());
    const Path2D outline = path.outlinePathWorld();
    const PathContour& c = outline.contours().at(0);
    ASSERT_EQ(c.segments.size(), 1u);
    const PathSegment& s = c.segments[0];
    ASSERT_EQ(s.kind, Kind::cubic);
    const double k = bezierTension(4);
    EXPECT_NEAR(k, 0.5330, 1e-4);
    // An end point has no outer neighbour, so its tangent follows the chord of length 50. One
    // sixth of it times the tension is about 4.44 mm, measured along the unit direction (0.6,
    // 0.8).
    const double handle = k * 50 / 6;
    expectNear(s.control1, QPointF(0.6, 0.8) * handle);
    expectNear(s.control2, QPointF(30, 40) - QPointF(0.6, 0.8) * handle);
    expectNear(s.end, QPointF(30, 40));
}

TEST(PathItemOutline, ClosedSplineOfThreePointsHasThreeCubicsAndACLose) {
    const PathItem path = makePath({{0, 0}, {30, 0}, {0, 30}}, true, {9, 9, 9}, bezier());
    const Path2D outline = path.outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 1u);
    const PathContour& c = outline.contours()[0];
    EXPECT_TRUE(c.closed);
    ASSERT_EQ(c.segments.size(), 3u);
    for (const PathSegment& s : c.segments) {
        EXPECT_EQ(s.kind, Kind::cubic);
    }
    // The third cubic already returns to point 0, unlike the rounded outline, where the last side
    // is left to the close. The closing step has no length here.
    expectNear(c.segments[2].end, QPointF(0, 0));
    // The radii play no part: the spline runs through every point.
    EXPECT_EQ(arcCount(outline), 0);
}

TEST(PathItemOutline, SplineTensionFollowsTheInterpolationOrder) {
    for (double order : {1.0, 12.0}) {
        PathItemOptions options = bezier();
        options.simplificationInterpolationOrder = order;
        // The limit is switched off so that the handle length shows the tension alone: 0.25 * 60 /
        // 6 = 2.5 mm at order 1 and 10 mm at order 12.
        options.limitBezierTangents = false;
        const PathItem path = makePath({{0, 0}, {60, 0}}, false, {}, options);
        const Path2D outline = path.outlinePathWorld();
        const PathSegment& s = outline.contours().at(0).segments.at(0);
        EXPECT_NEAR(s.control1.x(), bezierTension(order) * 60 / 6, 1e-9) << order;
    }
    EXPECT_DOUBLE_EQ(bezierTension(1), 0.25);
    EXPECT_DOUBLE_EQ(bezierTension(12), 1);
}

// A zigzag whose long segments sit next to short ones, so that the unlimited
// Catmull-Rom handles of the short segments are far longer than the segments.
const std::vector<QPointF> kZigzag{{0, 0}, {50, 0}, {51, 1}, {100, 40}, {101, 40}, {150, 0}};

// Gives the longest handle as a multiple of its own segment's length. It reads contour 0 only,
// takes the segments to be cubics, and needs neighbouring points that differ, since it divides by
// the distance between them.
double longestHandleRatio(const Path2D& outline) {
    double ratio = 0;
    for (const PathSegment& s : outline.contours().at(0).segments) {
        const double length = distance(s.start, s.end);
        ratio = std::max(ratio, distance(s.control1, s.start) / length);
        ratio = std::max(ratio, distance(s.control2, s.end) / length);
    }
    return ratio;
}

TEST(PathItemOutline, HandleLimitFollowsTheStabilization) {
    struct Case {
        bool limit;
        double stabilization;
        double maxRatio;
    };
    // The three limits lie on one line, 1.25 - 1.05 * stabilization / 100; for 70 that is 1.25 -
    // 0.735 = 0.515. The longest ratio can equal the limit only because some handle is really cut
    // back to it.
    for (const Case& c : std::vector<Case>{{true, 100, 0.2}, {true, 70, 0.515}, {true, 0, 1.25}}) {
        PathItemOptions options = bezier();
        options.limitBezierTangents = c.limit;
        options.bezierTangentStabilization = c.stabilization;
        const double ratio =
            longestHandleRatio(makePath(kZigzag, false, {}, options).outlinePathWorld());
        EXPECT_NEAR(ratio, c.maxRatio, 1e-9) << c.stabilization;
    }
    PathItemOptions unlimited = bezier();
    unlimited.limitBezierTangents = false;
    // On the 1 mm segment from (100, 40) the tangent follows the neighbours (51, 1) and (101, 40),
    // about 63.4 mm apart. The handle is 63.4 * 0.533 / 6, about 5.6 times the segment.
    EXPECT_GT(longestHandleRatio(makePath(kZigzag, false, {}, unlimited).outlinePathWorld()), 3);
}

TEST(PathItemOutline, LinkedSegmentsAreStraightStrokesBetweenTheVertices) {
    PathItemOptions options;
    options.linkedSegments = std::vector<std::vector<int>>{{0, 2}, {1, 4}};
    // Points 1 and 4 coincide: that segment draws nothing.
    PathItem path =
        makePath({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {20, 0}}, true, {5, 5, 5, 5, 5}, options);
    const Path2D outline = path.outlinePathWorld();
    ASSERT_EQ(outline.contours().size(), 2u);
    const PathContour& link = outline.contours()[1];
    EXPECT_FALSE(link.closed);
    // The stroke starts on the vertex itself, although the rounded outline cuts that corner off
    // and never touches (0, 0).
    expectNear(link.start, QPointF(0, 0));
    ASSERT_EQ(link.segments.size(), 1u);
    expectLine(link.segments[0], {0, 0}, {20, 20});

    const auto polylines = path.outlinePolylines(0.6);
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_TRUE(polylines[0].closed);
    EXPECT_FALSE(polylines[1].closed);
    EXPECT_EQ(polylines[1].points.front(), QPointF(0, 0));
    EXPECT_EQ(polylines[1].points.back(), QPointF(20, 20));
}

TEST(PathItemOutline, ClosedOutlinePolylineEndsOnItsStart) {
    const auto polylines = makePath(kSquare, true, {5, 5, 5, 5}).outlinePolylines(0.6);
    ASSERT_EQ(polylines.size(), 1u);
    const auto& points = polylines[0].points;
    EXPECT_TRUE(polylines[0].closed);
    expectNear(points.front(), QPointF(0, 5));
    expectNear(points.back(), points.front());
    // The loop stops before the last point, so the spacing limit is checked for the steps up to
    // there and not for the final step.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_LE(distance(points[i], points[i - 1]), 0.6 + 1e-9);
    }
}

TEST(PathItemOutline, ContainsPointUsesTheVertexPolygonWhenClosedAndTheBoundsWhenOpen) {
    // (0.5, 0.5) is about 6.36 mm from the arc centre (5, 5), beyond the radius of 5, yet it
    // counts as inside. Selecting by area ignores the rounding, while hitTestOutline follows it.
    const PathItem closed = makePath(kSquare, true, {5, 5, 5, 5});
    // Inside the vertex polygon but outside the rounded corner.
    EXPECT_TRUE(closed.containsPoint(QPointF(0.5, 0.5)));
    EXPECT_TRUE(closed.containsPoint(QPointF(10, 10)));
    EXPECT_FALSE(closed.containsPoint(QPointF(25, 10)));

    const PathItem open = makePath({{0, 0}, {20, 0}, {20, 10}}, false);
    EXPECT_TRUE(open.containsPoint(QPointF(1, 9)));  // far from the line
    EXPECT_TRUE(open.containsPoint(QPointF(0, 0)));
    // The bounds are half-open: the left and top edges belong to the path, as (0, 0) shows, and
    // the right edge x = 20 and the bottom edge y = 10 do not.
    EXPECT_FALSE(open.containsPoint(QPointF(20, 5)));
    EXPECT_FALSE(open.containsPoint(QPointF(5, 10)));
}

TEST(PathItemOutline, WorldBoundsEncloseTheOutline) {
    PathItem rounded = makePath({{0, 0}, {20, 0}, {20, 20}}, false, {0, 5, 0});
    rounded.position = QPointF(100, 0);
    const QRectF b = rounded.worldBounds();
    EXPECT_NEAR(b.left(), 100, 1e-9);
    EXPECT_NEAR(b.right(), 120, 1e-9);
    EXPECT_NEAR(b.bottom(), 20, 1e-9);

    // A spline overshoots its points; the bounds follow the curve.
    const PathItem spline = makePath({{0, 0}, {10, 0}, {10, 10}}, false, {}, bezier());
    // The tangent at (10, 0) leans towards (10, 10), which pulls the first cubic's second handle
    // to y = -0.89. The curve reaches about 4/9 of that, roughly -0.39.
    EXPECT_LT(spline.worldBounds().top(), -0.1);
    EXPECT_NEAR(spline.worldBounds().bottom(), 10, 1e-9);

    const PathItem empty("path_0001", QPointF(7, 8), {}, false);
    // Without points the bounds shrink to the position with no size, so callers still get a usable
    // place instead of a rectangle at the origin.
    EXPECT_EQ(empty.worldBounds(), QRectF(7, 8, 0, 0));
    EXPECT_TRUE(empty.outlinePolylines(0.6).empty());
    EXPECT_TRUE(empty.outlinePathWorld().contours().empty());

    // Too few points to close or to draw a line, but the bounds still sit on the point: (1, 1) +
    // (2, 3).
    const PathItem single("path_0001", QPointF(1, 1), {{2, 3}}, true);
    EXPECT_EQ(single.worldBounds(), QRectF(3, 4, 0, 0));
}

// Bounds are taken from the points when the outline is their polyline, and
// from the outline otherwise: both ways give the bounds of what is drawn.
TEST(PathItemOutline, WorldBoundsAreTheBoundsOfTheDrawnOutline) {
    struct Case {
        const char* name;
        std::vector<double> radii;
        bool spline;
        bool linked;
    };
    const std::vector<Case> cases = {
        {"straight runs", {}, false, false},
        {"radii of zero", {0, 0, 0, 0, 0}, false, false},
        {"one rounded corner", {0, 0, 3, 0, 0}, false, false},
        {"spline", {}, true, false},
        {"linked segment", {}, false, true},
    };
    const std::vector<QPointF> points = {{0, 0}, {17.5, -3}, {20, 20}, {4, 11}, {-2.25, 6}};
    for (const Case& c : cases) {
        for (const bool closed : {false, true}) {
            PathItemOptions options;
            options.useBezierInterpolation = c.spline;
            if (c.linked) {
                options.linkedSegments = std::vector<std::vector<int>>{{0, 2}};
            }
            PathItem path("path_0001", QPointF(40, -7), points, closed, options);
            for (std::size_t i = 0; i < c.radii.size(); ++i) {
                path.setCornerRadiusMm(static_cast<int>(i), c.radii[i]);
            }
            // Set after construction through public fields, with a mirrored y axis and a rotation
            // that is no multiple of 90 degrees, so the extreme points are not those of the
            // untransformed path.
            path.rotationDeg = 33;
            path.scaleX = 1.5;
            path.scaleY = -0.75;
            EXPECT_EQ(path.worldBounds(), path.outlinePathWorld().bounds())
                << c.name << (closed ? ", closed" : ", open");
        }
    }
}

TEST(PathItemOutline, HitTestFollowsTheDrawnOutline) {
    const PathItem path = makePath(kSquare, true, {5, 5, 5, 5});
    // The point of corner 0's arc nearest to the sharp corner: about (1.46, 1.46), which is 5 mm
    // from the centre (5, 5).
    const QPointF arcMiddle = QPointF(5, 5) + QPointF(-1, -1) * (5 / std::sqrt(2.0));
    EXPECT_TRUE(path.hitTestOutline(arcMiddle, 0.5));
    EXPECT_TRUE(path.hitTestOutline(QPointF(10, 0.3), 0.5));
    // The sharp corner the arc cuts off is about 2.07 mm from the outline.
    EXPECT_FALSE(path.hitTestOutline(QPointF(0, 0), 1));
    // A tolerance of zero never hits here, even for a point that lies on the line.
    EXPECT_FALSE(path.hitTestOutline(QPointF(10, 0), 0));
}

TEST(PathItemOutline, PointsThatAreNotFiniteNeverHangOrCrash) {
    for (const QPointF bad : {QPointF(kInf, 0), QPointF(kNaN, 5), QPointF(1e308, 1e308)}) {
        for (bool spline : {false, true}) {
            PathItemOptions options;
            options.useBezierInterpolation = spline;
            options.linkedSegments = std::vector<std::vector<int>>{{0, 2}};
            // The bad point has index 2, so it is reached in several ways: as the far end of
            // corner 1's run, as an end of the linked segment and as a vertex of the spline.
            PathItem path("path_0001", QPointF(), {{0, 0}, {10, 0}, bad, {0, 10}}, true, options);
            path.setCornerRadiusMm(1, 2);
            path.scaleX = 2;  // 1e308 becomes infinite
            // The calls after this one have no expected value; they only have to return. The hit
            // test must also answer no, since a comparison with a broken distance could go either
            // way.
            EXPECT_FALSE(path.hitTestOutline(QPointF(-50, -50), 1));
            (void)path.outlinePolylines(0.6);
            (void)path.worldBounds();
            (void)path.containsPoint(QPointF(1, 1));
        }
    }
}

TEST(PathItemOutline, PaintDrawsTheOutlineAndLeavesThePainterAsItWas) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(10, 10);
    const QTransform before = painter.transform();
    const QPen pen = painter.pen();
    PathItem path = makePath({{0, 0}, {20, 0}}, false);
    // With the painter's shift of (10, 10) the line lands on pixel row 15, from x = 10 to 30. This
    // shows that the item adds its position to the transform it is given and does not replace it.
    path.position = QPointF(0, 5);
    path.paint(painter, ShapePaint{Qt::red, false, 3});
    EXPECT_EQ(painter.transform(), before);
    EXPECT_EQ(painter.pen(), pen);
    // The painter is closed before the pixels are read, so the drawing is complete in the image.
    painter.end();
    EXPECT_EQ(image.pixelColor(20, 15), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(20, 25), QColor(Qt::white));
}

TEST(PathItemOutline, CornerRoundedPolylineOnlyWithoutSplineAndLinkedSegments) {
    PathItemOptions options;
    options.rotationDeg = 90;
    options.scaleX = 2;
    options.cornerRadiiMm = std::vector<double>{0, 4, 0};
    const PathItem plain("path_0001", QPointF(100, 50), {{0, 0}, {10, 0}, {10, 10}}, true, options);
    const auto polyline = plain.cornerRoundedPolyline();
    ASSERT_TRUE(polyline);
    // The points are already in world coordinates while the radii keep their stored values: the
    // corner stays at 4 although scaleX is 2, which matches how the outline rounds it.
    EXPECT_EQ(polyline->worldPoints, plain.worldPoints());
    EXPECT_EQ(polyline->cornerRadiiMm, (std::vector<double>{0, 4, 0}));
    EXPECT_TRUE(polyline->closed);

    PathItemOptions smooth = options;
    smooth.useBezierInterpolation = true;
    // A polyline with corner radii can describe neither a curve nor extra strokes, so the result
    // is empty and the caller has to use the full outline.
    EXPECT_FALSE(PathItem("path_0002", QPointF(), {{0, 0}, {10, 0}, {10, 10}}, false, smooth)
                     .cornerRoundedPolyline());
    PathItemOptions linked = options;
    linked.linkedSegments = std::vector<std::vector<int>>{{0, 2}};
    EXPECT_FALSE(PathItem("path_0003", QPointF(), {{0, 0}, {10, 0}, {10, 10}}, false, linked)
                     .cornerRoundedPolyline());
}

}  // namespace
}  // namespace quarv
