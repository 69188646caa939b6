/*
 * Checks how text becomes glyph outlines, on two levels. The fixture tests lay out text in a real
 * font and compare results with each other: a moved letter must repeat the contours of a plain
 * reference, so few outline coordinates have to be known. The other tests hand short SVG path
 * strings straight to the contour builder, where the points can be worked out by hand. Lengths are
 * in mm, y points down and the first baseline is at y = 0, so capitals have negative y.
 */
#include "shapes/true_type_text.h"

#include <gtest/gtest.h>

#include <QtEndian>
#include <cmath>

#include "file_bytes.h"
#include "shapes/text_font_library.h"
#include "shapes/text_layout.h"
#include "text_font_test_support.h"

namespace quarv {
namespace {

using test_support::buildFontPath;
using testing::readFileBytes;

// The extremes start at the first point, not at 0, so text away from the origin is not stretched
// to include it. Without points the result is a null rectangle.
QRectF boundsOf(const std::vector<PolylineContour>& contours) {
    std::vector<QPointF> all;
    for (const PolylineContour& c : contours) {
        all.insert(all.end(), c.points.begin(), c.points.end());
    }
    QRectF r;
    if (!all.empty()) {
        double l = all[0].x(), t = all[0].y(), rr = l, b = t;
        for (const QPointF& p : all) {
            l = std::min(l, p.x());
            rr = std::max(rr, p.x());
            t = std::min(t, p.y());
            b = std::max(b, p.y());
        }
        r = QRectF(QPointF(l, t), QPointF(rr, b));
    }
    return r;
}

// Compares point by point, so the order and starting point of contours must match, not just their
// shape. The fatal size checks guard the indexing, but they leave this helper only, not the
// calling test.
void expectShifted(const std::vector<PolylineContour>& actual,
                   const std::vector<PolylineContour>& reference, QPointF shift) {
    ASSERT_EQ(actual.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(actual[i].points.size(), reference[i].points.size());
        EXPECT_EQ(actual[i].closed, reference[i].closed);
        for (std::size_t j = 0; j < reference[i].points.size(); ++j) {
            EXPECT_NEAR(actual[i].points[j].x(), reference[i].points[j].x() + shift.x(), 1e-9);
            EXPECT_NEAR(actual[i].points[j].y(), reference[i].points[j].y() + shift.y(), 1e-9);
        }
    }
}

// Liberation Sans (installed as arial.ttf): 2048 units per em, no tab in its
// character map.
class TrueTypeLayout : public ::testing::Test {
  protected:
    // A skip or fatal failure here keeps the test body from running, so the tests dereference
    // font_ without checking it.
    void SetUp() override {
        bytes_ = readFileBytes(buildFontPath(QStringLiteral("arial.ttf")));
        if (bytes_.isEmpty()) {
            GTEST_SKIP() << "arial.ttf was not copied into the build's assets";
        }
        font_ = TrueTypeFont::parse(bytes_);
        ASSERT_TRUE(font_);
        runes_ = TextFontLibrary::extractSupportedRunes(*font_);
    }

    std::vector<PolylineContour> polylines(const QString& text, double h = 10, bool italic = false,
                                           double step = 0.5) const {
        return buildTtfPolylines(*font_, runes_, text, h, italic, step);
    }

    // A copy of the font whose header claims other units per em.
    std::shared_ptr<TrueTypeFont> withUnitsPerEm(quint16 upm) const {
        // The copy shares its buffer with bytes_ until the write through copy.data() detaches it.
        // data then still points at the original buffer, which bytes_ keeps alive, and the
        // fixture's own font stays unpatched.
        QByteArray copy = bytes_;
        const auto* data = reinterpret_cast<const uchar*>(copy.constData());
        // Numbers in the file are big-endian. The table count is at byte 4 and the 16-byte records
        // start at byte 12, so the third one (i = 2) is at 12 + 32 = 44; its tag comes first, the
        // table's offset at byte 8.
        const int tables = qFromBigEndian<quint16>(data + 4);
        for (int i = 0; i < tables; ++i) {
            const int record = 12 + 16 * i;
            if (copy.mid(record, 4) == "head") {
                const quint32 offset = qFromBigEndian<quint32>(data + record + 8);
                // The units per em sit 18 bytes into the head table. The checksums are left as
                // they were, so this needs a parser that accepts a mismatch.
                qToBigEndian<quint16>(upm, copy.data() + offset + 18);
            }
        }
        return TrueTypeFont::parse(copy);
    }

