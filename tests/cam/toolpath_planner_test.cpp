// The planner alone: what each shape is planned as, the toolpaths it takes
// from a preview, the V-carve plan lookup and which shapes write nothing;
// and the writer alone: it cuts what it is given.

#include "cam/toolpath_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cam/fake_shapes.h"
#include "cam/gcode_exporter.h"
#include "cam/gcode_writer.h"
#include "cam/v_carve_test_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"

namespace quarv {
namespace {

using testing::vBitRect;
using testing::vBitSettings;

std::shared_ptr<CircleItem> circle(CutArea area) {
    auto shape = std::make_shared<CircleItem>("circle_0001", QPointF(50, 50), 20);
    shape->machining.area = area;
    return shape;
}

// What a plan holds for one shape: its writer and which members are filled.
struct PlanCase {
    const char* name;
    // A plain function pointer: lambdas without captures convert to it, and the shape is built
    // inside the running test, not while the cases are registered.
    ShapePtr (*make)();
    ShapeCut cut;
    // The rows fill these flags by position and may stop after their last true one; a new member
    // in between would shift the values of the rows below.
    bool vCarvePlan = false;
    bool roundedPath = false;
    bool roundedRect = false;
    bool toolpaths = false;
    bool linkContext = false;
};

using testing::PrintTo;

class PlanShapeTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanShapeTest, FillsWhatItsWriterCuts) {
    const PlanCase& c = GetParam();
    const ShapeList job{c.make()};
    const PlannedJob planned = ToolpathPlanner().planJob(job, job, QPointF(0, 100));
    // A disabled shape still gets its entry, marked as not cut, so the count is one in all rows.
    // Stopping here also keeps front() off an empty list.
    ASSERT_EQ(planned.shapes.size(), 1u);
    const PlannedShape& shape = planned.shapes.front();
    EXPECT_EQ(shape.shape, job.front());
    EXPECT_EQ(shape.cut, c.cut);
    EXPECT_EQ(shape.vCarvePlan != nullptr, c.vCarvePlan);
    EXPECT_EQ(shape.roundedPathProgram.has_value(), c.roundedPath);
    EXPECT_EQ(shape.roundedRectProgram.has_value(), c.roundedRect);
    EXPECT_EQ(!shape.toolpaths.empty(), c.toolpaths);
    EXPECT_EQ(shape.linkContext.has_value(), c.linkContext);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanShapeTest,
    ::testing::Values(
        PlanCase{"disabled",
                 []() -> ShapePtr {
                     auto shape = circle(CutArea::contour);
                     shape->isMachiningEnabled = false;
                     return shape;
                 },
                 ShapeCut::none},
        PlanCase{"V-carve",
                 []() -> ShapePtr {
                     return vBitRect("rect_0001", {20, 20}, 20, 10);
                 },
                 ShapeCut::vCarve, true},
        PlanCase{"laser",
                 []() -> ShapePtr {
                     // Same circle and area as the circle profile below, but as a laser job it has
                     // toolpaths without a link context.
                     auto shape = circle(CutArea::contour);
                     shape->machining.toolType = ToolType::laser;
                     return shape;
                 },
                 ShapeCut::laser, false, false, false, true},
        PlanCase{"rounded open path",
                 []() -> ShapePtr {
                     // The radius of 5 at the corner (50,0) sends the open path to the rounded
                     // program; its plain toolpaths stay empty.
                     auto path = std::make_shared<testing::FakePathItem>(
                         "path_0001", std::vector<QPointF>{{0, 0}, {50, 0}, {50, 50}},
                         std::vector<double>{0, 5, 0}, false);
                     path->machining.area = CutArea::contour;
                     return path;
                 },
                 ShapeCut::milled, false, true},
        PlanCase{"rectangle profile",
                 []() -> ShapePtr {
                     auto rect = std::make_shared<RectItem>("rect_0001", QPointF(50, 50), 40, 20);
                     rect->machining.area = CutArea::contourOutside;
                     return rect;
                 },
                 ShapeCut::milled, false, false, true},
        PlanCase{"circle profile", []() -> ShapePtr { return circle(CutArea::contour); },
                 ShapeCut::milled, false, false, false, true, true},
        PlanCase{"circle pocket", []() -> ShapePtr { return circle(CutArea::pocket); },
                 ShapeCut::milled, false, false, false, true},
        // The writer only says why it skips the shape: nothing is planned.
        PlanCase{"too many passes",
                 []() -> ShapePtr {
                     auto shape = circle(CutArea::pocket);
                     // At this pass depth a single millimetre takes a million passes.
                     shape->machining.passDepthMm = 1e-6;
                     return shape;
                 },
                 ShapeCut::milled}));

// Preview and program have to agree. The first plan is made without the preview's result and has
// to equal it; the second is handed that result with the pocket's entry replaced.
TEST(ToolpathPlanner, PlanCutsTheToolpathsThePreviewBuilt) {
    ToolpathPlanner planner;
    const auto pocket = circle(CutArea::pocket);
    const ShapeList job{pocket};
    BuiltToolpaths built;
    planner.buildToolpathPreview(job, job, nullptr, &built);
    ASSERT_NE(built.find(*pocket), nullptr);
    EXPECT_EQ(planner.planJob(job, job, QPointF(0, 100)).shapes.front().toolpaths,
              *built.find(*pocket));

    // Handed in, they are taken as they are, not built again.
    const ToolpathContours given{annotatedContour({QPointF(40, 50), QPointF(60, 50)}, false)};
    // The map is keyed by the address of the shape object, so a copy with the same id would have
    // no entry. One open line is unlike a pocket, so equality below shows that the entry was used.
    built.byShape[pocket.get()] = given;
    EXPECT_EQ(planner.planJob(job, job, QPointF(0, 100), false, &built).shapes.front().toolpaths,
              given);
}

// A pocket 3e8 mm wide is out of the clearance test's range: its planning
// throws. Every road that plans it reports that shape and goes on; the
// program skips it as giving no toolpath.
TEST(ToolpathPlanner, ShapeThatCannotBePlannedIsReportedAndTheOthersStillPlanned) {
    ToolpathPlanner planner;
    auto huge = std::make_shared<RectItem>("rect_huge", QPointF(0, 0), 3e8, 100);
    // The name differs from the id, which tells the two reports below apart: the error text is put
    // together with the name, while the program writes the id.
    huge->name = QStringLiteral("Immense");
    huge->machining.area = CutArea::pocket;
    const auto pocket = circle(CutArea::pocket);
    // The failing shape comes first, so the pocket is reached only if planning goes on after the
    // exception.
    const ShapeList job{huge, pocket};
    const QString why = QStringLiteral("segment too long for the clearance test");

    std::vector<QString> errors;
    BuiltToolpaths built;
    const std::vector<ToolpathPreviewContour> preview = planner.buildToolpathPreview(
        job, job,
        [&errors](const ShapeItem& shape, const QString& error) {
            errors.push_back(shape.name + QStringLiteral(": ") + error);
        },
        &built);
    EXPECT_EQ(errors, std::vector<QString>{"Immense: " + why});
    ASSERT_FALSE(preview.empty());
    for (const ToolpathPreviewContour& entry : preview) {
        EXPECT_EQ(entry.shapeId, pocket->id());
    }
    // The failed shape leaves no entry at all, not even an empty one.
    EXPECT_EQ(built.find(*huge), nullptr);

    // The tab hit test finds no toolpath on it; the preview's lift markers
    // leave it out.
    EXPECT_TRUE(planner.buildToolpathsForShape(*huge, job).empty());
    EXPECT_TRUE(buildZLiftPreview(planner, {huge}, job, QPointF(0, 100)).empty());

    // A program skips it by name and holds the other shape.
    const ExportedProgram program = exportProgram(planner, job, job, QPointF(0, 100));
    EXPECT_EQ(program.shapesWithoutToolpath, ShapeList{huge});
    EXPECT_NE(program.gcode.find("; Skip rect_huge: no toolpath\n"), std::string::npos);
    EXPECT_NE(program.gcode.find("; Shape " + pocket->id().toStdString() + " circle\n"),
              std::string::npos);
}

// The path is open, so the tool lifts after a pass and returns to the start for the next one.
// Depth 2 at 1 per pass gives the passes at -1 and -2. With the origin at (0,100) the Y axis is
// turned over: the point (10,90) is written as X10 Y10, from 100 - 90.
TEST(GCodeWriter, CutsThePlannedToolpathsAsGiven) {
    const auto pocket = circle(CutArea::pocket);
    pocket->machining.depthMm = 2;
    pocket->machining.passDepthMm = 1;
    PlannedShape shape;
    shape.shape = pocket;
    shape.cut = ShapeCut::milled;
    // Nothing like what the planner would cut in this circle.
    shape.toolpaths = {annotatedContour({QPointF(10, 90), QPointF(30, 90)}, false)};
    // The job's own shape list stays empty; the shape reaches the output through the planned list
    // alone.
    const ShapeList none;
    GcodeOutput output;
    GCodeWriter::write(output, {GcodeJob{none, QPointF(0, 100)}, {shape}});
    EXPECT_EQ(output.toString(),
              "G90\n"
              "G21\n"
              "G0 Z5.000\n"
              "; Shape circle_0001 circle\n"
              "; Tool 6.00mm, depth 2.00mm\n"
              "M3 P0 S12000\n"
              "G0 X10.000 Y10.000\n"
              "; Pass 1/2 Z-1.000\n"
              "G1 Z-1.000 F250.000\n"
              "G1 X30.000 Y10.000 F800.000\n"
              "G0 Z5.000\n"
              "; Pass 2/2 Z-2.000\n"
              "G0 X10.000 Y10.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X30.000 Y10.000 F800.000\n"
              "G0 Z5.000\n"
              "M5\n"
              "G0 Z5.000\n"
              "G0 X0 Y0\n"
              "M30\n");
}

struct SkipCase {
    const char* name;
    // Applied to a valid 10 by 10 rectangle, so a verdict can be traced to this change. The row
    // that changes nothing is needed too: without it, a check that skips all milled shapes would
    // pass the milling rows.
    void (*change)(ShapeItem&);
    bool skipped;
};

class ShouldSkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(ShouldSkipTest, DecidesFromRatesAndSizes) {
    RectItem rect("rect_0001", QPointF(), 10, 10);
    GetParam().change(rect);
    EXPECT_EQ(ToolpathPlanner::shouldSkip(rect), GetParam().skipped) << GetParam().name;
}

// Comparisons with NaN are false, so a test such as depth <= 0 lets NaN through, and infinity
// passes a test for being positive. The rows with these values need a check for finite numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, ShouldSkipTest,
    ::testing::Values(
        SkipCase{"defaults", [](ShapeItem&) {}, false},
        SkipCase{"disabled", [](ShapeItem& s) { s.isMachiningEnabled = false; }, true},
        SkipCase{"feed 0", [](ShapeItem& s) { s.machining.feedRateMmMin = 0; }, true},
        SkipCase{"plunge 0", [](ShapeItem& s) { s.machining.plungeRateMmMin = 0; }, true},
        SkipCase{"spindle 0", [](ShapeItem& s) { s.machining.spindleRpm = 0; }, true},
        SkipCase{"depth 0", [](ShapeItem& s) { s.machining.depthMm = 0; }, true},
        SkipCase{"diameter 0", [](ShapeItem& s) { s.machining.toolDiameterMm = 0; }, true},
        SkipCase{"negative depth", [](ShapeItem& s) { s.machining.depthMm = -2; }, true},
        // Non-finite values never reach a program.
        SkipCase{"NaN depth", [](ShapeItem& s) { s.machining.depthMm = kNaN; }, true},
        SkipCase{"NaN diameter", [](ShapeItem& s) { s.machining.toolDiameterMm = kNaN; }, true},
        SkipCase{"infinite feed", [](ShapeItem& s) { s.machining.feedRateMmMin = kInf; }, true},
        SkipCase{"NaN plunge", [](ShapeItem& s) { s.machining.plungeRateMmMin = kNaN; }, true},
        SkipCase{"NaN spindle", [](ShapeItem& s) { s.machining.spindleRpm = kNaN; }, true},
        SkipCase{"laser defaults",
                 [](ShapeItem& s) {
                     // A laser shape is not judged by plunge rate, spindle speed or depth, so
                     // zeros that rule out a milled shape leave this one in the job.
                     s.machining.toolType = ToolType::laser;
                     s.machining.plungeRateMmMin = 0;
                     s.machining.spindleRpm = 0;
                     s.machining.depthMm = 0;
                 },
                 false},
        SkipCase{"laser power 0",
                 [](ShapeItem& s) {
                     // For a laser the power is judged instead: zero or NaN rules the shape out.
                     s.machining.toolType = ToolType::laser;
                     s.machining.laserPowerPercent = 0;
                 },
                 true},
        SkipCase{"laser NaN power",
                 [](ShapeItem& s) {
                     s.machining.toolType = ToolType::laser;
                     s.machining.laserPowerPercent = kNaN;
                 },
                 true},
        SkipCase{"laser feed 0",
                 [](ShapeItem& s) {
                     s.machining.toolType = ToolType::laser;
                     s.machining.feedRateMmMin = 0;
                 },
                 true}));

