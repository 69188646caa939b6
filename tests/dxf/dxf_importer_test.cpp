/*
 * Feeds small DXF texts, built as lists of (group code, value) pairs, through the importer and
 * checks the shapes, ids and report counts that come back. DXF has y pointing up and the editor
 * has it pointing down, so expected points carry a negated y and angles turn the other way. Shape
 * ids come from a process-wide counter, which the fixture resets around its tests. Other tests
 * call the record reader and the number parser directly, and the later ones push size limits with
 * large generated files.
 */
#include "dxf/dxf_importer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "dxf/dxf_exporter.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "support/expect_near.h"
#include "utils/format_error.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Groups = std::vector<std::pair<QString, QString>>;

// A DXF text with one ENTITIES section holding the given (code, value)
// pairs, lines joined by `eol`.
QString dxf(const Groups& entities, const QString& eol = QStringLiteral("\n")) {
    QStringList lines{"0", "SECTION", "2", "ENTITIES"};
    for (const auto& [code, value] : entities) {
        lines << code << value;
    }
    // RealWorldQuirks chops exactly this ending, plus the final line end, off the text to imitate
    // a cut file. A change here needs the same change there.
    lines << "0"
          << "ENDSEC"
          << "0"
          << "EOF";
    return lines.join(eol) + eol;
}

// Runs the text through a fresh importer, so nothing but the id counter carries over from one call
// to the next within a test. Tests that don't look at counts leave the report null.
ShapeList import(const QString& text, ImportReport* report = nullptr) {
    return DxfImporter().import(text, report);
}

using testing::expectNear;

// Makes numbered ids such as line_0001 predictable. The member initialiser runs while the fixture
// is constructed, before SetUp resets the counter, so it captures the value that TearDown puts
// back for tests that run later in the same process.
struct DxfImporterTest : ::testing::Test {
    long long savedCounter = IdGenerator::current();
    void SetUp() override { IdGenerator::resetForTesting(); }
    void TearDown() override { IdGenerator::resetForTesting(savedCounter); }
};

// The first line sits at y = 5 in the file and is expected at y = -5. The second lies on y = 0,
// which the flip leaves in place.
TEST_F(DxfImporterTest, LineEndsFlipYAndTakeNumberedIds) {
    const ShapeList shapes = import(dxf({{"0", "LINE"},
                                         {"10", "0"},
                                         {"20", "5"},
                                         {"11", "10"},
                                         {"21", "5"},
                                         {"0", "LINE"},
                                         {"10", "0"},
                                         {"20", "0"},
                                         {"11", "10"},
                                         {"21", "0"}}));
    ASSERT_EQ(shapes.size(), 2u);
    const auto first = std::dynamic_pointer_cast<LineItem>(shapes[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id(), "line_0001");
    EXPECT_EQ(first->name, "line_0001");
    expectNear(first->worldPoints()[0], QPointF(0, -5));
    expectNear(first->worldPoints()[1], QPointF(10, -5));
    const auto second = std::dynamic_pointer_cast<LineItem>(shapes[1]);
    expectNear(second->worldPoints()[0], QPointF(0, 0));
    expectNear(second->worldPoints()[1], QPointF(10, 0));
}

// A missing end is not read as the origin: a line from (3, 4) to (0, 0) would be 5 long and would
// be kept. An entity without length gives no shape at all.
TEST_F(DxfImporterTest, LineWithoutEndHasNoLength) {
    EXPECT_TRUE(import(dxf({{"0", "LINE"}, {"10", "3"}, {"20", "4"}})).empty());
}

// The quarter arc is 10 * pi / 2 = 15.71 long and is cut into 21 segments of about 0.75, which
// needs 22 points. It runs counter-clockwise in the file from (10, 0) to (0, 10), so the last
// point lands at (0, -10) after the flip.
TEST_F(DxfImporterTest, QuarterArcOfRadiusTenHasTwentyTwoPoints) {
    const ShapeList shapes = import(
        dxf({{"0", "ARC"}, {"10", "0"}, {"20", "0"}, {"40", "10"}, {"50", "0"}, {"51", "90"}}));
    ASSERT_EQ(shapes.size(), 1u);
    const auto path = std::dynamic_pointer_cast<PathItem>(shapes[0]);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->id(), "path_0001");
    EXPECT_FALSE(path->closed());
    const std::vector<QPointF> points = path->worldPoints();
    ASSERT_EQ(points.size(), 22u);
    expectNear(points.front(), QPointF(10, 0));
    expectNear(points.back(), QPointF(0, -10));
}

TEST_F(DxfImporterTest, ArcSweeps) {
    struct Case {
        const char* start;
        const char* end;
        const char* radius;
        std::size_t points;
    };
    // 350 -> 10 sweeps 20 degrees through 0; equal angles make a full turn;
    // a small arc keeps six segments.
    const Case cases[] = {
        {"350", "10", "10", 6 + 1},
        {"45", "45", "10", 84 + 1},
        {"0", "90", "1", 6 + 1},
    };
    // No case gives a centre, so groups 10 and 20 fall back to 0. At radius 10 a full turn is
    // 62.83 long and gives 84 segments, while 20 degrees is only 3.49 long and is raised to the
    // minimum of six.
    for (const Case& c : cases) {
        const ShapeList shapes =
            import(dxf({{"0", "ARC"}, {"40", c.radius}, {"50", c.start}, {"51", c.end}}));
        ASSERT_EQ(shapes.size(), 1u) << c.start << " " << c.end;
        const auto points = std::static_pointer_cast<PathItem>(shapes[0])->worldPoints();
        EXPECT_EQ(points.size(), c.points) << c.start << " " << c.end;
    }
    // The point counts alone would not tell an arc through 0 degrees from one placed elsewhere, so
    // the start is checked too. 350 degrees is the same direction as -10, which gives about (9.85,
    // 1.74) in the editor's frame.
    const auto twenty = std::static_pointer_cast<PathItem>(
        import(dxf({{"0", "ARC"}, {"40", "10"}, {"50", "350"}, {"51", "10"}}))[0]);
    const double a = -10 * M_PI / 180;
    expectNear(twenty->worldPoints().front(), QPointF(10 * std::cos(a), -10 * std::sin(a)));
}

