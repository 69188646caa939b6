/*
 * Checks how preview contours become one continuous tool path of rapids, cuts and tab crossings,
 * and how a distance along that path becomes a tool position. Tests build a simulation from
 * hand-made previews, with shapes where V-bit or tab settings matter, and compare its segments as
 * short text lines or by their exact fields. In these expectations the tool starts above the
 * origin at Z 5, and depths given as positive numbers turn into negative Z. Two further tests call
 * the grouping of previews and the appending of a segment directly.
 */
#include "cam/toolpath_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// The default depth of 2 with a pass of 1 gives two passes, at Z -1 and -2.
ToolpathPreviewContour contourPreview(const QString& shapeId, Points points, bool closed,
                                      double depth = 2, double pass = 1) {
    ToolpathPreviewContour preview;
    preview.shapeId = shapeId;
    preview.contour = {std::move(points), closed};
    preview.toolDiameterMm = 3;
    preview.depthMm = depth;
    preview.passDepthMm = pass;
    return preview;
}

// The first point is not repeated at the end; passing the square as closed adds the side back to
// (0, 0), for 160 mm in all.
const Points kSquare{{0, 0}, {40, 0}, {40, 40}, {0, 40}};

// A compact picture of a segment list: "R" rapid, "C" cut, "T" tab, with the
// end point and Z, e.g. "C 40,0 -1".
std::vector<std::string> describe(const std::vector<SimulationSegment>& segments) {
    std::vector<std::string> lines;
    for (const SimulationSegment& s : segments) {
        // Rapid is tested before tab, so a segment with both marks would read as "R". Z is rounded
        // to whole millimetres with halves going away from zero: -0.4 reads as 0 and -1.5 as -2.
        const char* kind = s.rapid ? "R" : s.isTab ? "T" : "C";
        lines.push_back(std::string(kind) + " " + std::to_string(std::lround(s.endMm.x())) + "," +
                        std::to_string(std::lround(s.endMm.y())) + " " +
                        std::to_string(std::lround(s.endZMm)));
    }
    return lines;
}

// An empty path has no position to report, so even distance 0 gives no pose.
TEST(ToolpathSimulation, NoPreviewsGiveNoPathAndNoPose) {
    const ToolpathSimulation simulation = ToolpathSimulation::build({}, {}, QPointF(5, 5));
    EXPECT_TRUE(simulation.segments().empty());
    EXPECT_EQ(simulation.totalLengthMm(), 0);
    EXPECT_FALSE(simulation.poseAtDistance(0));
    EXPECT_FALSE(simulation.hasTabSegments());
}

// The path starts with a plunge and not a rapid, since the tool already stands above the first
// point.
TEST(ToolpathSimulation, ContourAtTheOriginIsCutPassByPassWithRapidsUp) {
    const ToolpathSimulation simulation =
        ToolpathSimulation::build({contourPreview("rect_1", kSquare, true)}, {}, QPointF(0, 0));
    EXPECT_EQ(describe(simulation.segments()),
              (std::vector<std::string>{"C 0,0 -1", "C 40,0 -1", "C 40,40 -1", "C 0,40 -1",
                                        "C 0,0 -1", "R 0,0 5", "C 0,0 -2", "C 40,0 -2",
                                        "C 40,40 -2", "C 0,40 -2", "C 0,0 -2", "R 0,0 5"}));
    // Plunges of 6 and 7 mm, two rounds of 160 mm, rapids of 6 and 7 mm.
    EXPECT_NEAR(simulation.totalLengthMm(), 6 + 160 + 6 + 7 + 160 + 7, 1e-9);
    // The running sum checks that segments follow each other without gap or overlap, which finding
    // a pose by its distance relies on.
    double distance = 0;
    for (const SimulationSegment& s : simulation.segments()) {
        EXPECT_DOUBLE_EQ(s.startDistanceMm, distance);
        EXPECT_EQ(s.toolDiameterMm, 3);
        EXPECT_FALSE(s.vBitAngleDeg);
        distance += s.lengthMm;
    }
}

// Previews of different shapes: the tool rises to Z 5 at the end of one and crosses to the next at
// that height before it plunges.
TEST(ToolpathSimulation, GroupsAreJoinedByRapidsAtTheSafeHeight) {
    const ToolpathSimulation simulation =
        ToolpathSimulation::build({contourPreview("a", {{10, 0}, {20, 0}}, false, 1, 1),
                                   contourPreview("b", {{50, 0}, {60, 0}}, false, 1, 1)},
                                  {}, QPointF(0, 0));
    EXPECT_EQ(describe(simulation.segments()),
              (std::vector<std::string>{"R 10,0 5", "C 10,0 -1", "C 20,0 -1", "R 20,0 5",
                                        "R 50,0 5", "C 50,0 -1", "C 60,0 -1", "R 60,0 5"}));
}

