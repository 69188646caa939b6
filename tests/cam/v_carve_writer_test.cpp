#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "cam/gcode_exporter.h"
#include "cam/v_carve_test_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using testing::vBitRect;
using testing::vBitSettings;

// Puts a hand-made plan into the cache under the shape's key, so the writer
// takes it instead of planning.
void injectPlan(ToolpathPlanner& planner, const ShapeItem& shape, const ShapeList& all,
                VCarvePlan plan) {
    planner.vCarvePlanCache.insert(
        ToolpathPlanner::vCarvePlanKey(planner.vCarveContours(shape, all), shape.machining),
        std::make_shared<const VCarvePlan>(std::move(plan)));
}

// Two paths: one that dives from the surface to 2 mm and comes back up to
// 1.2349 mm, one level at 0.5 mm.
VCarvePlan handMadePlan() {
    VCarvePlan plan;
    plan.paths = {
        {{QPointF(10, 10), 0},
         {QPointF(11, 10), 1},
         {QPointF(12, 10), 2},
         {QPointF(13, 10), 1.2349}},
        {{QPointF(20, 10), 0.5}, {QPointF(21, 10), 0.5}},
    };
    return plan;
}

TEST(VCarveWriter, WritesPassesWithPerPointDepthAndPlungeLimitedFeed) {
    ToolpathPlanner planner;
    auto rect = vBitRect("rect_0001", QPointF(15, 10), 20, 10);
    rect->machining.vBitAngleDeg = 60;
    rect->machining.vBitTipDiameterMm = 0.2;
    rect->machining.spindleRpm = 18000;
    injectPlan(planner, *rect, {rect}, handMadePlan());

    EXPECT_EQ(exportProgram(planner, {rect}, {rect}, QPointF(0, 0)).gcode,
              "G90\n"
              "G21\n"
              "G0 Z5.000\n"
              "; Shape rect_0001 rect\n"
              "; V-Carve angle 60.000 tip 0.200mm\n"
              "; Tool 6.000mm, depth 2.000mm\n"
              "M3 P0 S18000\n"
              "; Pass 1/2 Z-1.000\n"
              "G0 Z5.000\n"
              "G0 X10.000 Y-10.000\n"
              "G1 Z0.000 F250.000\n"
              "G1 X11.000 Y-10.000 Z-1.000 F353.553\n"
              "G1 X12.000 Y-10.000 Z-1.000 F800.000\n"
              "G1 X13.000 Y-10.000 Z-1.000 F800.000\n"
              "G0 Z5.000\n"
              "G0 X20.000 Y-10.000\n"
              "G1 Z-0.500 F250.000\n"
              "G1 X21.000 Y-10.000 Z-0.500 F800.000\n"
              "; Pass 2/2 Z-2.000\n"
              "G0 Z5.000\n"
              "G0 X10.000 Y-10.000\n"
              "G1 Z0.000 F250.000\n"
              "G1 X11.000 Y-10.000 Z-1.000 F353.553\n"
              "G1 X12.000 Y-10.000 Z-2.000 F353.553\n"
              "G1 X13.000 Y-10.000 Z-1.234 F411.118\n"
              "G0 Z5.000\n"
              "G0 X20.000 Y-10.000\n"
              "G1 Z-0.500 F250.000\n"
              "G1 X21.000 Y-10.000 Z-0.500 F800.000\n"
              "G0 Z5.000\n"
              "M5\n"
              "G0 Z5.000\n"
              "G0 X0 Y0\n"
              "M30\n");
}

TEST(VCarveWriter, PassLimitsKeepWholeMicrometresDespiteSumNoise) {
    // Summing 0.1 mm passes gives 0.7999999999999999 and 0.8999999999999999:
    // the passes still go to 0.800 and 0.900, not a micrometre short.
    ToolpathPlanner planner;
    auto rect = vBitRect("rect_0001", QPointF(15, 10), 20, 10);
    rect->machining.passDepthMm = 0.1;
    VCarvePlan plan;
    plan.paths = {{{QPointF(10, 10), 1}, {QPointF(11, 10), 0.85}}};
    injectPlan(planner, *rect, {rect}, plan);
    const std::string program = exportProgram(planner, {rect}, {rect}, QPointF(0, 0)).gcode;
    for (const char* line :
         {"; Pass 8/10 Z-0.800\nG0 Z5.000\nG0 X10.000 Y-10.000\nG1 Z-0.800 F250.000\n",
          "; Pass 9/10 Z-0.900\nG0 Z5.000\nG0 X10.000 Y-10.000\nG1 Z-0.900 F250.000\n"
          "G1 X11.000 Y-10.000 Z-0.850 F",
          "; Pass 10/10 Z-1.000\n"}) {
        EXPECT_NE(program.find(line), std::string::npos) << line;
    }
}

QStringList lines(const std::string& program) {
    return QString::fromStdString(program).split('\n', Qt::SkipEmptyParts);
}

