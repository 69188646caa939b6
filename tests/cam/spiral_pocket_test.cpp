#include "cam/spiral_pocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "cam/gcode_exporter.h"
#include "cam/polygon_edge_index.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "support/polygons.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::rectangle;

Points regularPolygon(QPointF center, double radius, int sides) {
    Points points;
    for (int i = 0; i < sides; ++i) {
        const double a = degToRad(360.0 * i / sides);
        points.push_back(center + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return points;
}

// Two lobes joined at a pinch 2 mm wide.
const Points kDumbbell{{0, 0},   {25, 0},  {35, 14}, {45, 0},  {70, 0},
                       {70, 30}, {45, 30}, {35, 16}, {25, 30}, {0, 30}};

TEST(SpiralPocketFill, CircleSpiralsOutFromItsCentreToTheRingNearestTheWall) {
    const Points circle = regularPolygon({50, 50}, 20, 64);
    const ToolpathContours spiral = spiralPocketFill(circle, true, nullptr, 3, 4.2);
    ASSERT_EQ(spiral.size(), 1u);
    const Points& p = spiral[0].points;
    EXPECT_FALSE(spiral[0].closed);
    EXPECT_NEAR(p.front().x(), 50, 1e-9);
    EXPECT_NEAR(p.front().y(), 50, 1e-9);
    EXPECT_NEAR(distanceToPolygonEdges(p.back(), circle), 3, 1e-9);
    // Ring after ring outwards: the distance from the centre never drops by
    // more than the step between rings, and every point keeps the clearance.
    double farthest = 0;
    for (QPointF q : p) {
        farthest = std::max(farthest, pointDistance(q, {50, 50}));
        EXPECT_TRUE(isToolCenterInsideBoundary(q, circle, 3));
    }
    EXPECT_NEAR(pointDistance(p.back(), {50, 50}), farthest, 1e-9);
}

TEST(SpiralPocketFill, RectangleRingsAreRoundedRectanglesShrinkingToNothing) {
    RectItem rect("rect_0001", QPointF(50, 40), 60, 40);
    rect.cornerRadiusMm = 8;
    rect.machining.direction = CutDirection::climb;
    rect.machining.area = CutArea::pocket;
    const auto polygons = ToolpathPlanner().shapeToClosedPolygons(rect);
    ASSERT_EQ(polygons.size(), 1u);
    const ToolpathContours spiral = spiralPocketFill(polygons[0], true, &rect, 3, 4);
    ASSERT_EQ(spiral.size(), 1u);
    const Points& p = spiral[0].points;
    // Levels at 3, 7, 11, 15 and 19 mm; the last is a sharp 22 x 2 mm ring
    // whose vertex mean, the centre, is where the tool enters.
    EXPECT_NEAR(p.front().x(), 50, 1e-9);
    EXPECT_NEAR(p.front().y(), 40, 1e-9);
    const QRectF bounds = boundsOfPoints(p);
    EXPECT_NEAR(bounds.left(), 23, 1e-9);
    EXPECT_NEAR(bounds.right(), 77, 1e-9);
    EXPECT_NEAR(bounds.top(), 23, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 57, 1e-9);
    // The outermost ring's corner is an arc of radius 8 - 3 = 5 about the
    // rectangle's corner centre.
    int cornerPoints = 0;
    for (QPointF q : p) {
        if (q.x() < 28 && q.y() < 28 && pointDistance(q, {28, 28}) > 3) {
            EXPECT_NEAR(pointDistance(q, {28, 28}), 5, 1e-6);
            ++cornerPoints;
        }
    }
    EXPECT_GT(cornerPoints, 0);
}

TEST(SpiralPocketFill, RingsThatStopShortOfTheMiddleGiveNothing) {
    // The rings of the pinched pocket fail their clearance test a few
    // millimetres in, far from the middle of each lobe: rather than leave
    // the middles uncut, the spiral gives way to the raster fill.
    EXPECT_EQ(offsetPocketLoops(kDumbbell, false, 7, 1).size(), 0u);
    EXPECT_EQ(offsetPocketLoops(kDumbbell, false, 13, 1).size(), 1u);
    EXPECT_TRUE(spiralPocketFill(kDumbbell, false, nullptr, 1, 1).empty());
}

TEST(SpiralPocketFill, NeverBuildsMoreThanSixHundredLevels) {
    // 0.1 mm rings: 600 of them reach 60 mm in, the middle of a circle of
    // radius 50 but not that of a circle of radius 100, whose spiral would
    // leave its middle uncut and so gives nothing.
    const ToolpathContours small =
        spiralPocketFill(regularPolygon({0, 0}, 50, 64), false, nullptr, 0.1, 0.1);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_NEAR(pointDistance(small[0].points.front(), {0, 0}), 0, 1e-9);
    EXPECT_TRUE(
        spiralPocketFill(regularPolygon({0, 0}, 100, 64), false, nullptr, 0.1, 0.1).empty());
}

// A rectangle's rings stop at the level limit too: one whose middle lies
// beyond it gives nothing, so that the raster fill clears the whole pocket
// instead of leaving the middle uncut inside the last ring.
TEST(SpiralPocketFill, RectanglePastTheLevelLimitGivesNothing) {
    const auto spiralOf = [](double width, double height) {
        RectItem rect("rect_0001", QPointF(0, 0), width, height);
        rect.machining.area = CutArea::pocket;
        const auto polygons = ToolpathPlanner().shapeToClosedPolygons(rect);
        return spiralPocketFill(polygons.at(0), false, &rect, 0.1, 0.1);
    };
    // 0.1 mm rings: 600 of them reach 60 mm in, the middle of a strip 100 mm
    // wide but not that of one 150 mm wide.
    const ToolpathContours narrow = spiralOf(300, 100);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_NEAR(pointDistance(narrow[0].points.front(), {0, 0}), 0, 1e-9);
    EXPECT_TRUE(spiralOf(300, 150).empty());
}

// The sheet pocketed in spiral with a 1 mm tool needs some 1 200 rings: its
// middle, which the rings past the limit would have left, is cut.
TEST(SpiralPocketFill, SheetPastTheLevelLimitHasItsMiddleCut) {
    RectItem sheet("rect_0001", QPointF(1230, 620), 2440, 1220);
    sheet.machining.area = CutArea::pocket;
    sheet.machining.toolDiameterMm = 1;
    sheet.machining.pocketStrategy = PocketStrategy::spiralOut;
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(sheet);
    ASSERT_FALSE(paths.empty());
    // Points of the middle, away from the straight entry to the innermost
    // ring the capped spiral had.
    for (const QPointF p : {QPointF(930, 770), QPointF(1630, 480), QPointF(1230, 620)}) {
        double nearest = 1e9;
        for (const AnnotatedPolylineContour& path : paths) {
            for (std::size_t k = 0; k + 1 < path.points.size(); ++k) {
                nearest = std::min(nearest,
                                   distancePointToSegment(p, path.points[k], path.points[k + 1]));
            }
        }
        EXPECT_LT(nearest, 1.0) << p.x() << ", " << p.y();
    }
}

TEST(SpiralPocketFill, UnusableInputGivesNothing) {
    const Points square = rectangle(0, 0, 20, 20);
    EXPECT_TRUE(spiralPocketFill({{0, 0}, {10, 0}}, true, nullptr, 1, 1).empty());
    EXPECT_TRUE(spiralPocketFill(square, true, nullptr, 0, 1).empty());
    EXPECT_TRUE(spiralPocketFill(square, true, nullptr, 1, 0).empty());
    // A clearance that leaves no ring at all.
    EXPECT_TRUE(spiralPocketFill(square, true, nullptr, 10.5, 1).empty());
}

// Samples of the tool-centre area (inside the boundary and at least the
// clearance from its walls) farther than the tool radius from every segment
// of the spiral, on a grid of about 250 x 250 samples over the boundary.
int uncoveredSamples(const ToolpathContours& spiral, const Points& boundary, double clearance,
                     double toolRadius) {
    const QRectF bounds = boundsOfPoints(boundary);
    const double step = std::max(bounds.width(), bounds.height()) / 250;
    const int columns = static_cast<int>(bounds.width() / step) + 1;
    const int rows = static_cast<int>(bounds.height() / step) + 1;
    const auto sample = [&](int i, int j) { return bounds.topLeft() + QPointF(i, j) * step; };
    const auto clampIndex = [](double v, int count) {
        return static_cast<int>(std::clamp(v, 0.0, count - 1.0));
    };
    std::vector<char> covered(static_cast<std::size_t>(columns) * rows, 0);
    for (const AnnotatedPolylineContour& contour : spiral) {
        for (std::size_t k = 0; k + 1 < contour.points.size(); ++k) {
            const QPointF a = contour.points[k], b = contour.points[k + 1];
            const QRectF box = QRectF(a, b).normalized().adjusted(-toolRadius, -toolRadius,
                                                                  toolRadius, toolRadius);
            for (int j = clampIndex(std::floor((box.top() - bounds.top()) / step), rows);
                 j <= clampIndex(std::ceil((box.bottom() - bounds.top()) / step), rows); ++j) {
                for (int i = clampIndex(std::floor((box.left() - bounds.left()) / step), columns);
                     i <= clampIndex(std::ceil((box.right() - bounds.left()) / step), columns);
                     ++i) {
                    if (distancePointToSegment(sample(i, j), a, b) <= toolRadius) {
                        covered[static_cast<std::size_t>(j) * columns + i] = 1;
                    }
                }
            }
        }
    }
    const PolygonEdgeIndex index(boundary);
    int uncovered = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const QPointF p = sample(i, j);
            if (!covered[static_cast<std::size_t>(j) * columns + i] &&
                index.contains(boundary, p) && index.keepsDistance(boundary, p, clearance)) {
                ++uncovered;
            }
        }
    }
    return uncovered;
}

