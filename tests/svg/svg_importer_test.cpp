/*
 * Runs SVG text through the importer and through the parsers beneath it, and compares the
 * outlines, counts and errors that come out. Geometry tests mostly wrap a fragment in a root
 * element, import it and read world points or bounds in millimetres. Tests of numbers, point
 * lists, transforms and path data call their parsers directly. The tests of oversized or malformed
 * input expect either a FormatError, often with its exact message, or an ImportReport that counts
 * what was left out. The tests share the global id counter, which the fixture sets back before
 * each one.
 */
#include "svg/svg_importer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTransform>
#include <bit>
#include <cmath>
#include <limits>

#include "shapes/path_item.h"
#include "support/expect_near.h"
#include "support/peak_memory.h"
#include "svg/svg_path_data.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

// The member initializer reads the counter when the fixture is constructed, which GoogleTest does
// before SetUp, so the value saved is the one from before the reset. TearDown puts it back, and
// tests that run later in the same process go on from the old count.
struct SvgImporterTest : ::testing::Test {
    long long savedCounter = IdGenerator::current();
    void SetUp() override { IdGenerator::resetForTesting(); }
    void TearDown() override { IdGenerator::resetForTesting(savedCounter); }
};

// The cast leaves a null pointer for a shape that is no PathItem, and the null stays in the list.
// The size therefore still counts every imported shape, but a test that dereferences an entry
// relies on it being a path.
std::vector<std::shared_ptr<PathItem>> paths(const QString& svg, ImportReport* report = nullptr) {
    std::vector<std::shared_ptr<PathItem>> result;
    for (const ShapePtr& shape : SvgImporter().import(svg, report)) {
        result.push_back(std::dynamic_pointer_cast<PathItem>(shape));
    }
    return result;
}

// Both values go in through one arg call, which replaces the two markers in a single pass. A
// percent sign followed by a digit inside the attributes would not be taken for a marker, as it
// could be with two chained calls.
QString svgRoot(const QString& attributes, const QString& body) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" %1>%2</svg>")
        .arg(attributes, body);
}

using testing::expectNear;

TEST_F(SvgImporterTest, ViewBoxMapsToWidthAndHeight) {
    struct Case {
        const char* root;
        QPointF userEnd;
        QPointF mmEnd;
    };
    // Each axis has its own scale, its length in mm over the viewBox extent, after the viewBox
    // origin is taken off. In the 10cm by 72pt case x = 20 gives (20 - 10) * 100 / 10 = 100, and y
    // = 1 gives 1 * 25.4 / 1 = 25.4. A size in percent is no length, so a unit stays a millimetre
    // there, as it does in the last case, which has a size but no viewBox.
    const Case cases[] = {
        {"width=\"100mm\" height=\"50mm\" viewBox=\"0 0 200 100\"", {200, 100}, {100, 50}},
        {"width=\"4in\" height=\"4in\" viewBox=\"0 0 4 4\"", {1, 2}, {25.4, 50.8}},
        {"width=\"100%\" height=\"100%\" viewBox=\"0 0 200 100\"", {200, 100}, {200, 100}},
        {"width=\"10cm\" height=\"72pt\" viewBox=\"10 0 10 1\"", {20, 1}, {100, 25.4}},
        {"width=\"96\" height=\"96px\" viewBox=\"0,0,96,96\"", {96, 96}, {25.4, 25.4}},
        {"width=\"500mm\" height=\"500mm\"", {30, 40}, {30, 40}},
    };
    for (const Case& c : cases) {
        const auto shapes = paths(svgRoot(
            c.root,
            QStringLiteral("<path d=\"M 0 0 L %1 %2\"/>").arg(c.userEnd.x()).arg(c.userEnd.y())));
        // Stops the test on a wrong count, since the next line reads the first entry.
        ASSERT_EQ(shapes.size(), 1u) << c.root;
        expectNear(shapes[0]->worldPoints().back(), c.mmEnd, 1e-9);
    }
}

TEST_F(SvgImporterTest, RectWithoutViewBoxIsInMillimetres) {
    // The width of one inch must not scale anything without a viewBox: the rectangle stays at 10
    // to 30 on both axes.
    const auto shapes =
        paths(svgRoot("width=\"1in\"", "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\"/>"));
    ASSERT_EQ(shapes.size(), 1u);
    // This number holds only because SetUp has reset the id counter; the name starts out equal to
    // the id.
    EXPECT_EQ(shapes[0]->id(), "path_0001");
    EXPECT_EQ(shapes[0]->name, "path_0001");
    EXPECT_TRUE(shapes[0]->closed());
    const QRectF bounds = shapes[0]->worldBounds();
    expectNear(bounds.topLeft(), QPointF(10, 10));
    expectNear(bounds.bottomRight(), QPointF(30, 30));
}

