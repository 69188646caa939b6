/*
 * Checks how ContourOffsetter::offsetContours shifts polylines by a signed distance. The first
 * tests use small shapes whose offset corners, areas or crossing points can be worked out by hand.
 * The property tests take sampled shapes, letters and open polylines, offset them one contour at a
 * time and measure the result back against the source. For closed contours expectOffsetProperty
 * does the measuring: nearestOnOutline gives the distance, turnAngle the reach of a mitre, and
 * isSimple rules out self-crossings.
 */
#include "shapes/contour_offsetter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// The flag joins the last point to the first, so a point list need not repeat its first point.
PolylineContour closedContour(Points points) {
    return {std::move(points), true};
}

// The corners run in the order that gives a positive signedArea, 200 here, so a negative area in a
// result means that the loop has turned inside out.
const PolylineContour kRectangle = closedContour({{0, 0}, {20, 0}, {20, 10}, {0, 10}});

// Index of the result point nearest to `p`, checked to lie within 1e-9.
void expectHasPoint(const Points& points, QPointF p) {
    // Any point of the loop may match, so the tests do not depend on where the result starts or
    // which way it runs. A miss is a non-fatal failure, and the caller goes on to its other
    // corners.
    const bool found = std::any_of(points.begin(), points.end(),
                                   [&](QPointF q) { return pointDistance(p, q) < 1e-9; });
    EXPECT_TRUE(found) << "(" << p.x() << ", " << p.y() << ")";
}

// A tiny distance is treated like zero, and NaN gives an empty list instead of points with NaN
// coordinates.
TEST(ContourOffsetter, NoDistanceGivesNothing) {
    EXPECT_TRUE(ContourOffsetter::offsetContours({kRectangle}, 0).empty());
    EXPECT_TRUE(ContourOffsetter::offsetContours({kRectangle}, 1e-10).empty());
    EXPECT_TRUE(ContourOffsetter::offsetContours({kRectangle}, std::nan("")).empty());
}

TEST(ContourOffsetter, RectangleGrowsAndShrinksWithMitreCorners) {
    struct Case {
        double distance;
        Points corners;
        double area;
    };
    // Each side changes by twice the distance: 2 turns 20 x 10 into 24 x 14, while -6 gives 20 -
    // 12 = 8 by 10 - 12 = -2, hence the area of -16.
    const Case cases[] = {
        {2, {{-2, -2}, {22, -2}, {22, 12}, {-2, 12}}, 24 * 14},
        {-2, {{2, 2}, {18, 2}, {18, 8}, {2, 8}}, 16 * 6},
        // Past half the width: the inside-out loop between the shifted edges.
        {-6, {{6, 6}, {14, 6}, {14, 4}, {6, 4}}, -8 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const auto result = ContourOffsetter::offsetContours({kRectangle}, c.distance);
        // The size checks are fatal because the lines after them index into the lists.
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result[0].closed);
        ASSERT_EQ(result[0].points.size(), 4u);
        for (QPointF corner : c.corners) {
            expectHasPoint(result[0].points, corner);
        }
        EXPECT_NEAR(signedArea(result[0].points), c.area, 1e-9);
    }
    // A repeated first point is cleaned away; the winding does not matter.
    Points reversed = {{0, 0}, {0, 10}, {20, 10}, {20, 0}, {0, 0}};
    // A positive distance grows the polygon although its points run the other way round from
    // kRectangle. The area is compared by magnitude, which leaves the winding of the result open.
    const auto grown = ContourOffsetter::offsetContours({closedContour(reversed)}, 2);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_NEAR(std::abs(signedArea(grown[0].points)), 24 * 14, 1e-9);
    EXPECT_EQ(grown[0].points.size(), 4u);
}

TEST(ContourOffsetter, SharpCornerEndsInTheBisectorPoint) {
    // A corner of 5 degrees at the origin: its mitre would lie about 229 mm
    // away, beyond max(8 x 10, 25) mm.
    const double half = degToRad(2.5);
    const Points triangle = {{0, 0},
                             {100 * std::cos(half), 100 * std::sin(half)},
                             {100 * std::cos(half), -100 * std::sin(half)}};
    // The mitre would be 10 / sin(2.5 degrees) long, about 229, against a limit of 80. The corner
    // opens towards +x, so its outward bisector runs along -x, and the point at the plain distance
    // on it is (-10, 0).
    const auto result = ContourOffsetter::offsetContours({closedContour(triangle)}, 10);
    ASSERT_EQ(result.size(), 1u);
    expectHasPoint(result[0].points, QPointF(-10, 0));
}

