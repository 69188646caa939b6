/*
 * Checks the G-code text written for milled shapes, and the functions that split a depth into
 * passes, order contour programs and decide whether the tool may stay down between them. Most
 * export tests set up a shape with setMilling, run it through exportOne and look at the text with
 * section or count. The ordering and link tests call their functions directly, and two of them
 * compare a faster way with the plain one over many generated inputs. A link context has its
 * polygons and bounds filled in first and is indexed last.
 */
#include "cam/shape_program_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cam/gcode_exporter.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakePathItem;
using testing::FakeTextItem;
using testing::squarePolygon;

// Both allowances are zero, so the tool radius alone sets the offset from the outline. The cut
// area, direction and tabs are left as they are. Feeds and spindle speed are overwritten, so a
// test that wants its own values has to set them after this call.
void setMilling(ShapeItem& shape, double tool = 2, double depth = 1, double pass = 1) {
    MachiningSettings& m = shape.machining;
    m.toolDiameterMm = tool;
    m.depthMm = depth;
    m.passDepthMm = pass;
    m.stockAllowanceMm = 0;
    m.contourAllowanceMm = 0;
    m.feedRateMmMin = 800;
    m.plungeRateMmMin = 250;
    m.spindleRpm = 12000;
}

// Uses a fresh planner for each call, so nothing carries over between exports. With the default
// origin the world's Y is written negated: a point at y = 50 comes out as Y-50.000, and y = 0 can
// come out as Y-0.000.
std::string exportOne(const ShapePtr& shape, QPointF origin = QPointF()) {
    ToolpathPlanner planner;
    return exportProgram(planner, {shape}, {shape}, origin).gcode;
}

// The lines between the shape line and the footer.
std::string section(const std::string& program) {
    // The header has no comment lines, so the first "; " is the shape's own. The search for M5
    // runs from the end to find the footer's, which leaves the footer's lift to Z5 out of the
    // section as well.
    const std::size_t start = program.find("; ");
    const std::size_t end = program.rfind("M5\n");
    return program.substr(start, end - start);
}

// Counts occurrences that don't overlap. `what` must not be empty, as the search moves on by its
// length.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

TEST(DepthPasses, LastPassIsExactlyTheFullDepth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Depth and pass depth count by size, whatever their sign. A pass depth of zero or NaN means
    // one pass at full depth, while a depth of zero or NaN gives none. The last pass is held at
    // the full depth: three steps of 1.0000001 would reach -3.0000003, but the list ends at -3.
    const std::vector<std::tuple<double, double, std::vector<double>>> cases{
        {3, 1, {-1, -2, -3}},
        {2.5, 1, {-1, -2, -2.5}},
        {3, 0, {-3}},
        {-3, -1, {-1, -2, -3}},
        {3, nan, {-3}},
        {0, 1, {}},
        {nan, 1, {}},
        {1, 0.4, {-0.4, -0.8, -1}},
        {3, 1.0000001, {-1.0000001, -2.0000002, -3}}};
    for (const auto& [depth, pass, expected] : cases) {
        const std::vector<double> passes = depthPasses(depth, pass);
        ASSERT_EQ(passes.size(), expected.size()) << depth << " / " << pass;
        for (std::size_t i = 0; i < passes.size(); ++i) {
            EXPECT_NEAR(passes[i], expected[i], 1e-12);
        }
    }
}

// Absurd but accepted values never make a runaway list of passes: past a
// thousand passes the shape is skipped, and says so in the program.
TEST(DepthPasses, MoreThanAThousandPassesAreRefused) {
    const struct {
        double depth;
        double pass;
        bool tooMany;
        std::size_t count;
    } cases[] = {
        {1000, 1, false, 1000}, {1000.5, 1, true, 0}, {1e300, 1, true, 0},
        {1, 1e-300, true, 0},   {5, 1e-6, true, 0},   {1e300, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " / " << c.pass);
        EXPECT_EQ(hasTooManyDepthPasses(c.depth, c.pass), c.tooMany);
        EXPECT_EQ(depthPasses(c.depth, c.pass).size(), c.count);
    }
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 10);
    setMilling(*circle, 2, 1e300, 1);
    const std::string program = exportOne(circle);
    EXPECT_NE(program.find("; Skip circle_0001: too many passes\n"), std::string::npos);
    // The skip line stands in place of the passes; none is written before it.
    EXPECT_EQ(count(program, "; Pass "), 0);
}

