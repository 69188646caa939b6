#include "cam/v_carve_planner.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "cam/v_carve_test_shapes.h"
#include "support/table_case.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using testing::closedContour;
using testing::rectangle;
using testing::regularPolygon;
using testing::vBitSettings;

struct RefusalCase {
    const char* name;
    std::function<void(MachiningSettings&)> change;
    std::vector<PolylineContour> contours;
    const char* error;  // nullptr: the plan succeeds
};

using testing::PrintTo;

class VCarveRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VCarveRefusal, PlansOrRefusesWithItsMessage) {
    const RefusalCase& c = GetParam();
    MachiningSettings settings = vBitSettings();
    if (c.change) {
        c.change(settings);
    }
    const VCarvePlan plan = VCarvePlanner().generate(c.contours, settings);
    if (c.error == nullptr) {
        EXPECT_FALSE(plan.error.has_value()) << plan.error.value_or("").toStdString();
        EXPECT_FALSE(plan.paths.empty());
    } else {
        ASSERT_TRUE(plan.error.has_value());
        EXPECT_EQ(*plan.error, QString::fromUtf8(c.error));
        EXPECT_TRUE(plan.paths.empty());
    }
}

const PolylineContour kSquare = closedContour(rectangle(0, 0, 4, 4));
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const char* const kBadTool = "Gravure en V : géométrie ou réglages de fraise invalides.";