TEST(ContourOffsetter, OpenContoursShiftSideways) {
    // An open contour has no inside, so the sign picks a side: a segment running along +x moves
    // towards +y for a positive distance.
    const auto shifted = ContourOffsetter::offsetContours({{{{0, 0}, {10, 0}}, false}}, 1);
    ASSERT_EQ(shifted.size(), 1u);
    EXPECT_FALSE(shifted[0].closed);
    EXPECT_EQ(shifted[0].points, (Points{{0, 1}, {10, 1}}));

    // A zigzag offset into its narrow V: the two shifted flanks and the
    // shifted outer segments cross; the loop between the first crossing pair
    // goes and one crossing point above the V's tip remains.
    const Points zigzag = {{0, 1}, {10, 0}, {11, 5}, {12, 0}, {22, 1}};
    // The zigzag is symmetric about x = 11, which puts the remaining crossing there. The lines of
    // the two outer segments, shifted by 2, meet at about y = -2.11, so the middle point lies
    // slightly under -2. The other two points are the shifted ends.
    const auto untangled = ContourOffsetter::offsetContours({{zigzag, false}}, -2);
    ASSERT_EQ(untangled.size(), 1u);
    ASSERT_EQ(untangled[0].points.size(), 3u);
    EXPECT_NEAR(untangled[0].points[1].x(), 11, 1e-9);
    EXPECT_LT(untangled[0].points[1].y(), -2);
}

TEST(ContourOffsetter, DegenerateInputsAreSkipped) {
    // Three collinear points enclose nothing.
    EXPECT_TRUE(
        ContourOffsetter::offsetContours({closedContour({{0, 0}, {5, 0}, {10, 0}})}, 1).empty());
    // A single point has no segment and so no direction to shift in.
    EXPECT_TRUE(ContourOffsetter::offsetContours({{{{3, 3}}, false}}, 1).empty());
    EXPECT_TRUE(ContourOffsetter::offsetContours({}, 1).empty());
    // A skipped open input leaves the other one.
    const auto one =
        ContourOffsetter::offsetContours({{{{3, 3}}, false}, {{{0, 0}, {10, 0}}, false}}, 1);
    ASSERT_EQ(one.size(), 1u);
}

TEST(ContourOffsetter, OnlyTheLargestOffsetIsReturned) {
    // The small square comes first in the input, so the order cannot explain the result: its
    // offset covers 7 x 7 = 49, the rectangle's 22 x 12 = 264.
    const PolylineContour small = closedContour({{100, 100}, {105, 100}, {105, 105}, {100, 105}});
    const auto result = ContourOffsetter::offsetContours({small, kRectangle}, 1);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NEAR(std::abs(signedArea(result[0].points)), 22 * 12, 1e-9);
}

// --- Properties over a table of real outlines ---------------------------------

// The turning angle at vertex k of a closed polygon, in radians.
double turnAngle(const Points& polygon, std::size_t k) {
    const std::size_t n = polygon.size();
    // These are the incoming and the outgoing edge. Adding n before taking 1 away keeps the
    // unsigned index from wrapping at k = 0.
    const QPointF u = polygon[k] - polygon[(k + n - 1) % n];
    const QPointF v = polygon[(k + 1) % n] - polygon[k];
    // The edges need no normalising, since atan2 depends on the ratio and signs of the two
    // products. A square corner has a dot product of 0 and gives pi / 2; abs makes left and right
    // turns count alike.
    return std::abs(std::atan2(cross(u, v), dot(u, v)));
}

// The huge starting distance lets the first edge tested replace it. The vertex stays empty when
// the nearest point lies inside an edge, and then no extra mitre reach is granted.
struct NearestOnOutline {
    double distance = 1e300;
    std::optional<std::size_t> vertex;  // when the nearest point is a vertex
};

