/*
 * Checks the text of whole programs against the exact G-code expected, from the empty job to a
 * rectangle cut in passes with tabs. A ToolpathPlanner and the shapes go into exportProgram, which
 * writes a header, one section per shape and a footer; a job with milling also gets a rise to Z5
 * in both header and footer. Smaller tests pin the pieces underneath: the change from drawing to
 * machine coordinates in GcodeJob and the word format of GcodeOutput. Because the comparison is
 * exact, any change of spacing, decimals or line order shows up here.
 */
#include "cam/gcode_exporter.h"

#include <gtest/gtest.h>

#include "cam/gcode_writer.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

TEST(GCodeExporter, EmptyJobIsTheBareFrame) {
    ToolpathPlanner planner;
    // Nothing is milled, so there is no move to a safe height, and the origin leaves no trace
    // because no shape point is converted. M5 is written even though no M3 came before it.
    EXPECT_EQ(exportProgram(planner, {}, {}, QPointF(0, 650)).gcode,
              "G90\nG21\nM5\nG0 X0 Y0\nM30\n");
    const PlannedJob planned = planner.planJob({}, {}, QPointF(0, 650));
    EXPECT_FALSE(planned.job.hasMillingShapes);
    EXPECT_EQ(planned.job.gcodeOriginMm, QPointF(0, 650));
    EXPECT_TRUE(planned.shapes.empty());
}

TEST(GCodeExporter, MillingJobRisesToSafeHeightInHeaderAndFooter) {
    ToolpathPlanner planner;
    auto laser = std::make_shared<RectItem>("rect_0001", QPointF(10, 10), 20, 10);
    laser->machining.toolType = ToolType::laser;
    auto mill = std::make_shared<CircleItem>("circle_0002", QPointF(50, 50), 5);
    mill->isMachiningEnabled = false;

    // A disabled milling shape does not count as milling.
    EXPECT_FALSE(planner.planJob({laser, mill}, {laser, mill}, QPointF()).job.hasMillingShapes);
    // Searching with rfind from position 0 can match just at the start of the text, so a result of
    // 0 means "begins with". The shape line follows G21 directly, which shows that no Z move was
    // written.
    EXPECT_EQ(exportProgram(planner, {laser, mill}, {laser, mill}, QPointF())
                  .gcode.rfind("G90\nG21\n; Shape rect_0001 rect (LASER)\n", 0),
              0u);

    // The planner reads the shape again on each call, so switching it on here changes the next
    // plan and program.
    mill->isMachiningEnabled = true;
    EXPECT_TRUE(planner.planJob({laser, mill}, {laser, mill}, QPointF()).job.hasMillingShapes);
    const std::string program =
        exportProgram(planner, {laser, mill}, {laser, mill}, QPointF()).gcode;
    // One milling shape is enough to lift the tool before the first section, even though the laser
    // shape comes first in the list.
    EXPECT_EQ(program.rfind("G90\nG21\nG0 Z5.000\n", 0), 0u);
    const std::string footer = "M5\nG0 Z5.000\nG0 X0 Y0\nM30\n";
    // The subtraction is unsigned and substr throws when it starts past the end, so the program
    // must be at least as long as the footer.
    EXPECT_EQ(program.substr(program.size() - footer.size()), footer);
}

TEST(GcodeJob, MachineCoordinatesFlipYAboutTheOrigin) {
    const ShapeList none;
    const GcodeJob job{none, QPointF(10, 650)};
    // X is measured from the origin, 110 - 10 = 100. Y is turned over because it grows downwards
    // in the drawing and upwards on the machine: 650 - 600 = 50.
    EXPECT_EQ(job.toCncPoint(QPointF(110, 600)), QPointF(100, 50));
    const QPointF level = job.toCncPoint(QPointF(10, 650));
    EXPECT_EQ(GCodeWriter::fmt(level.x()), "0.000");
    // The sign comes from negating the difference, -(650 - 650), where 650 - 650 alone would give
    // plain zero. It is checked as text because 0.0 and -0.0 compare equal as numbers.
    EXPECT_EQ(GCodeWriter::fmt(level.y()), "-0.000");
    const auto points = job.toCncPoints({QPointF(10, 640), QPointF(20, 660)});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], QPointF(0, 10));
    // A point below the origin in the drawing, at 660 against 650, gets a negative machine Y.
    EXPECT_EQ(points[1], QPointF(10, -10));
}