// Same shape id, so the way from (10, 0) to (10, 5) is a cut at full depth and not a lift, a rapid
// and a new plunge.
TEST(ToolpathSimulation, PreviewsOfOneShapeStayAtDepthBetweenContours) {
    const ToolpathSimulation simulation =
        ToolpathSimulation::build({contourPreview("a", {{0, 0}, {10, 0}}, false, 1, 1),
                                   contourPreview("a", {{10, 5}, {0, 5}}, false, 1, 1)},
                                  {}, QPointF(0, 0));
    EXPECT_EQ(
        describe(simulation.segments()),
        (std::vector<std::string>{"C 0,0 -1", "C 10,0 -1", "C 10,5 -1", "C 0,5 -1", "R 0,5 5"}));
}

TEST(ToolpathSimulation, VCarvePathsShallowerThanThePassKeepTheirOwnDepths) {
    ToolpathPreviewContour preview = contourPreview("v", {{0, 0}, {10, 0}, {20, 0}}, false, 2, 1);
    // One depth for each of the three points. All are above both pass limits, so the second pass
    // repeats the first.
    preview.pointDepthsMm = std::vector<double>{0.25, 0.5, 0.75};
    // The id matches the preview's shapeId, which is how the bit's angle and tip width reach the
    // segments.
    auto shape = std::make_shared<RectItem>("v", QPointF(10, 0), 20, 10);
    shape->machining.vBitAngleDeg = 60;
    shape->machining.vBitTipDiameterMm = 0.2;
    const ToolpathSimulation simulation =
        ToolpathSimulation::build({preview}, {shape}, QPointF(0, 0));

    std::vector<double> cutDepths;
    // Reads the exact Z values, as describe() would round 0.25 to 0. The V-bit fields are checked
    // on rapids too.
    for (const SimulationSegment& s : simulation.segments()) {
        EXPECT_EQ(s.vBitAngleDeg, 60);
        EXPECT_EQ(s.vBitTipDiameterMm, 0.2);
        if (!s.rapid) {
            cutDepths.push_back(s.endZMm);
        }
    }
    // Two passes (-1, -2), each with the plunge and two cuts.
    EXPECT_EQ(cutDepths, (std::vector<double>{-0.25, -0.5, -0.75, -0.25, -0.5, -0.75}));
    EXPECT_TRUE(simulation.segments().back().rapid);
    EXPECT_EQ(simulation.segments().back().endZMm, 5);
}

TEST(ToolpathSimulation, VCarvePassLimitsTheDepthAndSinglePointsArePlunged) {
    ToolpathPreviewContour deep = contourPreview("v", {{0, 0}, {10, 0}}, false, 2, 1);
    // Each pass cuts to the smaller of its limit and the point's own depth. Limit 1 gives -1 and
    // -1; limit 2 gives -1.5 and -2, and both of these print as -2.
    deep.pointDepthsMm = std::vector<double>{1.5, 2};
    // A single point with a depth is plunged in each pass to -0.4, printed as 0. Both previews are
    // done at one pass before the next begins, with a lift between them.
    ToolpathPreviewContour dot = contourPreview("v", {{30, 0}}, false, 2, 1);
    dot.pointDepthsMm = std::vector<double>{0.4};
    const ToolpathSimulation simulation = ToolpathSimulation::build({deep, dot}, {}, QPointF(0, 0));
    EXPECT_EQ(describe(simulation.segments()),
              (std::vector<std::string>{"C 0,0 -1", "C 10,0 -1", "R 10,0 5", "R 30,0 5", "C 30,0 0",
                                        "R 30,0 5", "R 0,0 5", "C 0,0 -2", "C 10,0 -2", "R 10,0 5",
                                        "R 30,0 5", "C 30,0 0", "R 30,0 5"}));
    EXPECT_FALSE(simulation.segments().front().vBitAngleDeg);  // no shape, no V-bit
}