// A circle with no group 40 is still drawn, with radius 1. This differs from a radius that is
// present but not finite, which drops the circle.
TEST_F(DxfImporterTest, CircleWithoutRadiusGetsOne) {
    const ShapeList shapes = import(dxf({{"0", "CIRCLE"}, {"10", "5"}, {"20", "7"}}));
    ASSERT_EQ(shapes.size(), 1u);
    const auto circle = std::dynamic_pointer_cast<CircleItem>(shapes[0]);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->id(), "circle_0001");
    EXPECT_EQ(circle->radiusMm, 1);
    expectNear(circle->position, QPointF(5, -7));
}

// An LWPOLYLINE with a 42 group after the vertex of each bulge that is not
// empty text, as CAD programs write them.
Groups lwPolyline(const std::vector<QPointF>& points, bool closed,
                  const std::vector<QString>& bulges = {}) {
    // Group 90 holds the vertex count and bit 1 of group 70 marks the polyline as closed.
    Groups g{
        {"0", "LWPOLYLINE"}, {"90", QString::number(points.size())}, {"70", closed ? "1" : "0"}};
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Seventeen significant digits bring a double back unchanged. The default of six would
        // round the corners of the rotated box and the values near the corner tolerance.
        g.push_back({"10", QString::number(points[i].x(), 'g', 17)});
        g.push_back({"20", QString::number(points[i].y(), 'g', 17)});
        // The bulge list may be shorter than the point list. Vertices past its end get no 42
        // group, just like those with empty text.
        if (i < bulges.size() && !bulges[i].isEmpty()) {
            g.push_back({"42", bulges[i]});
        }
    }
    return g;
}

// A closed LWPOLYLINE may repeat its first vertex at the end, giving five vertices for four
// corners. Both forms must give the same rectangle.
TEST_F(DxfImporterTest, ClosedAxisAlignedBoxBecomesRectangle) {
    const std::vector<QPointF> box{{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    for (const bool repeatFirst : {false, true}) {
        std::vector<QPointF> points = box;
        if (repeatFirst) {
            points.push_back(box.front());
        }
        const ShapeList shapes = import(dxf(lwPolyline(points, true)));
        ASSERT_EQ(shapes.size(), 1u);
        const auto rect = std::dynamic_pointer_cast<RectItem>(shapes[0]);
        ASSERT_TRUE(rect) << repeatFirst;
        // Just the prefix is checked, because the id counter keeps running between the two passes
        // of the loop and the second rectangle gets another number.
        EXPECT_TRUE(rect->id().startsWith("rect_"));
        EXPECT_DOUBLE_EQ(rect->widthMm, 40);
        EXPECT_DOUBLE_EQ(rect->heightMm, 20);
        EXPECT_EQ(rect->rotationDeg, 0);
        // The position of a rectangle is its centre: (20, 10) in the file, (20, -10) after the
        // flip.
        expectNear(rect->position, QPointF(20, -10));
    }
}

TEST_F(DxfImporterTest, FourBoxCornersMakeRectangleOnlyWhenTheyGoRoundTheBox) {
    const struct {
        const char* name;
        std::vector<QPointF> points;
        bool rectangle;
    } cases[] = {
        {"clockwise from another corner", {{40, 20}, {0, 20}, {0, 0}, {40, 0}}, true},
        {"the other way round", {{0, 0}, {0, 20}, {40, 20}, {40, 0}}, true},
        {"within the corner tolerance", {{0.05, 0}, {40, 0.05}, {40, 20}, {0, 19.95}}, true},
        {"narrower than the tolerance", {{0, 0}, {0.05, 0}, {0.05, 20}, {0, 20}}, true},
        {"bow tie", {{0, 0}, {40, 0}, {0, 20}, {40, 20}}, false},
        {"folded over two corners", {{0, 0}, {40, 20}, {0, 0}, {40, 20}}, false},
    };
    for (const auto& c : cases) {
        const ShapeList shapes = import(dxf(lwPolyline(c.points, true)));
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        EXPECT_EQ(shapes[0]->type(), c.rectangle ? ShapeType::rect : ShapeType::path) << c.name;
    }
}

// Turned by 10 degrees, the corner (40, 0) moves to about (39.39, 6.95), far from any corner of
// the bounding box. Turning it into a rectangle would lose the rotation, so it must stay a path.
TEST_F(DxfImporterTest, RotatedBoxStaysPath) {
    std::vector<QPointF> points;
    const double a = 10 * M_PI / 180;
    for (const QPointF p : {QPointF(0, 0), QPointF(40, 0), QPointF(40, 20), QPointF(0, 20)}) {
        points.emplace_back(p.x() * std::cos(a) - p.y() * std::sin(a),
                            p.x() * std::sin(a) + p.y() * std::cos(a));
    }
    const ShapeList shapes = import(dxf(lwPolyline(points, true)));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->type(), ShapeType::path);
}

// These are the same five points that become a rectangle as an LWPOLYLINE. As a classic POLYLINE
// they stay a closed path and the repeated last vertex is kept.
TEST_F(DxfImporterTest, ClassicPolylineKeepsRepeatedVertex) {
    Groups g{{"0", "POLYLINE"}, {"70", "1"}};
    for (const QPointF p :
         {QPointF(0, 0), QPointF(40, 0), QPointF(40, 20), QPointF(0, 20), QPointF(0, 0)}) {
        g.push_back({"0", "VERTEX"});
        g.push_back({"10", QString::number(p.x())});
        g.push_back({"20", QString::number(p.y())});
    }
    // Records between the POLYLINE and its SEQEND other than VERTEX are not read.
    g.push_back({"0", "CIRCLE"});
    g.push_back({"40", "3"});
    g.push_back({"0", "SEQEND"});
    g.push_back({"0", "CIRCLE"});
    g.push_back({"40", "4"});
    const ShapeList shapes = import(dxf(g));
    // The circle of radius 3 stands before SEQEND and is passed over; the one of radius 4 comes
    // after it and is drawn. That leaves the path and one circle.
    ASSERT_EQ(shapes.size(), 2u);
    const auto path = std::dynamic_pointer_cast<PathItem>(shapes[0]);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->closed());
    EXPECT_EQ(path->pointCount(), 5);
    EXPECT_EQ(std::static_pointer_cast<CircleItem>(shapes[1])->radiusMm, 4);
}

