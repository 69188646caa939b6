#include "cam/v_carve_spiral.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/v_carve_test_shapes.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using testing::regularPolygon;

double radius(QPointF p) {
    return std::hypot(p.x(), p.y());
}

const VCarveSpiral::SafeTest kAlwaysSafe = [](QPointF, QPointF) { return true; };

// Two horizontal scan lines through the disc's centre region.
VCarveSpiral::PointLists twoLines() {
    return {{QPointF(-20, 0), QPointF(20, 0)}, {QPointF(-20, 1), QPointF(20, 1)}};
}

TEST(VCarveSpiral, DiscRingsChainFromTheCentreOutwardsThenFinishTheGap) {
    // Allowed radius 11.4 - 1 - 0.006 = 10.394; rings every 1.52 mm down to
    // 1.274. Their bands (0.799 mm each side) leave a disc of radius 0.475 in
    // the middle, which the scan lines finish inside its grown copy.
    int fallbackCalls = 0;
    const auto result = VCarveSpiral::build({regularPolygon(QPointF(), 11.4, 720).points}, 1.0, 1.6,
                                            kAlwaysSafe, [&] {
                                                ++fallbackCalls;
                                                return twoLines();
                                            });
    EXPECT_EQ(fallbackCalls, 1);
    ASSERT_EQ(result.size(), 3u);

    const VCarveSpiral::Points& chain = result[0];
    EXPECT_NEAR(radius(chain.front()), 1.274, 0.002);
    EXPECT_NEAR(radius(chain.back()), 10.394, 0.002);
    double previous = radius(chain.front());
    int steps = 0;
    for (const QPointF& p : chain) {
        // The chain only ever steps outwards from one ring to the next.
        if (radius(p) > previous + 1) {
            ++steps;
        }
        EXPECT_GE(radius(p), previous - 0.01);
        previous = std::max(previous, radius(p));
    }
    EXPECT_EQ(steps, 6);  // seven rings

    for (std::size_t k = 1; k < 3; ++k) {
        ASSERT_GE(result[k].size(), 2u);
        for (const QPointF& p : result[k]) {
            EXPECT_TRUE(std::abs(p.y()) < 1e-9 || std::abs(p.y() - 1) < 1e-9);
            EXPECT_LE(std::abs(p.x()), 1.3);
        }
    }
}

TEST(VCarveSpiral, NoRoomForTheToolGivesNothingWithoutScanLines) {
    int fallbackCalls = 0;
    const auto result =
        VCarveSpiral::build({regularPolygon(QPointF(), 1, 60).points}, 1.0, 1.6, kAlwaysSafe, [&] {
            ++fallbackCalls;
            return twoLines();
        });
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(fallbackCalls, 0);
}

TEST(VCarveSpiral, IslandSplitsTheRings) {
    // A square with a square island in its middle: every ring goes round the
    // island, none crosses it.
    const VCarveSpiral::PointLists rings = {
        testing::rectangle(-20, -20, 40, 40),
        testing::rectangle(-5, -5, 10, 10),
    };
    const auto result = VCarveSpiral::build(rings, 1.0, 1.6, kAlwaysSafe,
                                            [] { return VCarveSpiral::PointLists{}; });
    ASSERT_FALSE(result.empty());
    for (const auto& list : result) {
        for (const QPointF& p : list) {
            // Rings keep the cut radius plus 0.006 mm from both outlines, less
            // the arc tolerance of their rounded corners.
            const double fromIsland =
                std::hypot(std::max(std::abs(p.x()) - 5, 0.0), std::max(std::abs(p.y()) - 5, 0.0));
            EXPECT_GE(fromIsland, 1.0055);
            EXPECT_LE(std::max(std::abs(p.x()), std::abs(p.y())), 20 - 1.0055);
        }
    }
}

TEST(VCarveSpiral, RingOutsideTheClearanceIsAnError) {
    try {
        VCarveSpiral::build(
            {regularPolygon(QPointF(), 10, 120).points}, 1.0, 1.6,
            [](QPointF, QPointF) { return false; }, twoLines);
        FAIL() << "expected a format error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(),
                  QString::fromUtf8("Escargot : un contour calculé ne respecte pas le dégagement "
                                    "de la fraise."));
    }
}

TEST(VCarveSpiral, CoordinatesBeyondTheGridAreInvalid) {
    try {
        VCarveSpiral::build({testing::rectangle(0, 0, 1e12, 1e12)}, 1.0, 1.6, kAlwaysSafe,
                            twoLines);
        FAIL() << "expected a format error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8("Gravure en V : coordonnées invalides."));
    }
}

}  // namespace
}  // namespace quarv