double word(const QString& line, QChar letter) {
    for (const QString& part : line.split(' ')) {
        if (part.startsWith(letter)) {
            return part.mid(1).toDouble();
        }
    }
    return std::nan("");
}

TEST(VCarveWriter, PlannedCircleStaysWithinDepthAndRates) {
    ToolpathPlanner planner;
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(50, 50), 8);
    circle->machining = vBitSettings(2.5);
    circle->machining.passDepthMm = 1;
    const QStringList program =
        lines(exportProgram(planner, {circle}, {circle}, QPointF(0, 100)).gcode);

    EXPECT_EQ(program.filter("; Pass ").size(), 3);
    EXPECT_TRUE(program.contains("; Pass 3/3 Z-2.500"));
    EXPECT_TRUE(program.contains("; Tool 6.000mm, depth 2.500mm"));
    for (int k = 0; k < program.size(); ++k) {
        const QString& line = program[k];
        if (line.startsWith("G1")) {
            EXPECT_GT(word(line, 'F'), 0) << line.toStdString();
            EXPECT_LE(word(line, 'F'), 800.0) << line.toStdString();
            EXPECT_GE(word(line, 'Z'), -2.5) << line.toStdString();
            EXPECT_LE(word(line, 'Z'), 0.0) << line.toStdString();
        }
        // Every path opens with a retract, a rapid to its start and a plunge.
        if (line.startsWith("G0 X") && line != "G0 X0 Y0") {
            EXPECT_EQ(program[k - 1], "G0 Z5.000");
            EXPECT_TRUE(program[k + 1].startsWith("G1 Z")) << program[k + 1].toStdString();
            EXPECT_TRUE(program[k + 1].endsWith("F250.000"));
        }
    }
}

struct AbortCase {
    const char* name;
    std::function<ShapePtr()> make;
    const char* message;
};

using testing::PrintTo;

class VCarveExportAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(VCarveExportAbort, InvalidPlanAbortsWithShapeNameAndMessage) {
    const AbortCase& c = GetParam();
    ToolpathPlanner planner;
    const ShapePtr shape = c.make();
    try {
        (void)exportProgram(planner, {shape}, {shape}, QPointF());
        FAIL() << "expected a format error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, VCarveExportAbort,
    ::testing::Values(AbortCase{"V-bit outside the V-carve area",
                                [] {
                                    auto rect = vBitRect("rect_0001", QPointF(10, 10), 10, 10);
                                    rect->name = "Cadre";
                                    rect->machining.area = CutArea::contour;
                                    return rect;
                                },
                                "Cadre: Une fraise en V nécessite le mode Gravure en V."},
                      AbortCase{"milling tool in the V-carve area",
                                [] {
                                    auto rect = vBitRect("rect_0001", QPointF(10, 10), 10, 10);
                                    rect->name = "Cadre";
                                    rect->machining.toolType = ToolType::milling;
                                    return rect;
                                },
                                "Cadre: Gravure en V : géométrie ou réglages de fraise invalides."},
                      // A V-carve shape skips the zero-rate test of other shapes, but its
                      // plan refuses a zero feed: no program carries a cutting move at F0.
                      AbortCase{"feed 0",
                                [] {
                                    auto rect = vBitRect("rect_0001", QPointF(10, 10), 10, 10);
                                    rect->name = "Cadre";
                                    rect->machining.feedRateMmMin = 0;
                                    return rect;
                                },
                                "Cadre: Gravure en V : géométrie ou réglages de fraise invalides."},
                      AbortCase{"line",
                                [] {
                                    auto line =
                                        std::make_shared<LineItem>("line_0001", QPointF(10, 10),
                                                                   QPointF(-5, 0), QPointF(5, 0));
                                    line->name = "Trait";
                                    line->machining = vBitSettings(3);
                                    return line;
                                },
                                "Trait: Gravure en V : utiliser des contours fermés."},
                      // An outline that really has that many edges is still refused.
                      AbortCase{"path of 5001 corners",
                                [] {
                                    const std::vector<QPointF> corners =
                                        testing::regularPolygon(QPointF(), 100, 5001).points;
                                    auto path = std::make_shared<PathItem>(
                                        "path_0001", QPointF(150, 150), corners, true);
                                    path->name = "Roue";
                                    path->machining = vBitSettings(3);
                                    return path;
                                },
                                "Roue: Gravure en V : une zone liée dépasse 5000 segments ; "
                                "simplifier ses contours."}));

// Outlines longer than 500 mm: sampled every 0.1 mm they made more than 5000
// edges and were refused; their exact outlines plan and export.
struct LargeOutline {
    const char* name;
    ShapePtr shape;
};

std::vector<LargeOutline> largeOutlines() {
    const std::vector<QPointF> star = testing::star(QPointF(100, 100), 70, 35, 10).points;
    std::vector<LargeOutline> outlines = {
        {"10-point star 140 mm", PathItem::fromWorldPoints("path_0001", star, true)},
        {"circle 160 mm", std::make_shared<CircleItem>("circle_0002", QPointF(100, 100), 80)},
        {"rectangle 150 x 100 mm",
         std::make_shared<RectItem>("rect_0003", QPointF(100, 100), 150, 100)},
    };
    for (LargeOutline& outline : outlines) {
        outline.shape->machining = vBitSettings(3);
    }
    return outlines;
}

TEST(VCarveWriter, LargeOutlinesPlanAndExport) {
    for (const LargeOutline& outline : largeOutlines()) {
        SCOPED_TRACE(outline.name);
        ToolpathPlanner planner;
        const ShapeList shapes{outline.shape};
        const VCarvePlanPtr plan = planner.buildVCarvePlan(*outline.shape, shapes);
        ASSERT_FALSE(plan->error) << plan->error->toStdString();
        EXPECT_NEAR(plan->maxDepth(), 3, 1e-9);
        const QStringList program =
            lines(exportProgram(planner, shapes, shapes, QPointF(0, 200)).gcode);
        EXPECT_TRUE(program.contains("; V-Carve angle 90.000 tip 0.000mm"));
        EXPECT_TRUE(program.contains("; Pass 3/3 Z-3.000"));
    }
}

// Along the star's tips the depth follows the distance to the outline: the
// cone reaches 0.003 mm short of it, and the bottom is flat at 3 mm.
TEST(VCarveWriter, LargeStarIsCarvedToTheDepthOfItsDistanceToTheOutline) {
    const LargeOutline star = largeOutlines()[0];
    const PolylineContour outline = star.shape->vCarveOutlinePolylines()[0];
    ToolpathPlanner planner;
    const VCarvePlanPtr plan = planner.buildVCarvePlan(*star.shape, {star.shape});
    ASSERT_FALSE(plan->error);
    int sloped = 0;
    for (const VCarvePath& path : plan->paths) {
        for (const VCarvePoint& p : path) {
            double distance = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < outline.points.size(); ++k) {
                distance = std::min(distance, distancePointToSegment(
                                                  p.position, outline.points[k],
                                                  outline.points[(k + 1) % outline.points.size()]));
            }
            const double expected = std::clamp(distance - 0.003, 0.0, 3.0);  // 90 degrees, sharp
            EXPECT_NEAR(p.depth, expected, 0.05) << p.position.x() << ", " << p.position.y();
            sloped += p.depth > 0.1 && p.depth < 2.9 ? 1 : 0;
        }
    }
    EXPECT_GT(sloped, 1000);
}