NearestOnOutline nearestOnOutline(const Points& polygon, QPointF p) {
    NearestOnOutline best;
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        const QPointF a = polygon[k];
        const QPointF b = polygon[(k + 1) % n];
        const double lengthSquared = dot(b - a, b - a);
        // t is where p projects onto the edge, 0 at a and 1 at b, clamped so that the point stays
        // on the segment. A zero-length edge counts as its start point, which avoids a division by
        // zero.
        const double t =
            lengthSquared > 0 ? std::clamp(dot(p - a, b - a) / lengthSquared, 0.0, 1.0) : 0.0;
        const double distance = pointDistance(p, a + (b - a) * t);
        if (distance < best.distance) {
            best.distance = distance;
            // An earlier, farther edge may have left a vertex behind. Both edges at a corner
            // report the same index, edge k as its end and edge k + 1 as its start, so either may
            // win a tie.
            best.vertex.reset();
            if (t <= 0) {
                best.vertex = k;
            } else if (t >= 1) {
                best.vertex = (k + 1) % n;
            }
        }
    }
    return best;
}

// No two edges that are not neighbours cross or touch.
bool isSimple(const Points& polygon) {
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Neighbouring edges share a vertex, so the scan starts two edges on. The first and the
        // last edge are neighbours too, across the wrap, and are skipped below.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const QPointF c = polygon[j], d = polygon[(j + 1) % n];
            // Each pair tells on which sides of one edge's line the ends of the other edge lie.
            // Both pairs need strictly opposite signs to count as a crossing; a product of zero
            // does not.
            const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
            const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
                ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
                return false;
            }
        }
    }
    return true;
}

// Every vertex of the offset lies |d| from the source, within 0.01 mm; only a
// mitre point may lie farther, as far as its corner's mitre reaches. No edge
// comes nearer than that (edge midpoints checked): an edge that bridges a
// sharp inner corner of the offset may stand off a little more.
void expectOffsetProperty(const PolylineContour& source, double d) {
    // A fatal check ends this helper but not the calling test, whose loops go on with the next
    // case.
    const auto result = ContourOffsetter::offsetContours({source}, d);
    ASSERT_EQ(result.size(), 1u);
    ASSERT_TRUE(result[0].closed);
    const Points& offset = result[0].points;
    // The source is rebuilt without repeated points, including a last point equal to the first. A
    // zero-length edge would make turnAngle return 0 at that corner and so deny its mitre the
    // extra reach.
    Points polygon;
    for (QPointF p : source.points) {
        if (polygon.empty() || pointDistance(polygon.back(), p) > 1e-6) {
            polygon.push_back(p);
        }
    }
    if (polygon.size() > 1 && pointDistance(polygon.front(), polygon.back()) <= 1e-6) {
        polygon.pop_back();
    }
    EXPECT_TRUE(isSimple(offset));
    const double magnitude = std::abs(d);
    for (std::size_t k = 0; k < offset.size(); ++k) {
        // The vertex and the midpoint of the edge after it are both held to the lower bound; the
        // upper bound below applies to the vertex.
        for (QPointF p : {offset[k], (offset[k] + offset[(k + 1) % offset.size()]) / 2}) {
            const NearestOnOutline nearest = nearestOnOutline(polygon, p);
            EXPECT_GE(nearest.distance, magnitude - 0.01) << p.x() << ", " << p.y();
            double allowed = magnitude + 0.01;
            if (nearest.vertex) {
                // A mitre at a corner that turns by an angle reaches |d| / cos(angle / 2): for a
                // square corner and a distance of 2 that is 2 / 0.707, about 2.83.
                allowed = magnitude / std::cos(turnAngle(polygon, *nearest.vertex) / 2) + 0.01;
            }
            if (p == offset[k]) {
                EXPECT_LE(nearest.distance, allowed) << p.x() << ", " << p.y();
            }
        }
    }
}

// Smaller distances get finer sampling within fixed bounds: 2 gives a step of 0.33, and 0.5 would
// give 0.08 but is raised to 0.25.
double samplingStep(double d) {
    return std::clamp(std::abs(d) / 6, 0.25, 2.0);
}

struct OutlineCase {
    const char* name;
    ShapePtr shape;
    std::vector<double> distances;
};

