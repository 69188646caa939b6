/*
 * Writes small DXF and SVG drawings as text, passes them to importFoamContours and checks the
 * candidates that come back: their names, corners, bounds and sequence. DXF input is put together
 * from group code and value pairs by polyline, line and concat, then wrapped by dxf. Because the
 * import turns y over, expected corners go through flipped and expected bounds have negative y.
 * Drawings without a usable outline must give an empty result, while an SVG reader error comes
 * through as a FormatError.
 */
#include "document/foam_contour_import.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <utility>

#include "shapes/shape_item.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

using Groups = std::vector<std::pair<QString, QString>>;
using Points = std::vector<QPointF>;

// Code and value each take a line of their own, so the text has to keep strictly to pairs; one
// missing value would shift all that follows.
QString dxf(const Groups& entities) {
    QStringList lines{"0", "SECTION", "2", "ENTITIES"};
    for (const auto& [code, value] : entities) {
        lines << code << value;
    }
    lines << "0"
          << "ENDSEC"
          << "0"
          << "EOF";
    return lines.join('\n') + '\n';
}

// DXF points have y up: (x, y) here lands at (x, -y) in the drawing.
Groups polyline(const Points& points, bool closed = true) {
    // 90 carries the number of points and 70 tells whether the outline is closed. QString::number
    // writes six significant digits by default, so coordinates used here must fit in six to arrive
    // exactly.
    Groups g{
        {"0", "LWPOLYLINE"}, {"90", QString::number(points.size())}, {"70", closed ? "1" : "0"}};
    for (const QPointF& p : points) {
        g.push_back({"10", QString::number(p.x())});
        g.push_back({"20", QString::number(p.y())});
    }
    return g;
}

Groups line(QPointF a, QPointF b) {
    return {{"0", "LINE"},
            {"10", QString::number(a.x())},
            {"20", QString::number(a.y())},
            {"11", QString::number(b.x())},
            {"21", QString::number(b.y())}};
}