// Points of the spiral, every 0.25 mm along its segments, outside the
// boundary or nearer to a wall than the clearance less 0.01 mm: the sampled
// arcs of a rounded rectangle's rings and of its outline part by up to the
// sagitta of the outline's chords.
int pointsOutsideTheToolCentreArea(const ToolpathContours& spiral, const Points& boundary,
                                   double clearance) {
    const PolygonEdgeIndex index(boundary);
    int outside = 0;
    for (const AnnotatedPolylineContour& contour : spiral) {
        for (std::size_t k = 0; k + 1 < contour.points.size(); ++k) {
            const QPointF a = contour.points[k], b = contour.points[k + 1];
            const int n = std::max(1, static_cast<int>(std::ceil(pointDistance(a, b) / 0.25)));
            for (int i = 0; i <= n; ++i) {
                const QPointF p = a + (b - a) * (static_cast<double>(i) / n);
                if (!index.contains(boundary, p) ||
                    !index.keepsDistance(boundary, p, clearance - 0.01)) {
                    ++outside;
                }
            }
        }
    }
    return outside;
}

TEST(SpiralPocketFill, CoversThePocketStaysInsideAndStartsAndEndsWhereItDid) {
    const CircleItem circle("circle_0001", {50, 50}, 50);
    const CircleItem wideCircle("circle_0002", {500, 500}, 500);
    RectItem rect("rect_0001", QPointF(50, 40), 60, 40);
    rect.cornerRadiusMm = 8;
    rect.machining.direction = CutDirection::climb;
    rect.machining.area = CutArea::pocket;
    const ToolpathPlanner planner;
    Points ellipse;
    for (int i = 0; i < 300; ++i) {
        const double t = degToRad(360.0 * i / 300);
        ellipse.push_back({60 + 50 * std::cos(t), 30 + 25 * std::sin(t)});
    }
    const Points lShape{{0, 0}, {60, 0}, {60, 25}, {25, 25}, {25, 60}, {0, 60}};
    // The starts and ends of the spirals before their rings came one from
    // another. The end is where the outermost ring is entered: its vertex
    // nearest to where the next ring in was entered, and so on from the
    // innermost ring's vertex nearest its middle. In symmetric pockets that
    // is a tie among equally near vertices that rounding settles, so only
    // the ring is kept there, not the vertex.
    const struct {
        const char* name;
        Points boundary;
        const ShapeItem* shape;
        bool clockwise;
        double clearance;
        double toolRadius;
        double stepover;
        std::size_t contours;
        QPointF start;
        std::optional<QPointF> end;
    } cases[] = {
        {"64-gon", regularPolygon({50, 50}, 20, 64), nullptr, true, 3, 3, 4.2, 1, {50, 50}, {}},
        {"circle of 100 mm",
         planner.shapeToClosedPolygons(circle)[0],
         &circle,
         false,
         3.2,
         3,
         4.2,
         1,
         {49.999314139807851, 50.000002464068672},
         {}},
        // Before, the simplification of the finished spiral merged away the
        // inner rings, whose 5236 segments were shorter than 0.03 mm, and
        // the pocket went to the raster fill.
        {"circle of 1000 mm",
         planner.shapeToClosedPolygons(wideCircle)[0],
         &wideCircle,
         false,
         3.2,
         3,
         4.2,
         1,
         {500, 500},
         {}},
        {"hexagon", regularPolygon({0, 0}, 30, 6), nullptr, false, 3, 3, 2.5, 1, {0, 0}, {}},
        {"box with collinear points",
         {{0, 0}, {20, 0}, {40, 0}, {40, 30}, {20, 30}, {0, 30}},
         nullptr,
         false,
         3,
         3,
         4,
         1,
         {20, 15},
         {}},
        {"circle, no overlap",
         regularPolygon({0, 0}, 30, 256),
         nullptr,
         false,
         3,
         3,
         6,
         1,
         {0, 0},
         {}},
        {"ellipse",
         ellipse,
         nullptr,
         true,
         2.5,
         2.5,
         3,
         1,
         {60, 30},
         QPointF(60.000000000000007, 52.49996572826965)},
        {"rounded rectangle",
         planner.shapeToClosedPolygons(rect)[0],
         &rect,
         true,
         3,
         3,
         4,
         1,
         {50, 40},
         QPointF(28, 23)},
        {"L shape", lShape, nullptr, false, 3, 3, 4, 3, {22, 22}, QPointF(22, 22)},
    };
    for (const auto& c : cases) {
        const ToolpathContours spiral =
            spiralPocketFill(c.boundary, c.clockwise, c.shape, c.clearance, c.stepover);
        ASSERT_EQ(spiral.size(), c.contours) << c.name;
        EXPECT_EQ(uncoveredSamples(spiral, c.boundary, c.clearance, c.toolRadius), 0) << c.name;
        EXPECT_EQ(pointsOutsideTheToolCentreArea(spiral, c.boundary, c.clearance), 0) << c.name;
        const Points& p = spiral[0].points;
        EXPECT_LT(pointDistance(p.front(), c.start), 0.05) << c.name;
        if (c.end) {
            EXPECT_LT(pointDistance(p.back(), *c.end), 1e-9) << c.name;
        } else {
            // On the ring next to the wall.
            EXPECT_NEAR(distanceToPolygonEdges(p.back(), c.boundary), c.clearance, 1e-6) << c.name;
        }
    }
}