TEST_F(SvgImporterTest, ContainersThatDrawNothingAreSkipped) {
    for (const char* container : {"defs", "mask", "pattern", "symbol", "metadata", "clipPath"}) {
        // The rectangle sits inside a group, so the skip has to cover the whole subtree and not
        // just the direct children of the container. One arg call fills both places of the marker,
        // the opening and the closing tag.
        const QString body = QStringLiteral("<%1><g><rect width=\"5\" height=\"5\"/></g></%1>")
                                 .arg(QLatin1String(container));
        EXPECT_TRUE(paths(svgRoot("", body)).empty()) << container;
    }
    // The counterpart: a plain group is entered, and its translation carries the rectangle's
    // corner from (0, 0) to (5, 5).
    const auto moved = paths(
        svgRoot("", "<g transform=\"translate(5,5)\"><rect width=\"10\" height=\"10\"/></g>"));
    ASSERT_EQ(moved.size(), 1u);
    expectNear(moved[0]->worldBounds().topLeft(), QPointF(5, 5));
}

TEST_F(SvgImporterTest, TransformFunctions) {
    struct Case {
        const char* transform;
        QPointF in;
        QPointF out;
    };
    // In a list the rightmost function acts on the point first: with translate(10, 0) rotate(90),
    // the point (1, 0) turns to (0, 1) and then moves to (10, 1). rotate(90 10 10) turns about
    // (10, 10), so the offset (10, 0) becomes (0, 10) and the result is (10, 20). An unsupported
    // function such as perspective is passed over while its neighbours still count, and rotate
    // with two numbers turns about the origin.
    const Case cases[] = {
        {"rotate(90 10 10)", {20, 10}, {10, 20}}, {"scale(2)", {3, 4}, {6, 8}},
        {"scale(2, 3)", {3, 4}, {6, 12}},         {"skewX(45)", {0, 10}, {10, 10}},
        {"skewY(45)", {10, 0}, {10, 10}},         {"translate(10, 0) rotate(90)", {1, 0}, {10, 1}},
        {"matrix(1 0 0 1 7 8)", {1, 1}, {8, 9}},  {"perspective(3) translate(2)", {1, 1}, {3, 1}},
        {"rotate(90, 5)", {1, 0}, {0, 1}},        {"", {1, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        const QPointF out = svg::parseTransformAttribute(c.transform).map(c.in);
        EXPECT_NEAR(out.x(), c.out.x(), 1e-9) << c.transform;
        EXPECT_NEAR(out.y(), c.out.y(), 1e-9) << c.transform;
    }
}

TEST_F(SvgImporterTest, BasicShapes) {
    struct Case {
        const char* element;
        int paths;
        bool closed;
    };
    // An outline without width or without height gives no path, which is why the level line is
    // dropped and the slanted one kept. This is judged in the element's own coordinates: the
    // upright polyline turned by 30 degrees has both extents in the world and is dropped all the
    // same. Zero radii, negative sizes and blank path data also give nothing.
    const Case cases[] = {
        {"<line x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\"/>", 0, false},
        {"<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"5\"/>", 1, false},
        {"<polyline points=\"0,0 10,10 20,0\"/>", 1, false},
        {"<polygon points=\"0,0 10,10 20,0\"/>", 1, true},
        {"<polyline points=\"0,0 0,10 0,20\" transform=\"rotate(30)\"/>", 0, false},
        {"<circle cx=\"5\" cy=\"5\" r=\"10\"/>", 1, true},
        {"<circle r=\"0\"/>", 0, false},
        {"<ellipse rx=\"10\" ry=\"4\"/>", 1, true},
        {"<rect width=\"10\" height=\"-1\"/>", 0, false},
        {"<rect width=\"10\" height=\"10\" rx=\"2\"/>", 1, true},
        {"<path d=\"  \"/>", 0, false},
        {"<text x=\"1\">hello</text><image width=\"5\" height=\"5\"/>", 0, false},
    };
    for (const Case& c : cases) {
        const auto shapes = paths(svgRoot("", c.element));
        ASSERT_EQ(static_cast<int>(shapes.size()), c.paths) << c.element;
        // Only a case that expects a path has a first entry to read; for the others the flag in
        // the table has no meaning.
        if (c.paths == 1) {
            EXPECT_EQ(shapes[0]->closed(), c.closed) << c.element;
        }
    }
}

TEST_F(SvgImporterTest, CircleIsSampledEveryPointSevenMillimetres) {
    const auto shapes = paths(svgRoot("", "<circle cx=\"50\" cy=\"50\" r=\"10\"/>"));
    ASSERT_EQ(shapes.size(), 1u);
    const std::vector<QPointF> points = shapes[0]->worldPoints();
    // The circumference is 62.83 mm, which makes about 89.8 steps of 0.7 mm, and one more point
    // for the end gives 90.8. The tolerance of 1.5 lets 90 to 92 points pass.
    EXPECT_NEAR(static_cast<double>(points.size()), 2 * M_PI * 10 / 0.7 + 1, 1.5);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(std::hypot(points[i].x() - 50, points[i].y() - 50), 10, 0.01);
        // The gap before the last point is not measured, so a remainder shorter than a full step
        // may stand there.
        if (i > 0 && i + 1 < points.size()) {
            EXPECT_NEAR(
                std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y()),
                0.7, 0.01);
        }
    }
}