// A bulge is the tangent of a quarter of the arc's angle, so 1 means 4 * 45 = 180 degrees. A
// positive bulge runs counter-clockwise, which from (0, 0) to (10, 0) dips below the chord in the
// file and so has positive y in the editor. Radius 5 over half a turn is 15.71 long, again 21
// segments.
TEST_F(DxfImporterTest, BulgeOneMakesHalfCircleBelowTheChord) {
    const ShapeList shapes = import(dxf(lwPolyline({{0, 0}, {10, 0}}, false, {"1"})));
    ASSERT_EQ(shapes.size(), 1u);
    const auto points = std::static_pointer_cast<PathItem>(shapes[0])->worldPoints();
    ASSERT_EQ(points.size(), 22u);
    expectNear(points.front(), QPointF(0, 0));
    expectNear(points.back(), QPointF(10, 0));
    // The middle sample lies on the arc's lowest point in the DXF frame,
    // (5, 5) in the editor's frame.
    double deepest = 0;
    for (const QPointF& p : points) {
        // The chord is the diameter, so the centre is (5, 0) and the radius 5.
        EXPECT_NEAR(std::hypot(p.x() - 5, p.y()), 5, 1e-9);
        deepest = std::max(deepest, p.y());
    }
    // The tolerance is wide because 22 samples have no single middle one. With equal steps the two
    // nearest lie about 4.3 degrees to either side of the lowest point, at a depth of 5 * cos(4.3)
    // = 4.986.
    EXPECT_NEAR(deepest, 5, 0.05);
}

// The distance from a point to the filled box `core`: the outline of that box
// grown by a radius r lies at r from it.
double distanceToBox(QPointF p, const QRectF& core) {
    // At most one of the two differences is positive, and both are negative or zero when the point
    // lies between the sides, which gives 0. For a core from x = 0 to 100, a point at x = -20
    // gives max(20, 0, -120) = 20. In QRectF top() is the smaller y, so the same form works for
    // dy.
    const double dx = std::max({core.left() - p.x(), 0.0, p.x() - core.right()});
    const double dy = std::max({core.top() - p.y(), 0.0, p.y() - core.bottom()});
    return std::hypot(dx, dy);
}

