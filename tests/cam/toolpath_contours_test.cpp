/*
 * Checks, with numbers worked by hand, how outlines become contours a tool can follow: the offsets
 * derived from machining settings, the winding a cut direction asks for, the thinning of straight
 * runs, the removal of duplicates and the corners read straight off a rectangle or path.
 * OrientationCase rows feed the one parameterised suite; the other tests stand alone and share no
 * state. Thinning of large rings is compared with a slow reference loop instead of fixed points.
 */
#include "cam/toolpath_contours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// Stock allowance enters both offsets, contour allowance only the profile offset and the finishing
// allowance only the pocket offset. In the second half that gives 3 + 0 + 0.3 = 3.3 for the
// profile and 3 + 0 + 0.4 = 3.4 for the pocket.
TEST(DerivedMachiningValues, AllowancesAndOverlapAreBounded) {
    MachiningSettings m;
    m.toolDiameterMm = 6;
    m.stockAllowanceMm = 0.2;
    m.contourAllowanceMm = -1;  // a negative contour allowance counts as 0
    m.toolOverlapPercent = 50;
    DerivedMachiningValues v = DerivedMachiningValues::from(m);
    EXPECT_DOUBLE_EQ(v.toolRadius, 3);
    EXPECT_DOUBLE_EQ(v.stepover, 3);
    EXPECT_DOUBLE_EQ(v.contourAllowance, 0.2);
    EXPECT_DOUBLE_EQ(v.profileOffset, 3.2);
    EXPECT_DOUBLE_EQ(v.pocketOffset, 3.2);

    m.stockAllowanceMm = -0.5;  // counts as 0
    m.contourAllowanceMm = 0.3;
    m.pocketFinishEnabled = true;
    m.pocketFinishRadialMm = 0.4;
    v = DerivedMachiningValues::from(m);
    EXPECT_DOUBLE_EQ(v.stockAllowance, 0);
    EXPECT_DOUBLE_EQ(v.profileOffset, 3.3);
    EXPECT_DOUBLE_EQ(v.pocketOffset, 3.4);

    // 100 % overlap behaves as 95 %: 0.05 mm is raised to the 0.1 mm minimum.
    m.toolDiameterMm = 1;
    m.toolOverlapPercent = 100;
    EXPECT_DOUBLE_EQ(DerivedMachiningValues::from(m).stepover, 0.1);
}

struct OrientationCase {
    const char* what;
    CutArea area;
    CutDirection direction;
    // Replaces the direction of the settings when set: the last row, a conventional pocket with a
    // climb override, winds like an inside climb cut.
    std::optional<CutDirection> override;
    bool negativeArea;
};

class OrientationTest : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(OrientationTest, ClosedContourFollowsAreaAndDirection) {
    const OrientationCase& c = GetParam();
    MachiningSettings m;
    m.area = c.area;
    m.direction = c.direction;
    // The same square in both windings, so one has to be turned and the other left alone.
    for (const Points& square :
         {Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Points{{0, 10}, {10, 10}, {10, 0}, {0, 0}}}) {
        AnnotatedPolylineContour contour = annotatedContour(square, true, c.override);
        const auto oriented = ensureOrientation(contour, m);
        EXPECT_EQ(signedArea(oriented.points) < 0, c.negativeArea) << c.what;
        EXPECT_EQ(oriented.directionOverride, c.override) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrientationTest,
    ::testing::Values(
        OrientationCase{"inside climb", CutArea::contour, CutDirection::climb, {}, true},
        OrientationCase{
            "inside conventional", CutArea::contour, CutDirection::conventional, {}, false},
        OrientationCase{"outside climb", CutArea::contourOutside, CutDirection::climb, {}, false},
        OrientationCase{
            "outside conventional", CutArea::contourOutside, CutDirection::conventional, {}, true},
        OrientationCase{"pocket finish override", CutArea::pocket, CutDirection::conventional,
                        CutDirection::climb, true}));

// An open line has no winding of its own, so that of its source, the last argument, decides. Unset
// leaves the line alone; false is against the clockwise cut wanted here, so the points are
// reversed and the flag flips to true.
TEST(EnsureOrientation, OpenPieceTurnsOnlyWithItsSourceOrientation) {
    MachiningSettings m;
    m.area = CutArea::contour;
    m.direction = CutDirection::climb;  // wants clockwise (negative area)
    const Points line{{0, 0}, {5, 0}, {5, 5}};
    const auto plain = ensureOrientation(annotatedContour(line, false), m);
    EXPECT_EQ(plain.points, line);
    const auto piece = ensureOrientation(annotatedContour(line, false, {}, false), m);
    EXPECT_EQ(piece.points, (Points{{5, 5}, {5, 0}, {0, 0}}));
    EXPECT_EQ(piece.sourceClockwise, true);
    const auto kept = ensureOrientation(annotatedContour(line, false, {}, true), m);
    EXPECT_EQ(kept.points, line);
}

TEST(OptimizeLinearPolyline, DropsCollinearPointsButNeverAReversal) {
    EXPECT_EQ(optimizeLinearPolyline({{0, 0}, {5, 0}, {10, 0.001}}, false),
              (Points{{0, 0}, {10, 0.001}}));
    // The turning point is exactly on the line through its neighbours, yet dropping it would lose
    // the way out and back, so distance alone must not decide.
    const Points reversal{{0, 0}, {5, 0}, {0, 0}};
    EXPECT_EQ(optimizeLinearPolyline(reversal, false), reversal);
}

TEST(OptimizeLinearPolyline, ClosedContourLosesRepeatShortAndStraightPoints) {
    // The last point repeats the first within 0.00001, and (5,0) lies on the bottom side. (10,10)
    // lies on the side that runs on to (10,10.01), so the upper of the two stays as the corner.
    const Points ring{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10.01}, {0, 10}, {0, 0.00001}};
    EXPECT_EQ(optimizeLinearPolyline(ring, true), (Points{{0, 0}, {10, 0}, {10, 10.01}, {0, 10}}));
}