TEST(ToolpathSimulation, TabsLiftTheToolAndOnlyTheCrossingIsMarked) {
    auto shape = std::make_shared<RectItem>("rect_1", QPointF(20, 20), 40, 40);
    shape->machining.area = CutArea::contour;
    // The tab's middle lies on the first side. Half the width of 6 to either side gives the
    // crossing from x 17 to x 23; the tool diameter of 3 adds nothing to it.
    shape->machining.contourTabsMm = {QPointF(20, 0)};
    shape->machining.contourTabWidthMm = 6;
    // The lift counts from the depth of the current pass: -1 + 1 = 0, then -2 + 1 = -1.
    shape->machining.contourTabLiftMm = 1;
    const ToolpathSimulation simulation = ToolpathSimulation::build(
        {contourPreview("rect_1", kSquare, true)}, {shape}, QPointF(0, 0));
    // A pass takes ten lines: the plunge, the two cuts and three tab moves along the first side,
    // three more sides, and the rapid up. The second pass therefore starts at index 10.
    const std::vector<std::string> lines = describe(simulation.segments());
    // The first pass: the rise at x 17 to Z 0, the top, the descent at x 23.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"C 0,0 -1", "C 17,0 -1", "T 17,0 0", "T 23,0 0",
                                        "T 23,0 -1", "C 40,0 -1"}));
    // The second pass rises to -1 only.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 10, lines.begin() + 15),
        (std::vector<std::string>{"C 0,0 -2", "C 17,0 -2", "T 17,0 -1", "T 23,0 -1", "T 23,0 -2"}));
    EXPECT_TRUE(simulation.hasTabSegments());

    // Without a lift the same shape has no tabs.
    shape->machining.contourTabLiftMm = 0;
    EXPECT_FALSE(
        ToolpathSimulation::build({contourPreview("rect_1", kSquare, true)}, {shape}, QPointF(0, 0))
            .hasTabSegments());
}

TEST(ToolpathSimulation, TabsSpanTheirWidthAlongCurvesAndOverTheSeam) {
    // A circle of radius 20 in 0.5 degree steps, each chord 0.17 mm long: one
    // tab on the seam (its first point), one a quarter round.
    Points circle;
    for (int k = 0; k < 720; ++k) {
        const double a = k * M_PI / 360;
        circle.emplace_back(20 * std::cos(a), 20 * std::sin(a));
    }
    // A rectangle serves here although the contour is a circle: the contour comes from the
    // preview, the tab settings from the shape.
    auto shape = std::make_shared<RectItem>("c", QPointF(), 40, 40);
    shape->machining.area = CutArea::contourOutside;
    shape->machining.contourTabsMm = {circle[0], circle[180]};
    // At 0.17 mm a chord, 6 mm covers about 34 of them, so a tab has to be measured across many
    // segments and may end within one.
    shape->machining.contourTabWidthMm = 6;
    shape->machining.contourTabLiftMm = 1;
    const ToolpathSimulation simulation =
        ToolpathSimulation::build({contourPreview("c", circle, true)}, {shape}, QPointF(0, 0));
    // Per pass: the XY length travelled at the tab top, and the rises.
    std::map<long, double> topLength;
    std::map<long, int> rises;
    for (const SimulationSegment& s : simulation.segments()) {
        if (s.rapid) {
            continue;
        }
        // Keys a pass by its tab top less the lift: a top at 0 gives -1, a top at -1 gives -2.
        // Cuts at full depth fall under a lower key, but they add no rise, so they do not disturb
        // the counts.
        const long pass = std::lround(s.endZMm - 1);
        // Equal start and end Z leaves out the vertical moves at a tab's ends, so that only the
        // crossing is measured.
        if (s.isTab && s.startZMm == s.endZMm) {
            EXPECT_TRUE(s.endZMm == 0 || s.endZMm == -1) << s.endZMm;
            topLength[pass] += std::hypot(s.endMm.x() - s.startMm.x(), s.endMm.y() - s.startMm.y());
        }
        rises[pass] += s.endZMm > s.startZMm ? 1 : 0;
    }
    // The seam's tab is entered from above at its top: only the other one
    // and the seam's second half rise from the depth.
    EXPECT_EQ(topLength.size(), 2u);
    for (const auto& [pass, length] : topLength) {
        // Two tabs of 6 mm each. The seam's tab adds up from 3 mm at the start of the round and 3
        // mm at its end.
        EXPECT_NEAR(length, 12, 1e-9) << pass;
        EXPECT_EQ(rises[pass], 2) << pass;
    }
    // The rapid to the seam, then the plunge, which stops at the tab top.
    ASSERT_TRUE(simulation.segments()[0].rapid);
    EXPECT_EQ(simulation.segments()[1].endZMm, 0);
}

