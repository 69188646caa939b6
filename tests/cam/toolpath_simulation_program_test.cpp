// The simulated tool follows the program the writer writes: at every
// distance along the simulation, the tool lies on the move the G-code reaches
// after the same length of travel.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "cam/gcode_exporter.h"
#include "cam/toolpath_simulation.h"
#include "cam/v_carve_test_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "support/table_case.h"

namespace quarv {
namespace {

struct Point3 {
    double x = 0, y = 0, z = 0;
};

Point3 operator-(Point3 a, Point3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double norm(Point3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Projects p onto the line through a and b and clamps the foot to the segment. For a = (0, 0, 0)
// and b = (10, 0, 0), p = (5, 3, 0) gives t = 0.5 and distance 3; p = (14, 3, 0) gives t = 1.4,
// clamped to 1, and distance 5. Equal end points leave t at 0, which avoids dividing by zero.
double distanceToSegment(Point3 p, Point3 a, Point3 b) {
    const Point3 ab = b - a, ap = p - a;
    const double squared = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    const double t =
        squared > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / squared, 0.0, 1.0) : 0;
    return norm(p - Point3{a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t});
}

// startDistanceMm is the travel before this move, so it equals the sum of the lengths of the moves
// listed before it.
struct ProgramMove {
    Point3 from, to;
    double startDistanceMm = 0;
    double lengthMm = 0;
};

// The straight moves of a program in world millimetres, from the origin at
// the safe height; arcs are not expected here.
std::vector<ProgramMove> programMoves(const std::string& program, QPointF originMm) {
    std::vector<ProgramMove> moves;
    Point3 at{0, 0, 5};
    double distance = 0;
    std::istringstream lines(program);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "G2" || word == "G3") {
            // Records a failure but does not stop; the line is then skipped and the position stays
            // where it was.
            ADD_FAILURE() << "unexpected arc: " << line;
        }
        if (word != "G0" && word != "G1") {
            continue;
        }
        // Axes a line does not name keep their last value. Words with other letters are parsed and
        // ignored, but each must carry a number, or std::stod throws.
        Point3 next = at;
        while (words >> word) {
            const double value = std::stod(word.substr(1));
            if (word[0] == 'X') {
                next.x = value;
            } else if (word[0] == 'Y') {
                next.y = value;
            } else if (word[0] == 'Z') {
                next.z = value;
            }
        }
        const double length = norm(next - at);
        // Moves that go nowhere are left out, so every listed move has a positive length.
        if (length > 0) {
            moves.push_back({at, next, distance, length});
            distance += length;
        }
        at = next;
    }
    // Program coordinates count from the origin with Y pointing the other way. With the origin
    // (10, 200), the program point (50, 140) is (60, 60) in the world. A shift and a mirroring
    // keep lengths, so the distances summed above stay valid.
    for (ProgramMove& move : moves) {
        for (Point3* p : {&move.from, &move.to}) {
            *p = {p->x + originMm.x(), originMm.y() - p->y, p->z};
        }
    }
    return moves;
}

struct ProgramCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A factory rather than a shape, so the shape is made when the test runs, not when the suite
    // is registered.
    std::function<ShapePtr()> shape;
    bool crossesTabs = false;
};

using testing::PrintTo;

class SimulationFollowsProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(SimulationFollowsProgram, PoseLiesOnTheMoveAtTheSameLength) {
    const ShapePtr shape = GetParam().shape();
    const ShapeList shapes{shape};
    const QPointF origin(10, 200);
    ToolpathPlanner planner;
    // FAIL() only leaves the lambda it stands in, so the test itself goes on to the check for
    // empty previews.
    const std::vector<ToolpathPreviewContour> previews = planner.buildToolpathPreview(
        shapes, shapes,
        [](const ShapeItem&, const QString& error) { FAIL() << error.toStdString(); });
    ASSERT_FALSE(previews.empty());
    const ToolpathSimulation simulation = ToolpathSimulation::build(previews, shapes, origin);
    const std::vector<ProgramMove> moves =
        programMoves(exportProgram(planner, shapes, shapes, origin).gcode, origin);
    // The indexing by size() - 2 below would wrap around with fewer than two moves.
    ASSERT_GE(moves.size(), 2u);