TEST(ShapeProgramWriter, OneFullDepthPassWithoutPassDepth) {
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 10);
    setMilling(*circle, 2, 3, 0);
    const std::string program = exportOne(circle);
    EXPECT_EQ(count(program, "; Pass "), 1);
    EXPECT_NE(program.find("; Pass 1/1 Z-3.000\n"), std::string::npos);
}

// Milled shapes retract through the sink's moves, so the Z-lift preview sees
// them: retracting at the same point after each pass gives one marker.
TEST(ShapeProgramWriter, RetractsOfEveryPassGiveOneZLiftMarker) {
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(30, 40), 10);
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(30, 40), 20, 10);
    for (const ShapePtr& shape : {ShapePtr(circle), ShapePtr(rect)}) {
        SCOPED_TRACE(shape->id().toStdString());
        setMilling(*shape, 2, 2, 1);
        const std::string program = exportOne(shape);
        // Makes sure there really are two passes, as a single one would give one marker anyway.
        ASSERT_NE(program.find("; Pass 2/2 Z-2.000\n"), std::string::npos);
        ToolpathPlanner planner;
        EXPECT_EQ(buildZLiftPreview(planner, {shape}, {shape}, QPointF()).size(), 1u);
    }
}

// A shape without closed polygons whose machined outline is given as is.
class GivenOutline : public FakePathItem {
  public:
    GivenOutline(std::vector<PolylineContour> outline)
        : FakePathItem("line_0001", {}, {}, false), outline_(std::move(outline)) {}
    ShapeType type() const override { return ShapeType::line; }
    // Ignores its argument, so each call gives the same points.
    std::vector<PolylineContour> machiningOutlinePolylines(double) const override {
        return outline_;
    }
    std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const override { return {}; }

  private:
    std::vector<PolylineContour> outline_;
};

TEST(ShapeProgramWriter, TwoPointClosedContourIsCutAsAnOpenProgram) {
    // The contour is marked closed, yet the expected program stops at X10 and has no move back to
    // the start: two points enclose nothing, so the way back would only repeat the cut.
    auto shape = std::make_shared<GivenOutline>(
        std::vector<PolylineContour>{{Points{{0, 0}, {10, 0}}, true}});
    setMilling(*shape);
    EXPECT_EQ(section(exportOne(shape)),
              "; Shape line_0001 line\n"
              "; Tool 2.00mm, depth 1.00mm\n"
              "M3 P0 S12000\n"
              "G0 X0.000 Y-0.000\n"
              "; Pass 1/1 Z-1.000\n"
              "G1 Z-1.000 F250.000\n"
              "G1 X10.000 Y-0.000 F800.000\n"
              "G0 Z5.000\n");
}

TEST(ShapeProgramWriter, RoundedOpenPathIsCutWithTrueArcs) {
    auto path = std::make_shared<FakePathItem>("path_0001", Points{{0, 0}, {50, 0}, {50, 50}},
                                               std::vector<double>{0, 5, 0}, false);
    setMilling(*path);
    // Set after setMilling, which would overwrite it. The half checks rounding: 12000.5 is written
    // as S12001.
    path->machining.spindleRpm = 12000.5;
    EXPECT_EQ(section(exportOne(path)),
              "; Shape path_0001 path\n"
              "; Tool 2.00mm, depth 1.00mm\n"
              "; Rounded path exported with G2/G3 arcs\n"
              "M3 P0 S12001\n"
              "G0 X0.000 Y-0.000\n"
              "; Pass 1/1 Z-1.000\n"
              "G1 Z-1.000 F250.000\n"
              "G1 X45.000 Y-0.000 F800.000\n"
              "G2 X50.000 Y-5.000 I0.000 J-5.000 F800.000\n"
              "G1 X50.000 Y-50.000 F800.000\n"
              "G0 Z5.000\n");
}

TEST(ShapeProgramWriter, RoundedPathWithTabsIsSampledAndLifted) {
    auto path = std::make_shared<FakePathItem>("path_0001", Points{{0, 0}, {50, 0}, {50, 50}},
                                               std::vector<double>{0, 5, 0}, false);
    setMilling(*path, 2, 3, 3);
    // The tab is 6 mm wide around x = 20, so the tool rises at 17 and comes down at 23. A lift of
    // 1 from the depth of 3 gives Z-2.
    path->machining.contourTabsMm = {{20, 0}};
    const std::string program = exportOne(path);
    // The newline in front limits the search to commands; a comment that mentions G2 or G3 doesn't
    // match.
    EXPECT_EQ(program.find("\nG2 "), std::string::npos);
    EXPECT_EQ(program.find("\nG3 "), std::string::npos);
    EXPECT_NE(program.find("; Tabs: 1, width 6.00mm, lift 1.00mm\n"), std::string::npos);
    EXPECT_NE(program.find("G1 X17.000 Y0.000 F800.000\nG1 Z-2.000 F250.000\n"
                           "G1 X23.000 Y0.000 F800.000\nG1 Z-3.000 F250.000\n"),
              std::string::npos);
}

