/*
 * Builds paths from lines, arcs and curves and checks their measured length, sampled points,
 * flattened outline, bounds, transforms and painted form. Expected values come from plain
 * geometry, or from a second route to the same result, such as mapping sampled points with a
 * QTransform or letting Qt flatten the painter path. Small helpers sum lengths, compare samples
 * and measure the distance to polylines. World coordinates have y pointing down, so a positive
 * sweep looks clockwise on screen. Each test builds its own paths.
 */
#include "utils/path2d.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/table_case.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Distance from a point to the nearest of a set of polylines.
double distanceToPolylines(QPointF p, const std::vector<std::vector<QPointF>>& polylines) {
    // Starting from infinity means that an empty set of polylines fails every "less than" check
    // instead of passing it.
    double best = std::numeric_limits<double>::infinity();
    for (const auto& line : polylines) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            best = std::min(best, distancePointToSegment(p, line[i - 1], line[i]));
        }
        // A single point has no segment, so the loop above skips it and it is measured as a point.
        if (line.size() == 1) {
            best = std::min(best, distance(p, line.front()));
        }
    }
    return best;
}

double totalLength(const Path2D& path) {
    // Each contour is measured separately, so the jump made by a moveTo between two contours adds
    // nothing.
    double total = 0;
    for (const ContourMeasure& m : path.measure()) {
        total += m.length();
    }
    return total;
}

// Every sampled point of `path` lies on the circle, so arcs stay circular.
void expectOnCircle(const Path2D& path, QPointF center, double radius) {
    for (const PolylineContour& c : pathToPolylines(path, 0.5)) {
        for (const QPointF& p : c.points) {
            // The tolerance is far below the error of a chord, so the samples themselves must lie
            // on the circle. Points on chords between them would not pass.
            EXPECT_NEAR(distance(p, center), radius, 1e-9) << p.x() << ", " << p.y();
        }
    }
}

// --- Arc lengths -----------------------------------------------------------

struct LengthCase {
    // This becomes part of the GoogleTest test name, so it must be unique in the table and hold
    // only letters and digits.
    std::string name;
    // A builder rather than a finished path, so the path is made inside the running test and not
    // while the suite is being registered.
    std::function<Path2D()> build;
    double expectedLength;
};

using testing::PrintTo;

class Path2DLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Path2DLengthTest, MeasuresExactLength) {
    const Path2D path = GetParam().build();
    // A tolerance this tight expects arcs to be measured as radius times angle. Adding up the
    // chords of an ordinary flattening would come out too short.
    EXPECT_NEAR(totalLength(path), GetParam().expectedLength, 1e-9);
}

// Two points 10 mm apart joined by arcs of radius 10: the short arc spans 60
// degrees, the long one 300.
Path2D chordArc(bool largeArc, bool clockwise, double radius = 10) {
    Path2D p;
    p.moveTo(QPointF(0, 0));
    p.arcToPoint(QPointF(10, 0), radius, largeArc, clockwise);
    return p;
}