// Plans are looked up by this text, so values that differ must not be written alike. Shortest
// round-trip digits ensure that: 1e-7 is not rounded to 0, and -0.0 stays apart from 0.0 although
// the two compare equal. Whole numbers get a .0, and the closed flag stands before the points of
// its contour.
TEST(VCarvePlanKey, WritesSettingsAndPointsAsShortestRoundTripNumbers) {
    MachiningSettings s = vBitSettings(10);
    const PolylineContour contour{{QPointF(0, 0), QPointF(1.5, -0.0), QPointF(0.1, 1e-7)}, true};
    EXPECT_EQ(ToolpathPlanner::vCarvePlanKey({contour, {{QPointF(1e21, 123456.789)}, false}}, s),
              "vBit:6.0:90.0:0.0:10.0:1.0:raster:800.0:250.0:12000.0:30.0:"
              "true:0.0,0.0;1.5,-0.0;0.1,1e-7|false:1e+21,123456.789");
}

// The key has settings and points but neither id nor name, so two rectangles at the same place get
// the very same plan object, as the pointer comparison shows.
TEST(VCarvePlanCache, EqualShapesShareOnePlanAndWrongAreaIsNotCached) {
    ToolpathPlanner planner;
    auto a = vBitRect("rect_0001", QPointF(10, 10), 12, 8);
    auto b = vBitRect("rect_0002", QPointF(10, 10), 12, 8);
    b->name = "autre";
    const VCarvePlanPtr planA = planner.buildVCarvePlan(*a, {a, b});
    const VCarvePlanPtr planB = planner.buildVCarvePlan(*b, {a, b});
    EXPECT_FALSE(planA->error);
    EXPECT_EQ(planA, planB);
    EXPECT_EQ(planner.vCarvePlanCache.size(), 1u);

    // This geometry already has a cached plan, yet the call has to return the area error. The key
    // holds no area, so the area must be checked before the lookup, and an error stored under that
    // key would also reach shape b, whose area is right.
    a->machining.area = CutArea::pocket;
    const VCarvePlanPtr wrongArea = planner.buildVCarvePlan(*a, {a, b});
    EXPECT_EQ(wrongArea->error.value_or(""),
              QString::fromUtf8("Une fraise en V nécessite le mode Gravure en V."));
    EXPECT_EQ(planner.vCarvePlanCache.size(), 1u);
}