TEST(ShapeProgramWriter, RoundedRectangleWithTabsHasNoTabComments) {
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(50, 50), 40, 20, 5);
    setMilling(*rect, 6, 2, 1);
    // The top side is at 50 - 10 = 40, and the tool radius of 3 moves the path to 43.
    rect->machining.contourTabsMm = {{50, 43}};  // on the inside path's top side
    const std::string program = exportOne(rect);
    EXPECT_NE(program.find("; Rounded corners exported with sampled G1 moves\n"),
              std::string::npos);
    EXPECT_EQ(program.find("; Tabs"), std::string::npos);
    EXPECT_EQ(program.find("\nG2 "), std::string::npos);
    // Lifted by 1 mm over the tab on each of the two passes: to 0 on the
    // first, to -1 on the second.
    EXPECT_EQ(count(program, "G1 Z0.000 F250.000\n"), 1);
    // The first pass plunges to -1, rises to 0 and returns to -1; the second plunges to -2, rises
    // to -1 and returns to -2. That makes three moves to -1 and two to -2.
    EXPECT_EQ(count(program, "G1 Z-1.000 F250.000\n"), 3);
    EXPECT_EQ(count(program, "G1 Z-2.000 F250.000\n"), 2);
}

TEST(ShapeProgramWriter, GenericProfileWithTabsAnnouncesThemOnEveryPass) {
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 10);
    setMilling(*circle, 2, 2, 1);
    // On the path inside the circle: radius 10 less the tool radius of 1.
    circle->machining.contourTabsMm = {{9, 0}};
    const std::string program = exportOne(circle);
    EXPECT_NE(program.find("M3 P0 S12000\n; Tabs: 1, width 6.00mm, lift 1.00mm\n"),
              std::string::npos);
    // A depth of 2 in steps of 1 makes two passes, each with its own notice, while the summary
    // with width and lift stands once after the spindle start.
    EXPECT_EQ(count(program, "; Tabs active on this pass\n"), 2);
    EXPECT_NE(program.find("; Pass 2/2 Z-2.000\n; Tabs active on this pass\n"), std::string::npos);
}

TEST(ShapeProgramWriter, ShapesThatYieldNothingSaySo) {
    // A tool radius of 3 doesn't fit into a circle of radius 2.
    auto tiny = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 2);
    setMilling(*tiny, 6);
    EXPECT_EQ(section(exportOne(tiny)), "; Skip circle_0001: no toolpath\n");

    // Coordinates that are no finite number are never written.
    const double inf = std::numeric_limits<double>::infinity();
    // The two finite points alone would still make a line, so the skip line shows that one bad
    // point rules out the whole contour.
    auto broken = std::make_shared<GivenOutline>(
        std::vector<PolylineContour>{{Points{{0, 0}, {inf, 5}, {10, 0}}, false}});
    setMilling(*broken);
    const std::string program = exportOne(broken);
    EXPECT_EQ(section(program), "; Skip line_0001: no valid contour\n");
    EXPECT_EQ(program.find("inf"), std::string::npos);

    // A damaged rotation leaves the rectangle without any usable contour.
    auto rect = std::make_shared<RectItem>("rect_0003", QPointF(10, 10), 20, 10, 0,
                                           std::numeric_limits<double>::quiet_NaN());
    setMilling(*rect);
    const std::string damaged = exportOne(rect);
    // rfind with position 0 tests for a prefix. The words after "no" are left open, as either
    // reason for skipping would do.
    EXPECT_EQ(section(damaged).rfind("; Skip rect_0003: no ", 0), 0u) << damaged;
    EXPECT_EQ(damaged.find("nan"), std::string::npos);
}