std::vector<PolylineContour> manySquares(int count) {
    std::vector<PolylineContour> contours;
    for (int k = 0; k < count; ++k) {
        contours.push_back(closedContour(rectangle(10 * k, 0, 4, 4)));
    }
    return contours;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, VCarveRefusal,
    ::testing::Values(
        RefusalCase{"angle 5 accepted", [](auto& s) { s.vBitAngleDeg = 5; }, {kSquare}, nullptr},
        RefusalCase{
            "angle 170 accepted", [](auto& s) { s.vBitAngleDeg = 170; }, {kSquare}, nullptr},
        RefusalCase{"angle below 5", [](auto& s) { s.vBitAngleDeg = 4.999; }, {kSquare}, kBadTool},
        RefusalCase{
            "angle above 170", [](auto& s) { s.vBitAngleDeg = 170.001; }, {kSquare}, kBadTool},
        RefusalCase{"tool 0.02 over a sharp tip accepted",
                    [](auto& s) { s.toolDiameterMm = 0.02; },
                    {closedContour(rectangle(0, 0, 1, 1))},
                    nullptr},
        RefusalCase{"tool 0.01 over a sharp tip",
                    [](auto& s) { s.toolDiameterMm = 0.01; },
                    {kSquare},
                    kBadTool},
        RefusalCase{
            "negative tip", [](auto& s) { s.vBitTipDiameterMm = -0.1; }, {kSquare}, kBadTool},
        RefusalCase{
            "milling tool", [](auto& s) { s.toolType = ToolType::milling; }, {kSquare}, kBadTool},
        RefusalCase{"depth 0", [](auto& s) { s.depthMm = 0; }, {kSquare}, kBadTool},
        RefusalCase{"pass depth 0", [](auto& s) { s.passDepthMm = 0; }, {kSquare}, kBadTool},
        RefusalCase{"feed 0", [](auto& s) { s.feedRateMmMin = 0; }, {kSquare}, kBadTool},
        RefusalCase{"plunge 0", [](auto& s) { s.plungeRateMmMin = 0; }, {kSquare}, kBadTool},
        RefusalCase{"spindle 0", [](auto& s) { s.spindleRpm = 0; }, {kSquare}, kBadTool},
        RefusalCase{"NaN depth", [](auto& s) { s.depthMm = kNaN; }, {kSquare}, kBadTool},
        RefusalCase{"infinite feed", [](auto& s) { s.feedRateMmMin = kInf; }, {kSquare}, kBadTool},
        RefusalCase{
            "NaN overlap", [](auto& s) { s.toolOverlapPercent = kNaN; }, {kSquare}, kBadTool},
        RefusalCase{"1000 passes accepted",
                    [](auto& s) {
                        s.depthMm = 2;
                        s.passDepthMm = 0.002;
                    },
                    {kSquare},
                    nullptr},
        RefusalCase{"1053 passes",
                    [](auto& s) {
                        s.depthMm = 2;
                        s.passDepthMm = 0.0019;
                    },
                    {kSquare},
                    "Gravure en V : trop de passes demandées."},
        RefusalCase{"open contour",
                    nullptr,
                    {PolylineContour{{QPointF(0, 0), QPointF(4, 0), QPointF(4, 4)}, false}},
                    "Gravure en V : utiliser des contours fermés."},
        RefusalCase{"closed two-point contour",
                    nullptr,
                    {PolylineContour{{QPointF(0, 0), QPointF(4, 0)}, true}},
                    "Gravure en V : utiliser des contours fermés."},
        RefusalCase{"NaN coordinate",
                    nullptr,
                    {PolylineContour{{QPointF(0, 0), QPointF(4, kNaN), QPointF(4, 4)}, true}},
                    "Gravure en V : coordonnées invalides."},
        RefusalCase{
            "triangle with its start repeated accepted",
            nullptr,
            {PolylineContour{{QPointF(0, 0), QPointF(6, 0), QPointF(0, 6), QPointF(0, 0.00000005)},
                             true}},
            nullptr},
        RefusalCase{"three points whose last repeats the first",
                    nullptr,
                    {PolylineContour{{QPointF(0, 0), QPointF(6, 0), QPointF(0, 0)}, true}},
                    "Gravure en V : contour dégénéré."},
        RefusalCase{"no contour", nullptr, {}, "Gravure en V : aucun contour fermé."},
        RefusalCase{"collinear points",
                    nullptr,
                    {PolylineContour{{QPointF(0, 0), QPointF(2, 0), QPointF(5, 0)}, true}},
                    "Gravure en V : contour sans surface."},
        RefusalCase{
            "squares touching at a corner",
            nullptr,
            {closedContour(rectangle(0, 0, 4, 4)), closedContour(rectangle(4, 4, 4, 4))},
            "Gravure en V : contours croisés ou superposés ; fusionner/nettoyer le dessin."},
        RefusalCase{
            "self-crossing bow tie",
            nullptr,
            {PolylineContour{{QPointF(0, 0), QPointF(4, 4), QPointF(4, 0), QPointF(0, 4)}, true}},
            "Gravure en V : contours croisés ou superposés ; fusionner/nettoyer le dessin."},
        RefusalCase{
            "more than 20000 contours", nullptr, manySquares(20001),
            "Gravure en V : dessin trop détaillé ; répartir le texte sur plusieurs objets."},
        RefusalCase{
            "more than 5000 segments in one region",
            nullptr,
            {regularPolygon(QPointF(0, 0), 100, 5001)},
            "Gravure en V : une zone liée dépasse 5000 segments ; simplifier ses contours."},
        RefusalCase{"more than 120000 samples in one region",
                    nullptr,
                    {closedContour(rectangle(0, 0, 5000, 5000))},
                    "Gravure en V : dessin trop grand ou trop détaillé."},
        RefusalCase{"flat tip wider than the strokes",
                    [](auto& s) { s.vBitTipDiameterMm = 2; },
                    {closedContour(rectangle(0, 0, 30, 1))},
                    "Gravure en V : aucun passage accessible à cette pointe."},
        RefusalCase{"bottom too tall for a needle bit",
                    [](auto& s) { s.toolDiameterMm = 0.02; },
                    {closedContour(rectangle(0, 0, 1, 200))},
                    "Gravure en V : fond trop étendu, augmenter le diamètre de pointe."}));

TEST(VCarvePlanner, MoreThanHalfAMillionInputPointsAreRefused) {
    PolylineContour big{{}, true};
    for (int k = 0; k < 500001; ++k) {
        big.points.emplace_back(k, k % 2);
    }
    const VCarvePlan plan = VCarvePlanner().generate({big}, vBitSettings());
    EXPECT_EQ(plan.error.value_or(""),
              QString::fromUtf8(
                  "Gravure en V : dessin trop détaillé ; répartir le texte sur plusieurs objets."));
}

TEST(VCarvePlanner, DepthIsClampedWhereTheConeReachesTheToolDiameter) {
    struct Case {
        double depth;
        double maxDepth;
        double maxRadius;
    };
    for (const Case& c : {Case{10, 3, 3}, Case{2, 2, 2}}) {
        VCarvePlanner planner;
        ASSERT_FALSE(
            planner.generate({closedContour(rectangle(0, 0, 20, 20))}, vBitSettings(c.depth))
                .error);
        EXPECT_NEAR(planner.maxDepthMm(), c.maxDepth, 1e-12);
        EXPECT_NEAR(planner.maxRadiusMm(), c.maxRadius, 1e-12);
        EXPECT_NEAR(planner.surfaceStepMm(), 1.6 * c.maxRadius, 1e-12);
    }
}