// With a chord of 10 and radius 10, the short arc is 10 * kPi / 3 long and the long one 50 * kPi /
// 3. A radius of 2 cannot span the chord, so it grows to 5 and gives a half circle of 5 * kPi. A
// zero radius leaves just the chord of 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, Path2DLengthTest,
    ::testing::Values(
        LengthCase{"line",
                   [] {
                       Path2D p;
                       p.moveTo(QPointF(1, 1));
                       p.lineTo(QPointF(4, 5));
                       return p;
                   },
                   5},
        LengthCase{"closedTriangleCountsClosingLine",
                   [] {
                       Path2D p;
                       // The points give sides of 3 and 4, and closing adds the hypotenuse of 5,
                       // which makes 12.
                       p.addPolygon({QPointF(0, 0), QPointF(3, 0), QPointF(3, 4)}, true);
                       return p;
                   },
                   12},
        LengthCase{"quarterArcTo",
                   [] {
                       Path2D p;
                       // Without a current point the arc starts the contour itself. No joining
                       // line is added, so the length is 4 * kPi / 2 alone.
                       p.arcTo(QPointF(5, 5), 4, 0, kPi / 2);
                       return p;
                   },
                   2 * kPi},
        LengthCase{"negativeSweepArcTo",
                   [] {
                       Path2D p;
                       p.arcTo(QPointF(0, 0), 3, kPi, -kPi);
                       return p;
                   },
                   3 * kPi},
        LengthCase{"negativeRadiusMeasuresLikeItsMagnitude",
                   [] {
                       Path2D p;
                       // Length has to use the magnitude of the radius, or this half circle would
                       // count as -3 * kPi.
                       p.arcTo(QPointF(0, 0), -3, 0, kPi);
                       return p;
                   },
                   3 * kPi},
        LengthCase{"arcToJoinsCurrentPointWithALine",
                   [] {
                       Path2D p;
                       p.moveTo(QPointF(0, 0));
                       p.lineTo(QPointF(10, 0));
                       // The start is the centre plus 5 in the direction of kPi, which is (5, 5).
                       // The current point is (10, 0), so the joining line is hypot(5, 5) long.
                       p.arcTo(QPointF(10, 5), 5, kPi, kPi);  // starts at (5, 5)
                       return p;
                   },
                   10 + std::hypot(5, 5) + 5 * kPi},
        LengthCase{"smallClockwise", [] { return chordArc(false, true); }, 10 * kPi / 3},
        LengthCase{"smallCounterClockwise", [] { return chordArc(false, false); }, 10 * kPi / 3},
        LengthCase{"largeClockwise", [] { return chordArc(true, true); }, 50 * kPi / 3},
        LengthCase{"largeCounterClockwise", [] { return chordArc(true, false); }, 50 * kPi / 3},
        LengthCase{"radiusTooSmallBecomesHalfCircle", [] { return chordArc(false, true, 2); },
                   5 * kPi},
        LengthCase{"zeroRadiusIsALine", [] { return chordArc(false, true, 0); }, 10},
        LengthCase{"circle",
                   [] {
                       Path2D p;
                       p.addCircle(QPointF(3, -2), 7);
                       return p;
                   },
                   14 * kPi},
        LengthCase{"roundedRect",
                   [] {
                       Path2D p;
                       // Each corner takes 10 from both ends of a side, leaving 80 and 30. The
                       // four quarter arcs add up to one full circle of radius 10.
                       p.addRoundedRect(QRectF(0, 0, 100, 50), 10);
                       return p;
                   },
                   2 * 80 + 2 * 30 + 20 * kPi},
        LengthCase{"roundedRectRadiusLimitedToHalfTheShorterSide",
                   [] {
                       Path2D p;
                       // The radius of 40 is cut to 50 / 2 = 25. The short sides vanish, the long
                       // ones keep 100 - 50 = 50, and the corners form a circle 50 * kPi long.
                       p.addRoundedRect(QRectF(0, 0, 100, 50), 40);
                       return p;
                   },
                   2 * 50 + 50 * kPi},
        LengthCase{"roundedRectWithoutRadiusIsARect",
                   [] {
                       Path2D p;
                       p.addRoundedRect(QRectF(0, 0, 100, 50), 0);
                       return p;
                   },
                   300}),
    [](const auto& info) { return info.param.name; });