    // The program ends with the return to the origin, which the simulation
    // leaves out; the lengths before it agree but for the rounding of the
    // program's three decimals.
    const double programLength =
        moves[moves.size() - 2].startDistanceMm + moves[moves.size() - 2].lengthMm;
    EXPECT_NEAR(simulation.totalLengthMm(), programLength, 0.01);
    // Keeps the comparison from passing on a nearly empty path.
    EXPECT_GT(simulation.segments().size(), 10u);
    EXPECT_EQ(simulation.hasTabSegments(), GetParam().crossesTabs);

    // Samples every segment's middle and an even spread of distances.
    std::vector<double> distances;
    for (const SimulationSegment& s : simulation.segments()) {
        distances.push_back(s.startDistanceMm + s.lengthMm / 2);
    }
    // Runs from 0 to 499/500 of the total: for 1000 mm that is every 2 mm up to 998. The segment
    // middles above make sure that segments shorter than this step are sampled too.
    for (int k = 0; k < 500; ++k) {
        distances.push_back(simulation.totalLengthMm() * k / 500);
    }
    const double slack = 0.01;  // the drift of rounded program coordinates
    for (const double d : distances) {
        const std::optional<ToolPose> pose = simulation.poseAtDistance(d);
        ASSERT_TRUE(pose);
        const Point3 p{pose->positionMm.x(), pose->positionMm.y(), pose->zMm};
        // Stays infinite when no move covers the distance, which fails the check below.
        double nearest = INFINITY;
        for (const ProgramMove& move : moves) {
            // Only moves reached at about this distance count, so a tool on the right path at the
            // wrong time, such as in another pass, fails. Near a joint several moves qualify: with
            // one ending and the next starting at 20, a distance of 20.005 fits both, and the
            // nearer one decides.
            if (move.startDistanceMm <= d + slack &&
                d - slack <= move.startDistanceMm + move.lengthMm) {
                nearest = std::min(nearest, distanceToSegment(p, move.from, move.to));
            }
        }
        ASSERT_LT(nearest, 0.005) << "at distance " << d << " of " << simulation.totalLengthMm()
                                  << ": " << p.x << ", " << p.y << ", " << p.z;
    }
}

void setMilling(ShapeItem& shape, CutArea area, double depth, double pass) {
    MachiningSettings& m = shape.machining;
    m.area = area;
    m.toolDiameterMm = 3.175;
    m.depthMm = depth;
    m.passDepthMm = pass;
    m.stockAllowanceMm = 0.1;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SimulationFollowsProgram,
    ::testing::Values(
        ProgramCase{"ProfileOfARectangleWithTabs",
                    [] {
                        auto rect = std::make_shared<RectItem>("rect_1", QPointF(60, 60), 60, 40);
                        // After two passes of 1.5 mm, 1 mm of the depth of 4 remains, so the case
                        // includes a remainder.
                        setMilling(*rect, CutArea::contourOutside, 4, 1.5);
                        // The points lie on three sides of a 60 x 40 rectangle centred on (60,
                        // 60).
                        rect->machining.contourTabsMm = {{60, 40}, {30, 60}, {90, 70}};
                        return rect;
                    },
                    true},
        ProgramCase{"InsideProfileOfACircleWithTabs",
                    [] {
                        auto circle = std::make_shared<CircleItem>("circle_1", QPointF(80, 90), 25);
                        setMilling(*circle, CutArea::contour, 3, 1);
                        circle->machining.direction = CutDirection::climb;
                        // Both points are 25 mm from (80, 90).
                        circle->machining.contourTabsMm = {{105, 90}, {80, 65}};
                        circle->machining.contourTabLiftMm = 1.5;
                        return circle;
                    },
                    true},
        ProgramCase{"ContinuousPocketOfACircle",
                    [] {
                        auto circle = std::make_shared<CircleItem>("circle_2", QPointF(70, 70), 20);
                        setMilling(*circle, CutArea::pocket, 3, 1.5);
                        circle->machining.pocketStrategy = PocketStrategy::continuous;
                        return circle;
                    }},
        ProgramCase{"VCarveOfARectangle",
                    [] {
                        auto rect = std::make_shared<RectItem>("rect_2", QPointF(50, 50), 40, 16);
                        // Replaces all machining settings, so setMilling has no part in this case.
                        rect->machining = testing::vBitSettings(3);
                        return rect;
                    }}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarv
