// The pocket branch of the toolpath builder and what the writer makes of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "cam/clearance_clipping.h"
#include "cam/contour_ops.h"
#include "cam/gcode_exporter.h"
#include "cam/raster_pocket.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakePathItem;
using testing::FakeTextItem;
using testing::squarePolygon;

MachiningSettings pocket(PocketStrategy strategy, bool keepDown = false) {
    MachiningSettings m;
    m.area = CutArea::pocket;
    m.toolDiameterMm = 6;
    m.stockAllowanceMm = 0;
    m.pocketStrategy = strategy;
    m.keepToolDownInPocket = keepDown;
    m.depthMm = 2;
    m.passDepthMm = 1;
    return m;
}

TEST(PocketToolpaths, RasterFillThenWallOfTheInsetBoundary) {
    FakePathItem square("path_0001", squarePolygon({0, 0}, 30), {}, true);
    square.machining = pocket(PocketStrategy::raster);
    // The loop below expects each pass to run from y = 3 to y = 27, so alternating directions must
    // be off.
    square.machining.bidirectionalPocket = false;
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(square);
    // One-way passes at x = 3, 7.2, 11.4, 15.6, 19.8, 24 (stepover 4.2),
    // then the wall 3 mm in.
    ASSERT_EQ(paths.size(), 7u);
    // A seventh pass would lie at 3 + 6 * 4.2 = 28.2, beyond the inset edge at 27; the wall
    // contour clears the strip that remains.
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_FALSE(paths[k].closed);
        EXPECT_NEAR(paths[k].points.front().x(), 3 + 4.2 * k, 1e-9);
        EXPECT_NEAR(paths[k].points.front().y(), 3, 1e-9);
        EXPECT_NEAR(paths[k].points.back().y(), 27, 1e-9);
    }
    EXPECT_TRUE(paths[6].closed);
    EXPECT_EQ(boundsOfPoints(paths[6].points), QRectF(3, 3, 24, 24));
}

// The spiral starts at the centre and ends on the wall's own radius, 20 - 3 = 17 mm, so no ring of
// material stays between the fill and the closed wall.
TEST(PocketToolpaths, SpiralOfACircleEndsNextToTheWall) {
    CircleItem circle("circle_0001", QPointF(50, 50), 20);
    circle.machining = pocket(PocketStrategy::spiralOut);
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(circle);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_FALSE(paths[0].closed);
    EXPECT_NEAR(pointDistance(paths[0].points.front(), {50, 50}), 0, 0.01);
    EXPECT_NEAR(pointDistance(paths[0].points.back(), {50, 50}), 17, 0.01);
    EXPECT_TRUE(paths[1].closed);  // the wall
}

// The waist at x = 35 is only 1 mm wide, from y = 14.5 to 15.5, so the 6 mm tool cannot pass
// between the lobes.
TEST(PocketToolpaths, SpiralThatGivesNothingFallsBackToOneWayRaster) {
    // An hourglass whose first spiral ring already fails its clearance.
    FakePathItem hourglass("path_0001",
                           {{0, 0},
                            {20, 0},
                            {35, 14.5},
                            {50, 0},
                            {70, 0},
                            {70, 30},
                            {50, 30},
                            {35, 15.5},
                            {20, 30},
                            {0, 30}},
                           {}, true);
    hourglass.machining = pocket(PocketStrategy::spiralOut);
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(hourglass);
    ASSERT_FALSE(paths.empty());
    std::size_t passes = 0;
    for (const AnnotatedPolylineContour& path : paths) {
        // Picks out the raster passes: open, two points, exactly horizontal. Walls are closed and
        // drop out here.
        if (!path.closed && path.points.size() == 2 && path.points[0].y() == path.points[1].y() &&
            !path.sourceClockwise) {
            ++passes;
            EXPECT_LT(path.points[0].x(), path.points[1].x());  // one way
        }
    }
    // Without this count the direction check above would also succeed when no path matched the
    // filter.
    EXPECT_GT(passes, 5u);
}