// A rounded rectangle is straight sides and quarter arcs, nothing else: no
// zero-length joins where a side is used up by its corners.
TEST(Path2D, RoundedRectIsStraightSidesAndQuarterArcs) {
    using K = PathSegment::Kind;
    struct Case {
        QRectF rect;
        double radius;
        std::vector<K> kinds;
    };
    // At radius 25 the short sides are 50 - 2 * 25 = 0 long and must be left out, so two arcs meet
    // directly. The 20 by 20 square with radius 10 loses all four sides and becomes a circle of
    // four arcs.
    const Case cases[] = {
        {QRectF(0, 0, 100, 50),
         10,
         {K::line, K::arc, K::line, K::arc, K::line, K::arc, K::line, K::arc}},
        {QRectF(0, 0, 100, 50), 25, {K::line, K::arc, K::arc, K::line, K::arc, K::arc}},
        {QRectF(-7, 3, 20, 20), 10, {K::arc, K::arc, K::arc, K::arc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        Path2D path;
        path.addRoundedRect(c.rect, c.radius);
        // The assertion stops the test before the first contour is indexed.
        ASSERT_EQ(path.contours().size(), 1u);
        const PathContour& contour = path.contours()[0];
        EXPECT_TRUE(contour.closed);
        std::vector<K> kinds;
        for (const PathSegment& s : contour.segments) {
            kinds.push_back(s.kind);
            if (s.kind == K::arc) {
                // The absolute value leaves the turning direction open, so only the quarter turn
                // is fixed here.
                EXPECT_NEAR(std::abs(s.sweepAngle), kPi / 2, 1e-15);
                EXPECT_EQ(s.radius, c.radius);
            }
        }
        EXPECT_EQ(kinds, c.kinds);
    }
}

// The four flag combinations put the arc on the side the SVG rules give: in
// the y-down world a clockwise arc from (0, 0) to (10, 0) passes above the
// chord when short and below it when long.
TEST(Path2D, ArcToPointFlagsPickCentreAndSweep) {
    struct Case {
        bool largeArc;
        bool clockwise;
        double centerY;
        double midY;  // y of the arc's midpoint
    };
    // Distance from the chord's midpoint to the centre: sqrt(10 * 10 - 5 * 5), about 8.66. The
    // midpoint of the arc lies 10 from the centre, so the short clockwise arc reaches y = 8.66 -
    // 10 = -1.34 and the long one y = -8.66 - 10 = -18.66. The counter-clockwise arcs mirror these
    // at positive y.
    const double h = std::sqrt(75.0);
    const Case cases[] = {
        {false, true, h, h - 10},
        {false, false, -h, 10 - h},
        {true, true, -h, -h - 10},
        {true, false, h, h + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.largeArc) + std::to_string(c.clockwise));
        const Path2D path = chordArc(c.largeArc, c.clockwise);
        ASSERT_EQ(path.contours().size(), 1u);
        ASSERT_EQ(path.contours()[0].segments.size(), 1u);
        const PathSegment& arc = path.contours()[0].segments[0];
        ASSERT_EQ(arc.kind, PathSegment::Kind::arc);
        EXPECT_NEAR(arc.center.x(), 5, 1e-9);
        EXPECT_NEAR(arc.center.y(), c.centerY, 1e-9);
        // Angles grow from +x towards +y, so with y down a positive sweep is the clockwise one.
        EXPECT_EQ(arc.sweepAngle > 0, c.clockwise);
        // The end must be exactly the point that was passed in. Recomputing it from centre, radius
        // and angle would bring in rounding errors.
        EXPECT_EQ(arc.end, QPointF(10, 0));
        const ContourMeasure m(path.contours()[0]);
        // Half the length is the middle of the arc, which tells the two sides of the chord apart,
        // whereas the end points are the same for all four flag combinations.
        const QPointF mid = m.pointAt(m.length() / 2);
        EXPECT_NEAR(mid.x(), 5, 1e-9);
        EXPECT_NEAR(mid.y(), c.midY, 1e-9);
        expectOnCircle(path, arc.center, 10);
    }
}

TEST(Path2D, PointAtWalksAlongArcsByArcLength) {
    Path2D path;
    path.moveTo(QPointF(0, 0));
    path.lineTo(QPointF(10, 0));
    // The arc starts at (10, 10) plus 10 in the direction of -kPi / 2, which is the current point
    // (10, 0). No joining line is needed, and the length is 10 + 10 * kPi.
    path.arcTo(QPointF(10, 10), 10, -kPi / 2, kPi);  // half circle down to (10, 20)
    const ContourMeasure m(path.contours()[0]);
    ASSERT_NEAR(m.length(), 10 + 10 * kPi, 1e-12);
    // After the line of 10, another 5 * kPi is a quarter of the circle. That brings the angle from
    // -kPi / 2 to 0, the rightmost point (20, 10).
    const QPointF quarter = m.pointAt(10 + 5 * kPi);
    EXPECT_NEAR(quarter.x(), 20, 1e-9);
    EXPECT_NEAR(quarter.y(), 10, 1e-9);
    // Tangent of a positive sweep at its rightmost point heads down (+y).
    const QPointF tangent = m.tangentAt(10 + 5 * kPi);
    EXPECT_NEAR(tangent.x(), 0, 1e-9);
    EXPECT_NEAR(tangent.y(), 1, 1e-9);
    // Distances outside the contour are clamped to its ends: -1 gives the start, and 1e9 gives the
    // end of the arc at y = 20.
    EXPECT_EQ(m.pointAt(-1), QPointF(0, 0));
    EXPECT_NEAR(m.pointAt(1e9).y(), 20, 1e-9);
}

TEST(Path2D, CloseStartsTheNextContourAtTheClosedStart) {
    Path2D path;
    path.moveTo(QPointF(1, 1));
    path.lineTo(QPointF(5, 1));
    path.lineTo(QPointF(5, 4));
    path.close();
    // Closing moves the current point back to the start of the contour. The next lineTo relies on
    // this, as it opens a new contour there without a moveTo.
    EXPECT_EQ(path.currentPoint(), QPointF(1, 1));
    path.lineTo(QPointF(1, 9));
    ASSERT_EQ(path.contours().size(), 2u);
    EXPECT_TRUE(path.contours()[0].closed);
    EXPECT_FALSE(path.contours()[1].closed);
    EXPECT_EQ(path.contours()[1].start, QPointF(1, 1));
    const auto measures = path.measure();
    // The closing line counts: 4 + 3 + 5 = 12. The second contour runs from (1, 1) to (1, 9) and
    // measures 8.
    EXPECT_NEAR(measures[0].length(), 12, 1e-12);
    EXPECT_NEAR(measures[1].length(), 8, 1e-12);
}

TEST(Path2D, FlattenKeepsCornersAndDoesNotRepeatTheClosedStart) {
    Path2D path;
    path.addRect(QRectF(0, 0, 4, 3));
    const auto flat = path.flatten();
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_TRUE(flat[0].closed);
    // Four points describe the closed rectangle. The edge back to (0, 0) is implied by the closed
    // flag, so code that draws or measures these points must add it.
    EXPECT_EQ(flat[0].points,
              (std::vector<QPointF>{QPointF(0, 0), QPointF(4, 0), QPointF(4, 3), QPointF(0, 3)}));

    Path2D circle;
    circle.addCircle(QPointF(0, 0), 10);
    const auto flatCircle = circle.flatten(0.01);
    ASSERT_EQ(flatCircle.size(), 1u);
    const auto& pts = flatCircle[0].points;
    // Also on a curved contour the last point must not repeat the first, which would leave a chord
    // of zero length.
    EXPECT_GT(distance(pts.back(), pts.front()), 1e-6);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const QPointF a = pts[i];
        // The index wraps around, so the implied chord from the last point back to the first is
        // checked as well.
        const QPointF b = pts[(i + 1) % pts.size()];
        EXPECT_NEAR(distance(a, QPointF()), 10, 1e-9);
        // The sagitta of every chord stays within the tolerance.
        EXPECT_LE(10 - distance((a + b) / 2, QPointF()), 0.01 + 1e-9);
    }
}