TEST_F(DxfImporterTest, BulgeBelongsToTheVertexWhoseCoordinatesItFollows) {
    // A rounded rectangle 100 x 60 with corners of radius 10, counter-clockwise
    // in the DXF frame: arcs from every second vertex, a 42 group only there.
    const QString quarter = QStringLiteral("0.41421356");
    const Groups rounded =
        lwPolyline({{10, 0}, {90, 0}, {100, 10}, {100, 50}, {90, 60}, {10, 60}, {0, 50}, {0, 10}},
                   true, {"", quarter, "", quarter, "", quarter, "", quarter});
    // Puts a 42 group straight after the record's own 0 group, before any vertex has been given.
    // It must not be taken as the first vertex's bulge or shift the later ones along by one.
    Groups stray = rounded;
    stray.insert(stray.begin() + 1, {"42", "5"});
    // The program's own export writes a 42 group for every vertex.
    auto path = PathItem::fromWorldPoints("p", {{0, 0}, {100, 0}, {100, 60}, {0, 60}}, true);
    for (int i = 0; i < 4; ++i) {
        // The outline here is drawn in editor coordinates, so its export and import flip y twice
        // and it comes back at positive y. The other cases start as DXF and end at negative y.
        path->setCornerRadiusMm(i, 10);
    }
    const QString ownExport = QString::fromStdString(DxfExporter().exportShapes({path}));
    // Makes sure the export really has a 42 group of zero for straight edges. Without that, the
    // last case would no longer cover explicit zero bulges mixed with real ones.
    ASSERT_TRUE(ownExport.contains("\n42\n0.00000000\n"));

    struct Case {
        const char* name;
        QString text;
        QRectF core;  // in editor coordinates
        double radius;
        QRectF bounds;
    };
    // In the slot the bulges of 1 span chords of length 40, so the half circles have radius 20 and
    // centres at x = 0 and x = 100. The core is therefore a box of zero height, the line between
    // those centres at y = -20. The bulge 0.41421356 of the rounded rectangle is tan(22.5
    // degrees), a quarter turn.
    const Case cases[] = {
        // Half circles on the right edge and the closing edge: 140 x 40.
        {"slot", dxf(lwPolyline({{0, 0}, {100, 0}, {100, 40}, {0, 40}}, true, {"", "1", "", "1"})),
         QRectF(0, -20, 100, 0), 20, QRectF(-20, -40, 140, 40)},
        {"rounded rectangle", dxf(rounded), QRectF(10, -50, 80, 40), 10, QRectF(0, -60, 100, 60)},
        {"42 group before the first vertex", dxf(stray), QRectF(10, -50, 80, 40), 10,
         QRectF(0, -60, 100, 60)},
        {"own export", ownExport, QRectF(10, 10, 80, 40), 10, QRectF(0, 0, 100, 60)},
    };
    for (const Case& c : cases) {
        const ShapeList shapes = import(c.text);
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        const auto outline = std::dynamic_pointer_cast<PathItem>(shapes[0]);
        ASSERT_TRUE(outline) << c.name;
        EXPECT_TRUE(outline->closed()) << c.name;
        const std::vector<QPointF> points = outline->worldPoints();
        for (const QPointF& p : points) {
            // Straight edges and arcs both lie at exactly the radius from the core, so one test
            // serves for points of either kind. The margin of 1e-6 leaves room for bulges written
            // with eight decimals.
            ASSERT_NEAR(distanceToBox(p, c.core), c.radius, 1e-6)
                << c.name << " at " << p.x() << ", " << p.y();
        }
        // The distance test alone would accept a slot whose arcs were lost, since its four
        // vertices also lie 20 from the core. The bounds tell them apart: such an outline would be
        // 100 wide instead of 140.
        const QRectF bounds = boundsOfPoints(points);
        expectNear(bounds.topLeft(), c.bounds.topLeft(), 1e-6);
        expectNear(bounds.bottomRight(), c.bounds.bottomRight(), 1e-6);
    }
}

// The segment between the two equal vertices has no length and adds no point, so three vertices
// give two points. The start must survive this and not be dropped with the duplicate.
TEST_F(DxfImporterTest, PolylineWhoseFirstVerticesCoincideStartsAtFirst) {
    const ShapeList shapes = import(dxf(lwPolyline({{1, 1}, {1, 1}, {5, 1}}, false)));
    ASSERT_EQ(shapes.size(), 1u);
    const auto points = std::static_pointer_cast<PathItem>(shapes[0])->worldPoints();
    ASSERT_EQ(points.size(), 2u);
    expectNear(points[0], QPointF(1, -1));
}

// A height of 0 is replaced by 10, and an angle of 30 degrees counter-clockwise is stored as 360 -
// 30 = 330. The second text holds blanks alone and gives no shape.
TEST_F(DxfImporterTest, TextHeightAngleAndBlank) {
    const ShapeList shapes = import(dxf({{"0", "TEXT"},
                                         {"10", "3"},
                                         {"20", "4"},
                                         {"40", "0"},
                                         {"50", "30"},
                                         {"1", "Hello"},
                                         {"0", "TEXT"},
                                         {"1", "   "}}));
    ASSERT_EQ(shapes.size(), 1u);
    const auto text = std::dynamic_pointer_cast<TextItem>(shapes[0]);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->id(), "text_0001");
    EXPECT_EQ(text->text, "Hello");
    EXPECT_EQ(text->heightMm, 10);
    EXPECT_EQ(text->rotationDeg, 330);
    EXPECT_EQ(text->fontFamily, TextVectorFont::monoLine);
    EXPECT_FALSE(text->italic);
    expectNear(text->position, QPointF(3, -4));
}

// Long contents are split, with the earlier chunk in group 3 and the end in group 1, and are
// joined before decoding. The braces and the font code disappear, \P becomes a line break and %%d
// the degree sign. The second text has no angle but a direction vector (0, 1), which is 90 degrees
// in the file and 270 in the editor.
TEST_F(DxfImporterTest, MTextIsDecoded) {
    // The chunk of group 3 ends with a blank on purpose: values lose trailing
    // blanks when read, so "Hello" and "World" are separated by the blank at
    // the start of group 1 only.
    const ShapeList shapes = import(dxf({{"0", "MTEXT"},
                                         {"3", "{\\fArial|b0;Hello "},
                                         {"1", " World\\P25%%d}"},
                                         {"0", "MTEXT"},
                                         {"1", "Up"},
                                         {"11", "0"},
                                         {"21", "1"}}));
    ASSERT_EQ(shapes.size(), 2u);
    const auto text = std::static_pointer_cast<TextItem>(shapes[0]);
    EXPECT_EQ(text->text, QStringLiteral("Hello World\n25\u00B0"));
    EXPECT_EQ(std::static_pointer_cast<TextItem>(shapes[1])->rotationDeg, 270);
}

