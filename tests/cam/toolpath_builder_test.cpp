/*
 * Checks the planner that turns shapes into toolpaths, from the offset of a single outline to the
 * preview and the exported program. Simple shapes with known bounds test offsets, cutting
 * direction, holes and the areas kept clear for a contour group. Later tests run the same job
 * through both the preview and the exporter, read the G-code back and compare the two paths.
 * Failures are followed as well: a shape that cannot be cut must reach the error handler without
 * stopping the others. The last tests do this for V-carving, where the plan is cached in the
 * planner and shared by its users.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <QRegularExpression>

#include "bench_jobs.h"
#include "cam/clearance_clipping.h"
#include "cam/gcode_exporter.h"
#include "cam/v_carve_test_shapes.h"
#include "fake_shapes.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_font_test_support.h"
#include "shapes/text_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;
using testing::FakePathItem;
using testing::FakeTextItem;
using testing::squarePolygon;

// Both allowances are set to zero, so the offset from the outline is exactly half the tool
// diameter and the expected bounds can be worked out by hand.
MachiningSettings profile(CutArea area, double tool = 6) {
    MachiningSettings m;
    m.area = area;
    m.toolDiameterMm = tool;
    m.stockAllowanceMm = 0;
    m.contourAllowanceMm = 0;
    return m;
}

QRectF boundsOf(const AnnotatedPolylineContour& c) {
    return boundsOfPoints(c.points);
}

TEST(ToolpathBuilder, RectangleInsideAndOutsideProfiles) {
    // The rectangle is given by its centre, so it spans x 40 to 60 and y 45 to 55.
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    ToolpathPlanner planner;

    rect.machining = profile(CutArea::contour);
    const auto inside = planner.buildToolpathsForShape(rect);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside[0].closed);
    EXPECT_EQ(inside[0].points.size(), 4u);
    // The tool radius of 3 moves each side inwards: x 43 to 57 and y 48 to 52, hence 14 by 4.
    EXPECT_EQ(boundsOf(inside[0]), QRectF(43, 48, 14, 4));

    rect.machining = profile(CutArea::contourOutside);
    const auto outside = planner.buildToolpathsForShape(rect);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_TRUE(outside[0].closed);
    EXPECT_EQ(outside[0].points.size(), 4u) << "sharp corners";
    // The same 3 mm outwards give x 37 to 63 and y 42 to 58. Four points mean that the corners are
    // mitred and not rounded around the outline.
    EXPECT_EQ(boundsOf(outside[0]), QRectF(37, 42, 26, 16));
}

TEST(ToolpathBuilder, AllowancesWidenTheProfileOffset) {
    CircleItem circle("circle_0001", QPointF(0, 0), 20);
    circle.machining = profile(CutArea::contourOutside);
    circle.machining.stockAllowanceMm = 0.5;
    circle.machining.contourAllowanceMm = 0.25;
    ToolpathPlanner planner;
    const auto paths = planner.buildToolpathsForShape(circle);
    ASSERT_EQ(paths.size(), 1u);
    for (const QPointF& p : paths[0].points) {
        // Circle radius 20, tool radius 3 and the allowances 0.5 and 0.25 add up to 23.75. The
        // tolerance leaves room for the circle being cut as a polygon.
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 23.75, 0.05);
    }
}

TEST(ToolpathBuilder, OpenOutlinesAreFollowedAsTheyAre) {
    auto line = LineItem::fromWorldPoints("line_0001", QPointF(0, 0), QPointF(30, 0));
    FakePathItem open("path_0002", {{0, 0}, {10, 0}, {10, 10}}, {}, false);
    ToolpathPlanner planner;
    // An open outline has no inside to offset towards, so the three areas must give the same path,
    // on the line itself and without a closing side.
    for (CutArea area : {CutArea::contour, CutArea::contourOutside, CutArea::pocket}) {
        line->machining = profile(area);
        const auto linePaths = planner.buildToolpathsForShape(*line);
        ASSERT_EQ(linePaths.size(), 1u);
        EXPECT_FALSE(linePaths[0].closed);
        EXPECT_EQ(linePaths[0].points.front(), QPointF(0, 0));
        EXPECT_EQ(linePaths[0].points.back(), QPointF(30, 0));

        open.machining = profile(area);
        const auto pathPaths = planner.buildToolpathsForShape(open);
        ASSERT_EQ(pathPaths.size(), 1u);
        EXPECT_EQ(pathPaths[0].points, (Points{{0, 0}, {10, 0}, {10, 10}}));
    }
}

TEST(ToolpathBuilder, LaserOutsideProfileIsCutInside) {
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    // A diameter of 0.2 gives an offset of 0.1 inwards, although the area asks for the outside: x
    // 40.1 to 59.9 and y 45.1 to 54.9.
    rect.machining = profile(CutArea::contourOutside, 0.2);
    rect.machining.toolType = ToolType::laser;
    ToolpathPlanner planner;
    const auto paths = planner.buildToolpathsForShape(rect);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(boundsOf(paths[0]), QRectF(40.1, 45.1, 19.8, 9.8));
}

TEST(ToolpathBuilder, NoToolDiameterMeansNoToolpath) {
    RectItem rect("rect_0001", QPointF(50, 50), 20, 10);
    ToolpathPlanner planner;
    // NaN and infinity are listed because a plain "diameter <= 0" test would let both through.
    for (double diameter : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        rect.machining = profile(CutArea::contour, diameter);
        EXPECT_TRUE(planner.buildToolpathsForShape(rect).empty()) << diameter;
    }
}

TEST(ToolpathBuilder, ProfilesAreOrientedForTheCutDirection) {
    CircleItem circle("circle_0001", QPointF(0, 0), 10);
    ToolpathPlanner planner;
    struct Case {
        CutArea area;
        CutDirection direction;
        bool negativeArea;
    };
    // Inside and outside profiles have the material on opposite sides of the tool, so the same
    // cutting direction needs opposite turns. That is why the expected sign flips with the area as
    // well as with the direction.
    for (const Case& c : {Case{CutArea::contour, CutDirection::climb, true},
                          Case{CutArea::contour, CutDirection::conventional, false},
                          Case{CutArea::contourOutside, CutDirection::climb, false},
                          Case{CutArea::contourOutside, CutDirection::conventional, true}}) {
        circle.machining = profile(c.area, 2);
        circle.machining.direction = c.direction;
        const auto paths = planner.buildToolpathsForShape(circle);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(signedArea(paths[0].points) < 0, c.negativeArea);
    }
}

// A letter "O": a 20 mm square outline with a 10 mm square counter.
std::shared_ptr<FakeTextItem> letterO() {
    // The squares are given by corner and side: the outline spans 0 to 20 and the counter 5 to 15
    // on both axes.
    return std::make_shared<FakeTextItem>(
        "text_0001", std::vector<Points>{squarePolygon({0, 0}, 20), squarePolygon({5, 5}, 10)});
}

TEST(ToolpathBuilder, MilledTextIsCutInsideItsLettersAndAroundItsCounters) {
    auto text = letterO();
    text->machining = profile(CutArea::contour, 2);
    ToolpathPlanner planner;
    const auto paths = planner.buildToolpathsForShape(*text);
    ASSERT_EQ(paths.size(), 2u);
    // The tool radius is 1. The outline shrinks to 1 to 19, while the counter's path grows to 4 to
    // 16, which keeps both inside the letter's body.
    EXPECT_EQ(boundsOf(paths[0]), QRectF(1, 1, 18, 18));
    EXPECT_EQ(boundsOf(paths[1]), QRectF(4, 4, 12, 12));
}

TEST(ToolpathBuilder, OutsideProfileFollowsHolesOnTheirOwnInside) {
    // The tool must stay out of the letter's body: around the outline on its
    // outside, around the counter inside the counter.
    auto text = letterO();
    text->machining = profile(CutArea::contourOutside, 2);
    ToolpathPlanner planner;
    const auto paths = planner.buildToolpathsForShape(*text);
    ASSERT_EQ(paths.size(), 2u);
    // Here the directions swap: the outline's path grows to -1 to 21 and the counter's shrinks to
    // 6 to 14.
    EXPECT_EQ(boundsOf(paths[0]), QRectF(-1, -1, 22, 22));
    EXPECT_EQ(boundsOf(paths[1]), QRectF(6, 6, 8, 8));
    // Both run the same way round: the counter's path turns with the
    // material on the same hand as the outline's.
    EXPECT_EQ(signedArea(paths[0].points) < 0, signedArea(paths[1].points) > 0);
}

TEST(ToolpathBuilder, NestingDepthsCountTheEnclosingPolygons) {
    // Three nested squares give 0, 1 and 2, and the one beside them gives 0. The two-point entry
    // is no polygon but still needs its place in the result, which runs parallel to the input.
    EXPECT_EQ(computePolygonNestingDepths({squarePolygon({0, 0}, 50),
                                           squarePolygon({10, 10}, 30),
                                           squarePolygon({20, 20}, 10),
                                           squarePolygon({60, 0}, 5),
                                           {{0, 0}, {1, 1}}}),
              (std::vector<int>{0, 1, 2, 0, 0}));
    EXPECT_TRUE(computePolygonNestingDepths({}).empty());
}

// The box index finds the same enclosing polygons as testing every pair:
// a line of "glyphs" (outlines with one or two counters, touching and
// overlapping boxes, equal lefts) around a few large frames.
TEST(ToolpathBuilder, NestingDepthsMatchEveryPairTestedInTurn) {
    // The large frame spans -5 to 395 and holds the whole line of glyphs. The smaller one ends at
    // 198, so it holds just the first part, and glyph 30, from 195 to 201, lies across its edge.
    std::vector<Points> polygons{squarePolygon({-5, -5}, 400), squarePolygon({-2, -2}, 200)};
    for (int k = 0; k < 60; ++k) {
        const double x = k * 6.5;
        polygons.push_back(squarePolygon({x, 10}, 6));
        polygons.push_back(squarePolygon({x + 1, 11}, 2));
        // The second counter spans y 13.5 to 15.5, below the first at 11 to 13 and still within
        // the glyph's 10 to 16.
        if (k % 3 == 0) {
            polygons.push_back(squarePolygon({x + 1, 13.5}, 2));
        }
        // An exact copy of the glyph: the two enclose each other, so both gain one level.
        if (k % 7 == 0) {
            polygons.push_back(squarePolygon({x, 10}, 6));
        }
    }
    // A polygon with a NaN coordinate and one with too few points must neither upset the index nor
    // get a depth other than the pair test gives.
    polygons.push_back({{1, 1}, {std::nan(""), 2}, {3, 1}});
    polygons.push_back({{0, 0}, {1, 1}});
    std::vector<int> expected(polygons.size(), 0);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            // The index k != i keeps a polygon from counting itself. This slow reference uses the
            // inside test directly, so a difference points to the index.
            if (k != i && isPolygonMostlyInsidePolygon(polygons[i], polygons[k])) {
                ++expected[i];
            }
        }
    }
    EXPECT_EQ(computePolygonNestingDepths(polygons), expected);
    // The first glyph lies in both frames and in its own copy; its counter
    // in all three and in the glyph.
    EXPECT_EQ(expected[2], 3);
    EXPECT_EQ(expected[3], 4);
}

TEST(ToolpathBuilder, GroupMemberInsideTheShapeIsAvoided) {
    // The host spans 30 to 70, so its inside profile runs from 33 to 67. The second circle is in
    // the group too but lies far outside the host, and must not add a forbidden area.
    auto host = std::make_shared<RectItem>("rect_0001", QPointF(50, 50), 40, 40);
    auto inner = std::make_shared<CircleItem>("circle_0002", QPointF(50, 36), 3);
    auto beside = std::make_shared<CircleItem>("circle_0003", QPointF(150, 50), 3);
    host->machining = profile(CutArea::contour, 6);
    // The blanks around the id are deliberate: groups are matched on the trimmed id.
    host->contourGroupId = " g1 ";
    inner->contourGroupId = "g1";
    inner->machining.stockAllowanceMm = 0.5;
    inner->isMachiningEnabled = false;  // still counts
    beside->contourGroupId = "g1";
    ToolpathPlanner planner;
    const ShapeList all{host, inner, beside};

    const auto areas = planner.groupForbiddenAreasForShapeIn(all, *host);
    ASSERT_EQ(areas.size(), 1u);
    // The clearance is the host's tool radius of 3 plus the inner shape's stock allowance of 0.5.
    EXPECT_DOUBLE_EQ(areas[0].clearanceMm, 3.5);

    // The inside profile starts at (33, 33) and runs along y = 33, passing
    // 0 .. 3 mm from the inner circle (radius 3 at y 36): that stretch is cut
    // away, leaving two open pieces.
    const auto avoided = planner.buildToolpathsForShapeWithGroupAvoids(*host, all);
    // Points nearer than 6.5 mm to the circle's centre go. At y = 33, 3 mm from the centre, that
    // is about 5.8 mm to either side, or x 44.2 to 55.8. One gap leaves two pieces because the
    // loop is not joined again across its starting corner.
    ASSERT_EQ(avoided.size(), 2u);
    for (const auto& piece : avoided) {
        EXPECT_FALSE(piece.closed);
        for (const QPointF& p : piece.points) {
            // A segment from p to p is a single point, so this is the plain distance between two
            // points.
            EXPECT_GE(distancePointToSegment(QPointF(50, 36), p, p), 3 + 3.5 - 0.01)
                << "the circle is sampled as a polygon";
        }
    }
    // Planned without the list of shapes, the same host keeps its full closed loop: the group
    // takes effect just through the call that receives the others.
    EXPECT_EQ(planner.buildToolpathsForShape(*host).size(), 1u);
    EXPECT_TRUE(planner.buildToolpathsForShape(*host)[0].closed);

    inner->contourGroupId = "other";
    EXPECT_TRUE(planner.groupForbiddenAreasForShapeIn(all, *host).empty());
}

// A shape whose outline cannot be computed.
class BrokenShape : public FakePathItem {
  public:
    BrokenShape() : FakePathItem("path_0009", {}, {}, true) {}
    std::vector<PolylineContour> machiningOutlinePolylines(double) const override {
        // This text is what the preview test below expects to receive as the error.
        throw std::runtime_error("broken outline");
    }
    // An empty optional means that there are no exact corners to take instead of the outline.
    std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const override { return {}; }
};

TEST(ToolpathPreview, GivesOneEntryPerContour) {
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 600), 40, 20);
    rect->machining = profile(CutArea::contour);
    rect->machining.depthMm = 3;
    rect->machining.passDepthMm = 1.5;
    auto text = letterO();
    text->machining = profile(CutArea::contour, 2);
    auto laser = std::make_shared<RectItem>("rect_0003", QPointF(10, 10), 5, 5);
    // The laser shape is enabled but adds no entry to this preview, so three entries remain: one
    // for the rectangle and two for the contours of the letter.
    laser->machining.toolType = ToolType::laser;
    auto disabled = std::make_shared<CircleItem>("circle_0004", QPointF(10, 10), 5);
    disabled->isMachiningEnabled = false;

    ToolpathPlanner planner;
    const ShapeList job{rect, text, laser, disabled};
    const auto entries = planner.buildToolpathPreview(job, job, nullptr);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].shapeId, "rect_0001");
    // The rectangle spans x 80 to 120 and y 590 to 610; 3 mm inwards gives 83 to 117 and 593 to
    // 607.
    EXPECT_EQ(boundsOfPoints(entries[0].contour.points), QRectF(83, 593, 34, 14))
        << "the rectangle's exact program mapped back to the world";
    EXPECT_DOUBLE_EQ(entries[0].depthMm, 3);
    EXPECT_DOUBLE_EQ(entries[0].passDepthMm, 1.5);
    EXPECT_DOUBLE_EQ(entries[0].toolDiameterMm, 6);
    // Depths per point are left empty for a cut at constant depth, where depthMm says it all.
    EXPECT_FALSE(entries[0].pointDepthsMm);
    EXPECT_EQ(entries[1].shapeId, "text_0001");
    EXPECT_EQ(entries[2].shapeId, "text_0001");

    // A shape whose planning throws gives its error instead of entries.
    auto broken = std::make_shared<BrokenShape>();
    std::vector<QString> errors;
    EXPECT_TRUE(planner
                    .buildToolpathPreview({broken}, {broken},
                                          [&errors](const ShapeItem&, const QString& error) {
                                              errors.push_back(error);
                                          })
                    .empty());
    EXPECT_EQ(errors, std::vector<QString>{"broken outline"});
}

// A shape that gives no toolpath is named with the reason in the preview,
// and the program holds it as a skip comment that the export records.
TEST(ToolpathPreview, ShapesWithoutToolpathSayWhy) {
    // A circle of radius 2 has no room for a tool of radius 3, neither as a profile nor as a
    // pocket.
    auto tiny = std::make_shared<CircleItem>("circle_0001", QPointF(10, 10), 2);
    tiny->machining = profile(CutArea::contour, 6);
    auto tinyPocket = std::make_shared<CircleItem>("circle_0002", QPointF(30, 10), 2);
    tinyPocket->machining = profile(CutArea::pocket, 6);
    auto blank = std::make_shared<FakeTextItem>("text_0003", std::vector<Points>{});
    blank->machining = profile(CutArea::contour, 2);
    // The member's keep-out covers the whole inside profile of the host.
    auto host = std::make_shared<RectItem>("rect_0004", QPointF(100, 100), 20, 20);
    // The host spans 90 to 110 and its profile, 1 mm inwards, 91 to 109. That is exactly the
    // member's outline, so the whole profile lies within the member's clearance.
    host->machining = profile(CutArea::contour, 2);
    host->contourGroupId = "g";
    auto member = std::make_shared<RectItem>("rect_0005", QPointF(100, 100), 18, 18);
    member->contourGroupId = "g";
    // Switched off, the member still blocks the host but has no toolpath of its own, so it appears
    // neither in the errors nor among the skipped shapes.
    member->isMachiningEnabled = false;
    auto fits = std::make_shared<CircleItem>("circle_0006", QPointF(60, 60), 20);
    fits->machining = profile(CutArea::contour, 6);

    const ShapeList job{tiny, tinyPocket, blank, host, member, fits};
    std::vector<std::pair<QString, QString>> errors;
    ToolpathPlanner planner;
    const auto entries = planner.buildToolpathPreview(
        job, job,
        [&errors](const ShapeItem& s, const QString& e) { errors.emplace_back(s.id(), e); });
    const QString tooWide =
        QString::fromUtf8("Aucune trajectoire : l'outil de 6 mm est trop large pour cette forme.");
    // The errors are expected in job order, and a shape that fails must not keep the following
    // ones from being planned.
    const std::vector<std::pair<QString, QString>> expected{
        {"circle_0001", tooWide},
        {"circle_0002", tooWide},
        {"text_0003",
         QString::fromUtf8("Aucune trajectoire : la forme n'a aucun contour à suivre.")},
        {"rect_0004", QString::fromUtf8("Aucune trajectoire : les formes de son groupe de contours "
                                        "couvrent toute la zone à usiner.")}};
    EXPECT_EQ(errors, expected);

    // The English interface gets the same reasons in English.
    ToolpathPlanner inEnglish;
    // The callback receives both wordings and returns the one to show. Left unset, the planner
    // gives the French one, as the first run shows.
    inEnglish.tr = [](const QString&, const QString& english) { return english; };
    errors.clear();
    inEnglish.buildToolpathPreview(job, job, [&errors](const ShapeItem& s, const QString& e) {
        errors.emplace_back(s.id(), e);
    });
    const QString tooWideInEnglish =
        QStringLiteral("No toolpath: the 6 mm tool is too wide for this shape.");
    const std::vector<std::pair<QString, QString>> expectedInEnglish{
        {"circle_0001", tooWideInEnglish},
        {"circle_0002", tooWideInEnglish},
        {"text_0003", QStringLiteral("No toolpath: the shape has no outline to follow.")},
        {"rect_0004", QStringLiteral("No toolpath: the shapes of its contour group cover the "
                                     "whole area to cut.")}};
    EXPECT_EQ(errors, expectedInEnglish);
    // These entries come from the first run; the one shape with enough room is left.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].shapeId, "circle_0006");

    const ExportedProgram program = exportProgram(planner, job, job, QPointF(0, 0));
    for (const char* skip :
         {"; Skip circle_0001: no toolpath\n", "; Skip circle_0002: no toolpath\n",
          "; Skip text_0003: no toolpath\n", "; Skip rect_0004: no toolpath\n"}) {
        EXPECT_NE(program.gcode.find(skip), std::string::npos) << skip;
    }
    // The list holds the shapes themselves in job order, without the disabled member.
    EXPECT_EQ(program.shapesWithoutToolpath, (ShapeList{tiny, tinyPocket, blank, host}));
    // The second argument is what gets cut and the third the whole job around it, so shapes that
    // are not selected are not reported as skipped.
    EXPECT_TRUE(exportProgram(planner, {fits}, job, QPointF(0, 0)).shapesWithoutToolpath.empty());
}

// ---- Machined outlines of the free path and the text -----------------------

std::shared_ptr<PathItem> pathThrough(const Points& points, bool closed,
                                      std::vector<double> radii = {}, bool bezier = false) {
    PathItemOptions options;
    options.useBezierInterpolation = bezier;
    if (!radii.empty()) {
        options.cornerRadiiMm = std::move(radii);
    }
    // A PathItem takes its centre and points relative to it. Shifting by the centre of the
    // bounding box lets callers write world coordinates and get them back from the outline.
    const QRectF box = boundsOfPoints(points);
    Points local;
    for (const QPointF& p : points) {
        local.push_back(p - box.center());
    }
    return std::make_shared<PathItem>("path_0001", box.center(), local, closed, options);
}

TEST(MachinedOutline, StraightPathsGiveTheirExactCornersOthersAreSampled) {
    ToolpathPlanner planner;
    const Points zigzag{{0, 0}, {30, 0}, {30, 20}};
    // Corners only: open as drawn; closed without a repeated first point.
    EXPECT_EQ(planner.shapeOutlinePolylinesForMachining(*pathThrough(zigzag, false)),
              (std::vector<PolylineContour>{{zigzag, false}}));
    // The repeated first point has to go, as the closed flag already stands for the last side;
    // keeping it would add a side of zero length.
    EXPECT_EQ(planner.shapeOutlinePolylinesForMachining(
                  *pathThrough({{0, 0}, {30, 0}, {30, 20}, {0, 0}}, true)),
              (std::vector<PolylineContour>{{zigzag, true}}));
    // A rounded corner or a spline: the outline sampled at the milling step.
    for (const auto& curved :
         {pathThrough(zigzag, false, {0, 5, 0}), pathThrough(zigzag, false, {}, true)}) {
        const auto outline = planner.shapeOutlinePolylinesForMachining(*curved);
        EXPECT_EQ(outline, curved->outlinePolylines(planner.outlineSamplingMm));
        ASSERT_EQ(outline.size(), 1u);
        // More points than the three corners prove that the curve was really sampled.
        EXPECT_GT(outline[0].points.size(), 3u);
    }
}

TEST(MachinedOutline, StraightClosedPathIsProfiledFromItsCorners) {
    // The same 20 by 10 mm rectangle as in the RectItem test, so the bounds have to match those of
    // that shape.
    auto path = pathThrough({{40, 45}, {60, 45}, {60, 55}, {40, 55}}, true);
    path->machining = profile(CutArea::contour);
    ToolpathPlanner planner;
    const auto inside = planner.buildToolpathsForShape(*path);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_TRUE(inside[0].closed);
    EXPECT_EQ(inside[0].points.size(), 4u);
    EXPECT_EQ(boundsOf(inside[0]), QRectF(43, 48, 14, 4));
}

// A closed path of straight sides and rounded corners: its outline is sampled
// along the sides too, so that many of its points lie in a line.
std::shared_ptr<PathItem> roundedRectanglePath(CutArea area) {
    // Radii of 5 on a 40 by 20 mm rectangle leave straight stretches of 30 and 10 mm.
    auto path = pathThrough({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, true, {5, 5, 5, 5});
    path->machining = profile(area);
    // A depth of 4 in steps of 2 gives two passes, which the count of passes below relies on.
    path->machining.depthMm = 4;
    path->machining.passDepthMm = 2;
    return path;
}

TEST(MachinedOutline, UnclippedStraightSidedProfileIsOneClosedLoop) {
    const std::vector<std::pair<const char*, ShapePtr>> cases = {
        {"rounded rectangle inside", roundedRectanglePath(CutArea::contour)},
        {"rounded rectangle outside", roundedRectanglePath(CutArea::contourOutside)},
        {"five-point path outside", bench::roundedFivePointPath()},
    };
    ToolpathPlanner planner;
    for (const auto& [name, shape] : cases) {
        // No group is involved, so nothing may be cut out of the loop. Points lying in one line
        // along the sides must not break it into open pieces.
        const auto contours = planner.buildToolpathsForShape(*shape);
        ASSERT_EQ(contours.size(), 1u) << name;
        EXPECT_TRUE(contours[0].closed) << name;
    }
}

TEST(MachinedOutline, StraightSideOfARoundedProfileIsOneMove) {
    const ShapePtr path = roundedRectanglePath(CutArea::contourOutside);
    const ShapeList job{path};
    const QStringList lines =
        QString::fromStdString(exportProgram(ToolpathPlanner(), job, job, QPointF()).gcode)
            .split(QLatin1Char('\n'));
    // Each pass plunges once and cuts its loop without lifting; the two long
    // sides, 3 mm outside the 40 x 20 mm outline's straight stretches, are one
    // G1 move each (the sampled corners end a little past their tangents).
    int passes = 0, plunges = 0, liftsInPasses = 0, longSides = 0;
    QPointF at;
    // Moves in X and Y are matched, both rapid and cutting, so that "at" is where the next move
    // starts. Pure Z moves are counted by their prefix instead.
    const QRegularExpression move(QStringLiteral("^G([01]) X(\\S+) Y(\\S+)"));
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("; Pass"))) {
            ++passes;
        } else if (line.startsWith(QLatin1String("G1 Z"))) {
            ++plunges;
        } else if (line.startsWith(QLatin1String("G0 Z")) && passes > 0) {
            // Lifts before the first pass belong to the approach and are not counted.
            ++liftsInPasses;
        } else if (line.startsWith(QLatin1String("M5"))) {
            // Reading ends where the spindle is stopped, so the closing moves do not add to the
            // counts.
            break;
        }
        const QRegularExpressionMatch xy = move.match(line);
        if (xy.hasMatch()) {
            const QPointF to(xy.captured(2).toDouble(), xy.captured(3).toDouble());
            // The straight stretch is 40 - 2 * 5 = 30 mm, so a level move of more than 30 is a
            // side cut in one go; split at the sampled points, it would give none. The 0.002
            // allows for rounded coordinates.
            if (xy.captured(1) == QLatin1String("1") && std::abs(at.y() - to.y()) < 0.002 &&
                std::abs(at.x() - to.x()) > 30) {
                ++longSides;
            }
            at = to;
        }
    }
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(plunges, passes);
    EXPECT_EQ(liftsInPasses, passes) << "one lift at the end of each pass";
    EXPECT_EQ(longSides, 2 * passes);
}

// The path the first pass of a program cuts, in world points for a zero
// origin: its G1 moves, and its G2/G3 arcs sampled every hundredth of a
// millimetre.
Points firstPassCut(const std::string& program) {
    // World y runs down and the program's y runs up. "at" stays in program coordinates, which the
    // arc centres need, and y is negated when a point is stored.
    Points cut;
    QPointF at;
    bool inPass = false;
    // Just these five letters are read, each directly followed by its number; Z and feed words are
    // passed over.
    const QRegularExpression word(QStringLiteral("([GXYIJ])(-?[0-9.]+)"));
    for (const QString& line : QString::fromStdString(program).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("; Pass"))) {
            // The second pass mark ends the reading.
            if (inPass) {
                break;
            }
            inPass = true;
            continue;
        }
        std::map<QChar, double> value;
        for (const QRegularExpressionMatch& m : word.globalMatch(line)) {
            value[m.captured(1).at(0)] = m.captured(2).toDouble();
        }
        // Lines without a G word or an X, such as plunges and lifts, leave the position as it is.
        if (!value.count(QLatin1Char('G')) || !value.count(QLatin1Char('X'))) {
            continue;
        }
        const int g = static_cast<int>(value[QLatin1Char('G')]);
        const QPointF to(value[QLatin1Char('X')], value[QLatin1Char('Y')]);
        if (inPass && g == 1) {
            cut.push_back(QPointF(to.x(), -to.y()));
        } else if (inPass && (g == 2 || g == 3)) {
            const QPointF center = at + QPointF(value[QLatin1Char('I')], value[QLatin1Char('J')]);
            const double radius = pointDistance(at, center);
            const double a0 = std::atan2(at.y() - center.y(), at.x() - center.x());
            const double a1 = std::atan2(to.y() - center.y(), to.x() - center.x());
            // The sweep is measured in the direction of travel, clockwise for G2 and anticlockwise
            // for G3. A G3 from 170 to -170 degrees gives -340, and one full turn added makes 20.
            // Equal start and end angles become a full circle.
            double sweep = g == 2 ? a0 - a1 : a1 - a0;
            while (sweep <= 0) {
                sweep += 2 * M_PI;
            }
            // A quarter circle of radius 5 is about 7.854 mm long and gives 786 pieces.
            const int pieces = static_cast<int>(std::ceil(radius * sweep / 0.01));
            // Counting starts at 1 because the arc's start is already in the list as the end of
            // the move before.
            for (int k = 1; k <= pieces; ++k) {
                const double phi = a0 + (g == 2 ? -1 : 1) * sweep * k / pieces;
                const QPointF p = center + radius * QPointF(std::cos(phi), std::sin(phi));
                cut.push_back(QPointF(p.x(), -p.y()));
            }
        }
        // Before the first pass every rapid move replaces the single stored point, so the last one
        // is left as the place where cutting starts.
        if (g == 0 && !inPass) {
            cut.assign(1, QPointF(to.x(), -to.y()));
        }
        at = to;
    }
    return cut;
}

// The result is infinite for fewer than two points, as there is no segment to measure. The closing
// side counts from three points on; with two it would repeat the one segment.
double distanceToPolyline(QPointF p, const Points& polyline, bool closed) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < polyline.size(); ++k) {
        best = std::min(best, distancePointToSegment(p, polyline[k], polyline[k + 1]));
    }
    if (closed && polyline.size() > 2) {
        best = std::min(best, distancePointToSegment(p, polyline.back(), polyline.front()));
    }
    return best;
}

TEST(ToolpathPreview, RoundedPathIsDrawnWhereTheProgramCuts) {
    auto open = [](Points points, std::vector<double> radii, CutArea area) {
        auto path = pathThrough(points, false, std::move(radii));
        path->machining = profile(area, 3);
        return ShapePtr(path);
    };
    // The 30 mm radius in the second case cannot fit: its corner would need tangents of about 48.5
    // mm on sides of 30 and 33.5 mm. The preview and the program must limit it in the same way.
    const std::vector<std::pair<const char*, ShapePtr>> cases = {
        {"one corner", open({{0, 0}, {50, 0}, {50, 50}}, {0, 5, 0}, CutArea::contour)},
        {"small and limited radii", open({{0, 0}, {30, 0}, {30, 20}, {60, 20}, {45, -10}},
                                         {0, 0.5, 2, 30, 0}, CutArea::contourOutside)},
        {"closed rounded rectangle inside", roundedRectanglePath(CutArea::contour)},
        {"closed rounded rectangle outside", roundedRectanglePath(CutArea::contourOutside)},
        {"closed five-point path", bench::roundedFivePointPath()},
    };
    for (const auto& [name, shape] : cases) {
        SCOPED_TRACE(name);
        ToolpathPlanner planner;
        const ShapeList job{shape};
        const Points cut = firstPassCut(exportProgram(planner, job, job, QPointF()).gcode);
        const auto preview = planner.buildToolpathPreview(job, job, nullptr);
        ASSERT_GE(cut.size(), 2u);
        ASSERT_FALSE(preview.empty());
        // Both directions are needed. The first finds a preview drawn where nothing is cut, the
        // second a cut that the preview leaves out.
        double previewToCut = 0, cutToPreview = 0;
        for (const ToolpathPreviewContour& entry : preview) {
            for (const QPointF& p : entry.contour.points) {
                // The cut counts as open, since the program has to move back to the start itself;
                // closing it here would hide a missing last move.
                previewToCut = std::max(previewToCut, distanceToPolyline(p, cut, false));
            }
        }
        for (const QPointF& p : cut) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const ToolpathPreviewContour& entry : preview) {
                // A shape may have several preview contours, so a cut point is held against the
                // nearest of them.
                nearest = std::min(
                    nearest, distanceToPolyline(p, entry.contour.points, entry.contour.closed));
            }
            cutToPreview = std::max(cutToPreview, nearest);
        }
        EXPECT_LE(previewToCut, 0.01);
        EXPECT_LE(cutToPreview, 0.01);
    }
}

// Texts set in the installed TrueType fonts.
class TrueTypeTextToolpaths : public ::testing::Test {
  protected:
    // The fonts are loaded once for the whole suite, before the first SetUp looks one up.
    static void SetUpTestSuite() { ASSERT_TRUE(test_support::loadBuildFonts()); }
    void SetUp() override {
        // A font missing from the build skips the test instead of failing it, since nothing about
        // the toolpaths would be shown.
        if (!TextFontLibrary::fontFor(TextVectorFont::robotoRegular)) {
            GTEST_SKIP() << "roboto-regular.ttf was not copied into the build's assets";
        }
    }
};

// The sides of all contours are taken together, so a path point is measured to the letter's
// nearest edge, be it the outline or the counter.
double distanceToContours(const std::vector<PolylineContour>& contours, QPointF p) {
    double best = std::numeric_limits<double>::infinity();
    for (const PolylineContour& c : contours) {
        best = std::min(best, distanceToPolygonEdges(p, c.points));
    }
    return best;
}

TEST_F(TrueTypeTextToolpaths, MilledLetterFollowsItsGlyphContoursAtTheToolRadius) {
    // The exporter takes shared pointers and the planner's calls a plain reference, so both are
    // kept for the same text.
    auto shape = std::make_shared<TextItem>("text_0001", QPointF(50, 40), "O", 20,
                                            TextVectorFont::robotoRegular);
    TextItem& text = *shape;
    text.machining = profile(CutArea::contour, 1);
    ToolpathPlanner planner;
    // The glyph's outer contour and its counter, sampled at 20 / 160 mm.
    const auto glyph = planner.shapeOutlinePolylinesForMachining(text);
    EXPECT_EQ(glyph, text.toWorldPolylines(0.125));
    ASSERT_EQ(glyph.size(), 2u);

    const auto paths = planner.buildToolpathsForShape(text);
    ASSERT_EQ(paths.size(), 2u);
    for (const AnnotatedPolylineContour& path : paths) {
        EXPECT_TRUE(path.closed);
        for (const QPointF& p : path.points) {
            // Half of the 1 mm tool, whichever of the two contours the path follows.
            EXPECT_NEAR(distanceToContours(glyph, p), 0.5, 0.01);
            // Inside the letter's body: inside the outline, outside the counter.
            EXPECT_TRUE(pointInPolygon(glyph[0].points, p) != pointInPolygon(glyph[1].points, p));
        }
    }
    const std::string program = exportProgram(planner, {shape}, {shape}, QPointF(0, 100)).gcode;
    EXPECT_NE(program.find("; Shape text_0001 text\n"), std::string::npos);
    // No skip comment may appear, or the letter would be named in the program without being cut.
    EXPECT_EQ(program.find("; Skip"), std::string::npos) << program;
}

// ---- V-carve shapes in the builder and the preview -------------------------

TEST(VCarveToolpaths, PreviewAndBuilderFollowThePlanWithItsDepths) {
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(20, 15), 20, 10);
    rect->machining = testing::vBitSettings(3);
    rect->machining.passDepthMm = 0.75;
    ToolpathPlanner planner;
    // The plan asked for here is the reference for the rest of the test. The shape must not change
    // before the last check, as the preview and the builder are expected to find this same plan
    // again.
    const VCarvePlanPtr plan = planner.buildVCarvePlan(*rect, {rect});
    ASSERT_FALSE(plan->error);
    ASSERT_FALSE(plan->paths.empty());

    std::vector<QString> errors;
    const auto entries = planner.buildToolpathPreview(
        {rect}, {rect}, [&errors](const ShapeItem&, const QString& e) { errors.push_back(e); });
    EXPECT_TRUE(errors.empty());
    const auto built = planner.buildToolpathsForShape(*rect);
    ASSERT_EQ(entries.size(), plan->paths.size());
    ASSERT_EQ(built.size(), plan->paths.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Points positions;
        std::vector<double> depths;
        // A plan point holds position and depth together, while the preview keeps them as two
        // lists that must stay in step, so they are taken apart in the same order.
        for (const VCarvePoint& p : plan->paths[i]) {
            positions.push_back(p.position);
            depths.push_back(p.depth);
        }
        EXPECT_EQ(entries[i].shapeId, "rect_0001");
        EXPECT_EQ(entries[i].contour, (PolylineContour{positions, false}));
        EXPECT_EQ(entries[i].pointDepthsMm, depths);
        // The entry's single depth is the deepest point of the whole plan, not of its own path.
        EXPECT_DOUBLE_EQ(entries[i].depthMm, plan->maxDepth());
        EXPECT_DOUBLE_EQ(entries[i].passDepthMm, 0.75);
        EXPECT_DOUBLE_EQ(entries[i].toolDiameterMm, 6);
        EXPECT_EQ(built[i].points, positions);
        EXPECT_FALSE(built[i].closed);
    }
    EXPECT_EQ(planner.vCarvePlanCache.size(), 1u) << "one plan serves all three";
}

TEST(VCarveToolpaths, PlanErrorsGoToThePreviewErrorHandler) {
    // Each of these shapes breaks one rule: a V bit with an area other than V-carving, an open
    // line, and a tip angle of 175 degrees.
    auto wrongArea = std::make_shared<RectItem>("rect_0001", QPointF(20, 15), 20, 10);
    wrongArea->machining = testing::vBitSettings(3);
    wrongArea->machining.area = CutArea::contour;
    auto open = LineItem::fromWorldPoints("line_0002", QPointF(0, 0), QPointF(30, 0));
    open->machining = testing::vBitSettings(3);
    auto badAngle = std::make_shared<RectItem>("rect_0003", QPointF(60, 15), 20, 10);
    badAngle->machining = testing::vBitSettings(3);
    badAngle->machining.vBitAngleDeg = 175;
    auto disabled = std::make_shared<RectItem>("rect_0004", QPointF(60, 15), 20, 10);
    disabled->machining = testing::vBitSettings(3);
    // The same bad angle on a disabled shape must not be reported, because the preview passes over
    // that shape before it plans anything.
    disabled->machining.vBitAngleDeg = 175;
    disabled->isMachiningEnabled = false;
    auto milled = std::make_shared<RectItem>("rect_0005", QPointF(100, 600), 40, 20);
    milled->machining = profile(CutArea::contour);

    // The good rectangle stands between the failing ones, so its entry shows that errors before it
    // do not end the preview, and the error after it that planning goes on.
    const ShapeList job{wrongArea, open, milled, badAngle, disabled};
    std::vector<std::pair<QString, QString>> errors;
    ToolpathPlanner planner;
    const auto entries = planner.buildToolpathPreview(
        job, job,
        [&errors](const ShapeItem& s, const QString& e) { errors.emplace_back(s.id(), e); });
    const std::vector<std::pair<QString, QString>> expected{
        {"rect_0001", QString::fromUtf8("Une fraise en V nécessite le mode Gravure en V.")},
        {"line_0002", QString::fromUtf8("Gravure en V : utiliser des contours fermés.")},
        {"rect_0003",
         QString::fromUtf8("Gravure en V : géométrie ou réglages de fraise invalides.")}};
    EXPECT_EQ(errors, expected);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].shapeId, "rect_0005");
    // Without a handler the errors are simply not reported.
    EXPECT_EQ(planner.buildToolpathPreview(job, job, nullptr).size(), 1u);
}

}  // namespace
}  // namespace quarv