TEST_F(SvgImporterTest, RootIsFoundOrRefused) {
    // The root may lie below other elements and need not declare a namespace; the next case gives
    // it, and its rectangle, a prefix.
    const auto nested =
        paths("<html><body><svg><rect width=\"3\" height=\"3\"/></svg></body></html>");
    EXPECT_EQ(nested.size(), 1u);
    const auto prefixed = paths(
        "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:rect width=\"3\" height=\"3\"/>"
        "</s:svg>");
    EXPECT_EQ(prefixed.size(), 1u);
    // The message is compared too, which EXPECT_THROW cannot do. FAIL returns from the test when
    // nothing was thrown, so the checks below would not run then.
    try {
        paths("<html><body/></html>");
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Invalid SVG: missing <svg> root.");
    }
    EXPECT_THROW(paths("<svg><rect></svg>"), FormatError);
    EXPECT_THROW(paths("not xml"), FormatError);
}

TEST_F(SvgImporterTest, NumbersPointsAndLengths) {
    // The leading number is taken and what follows it is ignored; text without a number reads as
    // 0. Spelled infinities and NaN come back non-finite instead of as 0, so a caller can tell
    // them from a real zero.
    EXPECT_EQ(svg::parseNumber("10mm"), 10);
    EXPECT_EQ(svg::parseNumber("50%"), 50);
    EXPECT_EQ(svg::parseNumber(" -2.5e1 "), -25);
    EXPECT_EQ(svg::parseNumber("abc"), 0);
    EXPECT_EQ(svg::parseNumber(""), 0);
    EXPECT_TRUE(std::isnan(svg::parseNumber(" NaN ")));
    EXPECT_EQ(svg::parseNumber("-inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(svg::parseNumber("Infinity"), std::numeric_limits<double>::infinity());
    // A coordinate left without its partner is dropped, here the 3.
    EXPECT_EQ(svg::parsePoints("1,2 3"), (std::vector<QPointF>{{1, 2}}));
    // A sign starts a new number without a separator, and a stray letter only separates: 10, -5, 3
    // and .5 make two points.
    EXPECT_EQ(svg::parsePoints("10-5x3 .5"), (std::vector<QPointF>{{10, -5}, {3, 0.5}}));
    struct Case {
        const char* text;
        std::optional<double> mm;
    };
    // A bare number counts as pixels, 96 to the inch, just as 72pt and 6pc make an inch. Case and
    // outer blanks do not matter, but a blank between number and unit gives no length, as do
    // relative units and a unit without a number.
    const Case cases[] = {
        {"10mm", 10}, {"1cm", 10},   {"2in", 50.8},   {"72pt", 25.4}, {"96px", 25.4},
        {"96", 25.4}, {"6pc", 25.4}, {" 1E1MM ", 10}, {"50%", {}},    {"2em", {}},
        {"", {}},     {"mm", {}},    {"1 mm", {}},
    };
    for (const Case& c : cases) {
        const std::optional<double> mm = svg::parseSvgLengthToMm(c.text);
        // Fails hard on a mismatch, because the comparison below dereferences both optionals once
        // the parsed one has a value.
        ASSERT_EQ(mm.has_value(), c.mm.has_value()) << c.text;
        if (mm) {
            EXPECT_NEAR(*mm, *c.mm, 1e-12) << c.text;
        }
    }
}

// Point lists and transforms read exactly what the regular expressions of
// an SVG number and of a transform function find, whatever the text.
TEST_F(SvgImporterTest, NumbersAndFunctionsAreTheMatchesOfTheirExpressions) {
    const QRegularExpression number(QStringLiteral("[-+]?\\d*\\.?\\d+(?:[eE][-+]?\\d+)?"));
    // The arguments run to the first closing bracket. An unclosed call never matches, while
    // "rotate(45(3)" matches with the arguments 45 and 3. The name may begin in the middle of a
    // word, as in "9translate(1)".
    const QRegularExpression function(QStringLiteral("([a-zA-Z]+)\\s*\\(([^)]*)\\)"));
    const auto numbers = [&number](QStringView text) {
        std::vector<double> found;
        QRegularExpressionMatchIterator it = number.globalMatch(text);
        while (it.hasNext()) {
            // The conversion yields an infinity for 1e400, and that value is kept as the expected
            // one.
            found.push_back(it.next().capturedView().toDouble());
        }
        return found;
    };
    const QStringList texts = {
        "",
        "1,2 3,4",
        "-1.5e3-2.5E-2+.5 .25",
        "1.2.3.4",
        "1.e5 2e 3e+ 4e-1 5E+2",
        "+-5 -+6 --7 ++8",
        ". - + e E .e1",
        "007 0.000 1e400 -1e-400",
        "12345678901234567890123 0.1000000000000000055511151231257827",
        "1\t2\n3\r4\v5\f6",
        "a1b2c3.d4",
        QString::fromUtf8("1\u00a02\u20033 \u0661\u0662 4"),
    };
    for (const QString& text : texts) {
        const std::vector<double> expected = numbers(text);
        std::vector<QPointF> points;
        for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
            points.emplace_back(expected[i], expected[i + 1]);
        }
        const std::vector<QPointF> read = svg::parsePoints(text);
        ASSERT_EQ(read.size(), points.size()) << text.toStdString();
        // Comparing the bits also tells -0 from 0, which comparing the doubles would not.
        for (std::size_t i = 0; i < read.size(); ++i) {
            // Bit for bit, infinities and all.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i].x()),
                      std::bit_cast<std::uint64_t>(points[i].x()))
                << text.toStdString();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(read[i].y()),
                      std::bit_cast<std::uint64_t>(points[i].y()))
                << text.toStdString();
        }
    }
    const QStringList transforms = {
        "translate(1 2)",
        "  rotate ( 30 , 1 2 )scale(2)translate(3,4)",
        "translate(1 2",
        "foo(1) translate(5)",
        "matrix(1 0 0 1 7 8) junk ) skewX(10)",
        "TRANSLATE(1,2) Scale(3)",
        "9translate(1) _scale(2) translate\t\n(4)",
        "translate()",
        "translate(1e1.5 2) rotate(45(3)",
        "translate(1 2) ) ( scale(2",
        QString::fromUtf8("translate(1\u00a02) scale(\u0662)"),
        QString::fromUtf8("translate\u2003(4) rotate(10)"),
    };
    for (const QString& text : transforms) {
        QTransform expected;
        QRegularExpressionMatchIterator it = function.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // The name is lowered first, so TRANSLATE is looked up as translate. A function that
            // yields no matrix, such as foo, leaves the product as it was.
            if (const auto m = svg::matrixFromTransform(match.captured(1).toLower(),
                                                        numbers(match.capturedView(2)))) {
                // QTransform applies the left factor of a product first, so each later function
                // goes on the left. For "TRANSLATE(1,2) Scale(3)" the point (1, 1) is scaled to
                // (3, 3) and then moved to (4, 5).
                expected = *m * expected;
            }
        }
        EXPECT_EQ(svg::parseTransformAttribute(text), expected) << text.toStdString();
    }
}

