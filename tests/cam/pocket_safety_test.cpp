// Properties every pocket must keep, whatever its fill: the tool never cuts
// into a wall or an island, and no material is left that the stepover should
// have cleared.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "cam/clearance_clipping.h"
#include "cam/gcode_exporter.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_library.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakeTextItem;

Points ellipse(QPointF center, double rx, double ry, int sides = 96) {
    Points points;
    for (int i = 0; i < sides; ++i) {
        const double a = degToRad(360.0 * i / sides);
        points.push_back(center + QPointF(rx * std::cos(a), ry * std::sin(a)));
    }
    return points;
}

Points moved(Points points, QPointF by, double scale = 1) {
    for (QPointF& p : points) {
        p = p * scale + by;
    }
    return points;
}

// Two lobes joined at a pinch 2 mm wide: a narrow point that splits the
// rings and walls of the pocket in two.
Points pinchedOutline() {
    return {{0, 0},   {25, 0},  {35, 14}, {45, 0},  {70, 0},
            {70, 30}, {45, 30}, {35, 16}, {25, 30}, {0, 30}};
}

// A pocket shape with the shapes of its contour group (walls to respect).
struct PocketCase {
    std::string name;
    ShapePtr shape;
    ShapeList group;
};

std::vector<PocketCase> pocketCases() {
    std::vector<PocketCase> cases;
    cases.push_back({"rounded rectangle",
                     std::make_shared<RectItem>("rect_0001", QPointF(100, 80), 80, 50, 6),
                     {}});
    cases.push_back({"circle with island",
                     std::make_shared<FakeTextItem>(
                         "text_0002", std::vector<Points>{ellipse({100, 100}, 30, 30),
                                                          ellipse({112, 95}, 9, 9, 48)}),
                     {}});
    cases.push_back(
        {"U shape",
         PathItem::fromWorldPoints(
             "path_0003",
             moved({{0, 0}, {60, 0}, {60, 50}, {40, 50}, {40, 14}, {20, 14}, {20, 50}, {0, 50}},
                   {50, 50}),
             true),
         {}});
    cases.push_back(
        {"letter O",
         std::make_shared<FakeTextItem>(
             "text_0004", std::vector<Points>{ellipse({60, 60}, 20, 30), ellipse({60, 60}, 8, 18)}),
         {}});
    const Points bOutline{{0, 0},   {14, 0},  {18, 3},  {18, 11}, {15, 14},
                          {19, 17}, {19, 27}, {15, 30}, {0, 30}};
    const Points bUpper{{4, 4}, {12, 4}, {13.5, 7}, {12, 10.5}, {4, 10.5}};
    const Points bLower{{4, 17.5}, {13, 17.5}, {14.5, 21.5}, {13, 26}, {4, 26}};
    cases.push_back({"letter B",
                     std::make_shared<FakeTextItem>(
                         "text_0005", std::vector<Points>{moved(bOutline, {20, 20}, 2),
                                                          moved(bUpper, {20, 20}, 2),
                                                          moved(bLower, {20, 20}, 2)}),
                     {}});
    cases.push_back({"pinched pocket",
                     std::make_shared<testing::FakePathItem>("path_0008", pinchedOutline(),
                                                             std::vector<double>{}, true),
                     {}});
    auto host = std::make_shared<RectItem>("rect_0006", QPointF(100, 100), 90, 70);
    auto member = std::make_shared<CircleItem>("circle_0007", QPointF(120, 95), 12);
    host->contourGroupId = "grp_1";
    member->contourGroupId = " grp_1 ";
    member->machining.stockAllowanceMm = 0;
    cases.push_back({"two shapes of one contour group", host, {member}});
    // A perforated plate: islands in rows, each near its neighbours, so that
    // the links between the passes cut by them run among many islands.
    auto plate = std::make_shared<RectItem>("rect_0009", QPointF(100, 100), 150, 110);
    plate->contourGroupId = "grp_2";
    ShapeList holes;
    for (int i = 0; i < 30; ++i) {
        auto hole = std::make_shared<CircleItem>(
            QString("circle_%1").arg(i + 10, 4, 10, QChar('0')),
            QPointF(40 + 20 * (i % 6) + 5 * (i / 6 % 2), 60 + 20 * (i / 6)), 4);
        hole->contourGroupId = "grp_2";
        hole->machining.stockAllowanceMm = 0;
        holes.push_back(hole);
    }
    cases.push_back({"perforated plate", plate, holes});
    return cases;
}

struct FillCase {
    const char* name;
    PocketStrategy strategy;
    bool keepToolDown;
    bool finishPass;
};