    QByteArray bytes_;
    std::shared_ptr<TrueTypeFont> font_;
    // The code points the layout takes as covered. A test can pass a smaller set to make a
    // character uncovered although the font has its glyph.
    QSet<char32_t> runes_;
};

TEST_F(TrueTypeLayout, GlyphContoursAreClosedWithoutRepeatedPoint) {
    const auto contours = polylines(QStringLiteral("Quarv 8&g"));
    ASSERT_GE(contours.size(), 8u);
    for (const PolylineContour& c : contours) {
        EXPECT_TRUE(c.closed);
        ASSERT_GE(c.points.size(), 3u);
        // The closed flag stands for the closing edge; repeating the first point would add an edge
        // of no length.
        EXPECT_GT(std::hypot(c.points.front().x() - c.points.back().x(),
                             c.points.front().y() - c.points.back().y()),
                  1e-6);
    }
    // Leftmost ink at x = 0, baseline at y = 0 with the capitals above it.
    const QRectF b = boundsOf(polylines(QStringLiteral("H")));
    EXPECT_NEAR(b.left(), 0, 1e-9);
    EXPECT_NEAR(b.bottom(), 0, 1e-9);
    EXPECT_LT(b.top(), -6);
}

TEST_F(TrueTypeLayout, PathAndPolylinesPlaceGlyphsAlike) {
    const QString text = QStringLiteral("Go ahead,\nfoam!");
    const QRectF pathBounds = textPathBounds(buildTtfPath(*font_, runes_, text, 20));
    // Chords can fall a little short of a curve's extremes, hence the fine step of 0.1 and a
    // tolerance of 0.01 instead of 1e-9.
    const QRectF lineBounds = boundsOf(polylines(text, 20, false, 0.1));
    EXPECT_NEAR(pathBounds.left(), lineBounds.left(), 0.01);
    EXPECT_NEAR(pathBounds.right(), lineBounds.right(), 0.01);
    EXPECT_NEAR(pathBounds.top(), lineBounds.top(), 0.01);
    EXPECT_NEAR(pathBounds.bottom(), lineBounds.bottom(), 0.01);
}

TEST_F(TrueTypeLayout, SpacesBlanksAndLinesMoveThePen) {
    const double h = 10;
    const auto i = polylines(QStringLiteral("I"));
    expectShifted(polylines(QStringLiteral(" I")), i, {0.42 * h, 0});
    expectShifted(polylines(QStringLiteral("  I")), i, {0.84 * h, 0});
    // A covered code point without outline (no-break space) leaves a blank.
    expectShifted(polylines(QString(QChar(0x00A0)) + QStringLiteral("I")), i, {0.42 * h, 0});
    // Lines are 1.3 em apart.
    const auto twoLines = polylines(QStringLiteral("I\nI"));
    // Taking the second half as the second line's letter holds only if both lines gave equally
    // many contours.
    ASSERT_EQ(twoLines.size(), 2 * i.size());
    expectShifted({twoLines.begin() + static_cast<long>(i.size()), twoLines.end()}, i,
                  {0, 1.3 * h});
    // A glyph advances by its ink width plus 0.11 em, whatever its advance
    // width in the font.
    const auto ii = polylines(QStringLiteral("II"));
    const double inkWidth = boundsOf(i).width();
    expectShifted({ii.begin() + static_cast<long>(i.size()), ii.end()}, i,
                  {inkWidth + 0.11 * h, 0});
}

TEST_F(TrueTypeLayout, UncoveredCharacterTakesTheQuestionMarkElseABlank) {
    ASSERT_FALSE(runes_.contains(U'\t'));
    expectShifted(polylines(QStringLiteral("\t")), polylines(QStringLiteral("?")), {0, 0});
    // Without "?" in the map the character leaves a blank of 0.42 em.
    const QSet<char32_t> onlyI{U'I'};
    // The font itself still maps the question mark; leaving it out of the set is enough, as the
    // layout goes by the set.
    const auto withoutQuestionMark =
        buildTtfPolylines(*font_, onlyI, QStringLiteral("\tI"), 10, false, 0.5);
    expectShifted(withoutQuestionMark, polylines(QStringLiteral("I")), {4.2, 0});
    EXPECT_TRUE(buildTtfPath(*font_, onlyI, QStringLiteral("xyz"), 10).isEmpty());
}

TEST_F(TrueTypeLayout, HeaderUnitsPerEmAreClampedForScaling) {
    const double reference = textPathBounds(buildTtfPath(*font_, runes_, "I", 10)).height();
    struct Case {
        quint16 header;
        double used;
    };
    for (const Case c : {Case{1000, 1000}, Case{64, 128}, Case{8192, 4096}}) {
        SCOPED_TRACE(c.header);
        const auto patched = withUnitsPerEm(c.header);
        ASSERT_TRUE(patched);
        // The font reports the header value unchanged; the limits come in when the layout scales.
        ASSERT_EQ(patched->unitsPerEm(), std::optional<double>(c.header));
        const double height = textPathBounds(buildTtfPath(*patched, runes_, "I", 10)).height();
        // Outlines keep their font units, so the height goes inversely with the units used: 64
        // counts as 128 and gives 2048 / 128 = 16 times the reference, 8192 counts as 4096 and
        // gives half.
        EXPECT_NEAR(height, reference * 2048 / c.used, 1e-9);
    }
    EXPECT_EQ(layoutUnitsPerEm(std::nullopt), 2048);
    EXPECT_EQ(layoutUnitsPerEm(std::nan("")), 2048);
}

TEST_F(TrueTypeLayout, NarrowGlyphStillAdvancesAtLeastPointFifteenEm) {
    // The modifier letter vertical line is 0.055 em wide; read at 4096 units
    // per em it shrinks to 0.028 em, narrower than 0.04 em.
    const auto halfScale = withUnitsPerEm(4096);
    ASSERT_TRUE(halfScale);
    const QString text = QString(QChar(0x02C8)) + QStringLiteral("I");
    const auto contours = buildTtfPolylines(*halfScale, runes_, text, 10, false, 0.5);
    const auto i = buildTtfPolylines(*halfScale, runes_, QStringLiteral("I"), 10, false, 0.5);
    ASSERT_GT(contours.size(), i.size());
    // Ink plus 0.11 em would be 0.028 + 0.11 = 0.138 em, so the minimum of 0.15 em applies: 1.5 mm
    // at a height of 10.
    expectShifted({contours.end() - static_cast<long>(i.size()), contours.end()}, i, {1.5, 0});
}

// The number of chords of one quadratic, whose control polygon is 3 mm long.
TEST(GlyphOutlineText, QuadraticGetsControlPolygonOverStepChords) {
    struct Case {
        double step;
        std::size_t chords;
    };
    const Case cases[] = {
        {0.5, 6}, {1, 3}, {0.01, 100}, {0, 100}, {std::nan(""), 100}, {100, 2}, {INFINITY, 2},
    };
    // The curve of the path text below with y flipped. Its control polygon is 1.5 + 1.5 = 3 long,
    // so a step of 0.5 gives 6 chords. Steps of 0.01, 0 and NaN give 100, as many as a step of
    // 0.03 would.
    const QPointF p0(0, 0), c(0, 1.5), p2(1.5, 1.5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        const auto contours =
            glyphSvgToLocalContours(QStringLiteral("M0,0 Q0,-1.5,1.5,-1.5 z"),
                                    QRectF(0, -1.5, 1.5, 1.5), {0, 0}, 1, k.step, false);
        ASSERT_EQ(contours.size(), 1u);
        ASSERT_EQ(contours[0].points.size(), k.chords + 1);
        EXPECT_TRUE(contours[0].closed);
        for (std::size_t j = 0; j <= k.chords; ++j) {
            // Points are spaced evenly in the curve's parameter, not along its length.
            const QPointF expected = quadraticPoint(p0, c, p2, static_cast<double>(j) / k.chords);
            EXPECT_NEAR(contours[0].points[j].x(), expected.x(), 1e-12);
            EXPECT_NEAR(contours[0].points[j].y(), expected.y(), 1e-12);
        }
    }
    // A curve of absurd size (a damaged height) is cut into at most 100000
    // chords rather than exhausting memory.
    const auto huge = glyphSvgToLocalContours(QStringLiteral("M0,0 Q0,-1e12,1e12,-1e12 z"),
                                              QRectF(0, -1e12, 1e12, 1e12), {0, 0}, 1, 0.5, false);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].points.size(), 100001u);
    // A tiny curve still gets two chords.
    const auto tiny = glyphSvgToLocalContours(QStringLiteral("M0,0 Q0.001,0,0.002,0.001 z"),
                                              QRectF(0, 0, 0.002, 0.001), {0, 0}, 1, 0.5, false);
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tiny[0].points.size(), 3u);
}

