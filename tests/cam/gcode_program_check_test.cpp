// Checks that the programs of whole jobs meet what every machine controller
// needs, whatever the shapes: a feed on every cutting move, arcs whose ends
// lie on their circle, no sideways rapid inside the stock, the spindle
// running before the tool cuts, and only finite numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "cam/gcode_exporter.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakePathItem;
using testing::FakeTextItem;
using testing::squarePolygon;

// Every violation found in a program, one text per line at fault.
std::vector<std::string> controllerViolations(const std::string& program) {
    // Replays the program line by line as a controller would, carrying position, spindle and feed
    // from one line to the next, and judges each move against the state left by the lines before
    // it.
    std::vector<std::string> faults;
    std::istringstream lines(program);
    std::string line;
    // Empty means that the program has not given this axis yet. The first move to a known place
    // therefore counts as movement, and a laser job that never writes Z skips the depth checks.
    std::optional<double> x, y, z;
    bool spindleOn = false;
    bool feedSet = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + " \"" + line + "\": ";
        // The raw text is searched because std::stod accepts "nan" and "inf" without complaint.
        // Reading then goes on, so such a line can collect further faults.
        for (const char* bad : {"nan", "inf"}) {
            if (line.find(bad) != std::string::npos) {
                faults.push_back(where + "not a finite number");
            }
        }
        if (line.rfind("M3", 0) == 0) {
            spindleOn = true;
            continue;
        }
        if (line.rfind("M5", 0) == 0) {
            spindleOn = false;
            continue;
        }
        // Comment lines and blank lines carry no motion.
        if (line.empty() || line[0] != 'G') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        const int g = std::stoi(word.substr(1));
        std::map<char, double> value;
        while (words >> word) {
            // Keyed by the word's letter, so "X83.000" is stored as 83 under X. Reading a missing
            // key with [] would insert a zero, which is why the code below asks count first.
            value[word[0]] = std::stod(word.substr(1));
        }
        if (g > 3) {
            continue;  // G90, G21
        }
        // Coordinates are modal: an axis the line does not name keeps its last value.
        const std::optional<double> nx = value.count('X') ? value['X'] : x;
        const std::optional<double> ny = value.count('Y') ? value['Y'] : y;
        const std::optional<double> nz = value.count('Z') ? value['Z'] : z;
        const bool movesXY = nx != x || ny != y;
        // The depth tested is the one before the move, since that is where a rapid begins. Z 0 is
        // allowed, being the stock top itself.
        if (g == 0 && movesXY && z && *z < 0) {
            faults.push_back(where + "rapid sideways below the stock top");
        }
        if (g >= 1) {
            const bool moves = movesXY || nz != z;
            if (value.count('F')) {
                // Written as "not above zero" so that NaN is caught as well, which a test for F <=
                // 0 would miss.
                if (!(value['F'] > 0)) {
                    faults.push_back(where + "feed not positive");
                }
                // Set even after a bad feed, so a later motionless line is not reported a second
                // time for the same cause.
                feedSet = true;
            } else if (moves || !feedSet) {
                // Only a motionless beam-off line may rely on the modal feed.
                faults.push_back(where + "no feed");
            }
            // Laser moves carry no Z: only milling cuts need the spindle.
            if (nz && *nz < 0 && !spindleOn) {
                faults.push_back(where + "cutting with the spindle stopped");
            }
        }
        if (g == 2 || g == 3) {
            if (!x || !y || !value.count('I') || !value.count('J')) {
                faults.push_back(where + "arc without start or centre");
            } else {
                const double cx = *x + value['I'], cy = *y + value['J'];
                const double r0 = std::hypot(*x - cx, *y - cy);
                const double r1 = std::hypot(*nx - cx, *ny - cy);
                // Coordinates are written with three decimals, so start, end and centre each carry
                // a rounding error; the tolerance of 0.002 mm leaves room for these.
                if (std::abs(r0 - r1) > 0.002) {
                    faults.push_back(where + "arc end off its circle");
                }
            }
        }
        // The position moves on only after the checks, because they compare the move's start with
        // its end.
        x = nx;
        y = ny;
        z = nz;
    }
    return faults;
}

// Sets the values needed for a cut and leaves area, direction, tool type and tabs as they were, so
// callers may set those before or after.
void setMilling(ShapeItem& shape, double tool, double depth, double pass) {
    MachiningSettings& m = shape.machining;
    m.toolDiameterMm = tool;
    m.depthMm = depth;
    m.passDepthMm = pass;
    m.stockAllowanceMm = 0.1;
    m.feedRateMmMin = 900;
    m.plungeRateMmMin = 300;
    m.spindleRpm = 16000;
}