TEST(GCodeOutput, WritesEveryGivenWordInFixedOrder) {
    GcodeOutput out;
    out.move(0, {.x = 83, .y = 57});
    out.move(1, {.z = -1, .feed = 250});
    // The value 0.0625 is exactly halfway between two three-decimal numbers and must come out as
    // 0.063. Plain printf rounding to even would commonly give 0.062, so replacing the formatter
    // can change programs.
    out.move(2, {.x = 1, .y = 2, .i = 0.0625, .j = -3, .feed = 800});
    // Words left out of the braces are not written at all. Power comes last, as a whole number
    // without decimals.
    out.move(1, {.x = 1.5, .y = 2, .feed = 1000, .power = 500});
    EXPECT_EQ(out.toString(),
              "G0 X83.000 Y57.000\n"
              "G1 Z-1.000 F250.000\n"
              "G2 X1.000 Y2.000 I0.063 J-3.000 F800.000\n"
              "G1 X1.500 Y2.000 F1000.000 S500\n");
}

TEST(GCodeOutput, ShapeLineNamesIdTypeAndLaser) {
    GcodeOutput out;
    RectItem rect("rect_0001", QPointF(), 10, 10);
    CircleItem circle("circle_0002", QPointF(), 3);
    out.beginShape(rect);
    // The laser mark comes from this argument; the circle's own settings were not touched.
    out.beginShape(circle, true);
    EXPECT_EQ(out.toString(), "; Shape rect_0001 rect\n; Shape circle_0002 circle (LASER)\n");
}

TEST(GCodeExporter, SkippedShapeLeavesNoLine) {
    ToolpathPlanner planner;
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(10, 10), 20, 10);
    rect->machining.feedRateMmMin = 0;
    // With a feed of 0 the shape gets neither a section nor a skip comment. Being enabled, it
    // still counts as milling, so the Z5 moves stay, unlike for a disabled shape.
    EXPECT_EQ(exportProgram(planner, {rect}, {rect}, QPointF()).gcode,
              "G90\nG21\nG0 Z5.000\nM5\nG0 Z5.000\nG0 X0 Y0\nM30\n");
}

// The worked example: a 40 x 20 mm rectangle cut on its outline with a
// 6 mm tool in two passes of 1 mm.
std::shared_ptr<RectItem> exampleRectangle() {
    // The rectangle is given by its centre and spans X 80 to 120 and Y 590 to 610. Moved in by the
    // 3 mm tool radius, the path runs X 83 to 117 and Y 593 to 607, which from an origin at 650 is
    // machine Y 57 down to 43.
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 600), 40, 20);
    MachiningSettings& m = rect->machining;
    m.toolDiameterMm = 6;
    m.depthMm = 2;
    m.passDepthMm = 1;
    m.spindleRpm = 12000;
    m.feedRateMmMin = 800;
    m.plungeRateMmMin = 250;
    // Both allowances are zeroed so that the tool radius alone sets the path and the expected
    // coordinates can be worked out by hand.
    m.stockAllowanceMm = 0;
    m.contourAllowanceMm = 0;
    m.area = CutArea::contour;
    m.direction = CutDirection::conventional;
    return rect;
}

TEST(GCodeExporterExample, InsideProfileOfARectangleInTwoPasses) {
    const auto rect = exampleRectangle();
    ToolpathPlanner planner;
    // Each pass ends on the corner where it began. The tool can therefore rise to Z5 and plunge
    // straight back to the next depth with no sideways move between passes.
    EXPECT_EQ(exportProgram(planner, {rect}, {rect}, QPointF(0, 650)).gcode,
              "G90\n"
              "G21\n"
              "G0 Z5.000\n"
              "; Shape rect_0001 rect\n"
              "; Tool 6.00mm, depth 2.00mm\n"
              "; Rectangle exported with direct G1 moves\n"
              "M3 P0 S12000\n"
              "G0 X83.000 Y57.000\n"
              "; Pass 1/2 Z-1.000\n"
              "G1 Z-1.000 F250.000\n"
              "G1 X117.000 Y57.000 F800.000\n"
              "G1 X117.000 Y43.000 F800.000\n"
              "G1 X83.000 Y43.000 F800.000\n"
              "G1 X83.000 Y57.000 F800.000\n"
              "G0 Z5.000\n"
              "; Pass 2/2 Z-2.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X117.000 Y57.000 F800.000\n"
              "G1 X117.000 Y43.000 F800.000\n"
              "G1 X83.000 Y43.000 F800.000\n"
              "G1 X83.000 Y57.000 F800.000\n"
              "G0 Z5.000\n"
              "M5\n"
              "G0 Z5.000\n"
              "G0 X0 Y0\n"
              "M30\n");
}