TEST(Path2D, BoundsOfACircleAndOfAnEmptyPath) {
    Path2D circle;
    circle.addCircle(QPointF(3, 4), 5);
    const QRectF b = circle.bounds();
    // These limits are looser than those for arc lengths because the bounds come from flattened
    // points, which may fall slightly short of the true extremes. The exact box is the centre (3,
    // 4) plus and minus 5.
    EXPECT_NEAR(b.left(), -2, 1e-3);
    EXPECT_NEAR(b.top(), -1, 1e-3);
    EXPECT_NEAR(b.right(), 8, 1e-3);
    EXPECT_NEAR(b.bottom(), 9, 1e-3);
    EXPECT_TRUE(Path2D().bounds().isEmpty());
    EXPECT_TRUE(Path2D().isEmpty());
}

// The quick answer agrees with the flattened bounds, also where only the
// curves, a dropped closing point or a value that is not a number decide.
TEST(Path2D, PositiveBoundsAgreeWithTheFlattenedBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The table holds no expected answers, since bounds() supplies them. The names only say what
    // makes each path special.
    const std::vector<std::pair<const char*, std::function<Path2D()>>> cases = {
        {"empty", [] { return Path2D(); }},
        {"rectangle",
         [] {
             Path2D p;
             p.addRect(QRectF(0, 0, 4, 3));
             return p;
         }},
        {"horizontal line",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 1));
             p.lineTo(QPointF(5, 1));
             return p;
         }},
        {"curve off a straight chord",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             // Both ends lie at y = 0 while the control points pull the curve to either side.
             // Looking at the end points alone would report no height.
             p.cubicTo(QPointF(1, 2), QPointF(2, -2), QPointF(3, 0));
             return p;
         }},
        {"curve along its chord",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             // Here the control point lies on the chord too, so being a curve is not enough to
             // give the path a height.
             p.quadTo(QPointF(1, 0), QPointF(3, 0));
             return p;
         }},
        {"arc between two points of one height",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             // The chord of 4 is twice the radius, so this is a half circle of height 2 between
             // two points at the same y.
             p.arcToPoint(QPointF(4, 0), 2, false, true);
             return p;
         }},
        {"closing point dropped as the start",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             p.lineTo(QPointF(0, 5));
             // The last point is 1e-10 away from the start and counts as the start when the
             // contour closes. The tiny width it would have added goes with it.
             p.lineTo(QPointF(1e-10, 0));
             p.close();
             return p;
         }},
        {"closing point kept",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             p.lineTo(QPointF(0, 5));
             // The same shape with a gap of 1e-3, which is wide enough for the point to stay and
             // give the path a width.
             p.lineTo(QPointF(1e-3, 0));
             p.close();
             return p;
         }},
        {"second contour gives the height",
         [] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             p.lineTo(QPointF(5, 0));
             // The first contour has no height and the second no width. Only together do they span
             // a positive area, so testing each contour alone would give the wrong answer.
             p.moveTo(QPointF(2, 3));
             p.lineTo(QPointF(2, 4));
             return p;
         }},
        {"not a number first",
         [=] {
             Path2D p;
             // Comparisons with NaN are false, so its effect on a running minimum or maximum can
             // depend on where it appears. That is why one case has it first and another has it
             // later.
             p.moveTo(QPointF(nan, 0));
             p.lineTo(QPointF(5, 5));
             p.lineTo(QPointF(1, 2));
             return p;
         }},
        {"not a number later",
         [=] {
             Path2D p;
             p.moveTo(QPointF(0, 0));
             p.lineTo(QPointF(nan, nan));
             p.lineTo(QPointF(5, 5));
             return p;
         }},
        {"infinite",
         [=] {
             Path2D p;
             p.moveTo(QPointF(inf, 0));
             // Both x values are infinite, and inf - inf is NaN, which is not greater than zero.
             p.lineTo(QPointF(inf, 5));
             return p;
         }},
    };
    for (const auto& [name, make] : cases) {
        const Path2D path = make();
        const QRectF b = path.bounds();
        // Both sides must be strictly greater than zero, so a NaN width or height counts as not
        // positive.
        EXPECT_EQ(path.hasPositiveBounds(), b.width() > 0 && b.height() > 0) << name;
    }
}