// Two overlapping letter outlines whose inside paths start `gap` mm apart.
std::string overlappingLetters(double gap) {
    // Two squares of side 10, the second shifted by `gap` in x. Their inside paths are shifted by
    // the same amount, so the gap between the end of one cut and the start of the next is `gap`
    // too.
    auto text = std::make_shared<FakeTextItem>(
        "text_0001", std::vector<Points>{squarePolygon({0, 0}, 10), squarePolygon({gap, 0}, 10)});
    setMilling(*text);
    text->machining.area = CutArea::contour;
    return section(exportOne(text));
}

TEST(ShapeProgramWriter, SmallGapIsBridgedAtDepthLargerOneAsksTheLinkTest) {
    // 0.04 mm: within the link tolerance, the next cut's feed move closes it.
    const std::string near = overlappingLetters(0.04);
    // The section holds neither the header's lift nor the footer's, so these counts are the
    // retracts and plunges of the cuts alone.
    EXPECT_EQ(count(near, "G0 Z5.000\n"), 1) << near;
    EXPECT_EQ(count(near, "G1 Z-1.000"), 1) << near;
    // 0.06 mm: the link would run where the letters overlap, which counts as
    // outside the even-odd fill, so the tool retracts and plunges again.
    const std::string far = overlappingLetters(0.06);
    EXPECT_EQ(count(far, "G0 Z5.000\n"), 2) << far;
    EXPECT_EQ(count(far, "G1 Z-1.000"), 2) << far;
}

TEST(MillingProgramOrder, FixedDirectionIsNeverReversed) {
    // Seen from (11, 0) the far end of the line is the nearer one, 1 away against 11. The free
    // program is turned round to start there; the fixed one has to keep its order.
    const ContourProgram fixed{{{0, 0}, {10, 0}}, false, true};
    EXPECT_EQ(orientMillingProgramToward(fixed, {11, 0}).points, fixed.points);
    const ContourProgram free{{{0, 0}, {10, 0}}, false, false};
    EXPECT_EQ(orientMillingProgramToward(free, {11, 0}).points, (Points{{10, 0}, {0, 0}}));
    const ContourProgram square{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, true};
    // A closed contour may still change its starting point, which doesn't alter the direction of
    // the cut. The vertex nearest to (9, 11) is (10, 10), and the flag has to survive the change.
    const ContourProgram started = orientMillingProgramToward(square, {9, 11});
    EXPECT_EQ(started.points.front(), QPointF(10, 10));
    EXPECT_TRUE(started.fixedDirection);
}

TEST(MillingProgramOrder, NearestFirstFromWhereTheLastOneEnded) {
    const std::vector<ContourProgram> programs{{{{30, 0}, {40, 0}}, false, false},
                                               {{{0, 0}, {10, 0}}, false, false},
                                               {{{25, 0}, {15, 0}}, false, false}};
    ContourLinkCache cache;
    // From (0, 0) the second program starts at once and ends at x = 10. The third is then nearest
    // by its far end, 5 away, so it is reversed and runs from 15 to 25. The first follows at 30.
    // With no context given, distance alone decides here.
    const auto ordered = orderMillingProgramsForPass(programs, nullptr, cache, {0, 0}, 0.05);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].points, (Points{{0, 0}, {10, 0}}));
    EXPECT_EQ(ordered[1].points, (Points{{15, 0}, {25, 0}}));
    EXPECT_EQ(ordered[2].points, (Points{{30, 0}, {40, 0}}));
}

