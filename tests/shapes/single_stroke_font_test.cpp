/*
 * Checks the built-in stroke font from its glyph table up to laid-out text. Glyphs are strokes in
 * a unit square; laying out text folds each character to a table key, scales its glyph by the text
 * height, and steps a fixed advance per character and a fixed pitch per line. The expected
 * coordinates are worked out by hand for a height of 10, with y growing downwards from the top of
 * the first line. Italic is a shear on top of the same layout, and the path form must hold the
 * same strokes as the polylines.
 */
#include "shapes/single_stroke_font.h"

#include <gtest/gtest.h>

#include <QSet>

namespace quarv {
namespace {

// The helper returns void because ASSERT_EQ needs that. On a size mismatch it leaves this helper
// alone, before the loop could read past the shorter list, and the calling test goes on.
void expectPoints(const std::vector<QPointF>& actual, const std::vector<QPointF>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-9) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-9) << "point " << i;
    }
}

// Contours are matched by index, so the order of strokes counts as well as their shape.
void expectSameContours(const std::vector<PolylineContour>& actual,
                        const std::vector<PolylineContour>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].closed, expected[i].closed);
        expectPoints(actual[i].points, expected[i].points);
    }
}

TEST(SingleStrokeFont, TableHoldsFiftyOneGlyphsInItsOrderAllOpenStrokes) {
    const auto& entries = singleStrokeGlyphs().entries();
    ASSERT_EQ(entries.size(), 51u);
    EXPECT_EQ(entries[0].first, QStringLiteral(" "));
    EXPECT_TRUE(entries[0].second.empty());
    // The order is fixed by position: space, question mark, 13 more signs, A to Z at 15 to 40,
    // then the digits at 41 to 50, which makes 51.
    EXPECT_EQ(entries[1].first, QStringLiteral("?"));
    EXPECT_EQ(entries[15].first, QStringLiteral("A"));
    EXPECT_EQ(entries[40].first, QStringLiteral("Z"));
    EXPECT_EQ(entries[41].first, QStringLiteral("0"));
    EXPECT_EQ(entries[50].first, QStringLiteral("9"));
    // The set drops repeats, so its final size of 51 shows that no key occurs twice.
    QSet<QString> keys;
    for (const auto& [key, glyph] : entries) {
        keys.insert(key);
        for (const SingleStrokeStroke& stroke : glyph) {
            EXPECT_GE(stroke.size(), 2u) << key.toStdString();
            for (const QPointF& p : stroke) {
                EXPECT_TRUE(p.x() >= 0 && p.x() <= 1 && p.y() >= 0 && p.y() <= 1)
                    << key.toStdString();
            }
        }
    }
    EXPECT_EQ(keys.size(), 51);
    EXPECT_EQ(singleStrokeGlyphs().glyphFor(QStringLiteral("B")).size(), 3u);
    EXPECT_EQ(singleStrokeGlyphs().glyphFor(QStringLiteral("8")).size(), 2u);
}

TEST(SingleStrokeFont, WorkedExampleAtTenMillimetres) {
    // A cell is 0.62 of the height wide, so 6.2 here. The legs of A stand at 0.1 and 0.9 of that
    // (0.62 and 5.58) with the tip at 0.5 (3.1); the crossbar lies at 0.58 of the height.
    const auto a = buildMonoLinePolylines(QStringLiteral("A"), 10, false);
    expectSameContours(
        a, {{{{0.62, 10}, {3.1, 0}, {5.58, 10}}, false}, {{{1.488, 5.8}, {4.712, 5.8}}, false}});

    // The next cell starts 7.316 mm to the right.
    const auto av = buildMonoLinePolylines(QStringLiteral("AV"), 10, false);
    ASSERT_EQ(av.size(), 3u);
    // A takes the first two contours, so V is the third, shifted by one advance.
    expectPoints(av[2].points, {{7.316 + 0.62, 0}, {7.316 + 3.1, 10}, {7.316 + 5.58, 0}});

    const auto italicI = buildMonoLinePolylines(QStringLiteral("I"), 10, true);
    ASSERT_EQ(italicI.size(), 3u);
    // Italic shifts x by 0.1736 times the height above the baseline, so the top bar moves by
    // 1.736, from 0.62 to 2.356 and from 5.58 to 7.316, while the bottom bar stays.
    expectPoints(italicI[0].points, {{2.356, 0}, {7.316, 0}});
    expectPoints(italicI[1].points, {{4.836, 0}, {3.1, 10}});
    expectPoints(italicI[2].points, {{0.62, 10}, {5.58, 10}});
}

TEST(SingleStrokeFont, PathHoldsTheSameOpenStrokesAsThePolylines) {
    const QString text = QStringLiteral("Quarv 42\nok?");
    const Path2D path = buildMonoLinePath(text, 7, true);
    const auto polylines = buildMonoLinePolylines(text, 7, true);
    const std::vector<PolylineContour> flattened = path.flatten();
    ASSERT_EQ(flattened.size(), polylines.size());
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        EXPECT_FALSE(path.contours()[i].closed);
        expectPoints(flattened[i].points, polylines[i].points);
    }
}

