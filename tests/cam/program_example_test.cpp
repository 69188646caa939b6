/*
 * Compares the whole program for one rectangle, character by character, so any change in the
 * order, wording or number format of the exported lines shows up here.
 */
#include <gtest/gtest.h>

#include "cam/gcode_exporter.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

TEST(GCodeExporterExample, InsideProfileOfARectangleInTwoPasses) {
    // The rectangle is centred on (100, 600) and spans X 80 to 120 and Y 590 to 610. A tool radius
    // of 3 insets that to 83 to 117 and 593 to 607. Y is measured back from the origin at 650, so
    // 607 becomes 43 and 593 becomes 57.
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 600), 40, 20);
    MachiningSettings& m = rect->machining;
    m.toolDiameterMm = 6;
    m.depthMm = 2;
    m.passDepthMm = 1;
    m.spindleRpm = 12000;
    m.feedRateMmMin = 800;
    m.plungeRateMmMin = 250;
    m.stockAllowanceMm = 0;
    m.contourAllowanceMm = 0;
    m.area = CutArea::contour;
    m.direction = CutDirection::conventional;

    GCodeExporter exporter;
    // Each pass ends where it began, so the second one plunges without a new move in X and Y.
    EXPECT_EQ(exporter.exportProgram({rect}, {rect}, QPointF(0, 650)),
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

}  // namespace
}  // namespace quarv
