/*
 * Checks contour programs made of lines and arcs, for rounded rectangles and open rounded paths,
 * and the sampling that turns arcs into points. Rectangle tests either go through ToolpathPlanner,
 * where the clearance follows from the machining settings, or call
 * buildRoundedRectArcProgramForClearance with the clearance given. outlineOf boils a program down
 * to the few sizes that can be worked out by hand. Shapes are laid out with y down and jobs are
 * written with y up, so a turn changes sense between the two.
 */
#include "cam/arc_programs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cam/toolpath_planner.h"
#include "fake_shapes.h"
#include "shapes/rect_item.h"
#include "support/expect_near.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

using testing::expectNear;

// A job about `origin` with no other shapes.
GcodeJob jobAbout(QPointF origin = {}) {
    // Static, so the list outlives the returned job even if the job keeps only a reference to it.
    static const ShapeList none;
    return {none, origin};
}

// A cornerRadius of 0 means that the program had no arc.
struct Outline {
    QRectF bounds;
    double cornerRadius = 0;
};

// Bounds of the program's end points and the radius of its first arc.
Outline outlineOf(const ArcContourProgram& program) {
    Points ends;
    Outline outline;
    for (const ArcContourSegment& s : program.segments) {
        ends.push_back(s.end);
        // Zero doubles as "no arc found yet", so later arcs do not overwrite the first one's
        // radius.
        if (s.isArc() && outline.cornerRadius == 0) {
            outline.cornerRadius = std::hypot(s.end.x() - s.center->x(), s.end.y() - s.center->y());
        }
    }
    // End points are enough for a rounded rectangle: its arcs meet the straight sides where they
    // are tangent, so no arc bulges past the box around those points.
    outline.bounds = boundsOfPoints(ends);
    return outline;
}

// With the contour allowance at 0, the tool centre keeps the tool radius plus the stock from the
// outline: 3 + 0.2 = 3.2 mm by default.
MachiningSettings rectSettings(CutArea area, double stock = 0.2) {
    MachiningSettings m;
    m.area = area;
    m.toolDiameterMm = 6;
    m.stockAllowanceMm = stock;
    m.contourAllowanceMm = 0;
    return m;
}

TEST(RoundedRectArcProgram, RoundedRectangleInsideAndOutside) {
    RectItem rect("rect_0001", QPointF(0, 0), 40, 20, 5);
    ToolpathPlanner planner;

    // Inside, the 3.2 mm comes off each side and off the radius: 40 - 6.4 = 33.6, 20 - 6.4 = 13.6
    // and 5 - 3.2 = 1.8. Four sides and four corners make the eight segments.
    const auto inside =
        planner.buildRoundedRectArcProgram(rect, rectSettings(CutArea::contour), jobAbout());
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->segments.size(), 8u);
    const Outline in = outlineOf(*inside);
    EXPECT_NEAR(in.bounds.width(), 33.6, 1e-9);
    EXPECT_NEAR(in.bounds.height(), 13.6, 1e-9);
    EXPECT_NEAR(in.cornerRadius, 1.8, 1e-9);

    // Outside, the same 3.2 mm is added: 40 + 6.4 = 46.4, 20 + 6.4 = 26.4 and 5 + 3.2 = 8.2.
    const auto outside =
        planner.buildRoundedRectArcProgram(rect, rectSettings(CutArea::contourOutside), jobAbout());
    ASSERT_TRUE(outside);
    const Outline out = outlineOf(*outside);
    EXPECT_NEAR(out.bounds.width(), 46.4, 1e-9);
    EXPECT_NEAR(out.bounds.height(), 26.4, 1e-9);
    EXPECT_NEAR(out.cornerRadius, 8.2, 1e-9);

    // Only contour cuts get such a program; a pocket is turned down.
    EXPECT_FALSE(
        planner.buildRoundedRectArcProgram(rect, rectSettings(CutArea::pocket), jobAbout()));
}

TEST(RoundedRectArcProgram, SharpRectangleGetsArcsOnlyOutside) {
    RectItem rect("rect_0001", QPointF(0, 0), 40, 20);
    // The first flag asks for a clockwise program, the second for the inside. Outside a sharp
    // corner the tool centre swings about the corner itself, so the radius is the clearance, 0 +
    // 3.
    const auto outside =
        buildRoundedRectArcProgramForClearance(false, false, rectWorldMapping(), rect, 3);
    ASSERT_TRUE(outside);
    EXPECT_TRUE(outside->hasArc());
    EXPECT_NEAR(outlineOf(*outside).cornerRadius, 3, 1e-9);
    // Inside, a radius of 0 has nothing left to shrink, so the corners stay sharp and only the
    // four sides remain.
    const auto inside =
        buildRoundedRectArcProgramForClearance(false, true, rectWorldMapping(), rect, 3);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->segments.size(), 4u);
    EXPECT_FALSE(inside->hasArc());
}

