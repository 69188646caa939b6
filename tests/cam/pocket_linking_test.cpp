#include "cam/pocket_linking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/contour_ops.h"
#include "support/polygons.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::rectangle;

AnnotatedPolylineContour open(Points points) {
    return annotatedContour(std::move(points), false);
}

MachiningSettings pocketSettings(PocketStrategy strategy, bool bidirectional = true) {
    MachiningSettings m;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.stockAllowanceMm = 0;
    m.pocketStrategy = strategy;
    m.bidirectionalPocket = bidirectional;
    m.keepToolDownInPocket = true;
    return m;
}

const std::vector<Points> kSquarePocket{rectangle(0, 0, 100, 100)};

PocketLinkPlanner squarePlanner() {
    return PocketLinkPlanner({}, {PocketBoundary(kSquarePocket[0], 3)}, {});
}

TEST(PocketEntries, ClosedContourOffersProjectionsAndVertices) {
    const auto ring = annotatedContour(rectangle(10, 10, 10, 10), true);
    const auto entries = pocketEntries({15, 0}, ring, false);
    // Projections on all four edges, and the vertices they do not hit.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].point, QPointF(15, 10));
    EXPECT_EQ(entries[0].index, 0u);
    EXPECT_DOUBLE_EQ(entries[0].distance, 10);
    for (std::size_t k = 1; k < entries.size(); ++k) {
        EXPECT_LE(entries[k - 1].distance, entries[k].distance);
    }
}

TEST(PocketEntries, OpenContourIsEnteredFromItsFarEndOnlyWhenItMayBeReversed) {
    const auto pass = open({{0, 0}, {0, 50}});
    EXPECT_EQ(pocketEntries({0, 60}, pass, false).size(), 1u);
    const auto both = pocketEntries({0, 60}, pass, true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].index, 1u);
    // A piece cut from a closed contour keeps its direction.
    const auto piece = annotatedContour({{0, 0}, {0, 50}}, false, std::nullopt, true);
    EXPECT_EQ(pocketEntries({0, 60}, piece, true).size(), 1u);
}