// A square band of width 4 between an outer and an inner ring: along the
// straight stretches the path runs on the band's centre line at the depth
// where the cone stays 0.003 mm inside both walls. When that depth is clamped
// the largest circle is capped too, and the tool runs along both walls at the
// clamped depth instead.
TEST(VCarvePlanner, BandOfConstantWidthGetsTheDepthOfItsWidth) {
    struct Case {
        double angleDeg;
        double tipMm;
        double depthMm;
        std::vector<double> rows;  // y of the paths along the top stretch
    };
    const std::vector<Case> cases = {
        {90, 0, 10, {2}},
        {60, 0.4, 10, {2}},
        {90, 0, 1.2, {1.203, 2.797}},
    };
    for (const Case& c : cases) {
        MachiningSettings settings = vBitSettings(c.depthMm);
        settings.vBitAngleDeg = c.angleDeg;
        settings.vBitTipDiameterMm = c.tipMm;
        settings.toolDiameterMm = 20;
        VCarvePlanner planner;
        const VCarvePlan plan = planner.generate(
            {closedContour(rectangle(0, 0, 40, 40)), closedContour(rectangle(4, 4, 32, 32))},
            settings);
        ASSERT_FALSE(plan.error);
        const double slope = std::tan(c.angleDeg * kPi / 360);
        const double expected = std::min(c.depthMm, (2 - 0.003 - c.tipMm / 2) / slope);
        std::vector<int> perRow(c.rows.size());
        for (const VCarvePath& path : plan.paths) {
            for (const VCarvePoint& p : path) {
                const double x = p.position.x(), y = p.position.y();
                if (x > 10 && x < 30 && y < 4) {
                    EXPECT_NEAR(p.depth, expected, 1e-9);
                    std::size_t row = 0;
                    while (row + 1 < c.rows.size() && std::abs(y - c.rows[row]) > 1e-9) {
                        ++row;
                    }
                    EXPECT_NEAR(y, c.rows[row], 1e-9);
                    ++perRow[row];
                }
            }
        }
        for (int count : perRow) {
            EXPECT_GT(count, 100);
        }
    }
}

TEST(VCarvePlanner, SharpTipRunsIntoConvexCornersAtDepthZero) {
    VCarvePlanner planner;
    const VCarvePlan plan =
        planner.generate({closedContour(rectangle(0, 0, 20, 10))}, vBitSettings(2));
    ASSERT_FALSE(plan.error);
    bool reachedCorner = false;
    for (const VCarvePath& path : plan.paths) {
        for (const VCarvePoint& p : path) {
            if (p.position == QPointF(20, 10)) {
                reachedCorner = true;
                EXPECT_EQ(p.depth, 0);
            }
        }
    }
    EXPECT_TRUE(reachedCorner);
}

TEST(VCarvePlanner, FlatTipStopsShortOfCornersAndStaysInOnePath) {
    MachiningSettings settings = vBitSettings(2);
    settings.vBitTipDiameterMm = 0.5;
    VCarvePlanner planner;
    const VCarvePlan plan = planner.generate({closedContour(rectangle(0, 0, 20, 10))}, settings);
    ASSERT_FALSE(plan.error);
    for (const VCarvePath& path : plan.paths) {
        for (const VCarvePoint& p : path) {
            EXPECT_GE(distancePointToSegment(p.position, QPointF(0, 0), QPointF(20, 0)), 0.25);
        }
    }
    // The gaps at the corners are bridged by the joining, and the clearing
    // line of the middle is reached from the medial end: one path in all.
    EXPECT_EQ(plan.paths.size(), 1u);
}