// End points and closed flags of path data, absolute and relative.
TEST_F(SvgImporterTest, PathDataCommands) {
    struct Case {
        const char* d;
        QPointF end;
        int contours;
    };
    // Further pairs after a moveto are linetos of the same kind: m10 10 10 0 0 10 runs through
    // (10, 10), (20, 10) and (20, 20). Arc flags are single digits that need no separator, so 0020
    // reads as flag 0, flag 0 and x = 20. After Z the pen is back at the contour's start, so m 5 5
    // begins the second contour at (5, 5).
    const Case cases[] = {
        {"M10 10 L20 10 20 20", {20, 20}, 1},
        {"m10 10 10 0 0 10", {20, 20}, 1},
        {"M0 0 H10 V10 h-5 v-5", {5, 5}, 1},
        {"M0 0 C5 0 10 5 10 10 S 15 20 20 20", {20, 20}, 1},
        {"M0 0 c5 0 10 5 10 10 s5 10 10 10", {20, 20}, 1},
        {"M0 0 Q5 5 10 0 T20 0", {20, 0}, 1},
        {"M0 0 q5 5 10 0 t10 0", {20, 0}, 1},
        {"M0 0 A10 10 0 0 1 20 0", {20, 0}, 1},
        {"M0 0 a10 5 30 1 0 20 0", {20, 0}, 1},
        {"M0 0 a10 10 0 0020 0", {20, 0}, 1},
        {"M0 0 L10 0 10 10 Z m 5 5 l 2 0 0 2 z", {5, 5}, 2},
        {"M1e1,0L-1e1-5", {-10, -5}, 1},
    };
    for (const Case& c : cases) {
        const Path2D path = parseSvgPathData(c.d);
        ASSERT_EQ(static_cast<int>(path.contours().size()), c.contours) << c.d;
        const PathContour& last = path.contours().back();
        // A closed contour ends where it began, whatever its last drawn point was.
        const QPointF end = last.closed ? last.start : last.end();
        EXPECT_NEAR(end.x(), c.end.x(), 1e-9) << c.d;
        EXPECT_NEAR(end.y(), c.end.y(), 1e-9) << c.d;
    }
    // In turn: drawing before any moveto, a missing coordinate, a letter that is no command, an
    // arc flag other than 0 or 1, and a number after Z, which takes none.
    for (const char* bad : {"L 0 0", "M 0", "M 0 0 L 1 x", "M0 0 A 1 1 0 2 0 5 5", "M0 0 Z 5"}) {
        EXPECT_THROW(parseSvgPathData(bad), FormatError) << bad;
    }
}