// --- Transforms -----------------------------------------------------------

// A closed contour of a line, a clockwise arc, a line and a counter-clockwise
// arc, used to compare geometry before and after transforms.
Path2D mixedPath() {
    Path2D p;
    p.moveTo(QPointF(0, 0));
    p.lineTo(QPointF(20, 0));
    // The chord is 10 long and the radius 5, so this is exactly a half circle.
    p.arcToPoint(QPointF(20, 10), 5, false, true);
    p.lineTo(QPointF(10, 10));
    // The radius of 8 is more than half the chord of 10, so a short and a long arc both exist and
    // the flag selects the long one. The path thus holds arcs of different size and opposite
    // sweep.
    p.arcToPoint(QPointF(0, 10), 8, true, false);
    p.close();
    return p;
}

void expectSameSamples(const Path2D& actual, const Path2D& original, const QTransform& t,
                       double tolerance) {
    const auto a = actual.measure();
    const auto o = original.measure();
    ASSERT_EQ(a.size(), o.size());
    for (std::size_t c = 0; c < a.size(); ++c) {
        EXPECT_EQ(a[c].isClosed(), o[c].isClosed());
        for (int i = 0; i <= 50; ++i) {
            // Points are paired by their fraction of the contour length. This works for moves,
            // rotations and mirrors, which keep the proportions along a path, but not for a
            // non-uniform scale, which would shift the samples against each other.
            const double f = i / 50.0;
            const QPointF expected = t.map(o[c].pointAt(o[c].length() * f));
            const QPointF got = a[c].pointAt(a[c].length() * f);
            EXPECT_NEAR(got.x(), expected.x(), tolerance) << "at " << f;
            EXPECT_NEAR(got.y(), expected.y(), tolerance) << "at " << f;
        }
    }
}