ShapeList millingJob() {
    ShapeList job;
    auto add = [&job](ShapePtr shape, CutArea area, CutDirection direction) {
        // Settings go in before the push, as std::move leaves the pointer empty. A depth of 4 mm
        // is not a multiple of the 1.5 mm pass, so the job takes several passes that do not divide
        // evenly.
        setMilling(*shape, 3.175, 4, 1.5);
        shape->machining.area = area;
        shape->machining.direction = direction;
        job.push_back(std::move(shape));
    };
    add(std::make_shared<RectItem>("rect_0001", QPointF(40, 40), 50, 30), CutArea::contour,
        CutDirection::climb);
    add(std::make_shared<RectItem>("rect_0002", QPointF(120, 40), 50, 30, 6, 30),
        CutArea::contourOutside, CutDirection::conventional);
    add(std::make_shared<CircleItem>("circle_0003", QPointF(40, 120), 18), CutArea::contour,
        CutDirection::conventional);
    add(std::make_shared<CircleItem>("circle_0004", QPointF(120, 120), 18), CutArea::contourOutside,
        CutDirection::climb);
    add(LineItem::fromWorldPoints("line_0005", QPointF(10, 180), QPointF(90, 200)),
        CutArea::contour, CutDirection::climb);
    add(std::make_shared<FakePathItem>("path_0006",
                                       Points{{110, 170}, {150, 170}, {150, 210}, {190, 190}},
                                       std::vector<double>{0, 8, 6, 0}, false),
        CutArea::contour, CutDirection::climb);
    add(std::make_shared<FakeTextItem>(
            "text_0007",
            std::vector<Points>{squarePolygon({200, 20}, 30), squarePolygon({210, 30}, 10),
                                squarePolygon({240, 20}, 20)}),
        CutArea::contourOutside, CutDirection::climb);
    add(std::make_shared<FakeTextItem>(
            "text_0008",
            std::vector<Points>{squarePolygon({200, 100}, 30), squarePolygon({210, 110}, 10)}),
        CutArea::contour, CutDirection::conventional);
    // Tabs on a rounded rectangle, a circle and a sharp rectangle.
    job[1]->machining.contourTabsMm = {{120, 23}, {95, 40}};
    // Shapes are picked by their place in the list, so inserting one earlier would put these tabs
    // on the wrong shape; index 3 is circle_0004. Its points lie 20 mm from the centre while the
    // tool runs at about 19.6 mm (18 plus half of 3.175), so a tab need not sit exactly on the
    // path.
    job[3]->machining.contourTabsMm = {{120, 100}, {100, 120}};
    job[0]->machining.contourTabsMm = {{40, 25}};
    return job;
}

ShapeList laserJob() {
    auto rect = std::make_shared<RectItem>("rect_0011", QPointF(30, 30), 20, 20, 4);
    auto circle = std::make_shared<CircleItem>("circle_0012", QPointF(80, 30), 10);
    auto line = LineItem::fromWorldPoints("line_0013", QPointF(10, 80), QPointF(90, 60));
    ShapeList job{rect, circle, line};
    for (const ShapePtr& shape : job) {
        shape->machining.toolType = ToolType::laser;
        shape->machining.toolDiameterMm = 0.2;
        shape->machining.laserPowerPercent = 80;
        shape->machining.feedRateMmMin = 1500;
    }
    // The list holds a pointer to this same circle, so the change reaches the job after the shape
    // was added.
    circle->machining.area = CutArea::contourOutside;
    return job;
}

TEST(GCodeProgramCheck, MillingJobMeetsControllerNeeds) {
    const ShapeList job = millingJob();
    ToolpathPlanner planner;
    const std::string program = exportProgram(planner, job, job, QPointF(0, 250)).gcode;
    // Comparing with an empty list, rather than counting, makes a failure print the offending
    // lines.
    EXPECT_EQ(controllerViolations(program), std::vector<std::string>{});
    // Without these two searches the arc checks could pass simply because no arc was written.
    EXPECT_NE(program.find("\nG2 "), std::string::npos) << "the job holds true arcs";
    EXPECT_NE(program.find("\nG3 "), std::string::npos) << "the job holds true arcs";
    // A skipped shape would have no moves to fault, so the job must show that none was left out
    // with a skip comment.
    EXPECT_EQ(program.find("; Skip"), std::string::npos) << program;
}

TEST(GCodeProgramCheck, LaserAndMixedJobsMeetControllerNeeds) {
    const ShapeList lasers = laserJob();
    ToolpathPlanner planner;
    EXPECT_EQ(controllerViolations(exportProgram(planner, lasers, lasers, QPointF(0, 100)).gcode),
              std::vector<std::string>{});

    // With milling in the job, the header rises to Z5 before the laser sections. The checker then
    // knows a Z during laser moves, and it must stay at or above zero there, because a laser
    // section has no running spindle.
    ShapeList mixed = laserJob();
    for (const ShapePtr& shape : millingJob()) {
        mixed.push_back(shape);
    }
    EXPECT_EQ(controllerViolations(exportProgram(planner, mixed, mixed, QPointF(0, 250)).gcode),
              std::vector<std::string>{});
}

TEST(GCodeProgramCheck, CheckerFindsEveryKindOfFault) {
    // The state carries through the whole text: the plunge to Z-1 is never undone, which is what
    // makes the later G0 a fault.
    const std::string bad =
        "G90\nG21\nG0 Z5.000\nG0 X0.000 Y0.000\nG1 Z-1.000 F100.000\n"  // spindle stopped
        "M3 P0 S10000\nG1 X10.000 Y0.000\n"                             // no feed
        "G0 X20.000 Y0.000\n"                                           // rapid in the stock
        "G2 X30.000 Y5.000 I5.000 J0.000 F100.000\n"                    // end off the circle
        "G1 X40.000 Y0.000 F0.000\n"                                    // feed not positive
        "G1 Xnan Y0.000 F100.000\n";
    // Each marked line gives one fault and the last line, with its nan, gives the sixth. The arc
    // starts at (20, 0) with its centre at (25, 0), so its radius is 5, but its end at (30, 5)
    // lies about 7.07 away.
    EXPECT_EQ(controllerViolations(bad).size(), 6u);
}

}  // namespace
}  // namespace quarv
