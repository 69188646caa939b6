// Holding tabs measured on the written program: whatever the outline, curved
// or straight, the tool stays lifted over each tab for the tab's width along
// the toolpath, on every pass.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "cam/gcode_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"

namespace quarv {
namespace {

// The XY lengths the tool travels above the pass depth, one entry per
// crossing, for each pass of a one-shape program. A pass that starts on a tab
// (its plunge stops above the depth) joins that crossing with the one that
// ends the pass: both are the same tab, cut in two by the contour's seam.
std::vector<std::vector<double>> liftedLengthsPerPass(const std::string& program) {
    std::vector<std::vector<double>> passes;
    // Height 5 is the start value and also the limit in the test for a lifted move below, so
    // cutting moves that end at 5 or higher do not count as tab crossings.
    double x = 0, y = 0, z = 5, passZ = 0;
    bool lifted = false, startedLifted = false, plunged = false, lastCutLifted = false;
    // Closes the pass measured so far. A seam tab shows up as a first and a last entry, so lengths
    // 3, 6, 3 become 6, 6. At least two entries are needed, or a single crossing would be added to
    // itself and then removed. It has to run before the next pass gets its list, and once more
    // after the last line.
    auto endPass = [&] {
        if (!passes.empty() && startedLifted && lastCutLifted && passes.back().size() >= 2) {
            passes.back().front() += passes.back().back();
            passes.back().pop_back();
        }
        lifted = false;
        lastCutLifted = false;
    };
    std::istringstream lines(program);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("; Pass ", 0) == 0) {
            endPass();
            // A header such as "; Pass 1/3 Z-1.000" leaves "-1.000" after the " Z", which is the
            // depth the following moves are compared with.
            passZ = std::stod(line.substr(line.find(" Z") + 2));
            passes.emplace_back();
            startedLifted = false;
            plunged = false;
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Other lines leave the tracked position alone, so the measurement holds for programs that
        // cut their contours in straight moves.
        if (word != "G0" && word != "G1") {
            continue;
        }
        // Axis words are modal: an axis the line leaves out keeps its last value.
        double nx = x, ny = y, nz = z;
        while (words >> word) {
            // Every word after the command must be a letter and a number, since std::stod throws
            // on anything else. The feed word is parsed too, but no axis takes it.
            const double value = std::stod(word.substr(1));
            if (word[0] == 'X') {
                nx = value;
            } else if (word[0] == 'Y') {
                ny = value;
            } else if (word[0] == 'Z') {
                nz = value;
            }
        }
        const bool cutting = line[1] == '1';
        // The first cutting move of a pass that changes Z is taken as its plunge. Later Z moves
        // are tab lifts and descents and must not alter startedLifted.
        if (cutting && nz != z && !plunged) {
            plunged = true;
            startedLifted = nz > passZ + 1e-6;
        }
        const bool above = cutting && nz > passZ + 1e-6 && nz < 5;
        // The vertical lift itself opens the entry with length 0, and the XY moves at that height
        // then add to it. A tab that runs round a corner therefore stays one entry, because lifted
        // remains true between its moves.
        if (above && !lifted && !passes.empty()) {
            passes.back().push_back(0);
        }
        if (above && (nx != x || ny != y)) {
            passes.back().back() += std::hypot(nx - x, ny - y);
        }
        lifted = above;
        // Only cutting moves update this, so a rapid retract after the contour does not hide that
        // the pass ended on a tab.
        if (cutting) {
            lastCutLifted = above;
        }
        x = nx, y = ny, z = nz;
    }
    endPass();
    return passes;
}

// Points on the shape's previewed toolpath at the given fractions of its
// length.
std::vector<QPointF> pointsAlongToolpath(const ShapePtr& shape,
                                         const std::vector<double>& fractions) {
    const auto previews = ToolpathPlanner().buildToolpathPreview({shape}, {shape}, nullptr);
    // ASSERT_EQ returns without a value and cannot be used in a function that returns a vector,
    // hence EXPECT_EQ.
    EXPECT_EQ(previews.size(), 1u);
    std::vector<QPointF> q = previews.front().contour.points;
    // Repeating the first point makes the closing leg count toward the length.
    q.push_back(q.front());
    std::vector<double> at{0};
    for (std::size_t k = 1; k < q.size(); ++k) {
        at.push_back(at.back() + std::hypot(q[k].x() - q[k - 1].x(), q[k].y() - q[k - 1].y()));
    }
    std::vector<QPointF> points;
    for (const double f : fractions) {
        const double s = f * at.back();
        std::size_t k = 1;
        // Finds the first leg that ends at or beyond s. With running lengths 0, 10, 30 and
        // fraction 0.5, s is 15, k becomes 2 and t is 0.25. For a fraction above 0 and up to 1
        // that leg starts before s, so the division below is never by zero.
        while (k + 1 < q.size() && at[k] < s) {
            ++k;
        }
        const double t = (s - at[k - 1]) / (at[k] - at[k - 1]);
        points.push_back(q[k - 1] + (q[k] - q[k - 1]) * t);
    }
    return points;
}

// A depth of 3 at 1 per pass gives the three passes the tests expect. The lift equals the pass
// depth, so the first pass has its tab tops at Z 0.
void setProfile(ShapeItem& shape, CutArea area) {
    MachiningSettings& m = shape.machining;
    m.area = area;
    m.toolDiameterMm = 6;
    m.depthMm = 3;
    m.passDepthMm = 1;
    m.contourTabWidthMm = 6;
    m.contourTabLiftMm = 1;
}

// Holds a factory instead of a finished shape, so every test run gets a shape of its own and can
// set tabs on it freely.
struct TabShapeCase {
    const char* name;
    std::function<ShapePtr()> make;
};

using testing::PrintTo;

class TabLength : public ::testing::TestWithParam<TabShapeCase> {};

TEST_P(TabLength, EachTabIsLiftedOverItsWidthOnEveryPass) {
    const ShapePtr shape = GetParam().make();
    // The tabs are taken from the toolpath, which depends on the area and tool diameter, so make()
    // must have applied the settings already. The odd eighths keep all four tabs clear of the
    // seam, which gives four separate crossings per pass.
    shape->machining.contourTabsMm = pointsAlongToolpath(shape, {0.125, 0.375, 0.625, 0.875});
    const std::string program =
        exportProgram(ToolpathPlanner(), {shape}, {shape}, QPointF(0, 300)).gcode;
    const auto passes = liftedLengthsPerPass(program);
    ASSERT_EQ(passes.size(), 3u);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        ASSERT_EQ(passes[i].size(), 4u) << "pass " << i + 1;
        for (const double length : passes[i]) {
            // Coordinates are written with three decimals, so the summed length cannot be exact.
            EXPECT_NEAR(length, 6, 0.05) << "pass " << i + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TabLength,
    ::testing::Values(TabShapeCase{"CircleOutside",
                                   [] {
                                       auto circle = std::make_shared<CircleItem>(
                                           "circle_0001", QPointF(100, 100), 40);
                                       setProfile(*circle, CutArea::contourOutside);
                                       return circle;
                                   }},
                      TabShapeCase{"RoundedRectangleInside",
                                   [] {
                                       auto rect = std::make_shared<RectItem>(
                                           "rect_0001", QPointF(100, 100), 80, 50, 12);
                                       setProfile(*rect, CutArea::contour);
                                       return rect;
                                   }},
                      TabShapeCase{"BezierPathOutside",
                                   [] {
                                       PathItemOptions options;
                                       options.useBezierInterpolation = true;
                                       auto path = std::make_shared<PathItem>(
                                           "path_0001", QPointF(100, 100),
                                           std::vector<QPointF>{
                                               {-40, -20}, {10, -35}, {45, 0}, {5, 30}, {-30, 20}},
                                           true, options);
                                       setProfile(*path, CutArea::contourOutside);
                                       return path;
                                   }},
                      TabShapeCase{"RectangleInside",
                                   [] {
                                       auto rect = std::make_shared<RectItem>(
                                           "rect_0002", QPointF(100, 100), 80, 50);
                                       setProfile(*rect, CutArea::contour);
                                       return rect;
                                   }}),
    [](const ::testing::TestParamInfo<TabShapeCase>& info) {
        // GoogleTest builds the test name from this, so the case names have no spaces or
        // punctuation.
        return std::string(info.param.name);
    });

TEST(TabLength, TabOverTheSeamIsEnteredAtItsTopAndKeepsItsWidth) {
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(100, 100), 40);
    setProfile(*circle, CutArea::contourOutside);
    // The first point of the toolpath is where each pass enters, so a tab centred there lies half
    // at the start and half at the end of the contour.
    const QPointF seam = ToolpathPlanner().buildToolpathsForShape(*circle).front().points.front();
    circle->machining.contourTabsMm = {seam};
    const std::string program =
        exportProgram(ToolpathPlanner(), {circle}, {circle}, QPointF(0, 300)).gcode;
    // Every pass plunges only to the tab's top, 1 mm above its depth.
    for (const auto& [pass, top] : {std::pair{"; Pass 1/3 Z-1.000\n", "G1 Z0.000 F"},
                                    {"; Pass 2/3 Z-2.000\n", "G1 Z-1.000 F"},
                                    {"; Pass 3/3 Z-3.000\n", "G1 Z-2.000 F"}}) {
        const std::size_t at = program.find(pass);
        ASSERT_NE(at, std::string::npos) << pass;
        // Both searches must land on the same offset: a plunge to any other height would be found
        // earlier than the expected one.
        EXPECT_EQ(program.find("G1 Z", at), program.find(top, at)) << pass;
    }
    for (const auto& lengths : liftedLengthsPerPass(program)) {
        // The 3 mm at the start and the 3 mm at the end have been joined into one entry by
        // liftedLengthsPerPass.
        ASSERT_EQ(lengths.size(), 1u);
        EXPECT_NEAR(lengths.front(), 6, 0.05);
    }
}

}  // namespace
}  // namespace quarv