TEST(VCarvePlanCache, ErrorPlansAreCachedToo) {
    ToolpathPlanner planner;
    // The strip is 1 mm wide and the tip set below is 2 mm across: its radius of 1 exceeds the 0.5
    // from the middle to the edge, so it fits nowhere. This error follows from what the key holds,
    // so storing it is correct and the second call returns the same object.
    auto rect = vBitRect("rect_0001", QPointF(10, 10), 30, 1);
    rect->machining.vBitTipDiameterMm = 2;
    const VCarvePlanPtr first = planner.buildVCarvePlan(*rect, {rect});
    EXPECT_EQ(first->error.value_or(""),
              QString::fromUtf8("Gravure en V : aucun passage accessible à cette pointe."));
    EXPECT_EQ(planner.buildVCarvePlan(*rect, {rect}), first);
    EXPECT_EQ(planner.vCarvePlanCache.size(), 1u);
}

// The cache holds eight plans and drops them in the order they were stored. Sizes 3 to 11 give
// nine different keys.
TEST(VCarvePlanCache, NinthPlanEvictsTheEarliestEvenJustAfterItWasRead) {
    ToolpathPlanner planner;
    std::vector<std::shared_ptr<CircleItem>> circles;
    std::vector<VCarvePlanPtr> plans;
    for (int k = 0; k < 9; ++k) {
        circles.push_back(
            std::make_shared<CircleItem>(QString("circle_%1").arg(k), QPointF(0, 0), 3 + k));
        circles.back()->machining = vBitSettings(1);
    }
    for (int k = 0; k < 8; ++k) {
        plans.push_back(planner.buildVCarvePlan(*circles[k], {}));
    }
    // Copied before the hit and in storing order, so keys[0] belongs to circles[0].
    const std::vector<std::string> keys = planner.vCarvePlanCache.keys();
    EXPECT_EQ(planner.buildVCarvePlan(*circles[0], {}), plans[0]);  // a hit keeps the order
    // Pushes out circles[0] although it was read a moment ago; a cache that goes by last use would
    // drop circles[1] instead.
    planner.buildVCarvePlan(*circles[8], {});
    EXPECT_EQ(planner.vCarvePlanCache.size(), 8u);
    EXPECT_EQ(planner.vCarvePlanCache.find(keys[0]), nullptr);
    EXPECT_EQ(planner.vCarvePlanCache.find(keys[1]), plans[1]);
    // Has to come last: planning circles[0] again stores a new entry and so pushes out keys[1],
    // which the check above still expects to find.
    EXPECT_NE(planner.buildVCarvePlan(*circles[0], {}), plans[0]);  // planned again
}

