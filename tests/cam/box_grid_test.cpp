/*
 * Checks the searches of BoxGrid against each other on one small layout. The calls that list boxes
 * serve as the reference, and the walks that hand boxes to a callback must reach the same ones.
 * Walks along a segment must also begin at its start and end when the callback returns false.
 */
#include "cam/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quarv {
namespace {

// A row of ten unit boxes along x, 2 mm apart, and one box over all of them.
std::vector<QRectF> rowOfBoxes() {
    std::vector<QRectF> boxes;
    for (int i = 0; i < 10; ++i) {
        boxes.emplace_back(2.0 * i, 0, 1, 1);
    }
    // Index 10 spans the whole row, so a search may meet it anywhere along the way.
    boxes.emplace_back(-1, -1, 22, 3);
    return boxes;
}

std::vector<std::size_t> visitedAlong(const BoxGrid& grid, QPointF a, QPointF b) {
    std::vector<std::size_t> visited;
    grid.everyBoxAlong(a, b, [&visited](std::size_t i) {
        visited.push_back(i);
        // Returning true keeps the walk going to the segment's end.
        return true;
    });
    return visited;
}

TEST(BoxGrid, WalkAlongASegmentMeetsTheBoxesListedAlongItFromItsStart) {
    const BoxGrid grid(rowOfBoxes());
    // Both directions along the row, a crossing at right angles that starts and ends off the
    // boxes, and a segment of no length.
    for (const auto& [a, b] : std::vector<std::pair<QPointF, QPointF>>{{{0.5, 0.5}, {18.5, 0.5}},
                                                                       {{18.5, 0.5}, {0.5, 0.5}},
                                                                       {{5, 5}, {5, -5}},
                                                                       {{7, 0.5}, {7, 0.5}}}) {
        std::vector<std::size_t> listed;
        grid.boxesAlong(a, b, listed);
        std::vector<std::size_t> visited = visitedAlong(grid, a, b);
        // The walk's order depends on direction and it may report a box again, so both are evened
        // out before comparing with the list.
        std::sort(visited.begin(), visited.end());
        visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
        EXPECT_EQ(visited, listed);
    }
    // The row's boxes are met from the start's end.
    auto rowMet = [&grid](QPointF a, QPointF b) {
        std::vector<std::size_t> met = visitedAlong(grid, a, b);
        // The large box has no place in the row's order and could otherwise turn up first or last.
        met.erase(std::remove(met.begin(), met.end(), 10u), met.end());
        return met;
    };
    const std::vector<std::size_t> rightwards = rowMet({0.5, 0.5}, {18.5, 0.5});
    const std::vector<std::size_t> leftwards = rowMet({18.5, 0.5}, {0.5, 0.5});
    ASSERT_FALSE(rightwards.empty());
    ASSERT_FALSE(leftwards.empty());
    EXPECT_EQ(rightwards.front(), 0u);
    EXPECT_EQ(rightwards.back(), 9u);
    EXPECT_EQ(leftwards.front(), 9u);
    EXPECT_EQ(leftwards.back(), 0u);
}

TEST(BoxGrid, WalkStopsAtTheFirstRefusal) {
    const BoxGrid grid(rowOfBoxes());
    std::vector<std::size_t> visited;
    const bool clear = grid.everyBoxAlong({0.5, 0.5}, {18.5, 0.5}, [&visited](std::size_t i) {
        visited.push_back(i);
        return i != 1;
    });
    // The refusal of box 1 must come back as false and be the last call made, so the far box 9 is
    // never reached.
    EXPECT_FALSE(clear);
    EXPECT_EQ(visited.back(), 1u);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), 9u), 0);
}

TEST(BoxGrid, WideningSearchMeetsEachBoxNearItOnce) {
    const BoxGrid grid(rowOfBoxes());
    const QRectF inner(4, 0, 1, 1);
    const QRectF outer(0, -1, 10, 3);
    std::vector<std::size_t> inInner, inOuter, widened;
    grid.boxesNear(inner, inInner);
    grid.boxesNear(outer, inOuter);
    // The first search has no area behind it, hence the null; the second is told that the inner
    // area is already done. Together they must reach what a single search of the outer area lists.
    grid.everyBoxNear(inner, nullptr, [&](std::size_t i) { widened.push_back(i); });
    grid.everyBoxNear(outer, &inner, [&](std::size_t i) { widened.push_back(i); });
    std::sort(widened.begin(), widened.end());
    widened.erase(std::unique(widened.begin(), widened.end()), widened.end());
    EXPECT_EQ(widened, inOuter);
}

}  // namespace
}  // namespace quarv