// Characters drawn with the glyph of another text: same geometry, same advance.
TEST(SingleStrokeFont, CharactersFoldToTheirGlyph) {
    struct Case {
        QString text;
        QString drawnAs;
    };
    // Each character takes one cell, whatever it folds to: ß gives a single S and æ a single A.
    // Characters without a glyph are drawn as the question mark.
    const Case cases[] = {
        {QStringLiteral("quarv"), QStringLiteral("QUARV")},
        {QStringLiteral("éÉèêë"), QStringLiteral("EEEEE")},
        {QStringLiteral("àâäåæ"), QStringLiteral("AAAAA")},
        {QStringLiteral("çñ"), QStringLiteral("CN")},
        {QStringLiteral("ìíîï"), QStringLiteral("IIII")},
        {QStringLiteral("òóôõöœ"), QStringLiteral("OOOOOO")},
        {QStringLiteral("ùúûü"), QStringLiteral("UUUU")},
        {QStringLiteral("ýÿŸ"), QStringLiteral("YYY")},
        {QStringLiteral("ß"), QStringLiteral("S")},
        {QStringLiteral("ø&@'€"), QStringLiteral("?????")},
        {QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("A"), QStringLiteral("?A")},
        {QString(QChar(0xD800)) + QStringLiteral("A"), QStringLiteral("?A")},
        {QStringLiteral("0"), QStringLiteral("O")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        expectSameContours(buildMonoLinePolylines(c.text, 10, false),
                           buildMonoLinePolylines(c.drawnAs, 10, false));
    }
}

TEST(SingleStrokeFont, NormalizeCharGivesTableKeys) {
    EXPECT_EQ(normalizeSingleStrokeChar(QString()), QStringLiteral("?"));
    EXPECT_EQ(normalizeSingleStrokeChar(QStringLiteral("é")), QStringLiteral("E"));
    EXPECT_EQ(normalizeSingleStrokeChar(QStringLiteral("ÿ")), QStringLiteral("Y"));
    EXPECT_EQ(normalizeSingleStrokeChar(QStringLiteral("ß")), QStringLiteral("S"));
    // The result here is Ø, not the question mark, although the fold test above draws ø as one;
    // the fallback for this letter is therefore not made by normalizeSingleStrokeChar.
    EXPECT_EQ(normalizeSingleStrokeChar(QStringLiteral("ø")), QStringLiteral("Ø"));
    EXPECT_EQ(normalizeSingleStrokeChar(QString::fromUtf8("\xF0\x9F\x98\x80")),
              QStringLiteral("?"));
}

TEST(SingleStrokeFont, EveryCharacterAdvancesTheSameAndLinesStack) {
    // A space draws nothing but still takes its advance.
    EXPECT_TRUE(buildMonoLinePolylines(QStringLiteral("   "), 10, false).empty());
    const auto spaced = buildMonoLinePolylines(QStringLiteral(" -"), 10, false);
    ASSERT_EQ(spaced.size(), 1u);
    // The space moves the dash by one advance, 7.316, and the dash starts at 0.2 of its 6.2 wide
    // cell, so x = 7.316 + 1.24 = 8.556.
    EXPECT_NEAR(spaced[0].points[0].x(), 0.7316 * 10 + 0.2 * 6.2, 1e-9);

    // Second line: tops at 1.35 h, starting again at x = 0; an empty line
    // between takes its pitch too.
    const auto twoLines = buildMonoLinePolylines(QStringLiteral("T\nT"), 10, false);
    // Each T has two strokes, so index 2 is the top bar of the second T. The empty line adds no
    // contour, only a pitch: 2 x 13.5 = 27.
    ASSERT_EQ(twoLines.size(), 4u);
    expectPoints(twoLines[2].points, {{0.62, 13.5}, {5.58, 13.5}});
    const auto gap = buildMonoLinePolylines(QStringLiteral("T\n\nT"), 10, false);
    ASSERT_EQ(gap.size(), 4u);
    expectPoints(gap[2].points, {{0.62, 27}, {5.58, 27}});
}

TEST(SingleStrokeFont, RoundGlyphsReturnToTheirStartAsOpenPolylines) {
    for (const char* key : {"O", "0", "Q", "8"}) {
        const auto contours = buildMonoLinePolylines(QString::fromLatin1(key), 10, false);
        ASSERT_FALSE(contours.empty());
        EXPECT_FALSE(contours[0].closed);
        // The loop is closed by repeating the first point while the closed flag stays false, so
        // code that needs a ring can't go by the flag.
        EXPECT_EQ(contours[0].points.front(), contours[0].points.back()) << key;
    }
}

TEST(SingleStrokeFont, ItalicKeepsBaselinesAndMovesTopsTowardPlusX) {
    const QString text = QStringLiteral("HELLO 0123456789");
    const auto upright = buildMonoLinePolylines(text, 10, false);
    const auto slanted = buildMonoLinePolylines(text, 10, true);
    ASSERT_EQ(upright.size(), slanted.size());
    for (std::size_t i = 0; i < upright.size(); ++i) {
        for (std::size_t j = 0; j < upright[i].points.size(); ++j) {
            const QPointF u = upright[i].points[j];
            const QPointF s = slanted[i].points[j];
            // The shear leaves y alone, so the stroke heights and the line pitch are the same in
            // both styles.
            EXPECT_DOUBLE_EQ(s.y(), u.y());
            // The lean grows linearly from 0 at the baseline to 0.1736 h at the top.
            EXPECT_NEAR(s.x() - u.x(), 0.1736 * (10 - u.y()), 1e-9);
        }
    }
}

}  // namespace
}  // namespace quarv