// A text turns the other way in the editor's y-down world; its angle is
// stored within [0, 360), as every other road stores one, so that a project
// and an undo step read back hold the very angle imported.
TEST_F(DxfImporterTest, TextAnglesAreStoredWithinOneTurn) {
    // The angle is negated and then brought into range: 400 becomes -400 and, two turns later,
    // 320. Whole turns such as 360 and -360 must end at 0 and not at 360.
    const struct {
        const char* dxfAngle;
        double rotationDeg;
    } cases[] = {
        {"45", 315}, {"-45", 45}, {"400", 320}, {"-400", 40}, {"0", 0}, {"360", 0}, {"-360", 0},
    };
    for (const auto& c : cases) {
        const ShapeList texts = import(dxf({{"0", "TEXT"},
                                            {"50", c.dxfAngle},
                                            {"1", "A"},
                                            {"0", "MTEXT"},
                                            {"50", c.dxfAngle},
                                            {"1", "B"}}));
        ASSERT_EQ(texts.size(), 2u) << c.dxfAngle;
        for (const ShapePtr& text : texts) {
            EXPECT_NEAR(text->rotationDeg, c.rotationDeg, 1e-9) << c.dxfAngle;
            // The near comparison would let a tiny negative angle pass for 0, so the range is
            // checked separately.
            EXPECT_GE(text->rotationDeg, 0) << c.dxfAngle;
            EXPECT_LT(text->rotationDeg, 360) << c.dxfAngle;
        }
    }
}

// The first text holds a LINE with a length, but inside the HEADER section, so it does not count
// as an entity.
TEST_F(DxfImporterTest, WithoutEntitiesSectionNothing) {
    EXPECT_TRUE(
        import("0\nSECTION\n2\nHEADER\n0\nLINE\n10\n0\n11\n5\n0\nENDSEC\n0\nEOF\n").empty());
    EXPECT_TRUE(import("").empty());
}

// Files as other programs write them.
TEST_F(DxfImporterTest, RealWorldQuirks) {
    const Groups line{{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "0"}};
    QString padded = dxf(line);
    // The pattern matches twice: at the group code 10 and at the value 10 of group 11. The case
    // therefore covers leading blanks in a number as well as in a code.
    padded.replace(QStringLiteral("\n10\n"), QStringLiteral("\n 10\n"))
        .replace(QStringLiteral("\n0\nLINE"), QStringLiteral("\n  0\nLINE"));
    // A circle inside a block definition is a part to be placed by reference, not something drawn
    // by itself, so the line remains the one shape.
    QString withBlocks = QStringLiteral(
                             "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\n0\nCIRCLE\n40\n3\n0\nENDBLK\n"
                             "0\nENDSEC\n") +
                         dxf(line);
    QString unknown = dxf({{"0", "SPLINE"},
                           {"10", "1"},
                           {"20", "1"},
                           {"0", "HATCH"},
                           {"0", "LINE"},
                           {"10", "0"},
                           {"20", "0"},
                           {"11", "10"},
                           {"21", "0"}});
    QString truncated = dxf(line);
    // With ENDSEC and EOF gone, the last entity is ended by the end of the text alone and must
    // still be delivered.
    truncated.chop(QStringLiteral("0\nENDSEC\n0\nEOF\n").size());
    QString truncatedMidEntity = dxf(line);
    // Cuts just before group 11, which leaves a LINE with a start and no end. It gives no shape
    // for the same reason as in LineWithoutEndHasNoLength.
    truncatedMidEntity.truncate(truncatedMidEntity.indexOf(QStringLiteral("11\n10")));
    struct Case {
        const char* name;
        QString text;
        int shapes;
    };
    // A lone carriage return does not end a line, so the text with CR only is one long line and
    // holds no section. In the last case the unreadable codes still use up their value lines;
    // otherwise codes and values would swap places and the circle would be lost.
    const Case cases[] = {
        {"LF", dxf(line), 1},
        {"CRLF", dxf(line, QStringLiteral("\r\n")), 1},
        {"CR only", dxf(line, QStringLiteral("\r")), 0},
        {"leading blanks in group codes", padded, 1},
        {"entities of BLOCKS ignored", withBlocks, 1},
        {"unknown entities skipped", unknown, 1},
        {"truncated after the last entity", truncated, 1},
        {"truncated inside an entity", truncatedMidEntity, 0},
        {"bad group code", dxf({{"x", "1"}, {"0", "CIRCLE"}, {"99999999999", "1"}}), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(import(c.text).size()), c.shapes) << c.name;
    }
}

// 4294967306 is 2^32 + 10, so a conversion that wrapped to 32 bits would turn it into group 10,
// the x coordinate of the start. It must become -1 instead. Blanks around a code and at the end of
// a value are dropped.
TEST_F(DxfImporterTest, GroupCodesOutOfRangeBecomeMinusOne) {
    const std::vector<DxfEntity> entities =
        parseDxfEntities(dxf({{"0", "LINE"}, {"4294967306", "x"}, {" 8 ", "layer  "}}));
    ASSERT_EQ(entities.size(), 1u);
    EXPECT_EQ(entities[0].getString(-1), "x");
    EXPECT_EQ(entities[0].getString(8), "layer");
}