TEST(PocketEntryContour, ClosedRingStartsOnTheEntryAndEndsBackOnIt) {
    const auto ring = annotatedContour(rectangle(10, 10, 10, 10), true, CutDirection::climb);
    const AnnotatedPolylineContour mid = pocketEntryContour(ring, {{15, 10}, 0, 10});
    EXPECT_TRUE(mid.closed);
    EXPECT_EQ(mid.directionOverride, CutDirection::climb);
    EXPECT_EQ(mid.points, (Points{{15, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}));
    // At a vertex it is only rotated, also when the entry is the edge's end.
    EXPECT_EQ(pocketEntryContour(ring, {{20, 20}, 2, 0}).points,
              (Points{{20, 20}, {10, 20}, {10, 10}, {20, 10}}));
    EXPECT_EQ(pocketEntryContour(ring, {{20, 20}, 1, 0}).points,
              (Points{{20, 20}, {10, 20}, {10, 10}, {20, 10}}));
    // An open contour entered at its last point runs reversed.
    EXPECT_EQ(pocketEntryContour(open({{0, 0}, {5, 0}, {9, 0}}), {{9, 0}, 2, 0}).points,
              (Points{{9, 0}, {5, 0}, {0, 0}}));
}

TEST(ChoosePocketConnection, TakesTheNearestSafelyReachableEntry) {
    PocketLinkPlanner planner = squarePlanner();
    const auto connection =
        choosePocketConnection({10, 90}, open({{20, 10}, {20, 90}}), planner, true);
    ASSERT_TRUE(connection);
    EXPECT_DOUBLE_EQ(connection->cost, 10);
    EXPECT_EQ(connection->contour.points, (Points{{20, 90}, {20, 10}}));
    ASSERT_TRUE(connection->link);
    EXPECT_EQ(connection->link->points, (Points{{10, 90}, {20, 90}}));
    // Already there: no link at all.
    const auto here = choosePocketConnection({20, 90}, open({{20, 90}, {20, 10}}), planner, true);
    ASSERT_TRUE(here);
    EXPECT_FALSE(here->link);
    // An entry outside the reach of the bound is not looked at.
    EXPECT_FALSE(choosePocketConnection({10, 90}, open({{20, 10}, {20, 90}}), planner, true, 0, 9));
}

TEST(OptimizePocketLinks, FirstContourUnchangedThenLinkedPassesReversedWhenAllowed) {
    const ToolpathContours passes{open({{10, 10}, {10, 90}}), open({{20, 10}, {20, 90}})};
    const ToolpathContours linked =
        optimizePocketLinks(passes, kSquarePocket, {}, pocketSettings(PocketStrategy::raster));
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_EQ(linked[0], passes[0]);
    EXPECT_EQ(linked[1].points, (Points{{10, 90}, {20, 90}}));
    EXPECT_EQ(linked[2].points, (Points{{20, 90}, {20, 10}}));

    // Without reversal (one-way, or any spiral) the pass is entered at its start.
    for (const auto& settings : {pocketSettings(PocketStrategy::raster, false),
                                 pocketSettings(PocketStrategy::spiralOut)}) {
        const ToolpathContours oneWay = optimizePocketLinks(passes, kSquarePocket, {}, settings);
        ASSERT_EQ(oneWay.size(), 3u);
        EXPECT_EQ(oneWay[1].points, (Points{{10, 90}, {20, 10}}));
        EXPECT_EQ(oneWay[2].points, passes[1].points);
    }
}

TEST(OptimizePocketLinks, LongLinkInListOrderGivesWayToTheCheapestOne) {
    // After A the next pass in the list, B, is 60 mm away (more than
    // 1.5 x 6 mm); C starts 8 mm away.
    const ToolpathContours passes{open({{10, 10}, {10, 50}}), open({{70, 10}, {70, 50}}),
                                  open({{18, 50}, {18, 10}})};
    const auto firstAfterA = [&](PocketStrategy strategy) {
        const ToolpathContours linked =
            optimizePocketLinks(passes, kSquarePocket, {}, pocketSettings(strategy, false));
        EXPECT_EQ(linked.size(), 5u);
        return linked.size() > 2 ? linked[2].points : Points{};
    };
    EXPECT_EQ(firstAfterA(PocketStrategy::raster), passes[2].points);
    EXPECT_EQ(firstAfterA(PocketStrategy::continuous), passes[2].points);
    // A spiral takes the next one in the list whenever it is reachable.
    EXPECT_EQ(firstAfterA(PocketStrategy::spiralOut), passes[1].points);
}

TEST(OptimizePocketLinks, DetoursAroundAnIslandAndSkipsLinksOfNoLength) {
    const std::vector<Points> polygons{rectangle(0, 0, 100, 100), rectangle(40, 45, 20, 10)};
    const ToolpathContours contours{
        open({{37, 20}, {37, 50}}),
        open({{63, 50}, {63, 80}}),
        annotatedContour({{37, 42}, {63, 42}, {63, 58}, {37, 58}}, true),
    };
    const ToolpathContours linked =
        optimizePocketLinks(contours, polygons, {}, pocketSettings(PocketStrategy::raster, false));
    // The island's ring starts right where the first pass ends (no link),
    // then a routed link reaches the pass behind the island.
    ASSERT_EQ(linked.size(), 4u);
    EXPECT_EQ(linked[0].points, contours[0].points);
    EXPECT_TRUE(linked[1].closed);
    EXPECT_EQ(linked[1].points.front(), QPointF(37, 50));
    const Points& link = linked[2].points;
    EXPECT_FALSE(linked[2].closed);
    EXPECT_EQ(link.front(), QPointF(37, 50));
    EXPECT_EQ(link.back(), QPointF(63, 50));
    EXPECT_GT(link.size(), 2u);
    EXPECT_LE(polylineLength(link), 26 + 4 * 6);
    const PocketLinkPlanner check(
        {}, {PocketBoundary(polygons[0], 3), PocketBoundary(polygons[1], 3)}, {});
    for (std::size_t k = 1; k < link.size(); ++k) {
        EXPECT_TRUE(check.isSegmentSafe(link[k - 1], link[k]));
    }
    EXPECT_EQ(linked[3].points, contours[1].points);
}

TEST(OptimizePocketLinks, UnreachableContourFollowsWithoutLink) {
    // Two pockets of one shape: nothing links the second to the first.
    const std::vector<Points> polygons{rectangle(0, 0, 40, 40), rectangle(60, 0, 40, 40)};
    const ToolpathContours contours{open({{10, 10}, {10, 30}}), open({{80, 30}, {80, 10}})};
    const ToolpathContours linked =
        optimizePocketLinks(contours, polygons, {}, pocketSettings(PocketStrategy::raster));
    ASSERT_EQ(linked.size(), 2u);
    // Entered at its nearest end.
    EXPECT_EQ(linked[1].points, (Points{{80, 30}, {80, 10}}));
}

TEST(OptimizePocketLinks, FinishContoursAreLinkedAsTheirOwnGroupInTheirDirection) {
    auto finish =
        withDirectionOverride(annotatedContour(rectangle(3, 3, 94, 94), true), CutDirection::climb);
    const ToolpathContours contours{open({{10, 10}, {10, 85}}), finish};
    const ToolpathContours linked =
        optimizePocketLinks(contours, kSquarePocket, {}, pocketSettings(PocketStrategy::raster));
    ASSERT_EQ(linked.size(), 3u);
    // The finish ring lies exactly at the tool radius from the wall.
    EXPECT_EQ(linked[1].points, (Points{{10, 85}, {3, 85}}));
    EXPECT_TRUE(linked[2].closed);
    EXPECT_EQ(linked[2].points.front(), QPointF(3, 85));
    EXPECT_LT(signedArea(linked[2].points), 0);  // climb
    EXPECT_EQ(linked[2].directionOverride, CutDirection::climb);
}

}  // namespace
}  // namespace quarv