TEST(OffsetPocketLoops, OrientationFollowsTheFlag) {
    const Points shapes[] = {regularPolygon({0, 0}, 10, 12), kDumbbell,
                             Points(kDumbbell.rbegin(), kDumbbell.rend())};
    for (const Points& boundary : shapes) {
        for (bool clockwise : {false, true}) {
            const auto rings = offsetPocketLoops(boundary, clockwise, 1, 1);
            ASSERT_FALSE(rings.empty());
            for (const PocketRing& ring : rings) {
                EXPECT_EQ(signedArea(ring) < 0, clockwise);
            }
        }
    }
}

TEST(OffsetPocketLoops, ConcaveBoundarySplitsIntoLoopsLargestFirst) {
    // At 2 mm the pinch has closed: one loop per lobe.
    const auto rings = offsetPocketLoops(kDumbbell, false, 2, 1);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_GE(std::abs(signedArea(rings[0])), std::abs(signedArea(rings[1])));
    EXPECT_LT(boundsOfPoints(rings[0]).right(), 35);
    EXPECT_GT(boundsOfPoints(rings[1]).left(), 35);
    const auto valid = [](QPointF p) { return isToolCenterInsideBoundary(p, kDumbbell, 2); };
    for (const PocketRing& ring : rings) {
        EXPECT_TRUE(contourFullyValid(ring, valid));
    }
}