TEST(OptimizeLinearPolyline, ClosedContourDropsThePointsOfARescanAfterEachRemoval) {
    // The rule: remove the first nearly collinear point of the ring, look
    // again from the start, until none is left or three points remain.
    auto rescanning = [](Points ring) {
        bool removed = true;
        while (removed && ring.size() >= 3) {
            removed = false;
            const std::size_t n = ring.size();
            for (std::size_t j = 0; j < n; ++j) {
                if (isNearlyCollinear(ring[(j + n - 1) % n], ring[j], ring[(j + 1) % n], 0.0008)) {
                    // A removal gives the neighbours a longer chord to be measured against, so
                    // earlier removals change later verdicts.
                    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(j));
                    removed = true;
                    break;
                }
            }
        }
        return ring;
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.004, 0.004);
    auto circle = [&](double radius, int count, bool jittered) {
        Points points;
        for (int i = 0; i < count; ++i) {
            const double a = 2 * M_PI * i / count;
            points.push_back({radius * std::cos(a) + (jittered ? jitter(random) : 0),
                              radius * std::sin(a) + (jittered ? jitter(random) : 0)});
        }
        return points;
    };
    Points straightSides;
    for (int i = 0; i < 40; ++i) {
        straightSides.push_back({i * 1.0, 0});
    }
    for (int i = 0; i < 40; ++i) {
        straightSides.push_back({40 - i * 1.0, 10});
    }
    // On the large circle a point is about 0.00018 off the chord of its neighbours, under the
    // 0.0008 tolerance, so points go until the chord grows too long. On the small one it is about
    // 0.0025. The straight sides shrink to four corners.
    const std::vector<std::pair<const char*, Points>> cases = {
        {"large finely sampled circle", circle(1000, 10472, false)},
        {"small circle", circle(20, 400, false)},
        {"jittered circle", circle(300, 3000, true)},
        {"straight sides", straightSides},
    };
    for (const auto& [name, ring] : cases) {
        SCOPED_TRACE(name);
        const Points expected = rescanning(ring);
        // A ring thinned below three points is expected back untouched.
        EXPECT_EQ(optimizeLinearPolyline(ring, true, 0), expected.size() >= 3 ? expected : ring);
    }
}

TEST(DedupeContoursBySignature, EqualContoursAfterRoundingSurviveOnce) {
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Points nearly{{0.0001, 0}, {10, 0}, {10, 10.0004}, {0, 10}};
    // The signature holds whole thousandths: 0.0001 becomes 0 and 10.0004 becomes 10000, so the
    // first two are equal. The closed flag is part of it, which keeps the open square; the single
    // point is dropped.
    const auto kept = dedupeContoursBySignature(
        {annotatedContour(square, true), annotatedContour(nearly, true),
         annotatedContour(square, false), annotatedContour({{1, 1}}, false)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].closed);
    EXPECT_FALSE(kept[1].closed);
    EXPECT_EQ(contourSignature(square, true), "true|0,0;10000,0;10000,10000;0,10000");
}

TEST(DirectRectPolyline, SharpRectangleGivesItsFourTurnedCorners) {
    // Corner (-10,-5) turned by 90 degrees is (5,-10), which around the centre (50,50) gives
    // (55,40).
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10, 0, 90);
    const auto contour = directRectPolylineIfLinear(rect);
    ASSERT_TRUE(contour);
    ASSERT_EQ(contour->points.size(), 4u);
    EXPECT_TRUE(contour->closed);
    EXPECT_NEAR(contour->points[0].x(), 55, 1e-9);
    EXPECT_NEAR(contour->points[0].y(), 40, 1e-9);
    rect.cornerRadiusMm = 2;
    EXPECT_FALSE(directRectPolylineIfLinear(rect));
}

TEST(DirectPathPolyline, StraightPathsOnlyWithDistinctPoints) {
    // The doubled (10,0) goes in both modes. The return to (0,0) goes only when the path is
    // closed, since an open path has to travel there: three points against four.
    PolylineWithCornerRadii path{{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 0}}, {}, true};
    const auto closed = directPathPolylineIfLinear(path);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->closed);
    EXPECT_EQ(closed->points, (Points{{0, 0}, {10, 0}, {10, 10}}));
    path.closed = false;
    EXPECT_EQ(directPathPolylineIfLinear(path)->points.size(), 4u);
    path.cornerRadiiMm = {0, 2, 0};
    EXPECT_FALSE(directPathPolylineIfLinear(path));
    EXPECT_FALSE(directPathPolylineIfLinear({{{1, 1}, {1, 1}}, {}, false}));
}

}  // namespace
}  // namespace quarv
