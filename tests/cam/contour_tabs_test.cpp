/*
 * Checks how tab positions become stretches along a contour, and how the contour is then written
 * as G-code with the tool raised over them. The cut helper runs both steps in that order and
 * returns the program with the position and height the writer left behind. The span table tries
 * the first step alone on a square, measured in millimetres from the contour's first point. The
 * last test covers which shapes count as having tabs at all.
 */
#include "cam/contour_tabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shapes/rect_item.h"

namespace quarv {
namespace {

// The two rates differ so that the F word in the expected text tells XY moves (800) from Z moves
// (250).
MachiningSettings tabSettings(double width = 6, double lift = 1) {
    MachiningSettings m;
    m.contourTabWidthMm = width;
    m.contourTabLiftMm = lift;
    m.feedRateMmMin = 800;
    m.plungeRateMmMin = 250;
    return m;
}

struct Cut {
    std::string program;
    QPointF position;
    double z = 0;
};

// position and currentZ are copies that the writer updates. They are returned so that a test can
// check where the tool ended.
Cut cut(const std::vector<QPointF>& points, bool closed, double z, const std::vector<QPointF>& tabs,
        const MachiningSettings& m, QPointF position, double currentZ) {
    GcodeOutput out;
    const auto spans = tabSpansOnContour(points, closed, tabs, m.contourTabWidthMm);
    writeContourWithTabs(out, points, closed, spans, z, m, position, currentZ);
    return {out.toString(), position, currentZ};
}

TEST(ContourTabs, TabIsCrossedWithVerticalLiftsAtItsEnds) {
    // The tab lies 0.5 mm off the line and is projected to x 10, so it covers 7 .. 13. Its top is
    // -3 + 1 = -2. The tool is already at the start and at depth, so no approach is written.
    EXPECT_EQ(cut({{0, 0}, {20, 0}}, false, -3, {{10, 0.5}}, tabSettings(), {0, 0}, -3).program,
              "G1 X7.000 Y0.000 F800.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X13.000 Y0.000 F800.000\n"
              "G1 Z-3.000 F250.000\n"
              "G1 X20.000 Y0.000 F800.000\n");
}

TEST(ContourTabs, TabTopNeverRisesAboveTheStock) {
    EXPECT_EQ(tabTopZ(-3, 1), -2);
    EXPECT_EQ(tabTopZ(-1, 1), 0);
    // -1 + 5 would be 4, which is capped at the stock surface, Z 0.
    EXPECT_EQ(tabTopZ(-1, 5), 0);
}

TEST(ContourTabs, TabRunsOnAroundACornerWithoutDescending) {
    // Width 6 around the corner (20, 0): 3 mm before it and 3 mm after it.
    EXPECT_EQ(
        cut({{0, 0}, {20, 0}, {20, 20}}, false, -3, {{20, 0}}, tabSettings(), {0, 0}, -3).program,
        "G1 X17.000 Y0.000 F800.000\n"
        "G1 Z-2.000 F250.000\n"
        "G1 X20.000 Y0.000 F800.000\n"
        "G1 X20.000 Y3.000 F800.000\n"
        "G1 Z-3.000 F250.000\n"
        "G1 X20.000 Y20.000 F800.000\n");
}

TEST(ContourTabs, TabOverTheSeamOfAClosedContourSpansBothEnds) {
    // Entered at the tab's top, the tool stays there to the end of the
    // contour, where the same tab began.
    const Cut c =
        cut({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true, -3, {{1, 0}}, tabSettings(), {0, 0}, -2);
    // Width 6 around x 1 would cover -2 .. 4. The contour is 80 mm round, so the part before the
    // start wraps to 78 .. 80 and begins at (0, 2) on the last side.
    EXPECT_EQ(c.program,
              "G1 X4.000 Y0.000 F800.000\n"
              "G1 Z-3.000 F250.000\n"
              "G1 X20.000 Y0.000 F800.000\n"
              "G1 X20.000 Y20.000 F800.000\n"
              "G1 X0.000 Y20.000 F800.000\n"
              "G1 X0.000 Y2.000 F800.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X0.000 Y0.000 F800.000\n");
    EXPECT_EQ(c.position, QPointF(0, 0));
    EXPECT_EQ(c.z, -2);
}

TEST(ContourTabs, ToolReachesTheContourStartAndDepthFirst) {
    // The plunge comes first, at the old position, and the move to the start is then cut at depth.
    // A caller that must not cut there has to bring the tool over the start beforehand.
    EXPECT_EQ(cut({{5, 0}, {20, 0}}, false, -3, {}, tabSettings(), {0, 0}, 5).program,
              "G1 Z-3.000 F250.000\n"
              "G1 X5.000 Y0.000 F800.000\n"
              "G1 X20.000 Y0.000 F800.000\n");
}

TEST(ContourTabs, ZeroLengthContourWritesNothing) {
    // Not even the plunge from 5 to -3 is written, although a tab sits on the point.
    EXPECT_EQ(cut({{5, 0}, {5, 0}}, false, -3, {{5, 0}}, tabSettings(), {0, 0}, 5).program, "");
}

TEST(ContourTabs, TabReachingTheEndOfAnOpenContourLeavesTheToolOnTop) {
    // Width 6 around x 18 covers 15 .. 21, cut short at the end at 20.
    const Cut c = cut({{0, 0}, {20, 0}}, false, -3, {{18, 0}}, tabSettings(), {0, 0}, -3);
    EXPECT_EQ(c.program,
              "G1 X15.000 Y0.000 F800.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X20.000 Y0.000 F800.000\n");
    // The caller learns from this height that the tool is still on the tab and not at depth.
    EXPECT_EQ(c.z, -2);
}

// The expected pairs are start and end distances along the contour, in ascending order even when
// the tabs are listed the other way round.
struct SpanCase {
    const char* what;
    bool closed;
    std::vector<QPointF> tabs;
    double width;
    std::vector<std::pair<double, double>> expected;
};

class TabSpanTest : public ::testing::TestWithParam<SpanCase> {};

// A 100 mm square from (0, 0), 400 mm round when closed, 300 mm when open.
TEST_P(TabSpanTest, StretchesAlongTheContour) {
    const SpanCase& c = GetParam();
    const std::vector<QPointF> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const auto spans = tabSpansOnContour(square, c.closed, c.tabs, c.width);
    ASSERT_EQ(spans.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_NEAR(spans[i].startMm, c.expected[i].first, 1e-9) << c.what;
        EXPECT_NEAR(spans[i].endMm, c.expected[i].second, 1e-9) << c.what;
    }
}

// For the open case at (1, 100) the tab centre is 299 mm along, so 296 .. 302 is cut to 296 ..
// 300. The off-contour cases bracket how far a tab may lie from the contour: 1 mm passes for width
// 2 and 3.5 mm for width 10, so the limit grows with the width, but less than in proportion.
// Stretches 47 .. 53 and 53 .. 59 only touch, and still merge.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabSpanTest,
    ::testing::Values(SpanCase{"middle of a side", true, {{50, 0.5}}, 6, {{47, 53}}},
                      SpanCase{"on a vertex", true, {{100, 0}}, 6, {{97, 103}}},
                      SpanCase{"round a corner", true, {{99, -1}}, 6, {{96, 102}}},
                      SpanCase{"over the seam", true, {{1, 0}}, 6, {{0, 4}, {398, 400}}},
                      SpanCase{"on the seam", true, {{0, 0}}, 6, {{0, 3}, {397, 400}}},
                      SpanCase{"longer than the contour", true, {{50, 0}}, 500, {{0, 400}}},
                      SpanCase{"open: cut short at the start", false, {{1, 0}}, 6, {{0, 4}}},
                      SpanCase{"open: cut short at the end", false, {{1, 100}}, 6, {{296, 300}}},
                      SpanCase{"1 mm off, width 2", true, {{50, 1}}, 2, {{49, 51}}},
                      SpanCase{"1.01 mm off, width 2", true, {{50, 1.01}}, 2, {}},
                      SpanCase{"3.5 mm off, width 10", true, {{50, -3.5}}, 10, {{45, 55}}},
                      SpanCase{"3.6 mm off, width 10", true, {{50, 3.6}}, 10, {}},
                      SpanCase{"overlapping tabs merge", true, {{54, 0}, {50, 0}}, 6, {{47, 57}}},
                      SpanCase{"touching tabs merge", true, {{50, 0}, {56, 0}}, 6, {{47, 59}}},
                      SpanCase{"separate tabs", true, {{70, 0}, {20, 0}}, 6, {{17, 23}, {67, 73}}},
                      SpanCase{"no width", true, {{50, 0}}, 0, {}}));

TEST(ContourTabs, OnlyProfilesWithUsableTabsHaveThem) {
    RectItem rect("rect_0001", QPointF(), 20, 10);
    rect.machining.contourTabsMm = {{10, 0}};
    // Relies on a new RectItem being a profile with a usable tab width and lift by default.
    EXPECT_TRUE(hasContourTabs(rect));
    rect.machining.area = CutArea::contourOutside;
    EXPECT_TRUE(hasContourTabs(rect));
    for (CutArea area : {CutArea::pocket, CutArea::vCarve}) {
        rect.machining.area = area;
        EXPECT_FALSE(hasContourTabs(rect));
    }
    rect.machining.area = CutArea::contour;
    // NaN fails every comparison and infinity is greater than zero, so a plain check for zero or
    // less would let both through.
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        rect.machining.contourTabWidthMm = bad;
        EXPECT_FALSE(hasContourTabs(rect)) << "width " << bad;
        // Restores a good width, so that only the lift can be the reason for the next refusal.
        rect.machining.contourTabWidthMm = 6;
        rect.machining.contourTabLiftMm = bad;
        EXPECT_FALSE(hasContourTabs(rect)) << "lift " << bad;
        rect.machining.contourTabLiftMm = 1;
    }
    rect.machining.contourTabsMm.clear();
    EXPECT_FALSE(hasContourTabs(rect));
}

}  // namespace
}  // namespace quarv