TEST(GlyphOutlineText, PointsArePlacedScaledFlippedAndSheared) {
    const QString square = QStringLiteral("M100,0 L300,0 L300,700 L100,700 z");
    const QRectF glyphBounds(100, 0, 200, 700);
    // Glyph ink starts at the pen; font y up becomes y down.
    const auto upright = glyphSvgToLocalContours(square, glyphBounds, {5, 0}, 0.01, 0.5, false);
    ASSERT_EQ(upright.size(), 1u);
    // The corner (300, 700) lands at x = 5 + (300 - 100) * 0.01 = 7 and y = -700 * 0.01 = -7.
    EXPECT_EQ(upright[0].points, (std::vector<QPointF>{{5, 0}, {7, 0}, {7, -7}, {5, -7}}));
    // Italic: 7 mm above the first baseline moves 1.96 mm toward -x.
    const auto slanted = glyphSvgToLocalContours(square, glyphBounds, {5, 0}, 0.01, 0.5, true);
    ASSERT_EQ(slanted.size(), 1u);
    EXPECT_NEAR(slanted[0].points[2].x(), 7 - 1.96, 1e-12);
    EXPECT_NEAR(slanted[0].points[3].x(), 5 - 1.96, 1e-12);
    EXPECT_NEAR(slanted[0].points[0].x(), 5, 1e-12);
    // On the second line's baseline (1.3 em below, here h = 10) the shear
    // moves points 0.364 em toward +x.
    const auto secondLine = glyphSvgToLocalContours(square, glyphBounds, {5, 13}, 0.01, 0.5, true);
    ASSERT_EQ(secondLine.size(), 1u);
    // The shear adds 0.28 * y to x, with y counted from the first baseline and not the line's own:
    // 0.28 * 13 = 3.64.
    EXPECT_NEAR(secondLine[0].points[0].x(), 5 + 3.64, 1e-12);
    EXPECT_NEAR(secondLine[0].points[0].y(), 13, 1e-12);
}

