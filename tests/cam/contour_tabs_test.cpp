#include "cam/contour_tabs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shapes/rect_item.h"

namespace quarv {
namespace {

MachiningSettings tabSettings(double width = 6, double lift = 1) {
    MachiningSettings m;
    m.contourTabWidthMm = width;
    m.contourTabLiftMm = lift;
    m.feedRateMmMin = 800;
    m.plungeRateMmMin = 250;
    return m;
}

std::string cut(QPointF a, QPointF b, double z, const std::vector<QPointF>& tabs,
                const MachiningSettings& m, QPointF position, double currentZ) {
    GcodeOutput out;
    writeSegmentWithTabs(out, true, tabs, position, a, currentZ, z, m, b);
    return out.toString();
}

TEST(ContourTabs, TabIsCrossedWithVerticalLiftsAtItsEnds) {
    EXPECT_EQ(cut({0, 0}, {20, 0}, -3, {{10, 0.5}}, tabSettings(), {0, 0}, -3),
              "G1 X7.000 Y0.000 F800.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X13.000 Y0.000 F800.000\n"
              "G1 Z-3.000 F250.000\n"
              "G1 X20.000 Y0.000 F800.000\n");
}

TEST(ContourTabs, TabTopNeverRisesAboveTheStock) {
    for (double lift : {1.0, 5.0}) {
        const std::string program =
            cut({0, 0}, {20, 0}, -1, {{10, 0}}, tabSettings(6, lift), {0, 0}, -1);
        EXPECT_NE(program.find("G1 Z0.000 F250.000\n"), std::string::npos) << lift;
    }
}

TEST(ContourTabs, ToolReachesTheSegmentStartAndDepthFirst) {
    EXPECT_EQ(cut({5, 0}, {20, 0}, -3, {}, tabSettings(), {0, 0}, 5),
              "G1 Z-3.000 F250.000\n"
              "G1 X5.000 Y0.000 F800.000\n"
              "G1 X20.000 Y0.000 F800.000\n");
}

TEST(ContourTabs, ZeroLengthSegmentWritesNothing) {
    EXPECT_EQ(cut({5, 0}, {5, 0}, -3, {{5, 0}}, tabSettings(), {0, 0}, 5), "");
}

TEST(ContourTabs, TabReachingTheSegmentEndEndsTheSegment) {
    // Width 6 around x 18 covers 15 .. 21, clamped to the end at 20.
    EXPECT_EQ(cut({0, 0}, {20, 0}, -3, {{18, 0}}, tabSettings(), {0, 0}, -3),
              "G1 X15.000 Y0.000 F800.000\n"
              "G1 Z-2.000 F250.000\n"
              "G1 X20.000 Y0.000 F800.000\n"
              "G1 Z-3.000 F250.000\n");
}

struct IntervalCase {
    const char* what;
    std::vector<QPointF> tabs;
    double width;
    std::vector<std::pair<double, double>> expected;
};

class TabIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(TabIntervalTest, IntervalsOnTheSegment) {
    const IntervalCase& c = GetParam();
    const auto intervals = tabIntervalsOnSegment({0, 0}, {100, 0}, c.tabs, c.width);
    ASSERT_EQ(intervals.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        EXPECT_NEAR(intervals[i].startT, c.expected[i].first, 1e-12) << c.what;
        EXPECT_NEAR(intervals[i].endT, c.expected[i].second, 1e-12) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabIntervalTest,
    ::testing::Values(IntervalCase{"on a vertex", {{0, 0}, {100, 0}}, 6, {}},
                      IntervalCase{"within 0.1 % of the end", {{99.95, 0}}, 6, {}},
                      IntervalCase{"1 mm off, width 2", {{50, 1}}, 2, {{0.49, 0.51}}},
                      IntervalCase{"1.01 mm off, width 2", {{50, 1.01}}, 2, {}},
                      IntervalCase{"3.5 mm off, width 10", {{50, -3.5}}, 10, {{0.45, 0.55}}},
                      IntervalCase{"3.6 mm off, width 10", {{50, 3.6}}, 10, {}},
                      IntervalCase{"overlapping tabs merge", {{54, 0}, {50, 0}}, 6, {{0.47, 0.57}}},
                      IntervalCase{"touching tabs merge", {{50, 0}, {56, 0}}, 6, {{0.47, 0.59}}},
                      IntervalCase{
                          "separate tabs", {{70, 0}, {20, 0}}, 6, {{0.17, 0.23}, {0.67, 0.73}}},
                      IntervalCase{"no width", {{50, 0}}, 0, {}}));

TEST(ContourTabs, OnlyProfilesWithUsableTabsHaveThem) {
    RectItem rect("rect_0001", QPointF(), 20, 10);
    rect.machining.contourTabsMm = {{10, 0}};
    EXPECT_TRUE(hasContourTabs(rect));
    rect.machining.area = CutArea::contourOutside;
    EXPECT_TRUE(hasContourTabs(rect));
    for (CutArea area : {CutArea::pocket, CutArea::vCarve}) {
        rect.machining.area = area;
        EXPECT_FALSE(hasContourTabs(rect));
    }
    rect.machining.area = CutArea::contour;
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        rect.machining.contourTabWidthMm = bad;
        EXPECT_FALSE(hasContourTabs(rect)) << "width " << bad;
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