// The choice checks only the links that can change it, yet chooses as the
// plain scan that evaluates every candidate in list order: candidates free
// of a link check, links across a hole or too near the wall, near-ties just
// under and over a micrometre, the 20 mm reach, with and without a context.
TEST(MillingProgramOrder, ChoosesAsTheScanOverEveryCandidate) {
    ContourLinkContext context;
    context.polygons = {squarePolygon({0, 0}, 40), squarePolygon({15, 15}, 10)};
    for (const auto& p : context.polygons) {
        context.polygonBounds.push_back(boundsOfPoints(p));
    }
    context.clearanceMm = 1;
    context.insideFill = true;
    // Comes after the polygons, bounds and clearance are set, since the index is built from what
    // the context holds at that moment.
    indexContourLinkContext(context);
    // Twelve distances, several of them tiny steps apart around 0.05, 3 and 20, so that candidates
    // often nearly tie or sit right at a limit.
    const std::vector<double> reach{0,        0.03,     0.05, 0.05 + 4e-7, 3,  3 + 5e-7,
                                    3 + 1e-6, 3 + 2e-6, 8,    19.9999995,  20, 25};
    std::uint32_t seed = 12345;
    // Gives the same numbers on each run. The product wraps at 32 bits, as unsigned arithmetic
    // does, and the upper 24 bits divided by 2^24 give a value from 0 up to but not including
    // `scale`. That is why next(12) is a valid index into the twelve distances.
    auto next = [&seed](double scale) {
        seed = seed * 1664525u + 1013904223u;
        return scale * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    int linked = 0, lifted = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const QPointF position(next(40), next(40));
        std::vector<ContourProgram> remaining;
        const int count = 1 + trial % 12;
        for (int k = 0; k < count; ++k) {
            const double distance = reach[static_cast<std::size_t>(next(12))];
            const double angle = next(2 * M_PI);
            const QPointF start = position + distance * QPointF(std::cos(angle), std::sin(angle));
            // The direction is fixed, so the program can't be turned round and its start stays at
            // the chosen distance.
            remaining.push_back({{start, start + QPointF(1, 0)}, false, true});
        }
        const ContourLinkContext* used = trial % 5 == 0 ? nullptr : &context;
        // Separate caches, so that the choice can't draw on links the plain scan has already
        // checked, and so that their sizes can be compared below.
        ContourLinkCache plainCache, cache;
        std::size_t expected = 0;
        MillingProgramCandidate best =
            evaluateMillingProgramCandidate(remaining[0], used, plainCache, position, 0.05);
        for (std::size_t k = 1; k < remaining.size(); ++k) {
            MillingProgramCandidate c =
                evaluateMillingProgramCandidate(remaining[k], used, plainCache, position, 0.05);
            // A linkable candidate beats one that isn't, however near. Between two of the same
            // kind the later one wins only if it is nearer by more than kNearTieMm, so the earlier
            // one in the list keeps a near tie and the order of the list matters.
            if ((c.linkable && !best.linkable) ||
                (c.linkable == best.linkable && c.distanceMm + kNearTieMm < best.distanceMm)) {
                expected = k;
                best = std::move(c);
            }
        }
        const IndexedMillingProgramCandidate chosen =
            selectNextMillingProgram(remaining, used, cache, position, 0.05);
        ASSERT_EQ(chosen.index, expected) << "trial " << trial;
        EXPECT_EQ(chosen.candidate.distanceMm, best.distanceMm);
        EXPECT_EQ(chosen.candidate.linkable, best.linkable);
        EXPECT_EQ(chosen.candidate.program.points, best.program.points);
        // The choice may not store more link results than the full scan did.
        EXPECT_LE(cache.size(), plainCache.size());
        (best.linkable ? linked : lifted) += 1;
    }
    // Both kinds of choice occur often enough to mean something.
    EXPECT_GT(linked, 100);
    EXPECT_GT(lifted, 50);
}

TEST(ContourLink, CacheKeyIsTheSameBothWays) {
    // Coordinates are rounded to hundredths of a millimetre, 1.234 to 123 and 5.678 to 568, and
    // the ends are put in one order. A link and its reverse thus share an entry, and so do links
    // whose ends round to the same hundredths.
    EXPECT_EQ(contourLinkCacheKey({1.234, 5.678}, {0.5, 2}), (ContourLinkKey{50, 200, 123, 568}));
    EXPECT_EQ(contourLinkCacheKey({0.5, 2}, {1.234, 5.678}), (ContourLinkKey{50, 200, 123, 568}));
}

TEST(ContourLink, LinkMustStayInsideTheFillAndClearOfTheEdges) {
    ContourLinkContext context;
    context.polygons = {squarePolygon({0, 0}, 20), squarePolygon({8, 8}, 4)};
    for (const auto& p : context.polygons) {
        // The first and third points of the square are opposite corners, so they span its bounds.
        context.polygonBounds.push_back(QRectF(p[0], p[2]));
    }
    context.clearanceMm = 1;
    context.insideFill = true;
    // At x = 2 the link is 2 from the outer edge and 6 from the hole, which spans 8 to 12; both
    // exceed the clearance of 1.
    EXPECT_TRUE(isContourLinkSegmentSafe({2, 2}, {2, 18}, context));
    EXPECT_FALSE(isContourLinkSegmentSafe({2, 2}, {18, 18}, context)) << "crosses the hole";
    EXPECT_FALSE(isContourLinkSegmentSafe({0.5, 2}, {0.5, 18}, context)) << "too near the edge";
    // A link of no length is judged by its one point, which lies clear of the edges here.
    EXPECT_TRUE(isContourLinkSegmentSafe({2, 2}, {2, 2}, context));
}