const FillCase kFills[] = {
    {"raster", PocketStrategy::raster, false, false},
    {"raster kept down", PocketStrategy::raster, true, false},
    {"raster with finish pass", PocketStrategy::raster, true, true},
    {"spiral", PocketStrategy::spiralOut, false, false},
    {"spiral kept down", PocketStrategy::spiralOut, true, false},
    {"spiral with finish pass", PocketStrategy::spiralOut, true, true},
    {"continuous", PocketStrategy::continuous, false, false},
};

void setPocket(ShapeItem& shape, const FillCase& fill, double tool) {
    MachiningSettings& m = shape.machining;
    m.area = CutArea::pocket;
    m.toolDiameterMm = tool;
    m.stockAllowanceMm = 0;
    m.depthMm = 2;
    m.passDepthMm = 1;
    m.pocketStrategy = fill.strategy;
    m.keepToolDownInPocket = fill.keepToolDown;
    m.pocketFinishEnabled = fill.finishPass;
    m.direction = CutDirection::climb;
}

double segmentDistance(QPointF a, QPointF b, QPointF c, QPointF d) {
    const auto cross = [](QPointF u, QPointF v) { return u.x() * v.y() - u.y() * v.x(); };
    const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
    const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        return 0;
    }
    return std::min({distancePointToSegment(a, c, d), distancePointToSegment(b, c, d),
                     distancePointToSegment(c, a, b), distancePointToSegment(d, a, b)});
}

struct Walls {
    std::vector<Points> pocket;   // even-odd: inside the pocket
    std::vector<Points> islands;  // group members: outside every one
};

// The distance from a..b to the nearest wall edge, or `far` when every
// edge is farther than that.
double distanceToWalls(QPointF a, QPointF b, const Walls& walls, double far) {
    const QRectF reach = QRectF(a, b).normalized().adjusted(-far, -far, far, far);
    double nearest = far;
    for (const auto* list : {&walls.pocket, &walls.islands}) {
        for (const Points& polygon : *list) {
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const QPointF c = polygon[i], d = polygon[(i + 1) % polygon.size()];
                if (std::max(c.x(), d.x()) < reach.left() ||
                    std::min(c.x(), d.x()) > reach.right() ||
                    std::max(c.y(), d.y()) < reach.top() ||
                    std::min(c.y(), d.y()) > reach.bottom()) {
                    continue;
                }
                nearest = std::min(nearest, segmentDistance(a, b, c, d));
            }
        }
    }
    return nearest;
}

// The walls of the pocket shape: a rectangle's or a circle's true outline
// (finely sampled: its wall contour is exact while the builder clips against
// a coarser sampling), other shapes as the builder sees them. Islands of the
// contour group are measured as the builder sees them, the machined outline
// sampled every 0.6 mm: a curved island bulges past those chords by up to
// their sagitta.
std::vector<Points> wallPolygons(const ToolpathPlanner& planner, const ShapeItem& shape,
                                 bool pocketShape) {
    if (!pocketShape || (shape.type() != ShapeType::rect && shape.type() != ShapeType::circle)) {
        return planner.shapeToClosedPolygons(shape);
    }
    std::vector<Points> polygons;
    for (const PolylineContour& contour : shape.outlinePolylines(0.05)) {
        Points points = contour.points;
        if (points.size() > 3 && points.front() == points.back()) {
            points.pop_back();
        }
        polygons.push_back(std::move(points));
    }
    return polygons;
}

bool insidePocket(QPointF p, const Walls& walls) {
    int count = 0;
    for (const Points& polygon : walls.pocket) {
        count += pointInPolygon(polygon, p) ? 1 : 0;
    }
    for (const Points& polygon : walls.islands) {
        if (pointInPolygon(polygon, p)) {
            return false;
        }
    }
    return count % 2 == 1;
}

// Every feed move below the stock surface, in world millimetres (the
// program's origin is the world origin). A rapid below the surface is
// reported as a failure.
std::vector<std::pair<QPointF, QPointF>> movesAtDepth(const std::string& program) {
    std::vector<std::pair<QPointF, QPointF>> moves;
    std::istringstream lines(program);
    std::string line;
    double x = 0, y = 0, z = 5;
    while (std::getline(lines, line)) {
        if (line.rfind("G0 ", 0) != 0 && line.rfind("G1 ", 0) != 0) {
            continue;
        }
        double nx = x, ny = y;
        std::istringstream words(line.substr(3));
        std::string word;
        while (words >> word) {
            const double value = std::stod(word.substr(1));
            if (word[0] == 'X')
                nx = value;
            if (word[0] == 'Y')
                ny = value;
            if (word[0] == 'Z')
                z = value;
        }
        if ((nx != x || ny != y) && z < 0) {
            EXPECT_EQ(line[1], '1') << "rapid at depth: " << line;
            moves.push_back({QPointF(x, -y), QPointF(nx, -ny)});
        }
        x = nx;
        y = ny;
    }
    return moves;
}