// The example rectangle, with tabs in the middle of two sides: each one
// lifted over 6 mm of its side, as it always was.
TEST(GCodeExporterExample, RectangleWithTabsInTheMiddleOfTwoSides) {
    const auto rect = exampleRectangle();
    // Tab points are in drawing coordinates and lie on the tool path. The first becomes machine
    // (100, 57) and is lifted from X 97 to 103; the second becomes (117, 50) and is lifted from Y
    // 53 to 47.
    rect->machining.contourTabsMm = {{100, 593}, {117, 600}};
    const std::string pass =
        "G1 X97.000 Y57.000 F800.000\n"
        "G1 Z{top} F250.000\n"
        "G1 X103.000 Y57.000 F800.000\n"
        "G1 Z{z} F250.000\n"
        "G1 X117.000 Y57.000 F800.000\n"
        "G1 X117.000 Y53.000 F800.000\n"
        "G1 Z{top} F250.000\n"
        "G1 X117.000 Y47.000 F800.000\n"
        "G1 Z{z} F250.000\n"
        "G1 X117.000 Y43.000 F800.000\n"
        "G1 X83.000 Y43.000 F800.000\n"
        "G1 X83.000 Y57.000 F800.000\n"
        "G0 Z5.000\n";
    auto at = [&](const std::string& top, const std::string& z) {
        std::string text = pass;
        for (const auto& [key, value] : {std::pair{std::string("{top}"), top}, {"{z}", z}}) {
            // The search restarts from the beginning after each replacement, and ends because the
            // inserted numbers never contain the marker itself.
            for (std::size_t k = text.find(key); k != std::string::npos; k = text.find(key)) {
                text.replace(k, key.size(), value);
            }
        }
        return text;
    };
    // Over a tab the tool rises 1 mm above the depth of the pass: from -1 to 0 in the first pass
    // and from -2 to -1 in the second.
    EXPECT_EQ(exportProgram(ToolpathPlanner(), {rect}, {rect}, QPointF(0, 650)).gcode,
              "G90\nG21\nG0 Z5.000\n"
              "; Shape rect_0001 rect\n"
              "; Tool 6.00mm, depth 2.00mm\n"
              "; Rectangle exported with direct G1 moves\n"
              "M3 P0 S12000\n"
              "G0 X83.000 Y57.000\n"
              "; Pass 1/2 Z-1.000\n"
              "G1 Z-1.000 F250.000\n" +
                  at("0.000", "-1.000") +
                  "; Pass 2/2 Z-2.000\n"
                  "G1 Z-2.000 F250.000\n" +
                  at("-1.000", "-2.000") + "M5\nG0 Z5.000\nG0 X0 Y0\nM30\n");
}

// Given a part writer, the program goes out in parts of about a megabyte as
// it is written, never held whole, and the parts make the same text.
TEST(GCodeExporter, ProgramHandedOnInPartsIsTheSameText) {
    ToolpathPlanner planner;
    // About 10 000 points cut in 10 passes: more than a megabyte of program.
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 1000);
    circle->machining.area = CutArea::contourOutside;
    circle->machining.depthMm = 10;
    const ShapeList job{circle};
    std::vector<std::string> parts;
    // The view does not own its characters, so each part is copied into a string before the writer
    // moves on.
    const ExportedProgram streamed =
        exportProgram(planner, job, job, QPointF(0, 0),
                      [&parts](std::string_view part) { parts.emplace_back(part); });
    EXPECT_TRUE(streamed.gcode.empty());
    ASSERT_GE(parts.size(), 2u);
    std::string joined;
    for (const std::string& part : parts) {
        // A part may pass one mebibyte by less than 100 characters, room for the line that crosses
        // the limit, since parts are cut at line ends.
        EXPECT_LT(part.size(), (1u << 20) + 100);
        EXPECT_EQ(part.back(), '\n');
        joined += part;
    }
    EXPECT_EQ(joined, exportProgram(planner, job, job, QPointF(0, 0)).gcode);
}

}  // namespace
}  // namespace quarv