TEST(ShapeProgramWriter, FreePathsAreCutFromTheirCornersAndArcs) {
    struct Case {
        const char* name;
        std::vector<double> radii;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"rounded corner",
         {0, 5, 0},
         "; Shape path_0001 path\n"
         "; Tool 2.00mm, depth 1.00mm\n"
         "; Rounded path exported with G2/G3 arcs\n"
         "M3 P0 S12000\n"
         "G0 X0.000 Y-0.000\n"
         "; Pass 1/1 Z-1.000\n"
         "G1 Z-1.000 F250.000\n"
         "G1 X45.000 Y-0.000 F800.000\n"
         "G2 X50.000 Y-5.000 I0.000 J-5.000 F800.000\n"
         "G1 X50.000 Y-50.000 F800.000\n"
         "G0 Z5.000\n"},
        {"sharp corner",
         {},
         "; Shape path_0001 path\n"
         "; Tool 2.00mm, depth 1.00mm\n"
         "M3 P0 S12000\n"
         "G0 X0.000 Y-0.000\n"
         "; Pass 1/1 Z-1.000\n"
         "G1 Z-1.000 F250.000\n"
         "G1 X50.000 Y-0.000 F800.000\n"
         "G1 X50.000 Y-50.000 F800.000\n"
         "G0 Z5.000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathItemOptions options;
        // The option stays unset for the sharp corner, which is then cut with straight moves and
        // without the comment about arcs.
        if (!c.radii.empty()) {
            options.cornerRadiiMm = c.radii;
        }
        // Drawn through (0, 0), (50, 0), (50, 50) in the world.
        auto path = std::make_shared<PathItem>(
            "path_0001", QPointF(25, 25), Points{{-25, -25}, {25, -25}, {25, 25}}, false, options);
        setMilling(*path);
        EXPECT_EQ(section(exportOne(path)), c.expected);
    }
}

// The indexed link checks give the answers of the checks over every edge:
// links of every length and direction around the rounded outline of a path,
// a hole inside it and a forbidden area beside it, tool inside and outside.
TEST(ContourLink, IndexedChecksAnswerAsThePlainOnes) {
    PathItemOptions options;
    options.cornerRadiiMm = std::vector<double>{4, 10, 0, 6, 3};
    const PathItem path("path_0001", QPointF(60, 60),
                        {{-30, -20}, {25, -28}, {35, 10}, {0, 30}, {-28, 18}}, true, options);
    for (const bool insideFill : {true, false}) {
        ContourLinkContext plain;
        plain.polygons = ToolpathPlanner().shapeToClosedPolygons(path);
        plain.polygons.push_back(squarePolygon({55, 55}, 6));
        for (const auto& polygon : plain.polygons) {
            plain.polygonBounds.push_back(boundsOfPoints(polygon));
        }
        plain.forbiddenAreas = {{squarePolygon({100, 50}, 8), 2.5}};
        plain.forbiddenBounds = {boundsOfPoints(plain.forbiddenAreas[0].polygon)};
        plain.clearanceMm = 3.2;
        plain.insideFill = insideFill;
        // Copied before the index is built, so `plain` stays without one and the two contexts
        // differ in nothing else.
        ContourLinkContext indexed = plain;
        indexContourLinkContext(indexed);
        int safe = 0;
        int links = 0;
        // The path spans about 30 to 95 in x and 32 to 90 in y. The grid starts and ends beyond
        // that, so links begin inside and outside the outline and some cross it.
        for (double x = 15; x <= 115; x += 3.7) {
            for (double y = 15; y <= 105; y += 4.3) {
                const QPointF a(x, y);
                for (const QPointF step :
                     {QPointF(0.4, 0.1), QPointF(6.5, -3), QPointF(-2, 19.5), QPointF(14, 14)}) {
                    const bool expected = isContourLinkSegmentSafe(a, a + step, plain);
                    ASSERT_EQ(isContourLinkSegmentSafe(a, a + step, indexed), expected)
                        << "link from " << x << ", " << y;
                    safe += expected ? 1 : 0;
                    ++links;
                }
            }
        }
        // Both answers occur often enough to mean something.
        EXPECT_GT(safe, links / 10);
        EXPECT_LT(safe, links * 9 / 10);
    }
}

}  // namespace
}  // namespace quarv