TEST_F(SvgImporterTest, ArcIsHalfCircleOfTheRightSide) {
    // Sweep flag 1 turns clockwise on screen (y down): the half circle from
    // (0, 0) to (20, 0) bulges upwards, to y = -10.
    const auto shapes = paths(svgRoot("", "<path d=\"M0 0 A10 10 0 0 1 20 0\"/>"));
    ASSERT_EQ(shapes.size(), 1u);
    // The distance check in the loop holds for the lower half circle as well. Only the smallest y
    // tells the two apart: it would stay 0 if the arc bulged downwards.
    double top = 0;
    for (const QPointF& p : shapes[0]->worldPoints()) {
        EXPECT_NEAR(std::hypot(p.x() - 10, p.y()), 10, 0.01);
        top = std::min(top, p.y());
    }
    EXPECT_NEAR(top, -10, 0.01);
}

// Pieces of a curve are counted in doubles and capped, so a curve far beyond
// any real size still reaches its true extent (it is left out of an import
// afterwards, as above).
TEST_F(SvgImporterTest, CurvesBeyondTheRangeOfIntegersKeepTheirBounds) {
    struct Case {
        const char* data;
        QRectF bounds;
    };
    // The boxes follow from the curves' extremes. The first quadratic peaks at t = 1/2 with 2 *
    // 1/4 * 1e300 = 5e299. The cubic's x peaks at t = 1/3 with 3 * 4/9 * 1/3 = 4/9 of 1e300. The
    // third curve's x is (1 - t)(1 - 3t) * 1e150, lowest at t = 2/3 with -1e150 / 3. The arc is
    // nearly a whole circle of radius 1e30 above its short chord.
    const Case cases[] = {
        {"M0 0 Q1e300 1e300 0 1", QRectF(0, 0, 5e299, 5e299)},
        {"M0 0 C1e300 0 0 1e300 1 1", QRectF(0, 0, 4e300 / 9, 4e300 / 9)},
        {"M1e150 1e150 Q -1e150 0 0 1e150", QRectF(-1e150 / 3, 5e149, 4e150 / 3, 5e149)},
        {"M0 0 A1e30 1e30 0 1 1 10 0", QRectF(-1e30 + 5, -2e30, 2e30, 2e30)},
    };
    for (const Case& c : cases) {
        const QRectF bounds = parseSvgPathData(QString::fromLatin1(c.data)).bounds();
        // The tolerance grows with the box, since a fixed one would be far below the spacing of
        // doubles at such sizes.
        const double scale = std::max(c.bounds.width(), c.bounds.height());
        expectNear(bounds.topLeft(), c.bounds.topLeft(), scale * 1e-6);
        expectNear(bounds.bottomRight(), c.bounds.bottomRight(), scale * 1e-6);
    }
}