TEST(Path2D, RotationAndTranslationKeepArcsExact) {
    const Path2D original = mixedPath();
    QTransform t;
    // QTransform applies the operation added last to the points first, so points are rotated about
    // the origin and then moved by (100, -40).
    t.translate(100, -40);
    t.rotate(33);
    const Path2D moved = original.transformed(t);

    EXPECT_NEAR(totalLength(moved), totalLength(original), 1e-9);
    ASSERT_EQ(moved.contours().size(), 1u);
    const auto& segments = moved.contours()[0].segments;
    const auto& before = original.contours()[0].segments;
    ASSERT_EQ(segments.size(), before.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].kind, before[i].kind);
        if (segments[i].kind == PathSegment::Kind::arc) {
            EXPECT_NEAR(segments[i].radius, before[i].radius, 1e-12);
            // A rotation keeps orientation, so the sweep keeps its sign as well as its size.
            EXPECT_NEAR(segments[i].sweepAngle, before[i].sweepAngle, 1e-12);
            const QPointF c = t.map(before[i].center);
            EXPECT_NEAR(segments[i].center.x(), c.x(), 1e-9);
            EXPECT_NEAR(segments[i].center.y(), c.y(), 1e-9);
        }
    }
    expectSameSamples(moved, original, t, 1e-9);
}

TEST(Path2D, TransformPathRotateTranslateIsTheSameMap) {
    const Path2D original = mixedPath();
    const double angle = degToRad(-71);
    const Path2D moved = transformPathRotateTranslate(original, QPointF(7, 9), angle);
    // Spells out the order the helper must follow: rotate about the origin first, then translate
    // by (7, 9). The other order would rotate the offset too.
    QTransform t;
    t.translate(7, 9);
    t.rotateRadians(angle);
    expectSameSamples(moved, original, t, 1e-9);
}

TEST(Path2D, MirrorReversesArcSweepAndKeepsLength) {
    const Path2D original = mixedPath();
    // All three maps have determinant -1, so they flip orientation without changing lengths. The
    // last one sends (x, y) to (y + 3, x + 3).
    for (const QTransform& t : {QTransform::fromScale(-1, 1), QTransform::fromScale(1, -1),
                                QTransform(0, 1, 1, 0, 3, 3) /* swap x and y */}) {
        const Path2D mirrored = original.transformed(t);
        EXPECT_NEAR(totalLength(mirrored), totalLength(original), 1e-9);
        const auto& before = original.contours()[0].segments;
        const auto& after = mirrored.contours()[0].segments;
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(after[i].kind, before[i].kind);
            if (after[i].kind == PathSegment::Kind::arc) {
                // A clockwise arc becomes counter-clockwise in the mirror. With the old sign the
                // arc would bulge to the wrong side.
                EXPECT_NEAR(after[i].sweepAngle, -before[i].sweepAngle, 1e-12);
            }
        }
        expectSameSamples(mirrored, original, t, 1e-9);
    }
}

TEST(Path2D, UniformScaleScalesArcs) {
    Path2D circle;
    circle.addCircle(QPointF(1, 1), 2);
    // Centre and radius both scale: (1, 1) becomes (3, 3) and radius 2 becomes 6, for a
    // circumference of 12 * kPi.
    const Path2D scaled = circle.transformed(QTransform::fromScale(3, 3));
    EXPECT_NEAR(totalLength(scaled), 12 * kPi, 1e-9);
    expectOnCircle(scaled, QPointF(3, 3), 6);
}