TEST(VCarveWriter, DisabledShapeWritesNothingWhateverItsArea) {
    ToolpathPlanner planner;
    auto rect = vBitRect("rect_0001", QPointF(10, 10), 10, 10);
    rect->isMachiningEnabled = false;
    rect->machining.feedRateMmMin = 0;
    EXPECT_EQ(exportProgram(planner, {rect}, {rect}, QPointF()).gcode,
              "G90\nG21\nM5\nG0 X0 Y0\nM30\n");
    EXPECT_EQ(planner.vCarvePlanCache.size(), 0u);
}

// ---- Z-lift preview -------------------------------------------------------

TEST(ZLiftPreview, RecordsEachRiseOncePerShapeAndPoint) {
    ToolpathPlanner planner;
    auto first = vBitRect("rect_0001", QPointF(15, 10), 20, 10);
    auto second = vBitRect("rect_0002", QPointF(15, 10), 20, 10);  // same outline, same plan
    injectPlan(planner, *first, {first, second}, handMadePlan());

    const QPointF origin(5, 650);
    const auto markers = buildZLiftPreview(planner, {first, second}, {first, second}, origin);
    // Per shape: the retract after the first path (13, 10), the retract after
    // the second one (21, 10), and on the second pass the rise from 2 mm back
    // to 1.234 mm that starts at (12, 10). Later retracts repeat points.
    const std::vector<ToolpathZLiftMarker> once = {
        {QPointF(13, 10)}, {QPointF(21, 10)}, {QPointF(12, 10)}};
    std::vector<ToolpathZLiftMarker> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(markers, expected);
}

TEST(ZLiftPreview, SkipsInvalidPlans) {
    ToolpathPlanner planner;
    auto good = vBitRect("rect_0001", QPointF(15, 10), 20, 10);
    auto bad = vBitRect("rect_0002", QPointF(50, 10), 20, 10);
    bad->machining.feedRateMmMin = 0;
    injectPlan(planner, *good, {good}, handMadePlan());

    const auto markers = buildZLiftPreview(planner, {bad, good}, {bad, good}, QPointF());
    EXPECT_EQ(markers.size(), 3u);

    // Laser-only preview: no Z words, no markers.
    auto laser = std::make_shared<RectItem>("rect_0003", QPointF(0, 0), 5, 5);
    laser->machining.toolType = ToolType::laser;
    EXPECT_TRUE(buildZLiftPreview(planner, {laser}, {laser}, QPointF()).empty());
}

}  // namespace
}  // namespace quarv