// Builds the pocket with every fill and checks each tool-centre contour and
// each feed move below the surface against the walls.
void expectNoGouge(const PocketCase& pocket, double tool) {
    const double radius = tool / 2;
    // Coordinates are written with three decimals: a written point may lie
    // up to 0.0005 mm off in x and in y.
    constexpr double kRounding = 0.00071;
    ToolpathPlanner planner;
    Walls walls{wallPolygons(planner, *pocket.shape, true), {}};
    for (const ShapePtr& member : pocket.group) {
        for (const Points& polygon : wallPolygons(planner, *member, false)) {
            walls.islands.push_back(polygon);
        }
    }
    ShapeList all{pocket.shape};
    all.insert(all.end(), pocket.group.begin(), pocket.group.end());
    for (const FillCase& fill : kFills) {
        SCOPED_TRACE(pocket.name + ", " + fill.name);
        setPocket(*pocket.shape, fill, tool);
        const ToolpathContours contours =
            planner.buildToolpathsForShapeWithGroupAvoids(*pocket.shape, all);
        ASSERT_FALSE(contours.empty());
        for (const AnnotatedPolylineContour& contour : contours) {
            const std::size_t n = contour.points.size();
            for (std::size_t k = 0; k + (contour.closed ? 0 : 1) < n; ++k) {
                const QPointF a = contour.points[k], b = contour.points[(k + 1) % n];
                ASSERT_GE(distanceToWalls(a, b, walls, tool), radius - 0.001)
                    << "(" << a.x() << ", " << a.y() << ") - (" << b.x() << ", " << b.y() << ")";
                ASSERT_TRUE(insidePocket((a + b) / 2, walls));
            }
        }

        const std::string program = exportProgram(planner, {pocket.shape}, all, QPointF()).gcode;
        const auto moves = movesAtDepth(program);
        ASSERT_FALSE(moves.empty());
        for (const auto& [a, b] : moves) {
            ASSERT_GE(distanceToWalls(a, b, walls, tool), radius - 0.001 - kRounding)
                << "(" << a.x() << ", " << a.y() << ") - (" << b.x() << ", " << b.y() << ")";
            ASSERT_TRUE(insidePocket((a + b) / 2, walls));
        }
    }
}

TEST(PocketSafety, NoMoveAtDepthComesNearerToAWallThanTheToolRadius) {
    for (const PocketCase& pocket : pocketCases()) {
        expectNoGouge(pocket, 4);
    }
}

// Real glyphs: curves sampled into many short edges, counters close to the
// outline and, in the "B", two counters with a thin bar between them. An em
// of 56 mm sets capitals 40 mm high; at an em of 40 mm the strokes are barely
// wider than the tool, so the walls around the counters meet.
TEST(PocketSafety, TrueTypeLettersAreNotGouged) {
    ASSERT_TRUE(test_support::loadBuildFonts());
    ASSERT_TRUE(TextFontLibrary::fontFor(TextVectorFont::robotoRegular));
    struct Letter {
        const char* text;
        double emMm;
        double tool;
    };
    const Letter letters[] = {{"O", 56, 3}, {"O", 56, 4}, {"O", 40, 3},
                              {"B", 56, 3}, {"B", 56, 4}, {"B", 40, 3}};
    for (const Letter& letter : letters) {
        auto text = std::make_shared<TextItem>(QStringLiteral("text_0001"), QPointF(60, 60),
                                               QString::fromLatin1(letter.text), letter.emMm,
                                               TextVectorFont::robotoRegular);
        const std::string name = std::string("TrueType ") + letter.text + " at " +
                                 std::to_string(letter.emMm) + " mm, tool " +
                                 std::to_string(letter.tool);
        ASSERT_GE(ToolpathPlanner().shapeToClosedPolygons(*text).size(), 2u) << name;
        expectNoGouge({name, text, {}}, letter.tool);
    }
}