TEST(GlyphOutlineText, MalformedTextGivesFewerPointsNeverAnError) {
    struct Case {
        const char* text;
        std::size_t contours;
        std::size_t firstContourPoints;
    };
    // In the first row (0, 0), (10, 0) and (10, 10) remain, so three points. A contour whose
    // points all coincide is dropped like an empty one.
    const Case cases[] = {
        // Unreadable numbers dropped, short commands and a curve without a
        // current point skipped, a one-point tail discarded.
        {"Q1,1,2,2 M0,0 Lx,y L10,0 Q1,2 L10,10 Z M3,3", 1, 3},
        {"M0,0 L10,0,junk L10,10 ?? z", 1, 3},
        {"   ", 0, 0},
        {"", 0, 0},
        {"M0,0 L0,0 L0,0 z", 0, 0},
        {"M0,0 L5,5", 1, 2},  // unterminated contour kept open
        {"Minf,nan M1,1 L2,2 L3,1 z", 1, 3},
        {"z z M L Q", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto contours = glyphSvgToLocalContours(QString::fromLatin1(c.text),
                                                      QRectF(0, 0, 10, 10), {0, 0}, 1, 0.5, false);
        ASSERT_EQ(contours.size(), c.contours);
        if (c.contours > 0) {
            EXPECT_EQ(contours[0].points.size(), c.firstContourPoints);
        }
    }
}

TEST(GlyphOutlineText, NumbersAfterTheCommandLetter) {
    EXPECT_EQ(parseSvgNumbers(u"M12,-3.5"), (std::vector<double>{12, -3.5}));
    // An unreadable entry drops out without ending the list, so the numbers after it move up one
    // place.
    EXPECT_EQ(parseSvgNumbers(u"Q1.5, -2 ,x,3"), (std::vector<double>{1.5, -2, 3}));
    EXPECT_EQ(parseSvgNumbers(u"L"), std::vector<double>{});
    EXPECT_EQ(parseSvgNumbers(u"Linf,nan,4"), std::vector<double>{4});
}

}  // namespace
}  // namespace quarv