TEST(Path2D, NonUniformScaleTurnsArcsIntoCloseCurves) {
    Path2D circle;
    circle.addCircle(QPointF(0, 0), 10);
    // The result has half axes of 20 and 10, which an arc segment with its single radius cannot
    // describe. Halving x maps a point of the ellipse back onto the circle of radius 10, and the
    // check on the samples uses this.
    const Path2D ellipse = circle.transformed(QTransform::fromScale(2, 1));
    for (const PathSegment& s : ellipse.contours()[0].segments) {
        EXPECT_NE(s.kind, PathSegment::Kind::arc);
    }
    for (const PolylineContour& c : pathToPolylines(ellipse, 0.5)) {
        for (const QPointF& p : c.points) {
            // On the ellipse x^2/400 + y^2/100 = 1 up to the cubic fit.
            EXPECT_NEAR(std::hypot(p.x() / 2, p.y()), 10, 0.01);
        }
    }
}

TEST(Path2D, TransformKeepsContourCountAndClosedFlags) {
    Path2D path;
    // The open contour sits between two closed ones, so a flag carried over from a neighbouring
    // contour would be noticed.
    path.addRect(QRectF(0, 0, 1, 1));
    path.moveTo(QPointF(5, 5));
    path.lineTo(QPointF(6, 7));
    path.addCircle(QPointF(20, 20), 2);
    const Path2D moved = path.transformed(QTransform::fromTranslate(1, 2));
    ASSERT_EQ(moved.contours().size(), 3u);
    EXPECT_TRUE(moved.contours()[0].closed);
    EXPECT_FALSE(moved.contours()[1].closed);
    EXPECT_TRUE(moved.contours()[2].closed);
    // The start of a contour is stored apart from its segments and has to be mapped too: (5, 5) +
    // (1, 2) = (6, 7).
    EXPECT_EQ(moved.contours()[1].start, QPointF(6, 7));
}

// --- Painting form -------------------------------------------------------

// The QPainterPath drawn on screen follows the same geometry: every point of
// Qt's own flattening lies on our path and every sample of ours on Qt's.
TEST(Path2D, PainterPathDrawsTheSameGeometry) {
    Path2D path = mixedPath();
    path.addCircle(QPointF(50, 50), 12);
    path.moveTo(QPointF(-5, -5));
    // The arc starts at the centre plus 10 in the direction of kPi / 2, which is the current point
    // (-5, -5). It adds an open contour with a negative sweep, next to the closed ones.
    path.arcTo(QPointF(-5, -15), 10, kPi / 2, -3 * kPi / 4);
    QTransform rotated;
    rotated.rotate(20);
    path.addPath(mixedPath().transformed(rotated));

    const QPainterPath qt = path.toPainterPath();
    std::vector<std::vector<QPointF>> qtLines;
    // Qt flattens curves in device units; flatten at 100 units per mm so its
    // chords stay far below the tolerance, then come back to millimetres.
    for (const QPolygonF& polygon : qt.toSubpathPolygons(QTransform::fromScale(100, 100))) {
        qtLines.emplace_back();
        for (const QPointF& p : polygon) {
            qtLines.back().push_back(p / 100);
        }
    }
    std::vector<std::vector<QPointF>> ours;
    for (const PolylineContour& c : path.flatten(0.0005)) {
        ours.push_back(c.points);
        // Qt's polygon for a closed subpath ends on its start point again, while flatten leaves
        // that point out. It is added here so that the closing edge takes part in the distance
        // checks.
        if (c.closed) {
            ours.back().push_back(c.points.front());
        }
    }
    // Equal counts show that both forms split the path into the same number of contours.
    ASSERT_EQ(qtLines.size(), ours.size());
    for (const auto& line : qtLines) {
        for (const QPointF& p : line) {
            EXPECT_LT(distanceToPolylines(p, ours), 0.01) << p.x() << ", " << p.y();
        }
    }
    // The reverse direction is needed as well, because the loop above would still pass if the
    // painter path lacked part of the geometry.
    for (const PolylineContour& c : pathToPolylines(path, 1.0)) {
        for (const QPointF& p : c.points) {
            EXPECT_LT(distanceToPolylines(p, qtLines), 0.01) << p.x() << ", " << p.y();
        }
    }
}

}  // namespace
}  // namespace quarv