TEST(OffsetPocketLoops, TinyOrCollapsedRingsAreDropped) {
    const Points square = rectangle(0, 0, 10, 10);
    EXPECT_TRUE(offsetPocketLoops(square, true, 5, 1).empty());
    // 0.14 x 0.14 mm = 0.0196 mm², not above 0.02.
    EXPECT_TRUE(offsetPocketLoops(square, true, 4.93, 1).empty());
    EXPECT_EQ(offsetPocketLoops(square, true, 4.9, 1).size(), 1u);
}

TEST(ConvexPocketPolygon, ConvexityAllowsCollinearVerticesButNotZeroArea) {
    EXPECT_TRUE(isConvexPocketPolygon(rectangle(0, 0, 10, 5)));
    EXPECT_TRUE(isConvexPocketPolygon({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(isConvexPocketPolygon({{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_FALSE(isConvexPocketPolygon(kDumbbell));
    EXPECT_FALSE(isConvexPocketPolygon({{0, 0}, {5, 0}, {10, 0}}));
    EXPECT_FALSE(isConvexPocketPolygon({}));
}

TEST(ConvexPocketPolygon, InsetIsExactHalfPlaneClipping) {
    const Points inset = insetConvexPocketPolygon(rectangle(0, 0, 10, 6), 1);
    ASSERT_EQ(inset.size(), 4u);
    EXPECT_TRUE(pointInPolygonOrOnEdge(rectangle(1, 1, 8, 4), polygonCentroid(inset)));
    for (QPointF p : inset) {
        EXPECT_TRUE(p == QPointF(1, 1) || p == QPointF(9, 1) || p == QPointF(9, 5) ||
                    p == QPointF(1, 5))
            << p.x() << "," << p.y();
    }
    // A right triangle's sharp corner is cut back, not rounded.
    const Points triangle{{0, 0}, {20, 0}, {0, 10}};
    for (QPointF p : insetConvexPocketPolygon(triangle, 1)) {
        EXPECT_NEAR(distanceToPolygonEdges(p, triangle), 1, 1e-9);
    }
    EXPECT_TRUE(insetConvexPocketPolygon(rectangle(0, 0, 10, 6), 3.5).empty());
}

// The plain form of the inset: the whole polygon clipped against every
// edge's inward offset line in turn. The fast form must give the same points.
Points insetByClippingEveryEdge(const Points& polygon, double distance) {
    Points working = polygon;
    const double area = signedArea(polygon);
    const double s = area > 0 ? 1.0 : (area < 0 ? -1.0 : 0.0);
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n && !working.empty(); ++i) {
        const QPointF origin = polygon[i];
        const QPointF delta = polygon[(i + 1) % n] - origin;
        const double length = std::hypot(delta.x(), delta.y());
        if (length <= kCoincidentMm) {
            continue;
        }
        const QPointF normal = QPointF(-delta.y(), delta.x()) * (s / length);
        auto height = [&](QPointF q) { return dot(q - origin, normal) - distance; };
        Points kept;
        auto add = [&kept](QPointF p) {
            if (kept.empty() || pointDistance(kept.back(), p) > kSamePointMm) {
                kept.push_back(p);
            }
        };
        QPointF previous = working.back();
        double previousHeight = height(previous);
        for (QPointF current : working) {
            const double currentHeight = height(current);
            if ((previousHeight >= 0) != (currentHeight >= 0)) {
                add(previous +
                    (current - previous) * (previousHeight / (previousHeight - currentHeight)));
            }
            if (currentHeight >= 0) {
                add(current);
            }
            previous = current;
            previousHeight = currentHeight;
        }
        working = dedupeContour(kept);
    }
    return working;
}

// A circle sampled every 0.6 mm, as pocket outlines are.
Points sampledCircle(QPointF center, double radius) {
    const int sides = static_cast<int>(std::ceil(2 * kPi * radius / 0.6));
    return regularPolygon(center, radius, sides);
}

// The half-plane inset is the clipped polygon up to rounding: the same
// area, and every corner of either lies on the outline of the other. Where
// clipping leaves nothing of positive area, it gives nothing.
void expectSamePolygon(const Points& actual, const Points& expected, const char* name,
                       double distance) {
    if (expected.size() < 3 || std::abs(signedArea(expected)) < 1e-6) {
        EXPECT_LT(std::abs(signedArea(actual)), 1e-6) << name << " at " << distance;
        return;
    }
    ASSERT_GE(actual.size(), 3u) << name << " at " << distance;
    EXPECT_GT(signedArea(actual), 0) << name << " at " << distance;
    EXPECT_NEAR(signedArea(actual), std::abs(signedArea(expected)), 1e-6)
        << name << " at " << distance;
    for (QPointF p : actual) {
        EXPECT_LT(distanceToPolygonEdges(p, expected), 1e-7) << name << " at " << distance;
    }
    for (QPointF p : expected) {
        EXPECT_LT(distanceToPolygonEdges(p, actual), 1e-7) << name << " at " << distance;
    }
}

TEST(ConvexPocketPolygon, InsetGivesTheSamePointsAsClippingEveryEdge) {
    Points withRepeats = rectangle(-3, 2, 40, 12);
    withRepeats.insert(withRepeats.begin() + 2, withRepeats[2]);
    withRepeats.push_back(withRepeats.front());
    Points clockwiseCircle = sampledCircle({7, -4}, 60);
    std::reverse(clockwiseCircle.begin(), clockwiseCircle.end());
    const struct {
        const char* name;
        Points polygon;
        std::vector<double> distances;
    } cases[] = {
        {"sampled circle", sampledCircle({500, 500}, 500), {0, 3, 3.6, 250.3, 499.7, 500.1}},
        {"clockwise circle", clockwiseCircle, {0.0005, 1, 59.99, 61}},
        {"coarse polygon", regularPolygon({0, 0}, 10, 7), {0.5, 8, 8.09, 9.5}},
        {"rectangle", rectangle(0, 0, 10, 6), {1, 2.999, 3, 3.5}},
        {"repeated points", withRepeats, {0, 1e-7, 2, 5.9999999, 6}},
        {"triangle", {{0, 0}, {20, 0}, {0, 10}}, {0.1, 1, 2.9, 3.8}},
        {"thin sliver", {{0, 0}, {300, 0.4}, {0.2, 0.5}}, {0.01, 0.1, 0.2}},
        {"collinear run", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, {0.5, 4.99, 5}},
    };
    for (const auto& c : cases) {
        for (double d : c.distances) {
            const Points expected = insetByClippingEveryEdge(c.polygon, d);
            expectSamePolygon(insetConvexPolygonByHalfPlanes(c.polygon, d), expected, c.name, d);
            const Points actual = insetConvexPocketPolygon(c.polygon, d);
            ASSERT_EQ(actual.size(), expected.size()) << c.name << " at " << d;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // Bit for bit: the same doubles in the same order.
                ASSERT_EQ(std::memcmp(&actual[k], &expected[k], sizeof(QPointF)), 0)
                    << c.name << " at " << d << ", point " << k;
            }
        }
    }
}

TEST(SpiralSampling, SegmentAndContourValidityIncludeTheEnds) {
    const auto insideSquare = [](QPointF p) {
        return p.x() >= 0 && p.x() <= 10 && p.y() >= 0 && p.y() <= 10;
    };
    EXPECT_TRUE(segmentFullyValid({0, 0}, {10, 10}, insideSquare));
    EXPECT_FALSE(segmentFullyValid({0, 0}, {10.1, 10}, insideSquare));
    EXPECT_FALSE(segmentFullyValid({5, 5}, {5, 5}, insideSquare));
    EXPECT_TRUE(contourFullyValid(rectangle(0, 0, 10, 10), insideSquare));
    EXPECT_FALSE(contourFullyValid({{1, 1}}, insideSquare));
    // A dip between samples 0.35 mm apart is not seen with a coarser step.
    const auto notAtFive = [](QPointF p) { return std::abs(p.x() - 5.05) > 0.01; };
    EXPECT_FALSE(segmentFullyValid({0, 0}, {10, 0}, notAtFive, 0.05));
    EXPECT_TRUE(segmentFullyValid({0, 0}, {10, 0}, notAtFive, 2.5));
}

TEST(SpiralRingChains, RingsNestIntoChainsAndBranchesRepeatTheirParents) {
    const PocketRing outer = rectangle(0, 0, 100, 40);
    const PocketRing leftInner = rectangle(5, 5, 40, 30);
    const PocketRing rightInner = rectangle(55, 5, 40, 30);
    const PocketRing elsewhere = rectangle(200, 0, 10, 10);
    const PocketRing leftCore = rectangle(15, 15, 20, 10);
    const auto chains =
        buildPocketSpiralRingChains({{outer}, {leftInner, rightInner, elsewhere}, {leftCore}});
    ASSERT_EQ(chains.size(), 3u);
    // Sorted by the outermost ring's area: the two branches of `outer` (in
    // either order), then the orphan.
    EXPECT_EQ(chains[0].front(), outer);
    EXPECT_EQ(chains[1].front(), outer);
    const auto& withCore = chains[0].size() == 3 ? chains[0] : chains[1];
    const auto& withoutCore = chains[0].size() == 3 ? chains[1] : chains[0];
    EXPECT_EQ(withCore, (PocketRingChain{outer, leftInner, leftCore}));
    EXPECT_EQ(withoutCore, (PocketRingChain{outer, rightInner}));
    EXPECT_EQ(chains[2], (PocketRingChain{elsewhere}));
    EXPECT_TRUE(buildPocketSpiralRingChains({}).empty());
}

TEST(SpiralRingChains, ParentIsTheSmallestChainHoldingTheCentroid) {
    const std::vector<PocketRingChain> chains{
        {rectangle(0, 0, 100, 100)}, {rectangle(10, 10, 20, 20)}, {rectangle(40, 40, 20, 20)}};
    EXPECT_EQ(bestPocketSpiralParentChain(chains, rectangle(12, 12, 10, 10)), 1u);
    EXPECT_EQ(bestPocketSpiralParentChain(chains, rectangle(70, 70, 5, 5)), 0u);
    // On the edge of the second chain's ring counts as inside it.
    EXPECT_EQ(bestPocketSpiralParentChain(chains, rectangle(28, 28, 4, 4)), 1u);
    EXPECT_FALSE(bestPocketSpiralParentChain(chains, rectangle(200, 0, 5, 5)));
    EXPECT_FALSE(bestPocketSpiralParentChain({}, rectangle(12, 12, 10, 10)));
    EXPECT_FALSE(bestPocketSpiralParentChain(chains, {{1, 1}, {2, 2}}));
}

TEST(SpiralRingConnection, EntersAtTheCentreAndStepsOutRingByRing) {
    const auto anywhere = [](QPointF) { return true; };
    const Points path = connectPocketSpiralRings(
        {rectangle(4, 4, 2, 2), {{8, 8}, {2, 8}, {2, 2}, {8, 2}}}, anywhere, 1);
    EXPECT_EQ(path, (Points{{5, 5},
                            {4, 4},
                            {6, 4},
                            {6, 6},
                            {4, 6},
                            {4, 4},
                            {2, 2},
                            {8, 2},
                            {8, 8},
                            {2, 8},
                            {2, 2}}));
    // Without a valid centre the spiral starts on the innermost ring.
    const auto notCentre = [](QPointF p) { return p != QPointF(5, 5); };
    const Points fromRing = connectPocketSpiralRings({rectangle(4, 4, 2, 2)}, notCentre, 1);
    EXPECT_EQ(fromRing.front(), QPointF(4, 4));
}

TEST(SpiralRingConnection, NearestPointIndexPrefersTheLowestOnTies) {
    EXPECT_EQ(nearestPointIndex({}, {1, 1}), 0u);
    EXPECT_EQ(nearestPointIndex({{0, 0}, {2, 2}, {0, 2}}, {1, 1}), 0u);
    EXPECT_EQ(nearestPointIndex({{0, 0}, {2, 2}, {0, 2}}, {0.4, 1.8}), 2u);
}

}  // namespace
}  // namespace quarv