std::vector<OutlineCase> outlineCases() {
    PathItemOptions rounded;
    // The radii lists match the paths below one value per point, five here and six for the concave
    // path. The inward distances of the rectangles and circles stay below half their width, such
    // as -10 for the circle of radius 12, so a loop is left that has not turned inside out.
    rounded.cornerRadiiMm = std::vector<double>{4, 8, 2, 6, 0};
    PathItemOptions star;
    star.cornerRadiiMm = std::vector<double>{1, 1, 1, 1, 1, 1};
    return {
        {"rectangle",
         std::make_shared<RectItem>("rect_0001", QPointF(30, 20), 60, 40),
         {2, -2, 0.5, -8}},
        {"turned rectangle",
         std::make_shared<RectItem>("rect_0002", QPointF(0, 0), 40, 25, 0, 30),
         {3, -3}},
        {"rounded rectangle",
         std::make_shared<RectItem>("rect_0003", QPointF(0, 0), 40, 25, 6),
         {2, -2, -9}},
        {"circle", std::make_shared<CircleItem>("circle_0001", QPointF(5, 5), 12), {2, -2, -10}},
        {"small circle", std::make_shared<CircleItem>("circle_0002", QPointF(0, 0), 3), {1, -1}},
        {"rounded path",
         std::make_shared<PathItem>(
             "path_0001", QPointF(0, 0),
             std::vector<QPointF>{{0, 0}, {50, 0}, {50, 30}, {20, 40}, {0, 30}}, true, rounded),
         {2, -2, 5}},
        {"rounded concave path",
         std::make_shared<PathItem>(
             "path_0002", QPointF(0, 0),
             std::vector<QPointF>{{0, 0}, {40, 0}, {40, 40}, {25, 15}, {15, 15}, {0, 40}}, true,
             star),
         {1, -1, 3}},
    };
}

TEST(ContourOffsetterProperty, ClosedOutlinesOffsetAtTheirDistance) {
    for (const OutlineCase& c : outlineCases()) {
        for (double d : c.distances) {
            SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(d));
            const auto outline = c.shape->outlinePolylines(samplingStep(d));
            ASSERT_EQ(outline.size(), 1u);
            expectOffsetProperty(outline.front(), d);
        }
    }
}

TEST(ContourOffsetterProperty, TrueTypeLetterContoursOffsetAtTheirDistance) {
    // The letters come from the font files, so nothing below can be measured if these fail to
    // load.
    ASSERT_TRUE(test_support::loadBuildFonts());
    for (const char* letters : {"O", "B", "S", "8", "a"}) {
        const TextItem text("text_0001", QPointF(0, 0), letters, 40, TextVectorFont::robotoRegular);
        for (double d : {1.0, -1.0}) {
            const auto outline = text.outlinePolylines(samplingStep(d));
            ASSERT_FALSE(outline.empty()) << letters;
            // Letters such as O and B have several contours. Each is offset alone, because a joint
            // call would return the largest offset and leave the others untested.
            for (std::size_t k = 0; k < outline.size(); ++k) {
                SCOPED_TRACE(std::string(letters) + " contour " + std::to_string(k) + " by " +
                             std::to_string(d));
                expectOffsetProperty(outline[k], d);
            }
        }
    }
}

TEST(ContourOffsetterProperty, OpenPolylinesStayAtTheirDistanceFromTheirSegments) {
    const std::vector<Points> polylines = {
        {{0, 0}, {30, 0}},
        {{0, 0}, {20, 5}, {40, 0}, {60, 10}},
        {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}, {40, 0}},
    };
    for (const Points& line : polylines) {
        for (double d : {1.0, -1.0}) {
            const auto result = ContourOffsetter::offsetContours({{line, false}}, d);
            ASSERT_EQ(result.size(), 1u);
            EXPECT_FALSE(result[0].closed);
            // The end points move square to their end segments.
            EXPECT_NEAR(pointDistance(result[0].points.front(), line.front()), 1, 1e-9);
            EXPECT_NEAR(pointDistance(result[0].points.back(), line.back()), 1, 1e-9);
            // Each point is compared with its nearest segment, so a point that keeps clear of its
            // own segment but comes too close to another one fails as well.
            for (QPointF p : result[0].points) {
                double nearest = 1e300;
                for (std::size_t k = 1; k < line.size(); ++k) {
                    nearest = std::min(nearest, distancePointToSegment(p, line[k - 1], line[k]));
                }
                EXPECT_GE(nearest, 1 - 0.01);
            }
        }
    }
}

}  // namespace
}  // namespace quarv