// The bytes of a file give the records its text gives, a line decoded at a
// time: line ends of either kind, malformed UTF-8 (also cut by a line end),
// a byte order mark, characters of several bytes, no last line end.
TEST(DxfBytes, ReadAsTheirTextIs) {
    const QByteArray head = "0\nSECTION\n2\nENTITIES\n";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The literal with two byte order marks is split before the letter a, because a is a hex digit
    // and would otherwise be read as part of the \xbf escape.
    const Case cases[] = {
        {"line feeds", head + "0\nTEXT\n1\nabc  \n40\n2\n0\nENDSEC\n"},
        {"carriage returns", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nTEXT\r\n1\r\na\r\r\n"},
        {"a lone carriage return", head + "0\nTEXT\n1\na\rb\n"},
        {"malformed bytes", head + "0\nTEXT\n1\n\xff\xfe x \xc3\n8\n\xe2\x82\r\n"},
        {"byte order marks", "\xef\xbb\xbf" + head +
                                 "0\nLINE\n8\n\xef\xbb\xbf\xef\xbb\xbf"
                                 "a\n"},
        {"characters of several bytes",
         head + "0\nTEXT\n1\n\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\n0\nEOF"},
        {"no last line end", head + "0\nTEXT\n1\nend"},
        {"a code without its value", head + "0\nLINE\n8"},
    };
    for (const Case& c : cases) {
        std::vector<DxfEntity> fromBytes;
        // The reader hands over entities one at a time as rvalues, so the callback moves them into
        // the list to compare later.
        readDxfEntitiesFromBytes(
            c.bytes, [&fromBytes](DxfEntity&& entity) { fromBytes.push_back(std::move(entity)); });
        const std::vector<DxfEntity> fromText = parseDxfEntities(QString::fromUtf8(c.bytes));
        ASSERT_EQ(fromBytes.size(), fromText.size()) << c.name;
        // Two empty lists would compare as equal, so a case that yields no entity would prove
        // nothing.
        EXPECT_FALSE(fromText.empty()) << c.name;
        for (std::size_t i = 0; i < fromText.size(); ++i) {
            EXPECT_EQ(fromBytes[i].type, fromText[i].type) << c.name;
            EXPECT_EQ(fromBytes[i].groups, fromText[i].groups) << c.name;
        }
    }
}

// A decimal comma and hexadecimal digits give no number, whereas a missing digit on one side of
// the point is accepted. Finite text outside the range of a double still counts as a number: 1e400
// reads as infinity and 1e-400 as 0.
TEST(DxfNumber, Grammar) {
    EXPECT_EQ(parseDxfNumber(" -1.5e2 "), -150);
    EXPECT_EQ(parseDxfNumber("+.5"), 0.5);
    EXPECT_EQ(parseDxfNumber("3."), 3);
    EXPECT_FALSE(parseDxfNumber("1,5"));
    EXPECT_FALSE(parseDxfNumber("0x10"));
    EXPECT_FALSE(parseDxfNumber(""));
    EXPECT_FALSE(parseDxfNumber("-"));
    EXPECT_FALSE(parseDxfNumber("x"));
    EXPECT_FALSE(parseDxfNumber("infinite"));
    EXPECT_FALSE(parseDxfNumber("1.#"));
    EXPECT_TRUE(std::isinf(*parseDxfNumber("1e400")));
    EXPECT_EQ(parseDxfNumber("1e-400"), 0);
}

// Values that are no finite number read as what they say, never as "no
// number", which would let a group's default stand in for them.
TEST(DxfNumber, NonFiniteSpellingsReadAsNonFinite) {
    // The forms with 1.# are what Microsoft's older C runtime prints for such values, sometimes
    // with padding digits after the letters. NaN is unequal even to itself, so the check needs
    // isnan rather than a comparison.
    for (const char* nan : {"nan", "NaN", " -nan ", "NAN", "1.#QNAN", "-1.#IND", "1.#IND00"}) {
        const std::optional<double> value = parseDxfNumber(QString::fromLatin1(nan));
        ASSERT_TRUE(value) << nan;
        EXPECT_TRUE(std::isnan(*value)) << nan;
    }
    for (const char* inf : {"inf", "Inf", "+INF", "infinity", "Infinity", "1.#INF", "1.#INF00"}) {
        EXPECT_EQ(parseDxfNumber(QString::fromLatin1(inf)), std::numeric_limits<double>::infinity())
            << inf;
    }
    EXPECT_EQ(parseDxfNumber("-inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseDxfNumber("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseDxfNumber("-1.#INF"), -std::numeric_limits<double>::infinity());
}

// An entity with a value that is no finite number is left out and counted,
// as one with a number too large is; it never takes the group's default.
TEST_F(DxfImporterTest, NonFiniteValuesSkipTheirEntity) {
    struct Case {
        const char* name;
        Groups groups;
    };
    // Several of these groups have a default when absent, such as radius 1 or text height 10, so a
    // bad value mistaken for a missing one would show up as a drawn shape. In the vertex case one
    // bad vertex drops the whole polyline, which counts as one element.
    const Case cases[] = {
        {"line coordinate", {{"0", "LINE"}, {"10", "nan"}, {"11", "5"}}},
        {"line end", {{"0", "LINE"}, {"11", "inf"}}},
        {"circle radius", {{"0", "CIRCLE"}, {"10", "5"}, {"40", "NaN"}}},
        {"circle centre", {{"0", "CIRCLE"}, {"20", "-Infinity"}, {"40", "3"}}},
        {"arc radius", {{"0", "ARC"}, {"40", "inf"}}},
        {"arc end angle", {{"0", "ARC"}, {"40", "5"}, {"50", "0"}, {"51", "nan"}}},
        {"polyline coordinate",
         {{"0", "LWPOLYLINE"}, {"10", "0"}, {"20", "0"}, {"10", "inf"}, {"20", "0"}}},
        {"polyline bulge", lwPolyline({{0, 0}, {5, 0}}, false, {"NaN"})},
        {"vertex",
         {{"0", "POLYLINE"},
          {"0", "VERTEX"},
          {"10", "0"},
          {"0", "VERTEX"},
          {"10", "1.#QNAN"},
          {"0", "SEQEND"}}},
        {"text height", {{"0", "TEXT"}, {"1", "a"}, {"40", "nan"}}},
        {"text angle", {{"0", "TEXT"}, {"1", "a"}, {"50", "inf"}}},
        {"mtext position", {{"0", "MTEXT"}, {"1", "a"}, {"10", "-inf"}}},
        {"mtext direction", {{"0", "MTEXT"}, {"1", "a"}, {"11", "nan"}, {"21", "1"}}},
    };
    for (const Case& c : cases) {
        ImportReport report;
        EXPECT_EQ(import(dxf(c.groups), &report).size(), 0u) << c.name;
        EXPECT_EQ(report.skippedElements, 1) << c.name;
    }

    // One drawing of four such entities: nothing drawn, four counted.
    ImportReport report;
    // Counts must add up across entities of different kinds, and one bad entity must not stop the
    // reading of the next.
    const ShapeList shapes = import(dxf({{"0", "LINE"},
                                         {"10", "nan"},
                                         {"11", "5"},
                                         {"0", "CIRCLE"},
                                         {"40", "NaN"},
                                         {"0", "TEXT"},
                                         {"1", "a"},
                                         {"40", "inf"},
                                         {"0", "LWPOLYLINE"},
                                         {"10", "0"},
                                         {"20", "0"},
                                         {"10", "inf"},
                                         {"20", "0"}}),
                                    &report);
    EXPECT_EQ(shapes.size(), 0u);
    EXPECT_EQ(report.skippedElements, 4);
}

// Malformed and hostile files end in shapes and a count of what was left
// out, never in a crash, an exception or a hang.
TEST_F(DxfImporterTest, HostileFilesAreBoundedAndReported) {
    QString million = QStringLiteral("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n70\n0\n");
    // A vertex takes at most 14 characters, so this reserve avoids growing the string again and
    // again.
    million.reserve(24'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        // Neighbouring vertices always differ, also where x wraps from 999 to 0, so merging equal
        // points cannot bring the count down.
        million += QStringLiteral("10\n%1\n20\n%2\n").arg(i % 1000).arg(i / 1000);
    }
    million += QStringLiteral("0\nENDSEC\n0\nEOF\n");
    Groups manyPolylines;
    // None of these polylines has a SEQEND, so they all read on to the three vertices at the end
    // and 20 000 shapes are expected. Scanning ahead afresh from each one would visit about 200
    // million records, which is the slow path this case guards against.
    for (int i = 0; i < 20'000; ++i) {
        manyPolylines.push_back({"0", "POLYLINE"});
    }
    for (int i = 0; i < 3; ++i) {
        manyPolylines.push_back({"0", "VERTEX"});
        manyPolylines.push_back({"10", QString::number(i)});
    }
    struct Case {
        const char* name;
        QString text;
        int shapes;
        int skipped;
    };
    // An arc of radius 9e6 would need some 75 million points at the usual segment length, so it
    // has to be refused before they are made. Huge but finite values are skipped like infinite
    // ones. The flags case differs: 1e300 does not fit an integer, yet the polyline is still drawn
    // and nothing is counted.
    const Case cases[] = {
        {"huge arc radius", dxf({{"0", "ARC"}, {"40", "9e6"}, {"50", "0"}, {"51", "359"}}), 0, 1},
        {"absurd radius", dxf({{"0", "ARC"}, {"40", "1e300"}}), 0, 1},
        {"infinite radius", dxf({{"0", "CIRCLE"}, {"40", "1e400"}}), 0, 1},
        {"huge start angle", dxf({{"0", "ARC"}, {"40", "1"}, {"50", "1e300"}}), 0, 1},
        {"huge bulge", dxf(lwPolyline({{0, 0}, {1000, 0}}, false, {"1e300"})), 0, 1},
        {"NaN coordinate", dxf({{"0", "LINE"}, {"10", "nan"}, {"11", "5"}}), 0, 1},
        {"huge coordinate", dxf({{"0", "LINE"}, {"10", "1e200"}, {"11", "5"}}), 0, 1},
        {"huge flags",
         dxf(lwPolyline({{0, 0}, {5, 0}, {5, 5}}, false)).replace("\n70\n0\n", "\n70\n1e300\n"), 1,
         0},
        {"million-vertex polyline", million, 0, 1},
        {"polylines without SEQEND", dxf(manyPolylines), 20'000, 0},
        {"huge text height", dxf({{"0", "TEXT"}, {"1", "a"}, {"40", "1e30"}}), 0, 1},
    };
    for (const Case& c : cases) {
        ImportReport report;
        ShapeList shapes;
        // The list is declared outside because the assignment happens inside the macro. A throw is
        // reported for its case and the loop goes on to the next.
        EXPECT_NO_THROW(shapes = import(c.text, &report)) << c.name;
        EXPECT_EQ(static_cast<int>(shapes.size()), c.shapes) << c.name;
        EXPECT_EQ(report.skippedElements, c.skipped) << c.name;
    }
}

TEST_F(DxfImporterTest, FileBudgetStopsLateEntities) {
    // Each full circle of radius 50 m takes about 420 000 points: four fit
    // in the budget of one file, the fifth does not.
    Groups arcs;
    // The circumference is 2 * pi * 50000 = 314 159, or about 418 900 segments of 0.75. Four arcs
    // come to about 1.68 million points and five to 2.09 million, so the budget lies between
    // these.
    for (int i = 0; i < 5; ++i) {
        arcs.push_back({"0", "ARC"});
        arcs.push_back({"40", "50000"});
    }
    ImportReport report;
    const ShapeList shapes = import(dxf(arcs), &report);
    EXPECT_EQ(shapes.size(), 4u);
    EXPECT_EQ(report.skippedElements, 1);
    // Left out for the file's budget alone: the drawing was cut there.
    EXPECT_EQ(report.cutElements, 1);
}

TEST_F(DxfImporterTest, UnsupportedKindsAreCountedByKind) {
    // The LINE and the POLYLINE give the two shapes. The VERTEX and SEQEND after the finished
    // polyline belong to nothing and are passed over without being counted.
    const Groups g{{"0", "SPLINE"}, {"10", "1"},     {"0", "LINE"},     {"11", "5"},
                   {"0", "HATCH"},  {"0", "SPLINE"}, {"0", "POLYLINE"}, {"0", "VERTEX"},
                   {"10", "1"},     {"0", "VERTEX"}, {"10", "2"},       {"0", "SEQEND"},
                   {"0", "VERTEX"}, {"0", "SEQEND"}};
    ImportReport report;
    const ShapeList shapes = import(dxf(g), &report);
    EXPECT_EQ(shapes.size(), 2u);
    // Vertices and sequence ends, even stray ones, are parts of polylines.
    const std::vector<std::pair<QString, int>> expected{{"SPLINE", 2}, {"HATCH", 1}};
    // Kinds are listed in the order they first appear, with their number of elements. Unsupported
    // elements are kept apart from skippedElements, which stays 0.
    EXPECT_EQ(report.unsupportedKinds, expected);
    EXPECT_EQ(report.skippedElements, 0);
}

// Records are read as the file gives them, not all kept first (a file of
// millions of small entities took gigabytes before its budget applied): a
// polyline's records are kept up to its SEQEND, within a bound said by name.
// The line read before it takes no id: the whole file is dropped.
TEST_F(DxfImporterTest, APolylineOfTooManyRecordsIsRefusedByName) {
    // Builds a line, one polyline and another line. Without a SEQEND the polyline has no end of
    // its own, so the reader runs on past its vertices, and the bound has to hold there too.
    const auto polyline = [](int vertices, bool seqend) {
        QString text = QStringLiteral(
            "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n5\n21\n0\n0\nPOLYLINE\n");
        text.reserve(vertices * 28 + 64);
        for (int i = 0; i < vertices; ++i) {
            text += QStringLiteral("0\nVERTEX\n10\n%1\n20\n2\n30\n0\n").arg(i % 1000);
        }
        return text + (seqend ? QStringLiteral("0\nSEQEND\n") : QString()) +
               QStringLiteral("0\nLINE\n11\n5\n0\nENDSEC\n0\nEOF\n");
    };
    // Four values to a vertex: its record and three groups.
    for (const bool seqend : {true, false}) {
        SCOPED_TRACE(seqend);
        const long long ids = IdGenerator::current();
        // A plain try block is used because the message is compared as well as the type. Reaching
        // the line after the import means that nothing was thrown.
        try {
            import(polyline(1'000'000, seqend));
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Drawing too large to read: more than "
                                                      "4000000 values in one polyline."));
        }
        // The leading LINE is valid and is read before the error, so an unchanged counter shows
        // that ids are not handed out until the file has been read through.
        EXPECT_EQ(IdGenerator::current(), ids);
    }
    ImportReport report;
    const ShapeList shapes = import(polyline(400'000, true), &report);
    // The lines before and after the polyline are drawn as well, so reading carries on correctly
    // behind its SEQEND.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<PathItem>(shapes[1])->worldPoints().size(), 400'000u);
}

// Elements of made-up kinds are named up to a bound; the others are counted
// together, and a notice stays short however many kinds a file makes up.
TEST_F(DxfImporterTest, UnsupportedKindsAreNamedUpToTheirBound) {
    Groups g;
    // Each kind appears twice in a row, so the test can tell a count of elements from a count of
    // kinds.
    for (int i = 0; i < 150; ++i) {
        g.push_back({"0", QStringLiteral("KIND%1").arg(i)});
        g.push_back({"0", QStringLiteral("KIND%1").arg(i)});
    }
    ImportReport report;
    import(dxf(g), &report);
    ASSERT_EQ(report.unsupportedKinds.size(), import_limits::kMaxNamedKinds);
    // KIND0 to KIND99 are the first 100 kinds and keep their names. The other 50 kinds, with two
    // elements each, make up the 100 in otherKindElements.
    EXPECT_EQ(report.unsupportedKinds.back(), (std::pair<QString, int>{"KIND99", 2}));
    EXPECT_EQ(report.otherKindElements, 100);
}

}  // namespace
}  // namespace quarv