// Hostile files end in a clear error or a report, never a crash or a hang.
// Millions of nested groups kept a transform each and ended in an
// allocation failure: nesting is refused by name past its bound, the
// deepest nesting within it still reads.
TEST_F(SvgImporterTest, NestingBeyondItsBoundIsRefusedByName) {
    // The levels count the root and the groups but not the rectangle within them, hence loops that
    // start at 1. Seven characters per level cover one opening and one closing tag, and the 64
    // extra cover the root and the rectangle.
    const auto nested = [](std::size_t levels) {
        QString text = QStringLiteral("<svg>");
        text.reserve(qsizetype(levels) * 7 + 64);
        for (std::size_t i = 1; i < levels; ++i) {
            text += QStringLiteral("<g>");
        }
        text += QStringLiteral("<rect width=\"5\" height=\"5\"/>");
        for (std::size_t i = 1; i < levels; ++i) {
            text += QStringLiteral("</g>");
        }
        return text + QStringLiteral("</svg>");
    };
    // The bound itself must pass and one level more must fail, so a shift of the limit by one
    // shows up in either direction.
    EXPECT_EQ(paths(nested(SvgImporter::kMaxDepth)).size(), 1u);
    try {
        paths(nested(SvgImporter::kMaxDepth + 1));
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), "Invalid SVG: elements nested deeper than 200000 levels.");
    }
}

TEST_F(SvgImporterTest, HostileFiles) {
    QString deep = QStringLiteral("<svg>");
    // Half the permitted depth, but with a transform on each level; together they move the
    // rectangle by about 100 mm.
    for (int i = 0; i < 100'000; ++i) {
        deep += QStringLiteral("<g transform=\"translate(0.001)\">");
    }
    deep += QStringLiteral("<rect width=\"5\" height=\"5\"/>");
    for (int i = 0; i < 100'000; ++i) {
        deep += QStringLiteral("</g>");
    }
    deep += QStringLiteral("</svg>");
    QString million = QStringLiteral("<svg><polyline points=\"");
    million.reserve(16'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        // The points run in rows over 0 to 999 on both axes, so the coordinates are ordinary and
        // it is the amount of outline that gets the element left out.
        million += QStringLiteral("%1,%2 ").arg(i % 1000).arg(i / 1000);
    }
    million += QStringLiteral("\"/></svg>");
    struct Case {
        const char* name;
        QString text;
        int shapes;
        int skipped;
    };
    // The two scales of 1e308 multiply to infinity, and infinity times a zero coordinate is NaN.
    // At a point every 0.7 mm the circle of radius 5e6 would need about 45 million points.
    const Case cases[] = {
        {"huge circle", svgRoot("", "<circle r=\"5e6\"/>"), 0, 1},
        {"absurd coordinate", svgRoot("", "<path d=\"M0 0 L 1e300 5\"/>"), 0, 1},
        {"overflowing number", svgRoot("", "<path d=\"M0 0 L 1e999 5\"/>"), 0, 1},
        {"NaN transform",
         svgRoot("",
                 "<rect width=\"5\" height=\"5\" transform=\"scale(1e308) "
                 "scale(1e308)\"/>"),
         0, 1},
        {"light-year arc", svgRoot("", "<path d=\"M0 0 A 1e6 1e6 0 1 1 1 0\"/>"), 0, 1},
        // Fuzzed drawings whose pieces were counted beyond the range of int.
        {"arc of radius 1e30", svgRoot("", "<path d=\"M0 0 A1e30 1e30 0 1 1 10 0\"/>"), 0, 1},
        {"curve bulging 1e300 away", svgRoot("", "<path d=\"M0 0 Q1e300 1e300 0 1\"/>"), 0, 1},
        {"cubic bulging 1e300 away", svgRoot("", "<path d=\"M0 0 C1e300 0 0 1e300 1 1\"/>"), 0, 1},
        {"curve across 1e150", svgRoot("", "<path d=\"M1e150 1e150 Q -1e150 0 0 1e150\"/>"), 0, 1},
        // Spelled non-finite numbers are refused like overflowing ones, not
        // read as 0; a good element beside them stays.
        {"circle at nan, inf",
         svgRoot("", "<circle cx=\"nan\" cy=\"inf\" r=\"5\"/><circle r=\"5\"/>"), 1, 1},
        {"circle of radius -Infinity", svgRoot("", "<circle r=\"-Infinity\"/>"), 0, 1},
        {"rect of width NaN", svgRoot("", "<rect width=\"NaN\" height=\"5\"/>"), 0, 1},
        {"line to 1e999", svgRoot("", "<line x2=\"1e999\" y2=\"5\"/>"), 0, 1},
        {"deep nesting", deep, 1, 0},
        {"million-vertex polyline", million, 0, 1},
    };
    for (const Case& c : cases) {
        ImportReport report;
        // Declared outside the macro, whose statement has a block of its own, so the list can be
        // read afterwards.
        ShapeList shapes;
        EXPECT_NO_THROW(shapes = SvgImporter().import(c.text, &report)) << c.name;
        EXPECT_EQ(static_cast<int>(shapes.size()), c.shapes) << c.name;
        EXPECT_EQ(report.skippedElements, c.skipped) << c.name;
    }
}