TEST(PocketToolpaths, HolesStopTheFillAndGetTheirOwnWall) {
    FakeTextItem ring("text_0001", {squarePolygon({0, 0}, 60), squarePolygon({20, 20}, 20)});
    ring.machining = pocket(PocketStrategy::raster);
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(ring);
    bool wallAroundHole = false;
    for (const AnnotatedPolylineContour& path : paths) {
        for (QPointF p : path.points) {
            // Checks the vertices only, not the segments between them.
            EXPECT_TRUE(isToolCenterOutsideBoundary(p, squarePolygon({20, 20}, 20), 3));
        }
        // The hole spans 20 to 40, so its wall runs from 17 to 43, 26 mm wide. The flag
        // accumulates because the test does not fix where that wall comes in the order.
        wallAroundHole |= path.closed && boundsOfPoints(path.points) == QRectF(17, 17, 26, 26);
    }
    EXPECT_TRUE(wallAroundHole);
}

TEST(PocketToolpaths, FinishPassComesLastInItsOwnDirection) {
    FakePathItem square("path_0001", squarePolygon({0, 0}, 40), {}, true);
    square.machining = pocket(PocketStrategy::raster);
    square.machining.pocketFinishEnabled = true;
    square.machining.pocketFinishRadialMm = 0.5;
    // The two directions differ on purpose: a finish pass that took over the shape's direction
    // would fail the checks below.
    square.machining.direction = CutDirection::conventional;
    square.machining.pocketFinishDirection = CutDirection::climb;
    const ToolpathContours paths = ToolpathPlanner().buildToolpathsForShape(square);
    ASSERT_GE(paths.size(), 2u);
    // The size assertion above must come first, as the unsigned subtraction would wrap around with
    // fewer than two paths.
    const AnnotatedPolylineContour& wall = paths[paths.size() - 2];
    const AnnotatedPolylineContour& finish = paths.back();
    // The fill's wall 3.5 mm in, the finish pass 3 mm in and climb.
    EXPECT_EQ(boundsOfPoints(wall.points), QRectF(3.5, 3.5, 33, 33));
    // The sign of the area tells the winding: positive for the conventional wall, negative for the
    // climb finish pass.
    EXPECT_GT(signedArea(wall.points), 0);
    EXPECT_EQ(boundsOfPoints(finish.points), QRectF(3, 3, 34, 34));
    EXPECT_EQ(finish.directionOverride, CutDirection::climb);
    EXPECT_LT(signedArea(finish.points), 0);
}

// The G-code lines of the first depth pass of the only shape.
std::vector<std::string> firstPassLines(const std::string& program) {
    std::vector<std::string> lines;
    std::istringstream in(program);
    std::string line;
    bool inPass = false;
    while (std::getline(in, line)) {
        // The first marker starts the collection and the second ends it; neither is kept. With a
        // single pass the lines run to the end of the program, and without a marker the result is
        // empty.
        if (line.rfind("; Pass ", 0) == 0) {
            if (inPass) {
                break;
            }
            inPass = true;
            continue;
        }
        if (inPass) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(PocketToolpaths, KeptDownPocketIsCutInOnePlungePerPass) {
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(50, 40), 40, 30);
    rect->machining = pocket(PocketStrategy::raster, true);
    ToolpathPlanner planner;
    const auto linked = firstPassLines(exportProgram(planner, {rect}, {rect}, QPointF()).gcode);
    const auto plunges = std::count_if(
        linked.begin(), linked.end(), [](const std::string& l) { return l.rfind("G1 Z", 0) == 0; });
    EXPECT_EQ(plunges, 1);
    // Compares whole lines, so only a bare retract to Z5.000 counts, not a move with further
    // words.
    EXPECT_EQ(std::count(linked.begin(), linked.end(), "G0 Z5.000"), 1);  // at the end

    // Without linking every separate contour is reached over the top.
    rect->machining.keepToolDownInPocket = false;
    // The planner and the shape are the same as before; only the keep-down setting differs, so the
    // extra retracts come from it.
    const auto lifted = firstPassLines(exportProgram(planner, {rect}, {rect}, QPointF()).gcode);
    EXPECT_GT(std::count(lifted.begin(), lifted.end(), "G0 Z5.000"), 1);
}

}  // namespace
}  // namespace quarv