TEST(RoundedRectArcProgram, FullyRoundedSquareKeepsOnlyItsArcs) {
    RectItem square("rect_0001", QPointF(0, 0), 20, 20, 10);
    // The inset square is 20 - 6 = 14 mm wide with a radius of 10 - 3 = 7 mm, so the straight runs
    // are 14 - 2 * 7 = 0 long and must be left out rather than written as empty moves.
    const auto program =
        buildRoundedRectArcProgramForClearance(false, true, rectWorldMapping(), square, 3);
    ASSERT_TRUE(program);
    ASSERT_EQ(program->segments.size(), 4u);
    for (const ArcContourSegment& s : program->segments) {
        EXPECT_TRUE(s.isArc());
    }
}

TEST(RoundedRectArcProgram, CollapsedRectangleGivesNoProgram) {
    RectItem rect("rect_0001", QPointF(0, 0), 6, 20);
    // A 6 mm width less twice 3 mm is nothing. At 2.9999999 a sliver of 0.0000002 mm is left,
    // which still counts as collapsed, while 2.99 leaves 0.02 mm and gives a program.
    EXPECT_FALSE(buildRoundedRectArcProgramForClearance(false, true, rectWorldMapping(), rect, 3));
    EXPECT_FALSE(
        buildRoundedRectArcProgramForClearance(false, true, rectWorldMapping(), rect, 2.9999999));
    EXPECT_TRUE(
        buildRoundedRectArcProgramForClearance(false, true, rectWorldMapping(), rect, 2.99));
}

TEST(RoundedRectArcProgram, DirectionSetsTheTurnSeenFromAbove) {
    RectItem rect("rect_0001", QPointF(100, 600), 40, 20, 5);
    ToolpathPlanner planner;
    for (CutDirection direction : {CutDirection::climb, CutDirection::conventional}) {
        MachiningSettings m = rectSettings(CutArea::contour);
        m.direction = direction;
        // Off-centre shape and origin make a mix-up of the axes show. The start is x = 100 - 20 +
        // 3.2 + 1.8 = 85, and y = 650 - (600 - 10 + 3.2) = 56.8.
        const auto program = planner.buildRoundedRectArcProgram(rect, m, jobAbout(QPointF(0, 650)));
        ASSERT_TRUE(program);
        Points starts;
        for (const ArcContourSegment& s : program->segments) {
            starts.push_back(s.start);
            if (s.isArc()) {
                // Machine y points up: counter-clockwise is a positive area.
                EXPECT_EQ(*s.clockwise, direction == CutDirection::conventional);
            }
        }
        // The start points alone form a polygon that runs the same way as the contour, so the sign
        // of its area gives the direction independently of the arcs' own flags.
        EXPECT_EQ(signedArea(starts) > 0, direction == CutDirection::climb);
        // The program starts at the left end of the rectangle's top side (in
        // local y), whichever way it runs.
        expectNear(program->segments.front().start, QPointF(85, 56.8));
    }
}

TEST(RoundedPathSegments, CornerBecomesLineArcLine) {
    // At a right angle the arc touches each run one radius from the corner, here 5 mm before and
    // after (50, 0).
    const PolylineWithCornerRadii path{{{0, 0}, {50, 0}, {50, 50}}, {0, 5, 0}, false};
    const auto segments = buildRoundedPathSegmentsWorld(path);
    ASSERT_EQ(segments.size(), 3u);
    expectNear(segments[0].end, {45, 0});
    EXPECT_FALSE(segments[0].center);
    expectNear(segments[1].start, {45, 0});
    expectNear(segments[1].end, {50, 5});
    ASSERT_TRUE(segments[1].center);
    expectNear(*segments[1].center, {45, 5});
    expectNear(segments[2].end, {50, 50});
    EXPECT_FALSE(segments[2].center);
}

TEST(RoundedPathSegments, RadiusIsLimitedByTheShorterRun) {
    const PolylineWithCornerRadii path{{{0, 0}, {10, 0}, {10, 50}}, {0, 30, 0}, false};
    const auto segments = buildRoundedPathSegmentsWorld(path);
    // The arc cannot reach back past the 10 mm first run, so the radius drops from 30 to 10. It
    // then starts at (0, 0) and the line before it has no length.
    ASSERT_EQ(segments.size(), 2u) << "the first run is used up entirely";
    ASSERT_TRUE(segments[0].center);
    expectNear(*segments[0].center, {0, 10});
    expectNear(segments[0].end, {10, 10});
}