TEST(VCarvePlanContours, InnerShapesOfTheContourGroupBecomeHoles) {
    ToolpathPlanner planner;
    // The frame covers 0 to 40 by 0 to 30 and the hole 15 to 25 by 12 to 18. The circle at x = 100
    // has the same group but lies outside the frame, so it is no hole: two contours, not three.
    auto frame = vBitRect("rect_0001", QPointF(20, 15), 40, 30);
    auto hole = std::make_shared<RectItem>("rect_0002", QPointF(20, 15), 10, 6);
    auto beside = std::make_shared<CircleItem>("circle_0003", QPointF(100, 15), 4);
    hole->isMachiningEnabled = false;  // members count whether machined or not
    for (const ShapePtr& s : ShapeList{frame, hole, beside}) {
        s->contourGroupId = " g1 ";
    }
    const ShapeList all{frame, hole, beside};
    const auto contours = planner.vCarveContours(*frame, all);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[1].points.size(), 4u);

    const VCarvePlanPtr plan = planner.buildVCarvePlan(*frame, all);
    ASSERT_FALSE(plan->error);
    // Such a bit cuts as far to the side as it goes deep, since tan(45) = 1.
    const double slope = 1;  // 90 degrees
    for (const VCarvePath& path : plan->paths) {
        for (const VCarvePoint& p : path) {
            // Distance from the point to the hole, 0 when it is inside. At (28,15) dx is 8 - 5 = 3
            // and dy is 0, so the cut may be at most 3 deep there; deeper, its edge would reach
            // into the hole.
            const double dx = std::max(std::abs(p.position.x() - 20) - 5, 0.0);
            const double dy = std::max(std::abs(p.position.y() - 15) - 3, 0.0);
            EXPECT_GE(std::hypot(dx, dy), p.depth * slope - 1e-6);
        }
    }
    // Without the group the middle is carved like the rest.
    frame->contourGroupId.reset();
    // The inner rectangle is still in the list, but only a shared group makes it a hole, so the
    // frame's own outline is left.
    EXPECT_EQ(planner.vCarveContours(*frame, all).size(), 1u);
}

TEST(VCarvePlanContours, GroupHolesComeAsTheyAreMachined) {
    // A straight path inside the frame is a hole of its exact corners, and so
    // is the frame itself.
    ToolpathPlanner planner;
    auto frame = vBitRect("rect_0001", QPointF(20, 15), 40, 30);
    // The points are relative to the centre (20,15), so (-5,-3) becomes (15,12). The fifth repeats
    // the first and is dropped from the closed contour, which leaves four.
    auto hole = std::make_shared<PathItem>(
        "path_0002", QPointF(20, 15),
        std::vector<QPointF>{{-5, -3}, {5, -3}, {5, 3}, {-5, 3}, {-5, -3}}, true);
    frame->contourGroupId = "g1";
    hole->contourGroupId = "g1";
    const auto contours = planner.vCarveContours(*frame, {frame, hole});
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[0], (PolylineContour{{{0, 0}, {40, 0}, {40, 30}, {0, 30}}, true}));
    EXPECT_EQ(contours[1], (PolylineContour{{{15, 12}, {25, 12}, {25, 18}, {15, 18}}, true}));
}

}  // namespace
}  // namespace quarv
