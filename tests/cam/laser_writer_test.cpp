/*
 * Checks how laser contours are ordered, turned and written. From the current beam position,
 * selectNextLaserProgram picks the nearest contour and orientLaserProgramToward chooses where it
 * begins, while laserPowerToS255 turns a percentage into the S word. The last tests run whole
 * shapes through exportProgram and compare the text, which holds no Z move when the job is laser
 * only.
 */
#include "cam/laser_writer.h"

#include <gtest/gtest.h>

#include "cam/gcode_exporter.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

TEST(LaserWriter, PowerPercentMapsOntoTheByteRange) {
    // The result is rounded and clamped: 1 % is 2.55 and gives 3, 50 % is 127.5 and gives 128, and
    // values outside 0 to 100 stop at the ends.
    const std::vector<std::pair<double, int>> cases{{0, 0},     {1, 3},     {50, 128},
                                                    {100, 255}, {150, 255}, {-5, 0}};
    for (const auto& [percent, s] : cases) {
        EXPECT_EQ(laserPowerToS255(percent), s) << percent;
    }
}

TEST(LaserWriter, ClosedProgramStartsAtTheNearestVertex) {
    const ContourProgram square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, true};
    const ContourProgram oriented = orientLaserProgramToward(square, {12, 12});
    // The list is rotated to begin at (10, 10), the vertex nearest (12, 12), and keeps its
    // winding.
    EXPECT_EQ(oriented.points, (Points{{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
    EXPECT_TRUE(oriented.closed);
    EXPECT_FALSE(oriented.fixedDirection);
}

TEST(LaserWriter, OpenProgramRunsFromItsNearerEndWhateverItsSource) {
    const ContourProgram line{{{0, 0}, {10, 0}}, false, true};
    // Starting from (11, 0), the far end is 1 mm away against 11, so the line is reversed even
    // though its last flag is set.
    EXPECT_EQ(orientLaserProgramToward(line, {11, 0}).points, (Points{{10, 0}, {0, 0}}));
    EXPECT_EQ(orientLaserProgramToward(line, {-1, 0}).points, line.points);
}

TEST(LaserWriter, EqualDistancesKeepTheListOrder) {
    const std::vector<ContourProgram> programs{{{{10, 0}, {20, 0}}, false, false},
                                               {{{-10, 0}, {-20, 0}}, false, false}};
    // Both starts are 10 mm away, so the first in the list wins. Moving to (-1, 0) makes it 11
    // against 9 and the second wins.
    EXPECT_EQ(selectNextLaserProgram(programs, {0, 0}).index, 0u);
    EXPECT_EQ(selectNextLaserProgram(programs, {-1, 0}).index, 1u);
}

std::shared_ptr<RectItem> laserSquare(QString id, QPointF centre) {
    auto rect = std::make_shared<RectItem>(std::move(id), centre, 10.2, 10.2);
    MachiningSettings& m = rect->machining;
    m.toolType = ToolType::laser;
    m.toolDiameterMm = 0.2;
    m.laserPowerPercent = 50;
    m.feedRateMmMin = 1000;
    m.stockAllowanceMm = 0;
    m.area = CutArea::contour;
    return rect;
}

TEST(LaserWriter, LaserOnlyJobBurnsEachContourOnceWithoutZ) {
    // The beam runs 0.1 mm inside the 10.2 mm square: corners at 0 and 10.
    // Each section starts with a rapid to its own first point.
    auto square = laserSquare("rect_0001", QPointF(5, -5));
    // The square ends at X0, nearer to this line's end at X20, yet the cut still begins at X40:
    // one shape's end does not turn the next shape around.
    auto line = LineItem::fromWorldPoints("line_0002", QPointF(40, -5), QPointF(20, -5));
    line->machining = square->machining;
    ToolpathPlanner planner;
    const std::string program =
        exportProgram(planner, {square, line}, {square, line}, QPointF()).gcode;
    // Each contour ends with a motionless S0 line that turns the beam off before M5. The footer
    // adds its own M5, hence the two in a row.
    EXPECT_EQ(program,
              "G90\n"
              "G21\n"
              "; Shape rect_0001 rect (LASER)\n"
              "; Beam 0.200mm, power 50% (S128)\n"
              "G0 X0.000 Y10.000\n"
              "G1 X10.000 Y10.000 F1000.000 S128\n"
              "G1 X10.000 Y0.000 F1000.000 S128\n"
              "G1 X0.000 Y0.000 F1000.000 S128\n"
              "G1 X0.000 Y10.000 F1000.000 S128\n"
              "G1 X0.000 Y10.000 S0\n"
              "M5\n"
              "; Shape line_0002 line (LASER)\n"
              "; Beam 0.200mm, power 50% (S128)\n"
              "G0 X40.000 Y5.000\n"
              "G1 X20.000 Y5.000 F1000.000 S128\n"
              "G1 X20.000 Y5.000 S0\n"
              "M5\n"
              "M5\n"
              "G0 X0 Y0\n"
              "M30\n");
    EXPECT_EQ(program.find('Z'), std::string::npos);
}

TEST(LaserWriter, ShapeWithoutToolpathWritesOnlyItsSkipComment) {
    auto square = laserSquare("rect_0001", QPointF(5, 5));
    // A zero beam width gives no path, and the skip comment then replaces the whole section,
    // including its shape line and M5.
    square->machining.toolDiameterMm = 0;
    ToolpathPlanner planner;
    EXPECT_EQ(exportProgram(planner, {square}, {square}, QPointF()).gcode,
              "G90\nG21\n; Skip rect_0001: no laser toolpath\nM5\nG0 X0 Y0\nM30\n");
}

}  // namespace
}  // namespace quarv