// The outline of a path or a point list is read within the points the file
// has left: the reading stops once the outline takes more than an element
// may, before the rest of it is built. A path of 50 MB took 3.35 GB, built
// and copied whole before the budget said no. Here 20 MB of path data and
// of points, of which a path built whole takes about a gigabyte.
TEST_F(SvgImporterTest, OutlinesOfMegabytesStopWithinThePointBudget) {
    // More segments than the 2 000 000 points a whole file may have. They have no length, so it is
    // their number alone that counts against the budget.
    constexpr int kSegments = 2'400'000;
    QString path = QStringLiteral("<svg><path d=\"M0 0");
    path.reserve(kSegments * 5 + 64);
    for (int i = 0; i < kSegments; ++i) {
        path += QStringLiteral(" l0 0");
    }
    path += QStringLiteral("\"/><rect width=\"5\" height=\"5\"/></svg>");
    QString points = QStringLiteral("<svg><polygon points=\"");
    points.reserve(kSegments * 4 + 64);
    for (int i = 0; i < kSegments; ++i) {
        points += QStringLiteral("0,0 ");
    }
    points += QStringLiteral("\"/><rect width=\"5\" height=\"5\"/></svg>");
    for (const QString* text : {&path, &points}) {
        ImportReport report;
        const ShapeList shapes = SvgImporter().import(*text, &report);
        EXPECT_EQ(shapes.size(), 1u);
        // The long outline is reported as skipped and not as cut, and the rectangle behind it is
        // still imported: giving up on one element does not use up the file's points.
        EXPECT_EQ(report.skippedElements, 1);
        EXPECT_EQ(report.cutElements, 0);
        // Memory figures taken under a sanitizer say nothing about the importer, so only the
        // measurement is left out there; the counts above are checked either way.
        if (testing::kMemoryIsSanitized) {
            continue;
        }
        const std::optional<std::int64_t> growth =
            testing::peakMemoryGrowth([text] { return SvgImporter().import(*text).size() == 1; });
        ASSERT_TRUE(growth.has_value());
        // 300 MiB in bytes, well below what the outline takes when it is built whole.
        EXPECT_LT(*growth, std::int64_t(300) << 20);
    }
}

// What is left of path data after the reading stopped is still read for its
// faults, and the file's budget, once spent, cuts the drawing short there.
TEST_F(SvgImporterTest, PathDataStoppedEarlyStillFailsOnItsFaultsAndSpendsTheBudget) {
    QString longPath = QStringLiteral("M0 0");
    for (int i = 0; i < 600'000; ++i) {
        longPath += QStringLiteral(" l0 0");
    }
    // The stray x stands behind 600 000 segments, past the place where building stops, so the
    // error can only come from reading on to the end.
    EXPECT_THROW(SvgImporter().import(svgRoot("", "<path d=\"" + longPath + " x\"/>")),
                 FormatError);
    // Five zigzags of 400 000 points each: the fifth finds less than that
    // left of the file's 2 000 000 points, and is cut; a small square after
    // it still fits.
    QString zigzag = QStringLiteral("M0 0");
    // One round is 100 mm out and about 100.005 mm back, so 1400 rounds make some 280 007 mm, or
    // about 400 010 points at 0.7 mm each. Five of them need slightly more than 2 000 000.
    for (int i = 0; i < 1400; ++i) {
        zigzag += QStringLiteral(" l100 0 l-100 1");
    }
    QString body;
    for (int i = 0; i < 5; ++i) {
        body += "<path d=\"" + zigzag + "\"/>";
    }
    // A closed triangle with an outline of about 341 mm, some 490 points, which fits into what the
    // four complete zigzags left over.
    body += QStringLiteral("<path d=\"M0 0 l100 0 l0 100 z\"/>");
    ImportReport report;
    const ShapeList shapes = SvgImporter().import(svgRoot("", body), &report);
    // Four zigzags and the triangle. The fifth zigzag appears in both counts below, as skipped and
    // as cut.
    EXPECT_EQ(shapes.size(), 5u);
    EXPECT_EQ(report.skippedElements, 1);
    EXPECT_EQ(report.cutElements, 1);
}

// A tag of thousands of attributes took the XML parser seconds to minutes
// (it compares each attribute with every other): refused by name before the
// parser reads it.
TEST_F(SvgImporterTest, TagsOfThousandsOfAttributesAreRefusedByName) {
    QString many;
    for (int i = 0; i < 20'000; ++i) {
        // The names differ because a repeated attribute is an XML error of its own, which would
        // give another message.
        many += QStringLiteral(" a%1=\"1\"").arg(i);
    }
    for (const QString& text : {svgRoot("", "<rect width=\"5\" height=\"5\"" + many + "/>"),
                                QStringLiteral("<svg") + many + QStringLiteral("/>")}) {
        try {
            SvgImporter().import(text);
            // Records the failure without leaving the test, so the second text, where the root
            // carries the attributes, is still tried.
            ADD_FAILURE() << "no refusal";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), "Invalid SVG: a tag of more than 256 attributes.");
        }
    }
}