// Cells of `cell` mm whose centre lies inside the polygon and farther than
// the tool radius from every cutting move: material the tool never reached.
double uncutArea(const Points& polygon, const ToolpathContours& contours, double radius,
                 double cell) {
    const QRectF bounds = boundsOfPoints(polygon);
    const int columns = static_cast<int>(std::ceil(bounds.width() / cell));
    const int rows = static_cast<int>(std::ceil(bounds.height() / cell));
    std::vector<char> cut(static_cast<std::size_t>(columns) * rows, 0);
    const auto centre = [&](int i, int j) {
        return QPointF(bounds.left() + (i + 0.5) * cell, bounds.top() + (j + 0.5) * cell);
    };
    for (const AnnotatedPolylineContour& contour : contours) {
        const std::size_t n = contour.points.size();
        for (std::size_t k = 0; k + (contour.closed ? 0 : 1) < n; ++k) {
            const QPointF a = contour.points[k], b = contour.points[(k + 1) % n];
            const QRectF reach =
                QRectF(a, b).normalized().adjusted(-radius, -radius, radius, radius);
            const int i0 = std::max(0, static_cast<int>((reach.left() - bounds.left()) / cell));
            const int i1 =
                std::min(columns - 1, static_cast<int>((reach.right() - bounds.left()) / cell));
            const int j0 = std::max(0, static_cast<int>((reach.top() - bounds.top()) / cell));
            const int j1 =
                std::min(rows - 1, static_cast<int>((reach.bottom() - bounds.top()) / cell));
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    char& c = cut[static_cast<std::size_t>(j) * columns + i];
                    if (!c && distancePointToSegment(centre(i, j), a, b) <= radius) {
                        c = 1;
                    }
                }
            }
        }
    }
    double area = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            if (!cut[static_cast<std::size_t>(j) * columns + i] &&
                pointInPolygon(polygon, centre(i, j))) {
                area += cell * cell;
            }
        }
    }
    return area;
}

TEST(PocketSafety, OnlyWhatARoundToolCannotReachIsLeftUncut) {
    constexpr double kTool = 6;
    constexpr double kRadius = kTool / 2;
    // A sharp corner keeps r² (1 − π/4) that no round tool reaches.
    const double cornerResidue = kRadius * kRadius * (1 - kPi / 4);
    // A corner of interior angle a keeps r² (cot(a / 2) − (π − a) / 2).
    const double obtuse = kPi - std::atan2(14, 10);
    const double obtuseResidue =
        kRadius * kRadius * (1 / std::tan(obtuse / 2) - (kPi - obtuse) / 2);
    constexpr double kCell = 0.1;
    constexpr double kGridSlack = 0.3;
    struct Simple {
        const char* name;
        ShapePtr shape;
        double unreachable;
    };
    const Simple shapes[] = {
        {"rectangle", std::make_shared<RectItem>("rect_0001", QPointF(50, 40), 40, 30),
         4 * cornerResidue},
        {"circle", std::make_shared<CircleItem>("circle_0002", QPointF(50, 50), 20), 0},
        // Four right corners, four corners of 125.5° where the pinch's sides
        // meet the long sides, and a little of the passage between the tips
        // of the pinch, narrower than the tool.
        {"pinched pocket",
         std::make_shared<testing::FakePathItem>("path_0003", pinchedOutline(),
                                                 std::vector<double>{}, true),
         4 * cornerResidue + 4 * obtuseResidue + 0.5},
    };
    for (const Simple& simple : shapes) {
        for (const FillCase& fill : kFills) {
            SCOPED_TRACE(std::string(simple.name) + ", " + fill.name);
            setPocket(*simple.shape, fill, kTool);
            simple.shape->machining.toolOverlapPercent = 30;
            ToolpathPlanner planner;
            const Points polygon = planner.shapeToClosedPolygons(*simple.shape).at(0);
            const ToolpathContours contours = planner.buildToolpathsForShape(*simple.shape);
            EXPECT_LE(uncutArea(polygon, contours, kRadius, kCell),
                      simple.unreachable + kGridSlack);
        }
    }
}

// Sizes no machine has, but that a project can hold: the export ends and
// writes no coordinate that is no number.
TEST(PocketSafety, AbsurdlyLargePocketEndsWithoutNonFiniteCoordinates) {
    for (const double side : {1e300, 1e30}) {
        auto rect = std::make_shared<RectItem>("rect_0001", QPointF(0, 0), side, side);
        rect->machining.area = CutArea::pocket;
        rect->machining.toolDiameterMm = 6;
        rect->machining.depthMm = 1;
        std::string program;
        try {
            program = exportProgram(ToolpathPlanner(), {rect}, {rect}, QPointF()).gcode;
        } catch (const std::exception&) {
            continue;  // refused: no program at all
        }
        EXPECT_EQ(program.find("nan"), std::string::npos) << side;
        EXPECT_EQ(program.find("inf"), std::string::npos) << side;
    }
}

}  // namespace
}  // namespace quarv