TEST(RoundedPathSegments, EndPointRadiiHaveNoEffect) {
    // A radius needs a run on both sides, and the only point that has them asks for 0.
    const PolylineWithCornerRadii path{{{0, 0}, {50, 0}, {50, 50}}, {8, 0, 8}, false};
    const auto segments = buildRoundedPathSegmentsWorld(path);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_FALSE(segments[0].center);
    EXPECT_FALSE(segments[1].center);
}

TEST(RoundedPathArcProgram, MachineCoordinatesTurnTheArcClockwise) {
    testing::FakePathItem path("path_0001", {{0, 0}, {50, 0}, {50, 50}}, {0, 5, 0}, false);
    path.machining.area = CutArea::contour;
    ToolpathPlanner planner;
    const auto program =
        planner.buildRoundedPathArcProgram(path, path.machining, false, jobAbout());
    ASSERT_TRUE(program);
    ASSERT_EQ(program->segments.size(), 3u);
    const ArcContourSegment& arc = program->segments[1];
    ASSERT_TRUE(arc.isArc());
    // Machine y is origin y minus shape y, so with the origin at 0 the corner's (50, 5) becomes
    // (50, -5) and the turn is clockwise.
    expectNear(arc.start, {45, 0});
    expectNear(arc.end, {50, -5});
    expectNear(*arc.center, {45, -5});
    EXPECT_TRUE(*arc.clockwise);

    // Tabs, a closed path or a path without a rounded corner each rule the arc program out.
    EXPECT_FALSE(planner.buildRoundedPathArcProgram(path, path.machining, true, jobAbout()))
        << "tabs";
    testing::FakePathItem closed("path_0002", {{0, 0}, {50, 0}, {50, 50}}, {0, 5, 0}, true);
    EXPECT_FALSE(planner.buildRoundedPathArcProgram(closed, closed.machining, false, jobAbout()));
    testing::FakePathItem sharp("path_0003", {{0, 0}, {50, 0}, {50, 50}}, {0, 0, 0}, false);
    EXPECT_FALSE(planner.buildRoundedPathArcProgram(sharp, sharp.machining, false, jobAbout()));
}

TEST(SampleArc, NoPieceSpansMoreThanEightTenthsOfArc) {
    // The arguments are centre, clockwise flag, end and then start, which is why the first sample
    // is (10, 0).
    const auto quarter = sampleArcCncPoints({0, 0}, false, {0, 10}, {10, 0});
    ASSERT_EQ(quarter.size(), 21u);  // ceil(15.708 / 0.8) = 20 pieces
    EXPECT_EQ(quarter.front(), QPointF(10, 0));
    EXPECT_EQ(quarter.back(), QPointF(0, 10));
    for (const QPointF& p : quarter) {
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10, 1e-9);
        EXPECT_GE(p.x(), -1e-9);
        EXPECT_GE(p.y(), -1e-9);
    }
    // Clockwise from (10, 0) to (0, 10) goes the long way round.
    EXPECT_EQ(sampleArcCncPoints({0, 0}, true, {0, 10}, {10, 0}).size(), 60u);
    // Equal start and end mean a whole turn: 1.257 / 0.8 rounds up to 2 pieces, so 3 points. With
    // no radius there is still one piece, so 2 points.
    EXPECT_EQ(sampleArcCncPoints({0, 0}, false, {0.2, 0}, {0.2, 0}).size(), 3u) << "full circle";
    EXPECT_EQ(sampleArcCncPoints({0, 0}, false, {0, 0}, {0, 0}).size(), 2u);
}

TEST(ArcProgramPolyline, SamplesArcsAndDropsTheClosingRepeat) {
    RectItem rect("rect_0001", QPointF(0, 0), 20, 20, 10);
    const auto program =
        buildRoundedRectArcProgramForClearance(true, true, rectWorldMapping(), rect, 0.5);
    ASSERT_TRUE(program);
    // Radius 10 less 0.5 makes the whole contour a circle of 9.5 mm about the origin, so each
    // sampled point can be checked by its distance alone.
    const PolylineContour polyline = arcProgramToWorldPolyline(*program);
    EXPECT_TRUE(polyline.closed);
    EXPECT_NE(polyline.points.front(), polyline.points.back());
    for (const QPointF& p : polyline.points) {
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 9.5, 1e-9);
    }
    EXPECT_LT(signedArea(polyline.points), 0) << "clockwise flag";
    EXPECT_TRUE(arcProgramToWorldPolyline({}).points.empty());
}

}  // namespace
}  // namespace quarv