// A file of millions of empty tags held the window for a minute before it
// said it drew nothing: past its bound of tags, texts and comments a file is
// refused by name, while the parser has read no more than that bound.
TEST_F(SvgImporterTest, DrawingsOfMoreMarkupThanItsBoundAreRefusedByName) {
    // Root and rectangle take two items, so bound - 2 empty tags land exactly on the bound. With a
    // blank after each, bound / 2 tags make bound items and the two others go over it. The closing
    // tag of the root adds nothing, or the first case would fail.
    const int bound = int(SvgImporter::kMaxMarkupItems);
    const QString rect = QStringLiteral("<rect width='5' height='5'/>");
    struct Case {
        const char* name;
        QString text;
        bool refused;
    };
    // The root and the rectangle are items too.
    const Case cases[] = {
        {"empty tags up to the bound", "<svg>" + QString("<g/>").repeated(bound - 2) + rect, false},
        {"one tag more", "<svg>" + QString("<g/>").repeated(bound - 1) + rect, true},
        {"blanks between tags", "<svg>" + QString("<g/> ").repeated(bound / 2) + rect, true},
        {"comments", "<svg>" + QString("<!---->").repeated(bound) + rect, true},
        {"instructions", "<svg>" + QString("<?a?>").repeated(bound) + rect, true},
    };
    for (const Case& c : cases) {
        try {
            const ShapeList shapes = SvgImporter().import(c.text + "</svg>");
            // Reached only when the import returned, so a case that should have been refused fails
            // here; the catch block checks the opposite.
            EXPECT_FALSE(c.refused) << c.name;
            EXPECT_EQ(shapes.size(), 1u) << c.name;
        } catch (const FormatError& error) {
            EXPECT_TRUE(c.refused) << c.name;
            EXPECT_EQ(error.message(), "Drawing of more than 2000000 tags, texts and comments.")
                << c.name;
        }
    }
}

// Element names are matched in any case, as before, and a group that draws
// nothing still moves what it holds.
TEST_F(SvgImporterTest, ElementNamesInAnyCase) {
    const auto drawn =
        paths(svgRoot("",
                      "<G transform='translate(5,5)'><RECT width='10' height='10'/><Circle r='2'/>"
                      "<DEFS><rect width='1' height='1'/></DEFS><unknown width='1'/></G>"));
    // The unknown element and the rectangle in the capitalised DEFS add nothing, and the two
    // shapes keep the order of the document.
    ASSERT_EQ(drawn.size(), 2u);
    expectNear(drawn[0]->worldBounds().topLeft(), QPointF(5, 5));
    // A wider tolerance, since the circle is a polygon of sampled points whose box need not be
    // centred exactly.
    expectNear(drawn[1]->worldBounds().center(), QPointF(5, 5), 0.01);
}

// The bytes of a file read as its text is: malformed UTF-8 replaced, a
// sequence cut by the pieces the reader is handed read whole.
TEST_F(SvgImporterTest, BytesReadAsTheirText) {
    // \\xff can never occur in UTF-8, and \\xe9 announces a three-byte character that the letter t
    // breaks off. Only the last two bytes form a valid one.
    QByteArray bytes = "<svg><desc>\xff\xe9t\xc3\xa9";
    // Three-byte characters across the first piece's end.
    while (bytes.size() < (1 << 20) + 8) {
        bytes += "\xe2\x82\xac";
    }
    bytes += "</desc><rect width=\"5\" height=\"7\"/></svg>";
    const ShapeList fromBytes = SvgImporter().importBytes(bytes);
    // QString::fromUtf8 puts a replacement character for malformed bytes, which makes it the
    // reference for the reading in pieces.
    const ShapeList fromText = SvgImporter().import(QString::fromUtf8(bytes));
    ASSERT_EQ(fromBytes.size(), 1u);
    ASSERT_EQ(fromText.size(), 1u);
    EXPECT_EQ(fromBytes[0]->worldBounds(), fromText[0]->worldBounds());
    // Input that ends within a tag is refused on the byte path with the same error type as on the
    // text path.
    EXPECT_THROW(SvgImporter().importBytes("<svg><rect"), FormatError);
}

}  // namespace
}  // namespace quarv