Groups concat(std::initializer_list<Groups> parts) {
    Groups all;
    for (const Groups& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps the sequence of the points, so comparing with it also checks the starting corner and the
// direction. A y of 0 becomes -0.0, which compares equal to 0.
Points flipped(const Points& points) {
    Points out;
    for (const QPointF& p : points) {
        out.emplace_back(p.x(), -p.y());
    }
    return out;
}

struct FoamContourImportTest : ::testing::Test {
    // The id counter is shared by the whole process. It is read when the fixture is constructed,
    // before SetUp resets it, and TearDown puts it back so that other tests go on from their own
    // count.
    long long savedCounter = IdGenerator::current();
    void SetUp() override { IdGenerator::resetForTesting(); }
    void TearDown() override { IdGenerator::resetForTesting(savedCounter); }
};

TEST_F(FoamContourImportTest, ClosedPolylinesAreCleanedIntoCandidates) {
    struct Case {
        const char* what;
        Points drawn;
        Points expected;
    };
    const Points free{{0, 0}, {60, 0}, {90, 40}, {0, 40}};
    const Case cases[] = {
        {"a free shape", free, free},
        {"an extra point in the middle of an edge",
         {{0, 0}, {25, 0}, {60, 0}, {90, 40}, {0, 40}},
         free},
        {"the first point repeated last", {{0, 0}, {60, 0}, {90, 40}, {0, 40}, {0, 0}}, free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = importFoamContours(dxf(polyline(c.drawn)), false);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_TRUE(found[0].name.startsWith(QStringLiteral("path_")));
        EXPECT_EQ(found[0].points, flipped(c.expected));
        // The drawing spans x from 0 to 90 and y from 0 to 40; turned over, y runs from -40 to 0,
        // which makes -40 the top.
        EXPECT_EQ(found[0].bounds, QRectF(0, -40, 90, 40));
    }
}

TEST_F(FoamContourImportTest, ATurnBackIsNotAPassThroughPoint) {
    // Dropping the spike's tip would leave a valid rectangle; kept, the spike
    // runs back along its own edge and the outline crosses itself.
    const Points spike{{0, 0}, {50, 0}, {50, 20}, {50, 10}, {0, 10}};
    EXPECT_TRUE(importFoamContours(dxf(polyline(spike)), false).empty());
}

// Slanted edges of lengths that no sampling step divides: the candidate
// keeps exactly the drawn corners and the drawn size.
TEST_F(FoamContourImportTest, PolygonKeepsExactlyItsCornersAndSize) {
    // The four slanted edges are 80 across and 110 up, about 136.01 long. Corners and size are
    // compared exactly, so an outline rebuilt from sampled points would not pass.
    const Points hexagon{{0, 110}, {80, 0}, {290, 0}, {370, 110}, {290, 220}, {80, 220}};
    const auto found = importFoamContours(dxf(polyline(hexagon)), false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].points, flipped(hexagon));
    EXPECT_EQ(found[0].bounds.width(), 370);
    EXPECT_EQ(found[0].bounds.height(), 220);
}

TEST_F(FoamContourImportTest, CircleStaysWithinAHundredthOfItsRadius) {
    const QPointF centre(10, -5);
    const double radius = 20;
    const auto found = importFoamContours(
        dxf({{"0", "CIRCLE"}, {"10", "10"}, {"20", "5"}, {"40", "20"}}), false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].name.startsWith(QStringLiteral("circle_")));
    const Points& points = found[0].points;
    ASSERT_GE(points.size(), 3u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A chord strays furthest from the circle at its middle, by r(1 - cos(pi/n)) for n even
        // points on it. With r = 20 and 0.01 allowed, that takes at least 100 points. The modulo
        // includes the chord that closes the outline.
        const QPointF chordMiddle = (points[i] + points[(i + 1) % points.size()]) / 2;
        for (const QPointF p : {points[i], chordMiddle}) {
            EXPECT_NEAR(std::hypot(p.x() - centre.x(), p.y() - centre.y()), radius, 0.01)
                << i;
        }
    }
    EXPECT_NEAR(found[0].bounds.width(), 40, 0.01);
    EXPECT_NEAR(found[0].bounds.height(), 40, 0.01);
}

TEST_F(FoamContourImportTest, LoosePiecesAreAssembledWhenTheyCloseUp) {
    const Points square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const Groups lines = concat({line(square[0], square[1]), line(square[1], square[2]),
                                 line(square[2], square[3]), line(square[3], square[0])});
    const auto found = importFoamContours(dxf(lines), false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, QStringLiteral("Contour assemblé"));
    ASSERT_EQ(found[0].points.size(), 4u);
    // Where the assembled outline starts and which way it runs is left open, so each corner is
    // only looked for; with exactly 4 points, none can be extra.
    for (const QPointF& corner : flipped(square)) {
        EXPECT_NE(std::find(found[0].points.begin(), found[0].points.end(), corner),
                  found[0].points.end());
    }

    // A gap of 0.05 mm leaves the chain open.
    const Groups gap = concat({line(square[0], square[1]), line(square[1], square[2]),
                               line(square[2], square[3]), line(square[3], QPointF(0, 0.05))});
    EXPECT_TRUE(importFoamContours(dxf(gap), false).empty());
}

TEST_F(FoamContourImportTest, ClosedFiguresComeFirstAndUnusableOnesAreDropped) {
    const Points a{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Points b{{20, 0}, {30, 0}, {25, 10}};
    // The edge from (0, 0) to (20, 10) crosses the one from (20, 0) to (0, 9) near x = 9.5, so the
    // outline is dropped. It stands between the two good ones to show that their sequence is kept.
    const Points figureEight{{0, 0}, {20, 10}, {20, 0}, {0, 9}};
    const Groups drawing = concat({polyline(a), polyline(figureEight), polyline(b),
                                   line({50, 0}, {60, 0}), line({70, 0}, {80, 5})});
    const auto found = importFoamContours(dxf(drawing), false);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].bounds, QRectF(0, -10, 10, 10));
    EXPECT_EQ(found[0].points.size(), 4u);
    EXPECT_TRUE(found[1].name.startsWith(QStringLiteral("path_")));
    EXPECT_NEAR(found[1].bounds.left(), 20, 1e-9);
}

TEST_F(FoamContourImportTest, SvgOutlinesAndReaderErrors) {
    // 200 mm over a viewBox of 200 makes one unit one millimetre, so the width should come back as
    // written.
    const QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\""
        " viewBox=\"0 0 200 200\"><rect x=\"10\" y=\"20\" width=\"123.4567\" height=\"80\"/>"
        "</svg>");
    const auto found = importFoamContours(svg, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].bounds.width(), 123.4567, 1e-6);
    EXPECT_NEAR(found[0].bounds.height(), 80, 1e-6);

    try {
        importFoamContours(QStringLiteral("<html/>"), true);
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        FAIL() << "expected a reader error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid SVG: missing <svg> root."));
    }
    // Text that holds no DXF entities gives an empty result and does not throw, unlike the SVG
    // case above.
    EXPECT_TRUE(
        importFoamContours(QStringLiteral("neither a drawing\nnor anything"), false).empty());
}

}  // namespace
}  // namespace quarv