TEST(ToolpathSimulation, TinyMovesAppendNothing) {
    // The move is 0.0000005 mm long with no change in Z. The distance passed in, 7, has to come
    // back unchanged, or the segments after it would start at the wrong distance.
    std::vector<SimulationSegment> segments;
    EXPECT_EQ(appendSimulationSegment(segments, QPointF(1, 1), QPointF(1, 1.0000005), 7, -1, -1, 3,
                                      false),
              7);
    EXPECT_TRUE(segments.empty());
}

TEST(ToolpathSimulation, ConsecutivePreviewsOfAShapeFormOneGroup) {
    auto a = std::make_shared<RectItem>("a", QPointF(), 10, 10);
    // One point without point depths is no path to follow, so this preview is dropped. The single
    // point in the V-carve test has a depth and is kept.
    ToolpathPreviewContour lone = contourPreview("a", {{1, 1}}, false);
    const std::vector<ToolpathPreviewContour> previews{
        contourPreview("a", {{0, 0}, {1, 0}}, false, 3, 1.5),
        contourPreview("a", {{0, 1}, {1, 1}}, false, 9, 9),
        lone,
        contourPreview("a", {}, false),
        contourPreview("b", {{5, 0}, {6, 0}}, false),
        contourPreview("a", {{0, 2}, {1, 2}}, false)};
    // The groups hold pointers into `previews`, so that vector must outlive them and must not be
    // resized meanwhile.
    const std::vector<ShapeSimulationGroup> groups = groupPreviewsByShape(previews, {a});
    // The dropped previews open no group of their own. The last preview has the id "a" again but
    // comes after "b", so it starts a third group and does not join the first.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].shapeId, "a");
    EXPECT_EQ(groups[0].previews,
              (std::vector<const ToolpathPreviewContour*>{&previews[0], &previews[1]}));
    // The depths come from the group's first preview, 3 and 1.5, not from the 9 and 9 of its
    // second.
    EXPECT_EQ(groups[0].depthMm, 3);
    EXPECT_EQ(groups[0].passDepthMm, 1.5);
    EXPECT_EQ(groups[0].shape, a);
    EXPECT_EQ(groups[1].shapeId, "b");
    // No shape with the id "b" was passed in, so the group is kept with a null shape, which users
    // of a group must expect.
    EXPECT_EQ(groups[1].shape, nullptr);
    EXPECT_EQ(groups[2].shapeId, "a");
    EXPECT_EQ(groups[2].previews.size(), 1u);
}

TEST(ToolpathSimulation, PoseInterpolatesAndWrapsAroundTheTotal) {
    const ToolpathSimulation simulation = ToolpathSimulation::build(
        {contourPreview("a", {{0, 0}, {10, 0}}, false, 1, 1)}, {}, QPointF(0, 0));
    // Plunge 6, cut 10, rapid up 6.
    ASSERT_DOUBLE_EQ(simulation.totalLengthMm(), 22);
    struct Case {
        double distance;
        QPointF position;
        double z;
    };
    // Distance 3 is halfway down the plunge, 5 - 3 = 2, and 19 is 3 mm up the last rapid, -1 + 3 =
    // 2. Distances outside the path wrap by its length of 22: 30.5 - 22 and -13.5 + 22 are both
    // 8.5, which is 2.5 mm into the cut. NaN and infinity cannot be wrapped and give the start.
    for (const Case& c :
         {Case{0, {0, 0}, 5}, Case{3, {0, 0}, 2}, Case{6, {0, 0}, -1}, Case{8.5, {2.5, 0}, -1},
          Case{19, {10, 0}, 2}, Case{22 + 8.5, {2.5, 0}, -1}, Case{-13.5, {2.5, 0}, -1},
          Case{NAN, {0, 0}, 5}, Case{INFINITY, {0, 0}, 5}}) {
        const std::optional<ToolPose> pose = simulation.poseAtDistance(c.distance);
        ASSERT_TRUE(pose) << c.distance;
        EXPECT_NEAR(pose->positionMm.x(), c.position.x(), 1e-9) << c.distance;
        EXPECT_NEAR(pose->positionMm.y(), c.position.y(), 1e-9) << c.distance;
        EXPECT_NEAR(pose->zMm, c.z, 1e-9) << c.distance;
        EXPECT_EQ(pose->toolDiameterMm, 3);
    }
}

}  // namespace
}  // namespace quarv