TEST(VCarvePlanner, ScanLinesClearTheFlatBottomOfASquare) {
    VCarvePlanner planner;
    ASSERT_FALSE(
        planner.generate({closedContour(rectangle(0, 0, 40, 40))}, vBitSettings(10)).error);
    const std::vector<VCarvePath> lines = planner.surfaceClearing();
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double y = 7.803 + 4.8 * static_cast<double>(k);
        ASSERT_EQ(lines[k].size(), 2u);
        const bool leftToRight = k % 2 == 0;
        const VCarvePoint& from = lines[k][0];
        const VCarvePoint& to = lines[k][1];
        EXPECT_NEAR(from.position.y(), y, 1e-9);
        EXPECT_NEAR(to.position.y(), y, 1e-9);
        EXPECT_NEAR(from.position.x(), leftToRight ? 3.003 : 36.997, 1e-9);
        EXPECT_NEAR(to.position.x(), leftToRight ? 36.997 : 3.003, 1e-9);
        EXPECT_DOUBLE_EQ(from.depth, planner.maxDepthMm());
        EXPECT_DOUBLE_EQ(to.depth, planner.maxDepthMm());
    }
}

TEST(VCarvePlanner, ScanPiecesTooShortToCutDoNotCountForTheAlternation) {
    // A hole leaves a strip 6.010 mm wide on the left: its free piece is
    // 6.010 - 2 x 3.003 = 0.004 mm, too short to cut. The pieces that are cut
    // still alternate strictly.
    VCarvePlanner planner;
    ASSERT_FALSE(planner
                     .generate({closedContour(rectangle(0, 0, 40, 40)),
                                closedContour(rectangle(6.010, 10, 23.99, 20))},
                               vBitSettings(10))
                     .error);
    const std::vector<VCarvePath> lines = planner.surfaceClearing();
    ASSERT_GE(lines.size(), 5u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k][0].position.x() < lines[k][1].position.x(), k % 2 == 0) << k;
        EXPECT_GT(std::abs(lines[k][1].position.x() - lines[k][0].position.x()), 0.005);
    }
}

TEST(VCarvePlanner, NarrowStrokesLeaveNoBottomToClear) {
    VCarvePlanner planner;
    ASSERT_FALSE(planner.generate({closedContour(rectangle(0, 0, 30, 4))}, vBitSettings(10)).error);
    EXPECT_TRUE(planner.surfaceClearing().empty());
}

TEST(VCarvePlanner, RingsGroupIntoRegionsByTheirBoxes) {
    // The hole comes last in the input but belongs to the left frame's
    // region, where it is carved around; the far square is its own region,
    // planned after the frame, whose first ring comes first.
    VCarvePlanner planner;
    const VCarvePlan plan = planner.generate(
        {closedContour(rectangle(0, 0, 20, 20)), closedContour(rectangle(100, 0, 4, 4)),
         closedContour(rectangle(8, 8, 4, 4))},
        vBitSettings(10));
    ASSERT_FALSE(plan.error);
    bool seenRight = false;
    int rightToLeft = 0;
    for (const VCarvePath& path : plan.paths) {
        for (const VCarvePoint& p : path) {
            const bool right = p.position.x() > 50;
            rightToLeft += seenRight && !right ? 1 : 0;
            seenRight = seenRight || right;
            const double dx = std::max(std::abs(p.position.x() - 10) - 2, 0.0);
            const double dy = std::max(std::abs(p.position.y() - 10) - 2, 0.0);
            EXPECT_GE(std::hypot(dx, dy), p.depth - 1e-9);  // 90 degrees: cone radius = depth
        }
    }
    EXPECT_TRUE(seenRight);
    EXPECT_EQ(rightToLeft, 0);
}

TEST(VCarvePlanner, IsSafeMoveTestsTheWholeConeAlongTheMove) {
    VCarvePlanner planner;
    ASSERT_FALSE(
        planner.generate({closedContour(rectangle(0, 0, 20, 20))}, vBitSettings(10)).error);
    // Cone radius equals depth for a 90 degree sharp bit.
    EXPECT_TRUE(planner.isSafeMove({QPointF(5, 10), 4.9}, {QPointF(15, 10), 4.9}));
    EXPECT_FALSE(planner.isSafeMove({QPointF(5, 10), 5.1}, {QPointF(15, 10), 5.1}));
    // Deep only at one end: the cone grows along the move into the wall.
    EXPECT_FALSE(planner.isSafeMove({QPointF(10, 10), 1}, {QPointF(17, 10), 4}));
    EXPECT_TRUE(planner.isSafeMove({QPointF(10, 10), 4}, {QPointF(17, 10), 2.9}));
    // A move whose midpoint leaves the region.
    EXPECT_FALSE(planner.isSafeMove({QPointF(1, 1), 0}, {QPointF(-5, 1), 0}));
}

}  // namespace
}  // namespace quarv
