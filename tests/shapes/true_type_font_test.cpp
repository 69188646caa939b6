#include "shapes/true_type_font.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "file_bytes.h"
#include "shapes/text_font_library.h"
#include "text_font_test_support.h"

namespace quarv {
namespace {

using test_support::buildFontPath;
using testing::readFileBytes;

// Checks the outline text against the path it was built with: tokens of one
// command letter and comma-separated numbers, one "M" and one closing "z"
// per contour, and nothing but lines and quadratics.
void expectOutlineTextMatchesPath(const GlyphOutline& glyph) {
    static const QRegularExpression token(
        QStringLiteral("^(M-?\\d+(\\.\\d+)?,-?\\d+(\\.\\d+)?|L-?\\d+(\\.\\d+)?,-?\\d+(\\.\\d+)?|"
                       "Q(-?\\d+(\\.\\d+)?,){3}-?\\d+(\\.\\d+)?|z)$"));
    int moves = 0, closes = 0, segments = 0;
    for (const QString& t : glyph.svgPath.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(token.match(t).hasMatch()) << t.toStdString();
        moves += t.startsWith(QLatin1Char('M'));
        closes += t == QLatin1String("z");
        segments += t.startsWith(QLatin1Char('L')) || t.startsWith(QLatin1Char('Q'));
    }
    EXPECT_TRUE(glyph.svgPath.endsWith(QLatin1Char('z')));
    EXPECT_EQ(moves, closes);
    ASSERT_EQ(static_cast<std::size_t>(moves), glyph.path.contours().size());
    int pathSegments = 0;
    for (const PathContour& c : glyph.path.contours()) {
        EXPECT_TRUE(c.closed);
        for (const PathSegment& s : c.segments) {
            EXPECT_TRUE(s.kind == PathSegment::Kind::line || s.kind == PathSegment::Kind::quad);
            ++pathSegments;
        }
    }
    EXPECT_EQ(segments, pathSegments);
}

TEST(TrueTypeFont, ReadsOutlinesCharacterMapAndUnitsPerEm) {
    const QByteArray bytes = readFileBytes(buildFontPath(QStringLiteral("arial.ttf")));
    if (bytes.isEmpty()) {
        GTEST_SKIP() << "arial.ttf was not copied into the build's assets";
    }
    const auto font = TrueTypeFont::parse(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->unitsPerEm(), std::optional<double>(2048));
    const QSet<char32_t> runes = TextFontLibrary::extractSupportedRunes(*font);
    EXPECT_TRUE(runes.contains(U'A'));
    EXPECT_TRUE(runes.contains(U'€'));
    EXPECT_FALSE(runes.contains(U'\t'));

    for (char32_t c : {U'I', U'O', U'g', U'8', U'é'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const auto glyph = font->glyphOutline(c);
        ASSERT_TRUE(glyph);
        expectOutlineTextMatchesPath(*glyph);
        EXPECT_GT(glyph->bounds.width(), 0);
        EXPECT_GT(glyph->bounds.height(), 0);
    }
    // "I" is a plain bar standing on the baseline, y up.
    const auto bar = font->glyphOutline(U'I');
    EXPECT_EQ(bar->bounds.bottom(), bar->path.bounds().bottom());
    EXPECT_EQ(bar->bounds.top(), 0);
    EXPECT_GT(bar->bounds.bottom(), 1200);

    // Mapped without ink, and not mapped at all.
    const auto space = font->glyphOutline(U' ');
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->path.isEmpty());
    EXPECT_TRUE(space->svgPath.isEmpty());
    EXPECT_FALSE(font->glyphOutline(U'\t'));
    // The outline text is only built when asked for.
    EXPECT_TRUE(font->glyphOutline(U'O', false)->svgPath.isEmpty());
}

TEST(TrueTypeFont, BytesThatAreNoFontGiveNothing) {
    const QByteArray roboto = readFileBytes(buildFontPath(QStringLiteral("roboto-regular.ttf")));
    EXPECT_FALSE(TrueTypeFont::parse(QByteArray()));
    EXPECT_FALSE(TrueTypeFont::parse(QByteArray("not a font, just text")));
    EXPECT_FALSE(TrueTypeFont::parse(QByteArray(4096, '\0')));
    if (!roboto.isEmpty()) {
        // A file cut short either fails to parse or yields no glyph.
        const auto cut = TrueTypeFont::parse(roboto.left(1024));
        EXPECT_TRUE(!cut || !cut->glyphOutline(U'A'));
    }
}

// Fonts with cubic outlines are read as well, each cubic replaced by
// quadratics.
TEST(TrueTypeFont, CubicOutlinesBecomeQuadratics) {
    const QString path = QStringLiteral("/usr/share/fonts/truetype/inconsolata/Inconsolata.otf");
    const QByteArray bytes = readFileBytes(path);
    if (bytes.isEmpty()) {
        GTEST_SKIP() << "no font with cubic outlines installed";
    }
    const auto font = TrueTypeFont::parse(bytes);
    ASSERT_TRUE(font);
    const auto o = font->glyphOutline(U'O');
    ASSERT_TRUE(o);
    expectOutlineTextMatchesPath(*o);
    // A capital of about 0.6 em standing on the baseline.
    const double em = font->unitsPerEm().value_or(1000);
    EXPECT_NEAR(o->bounds.top() / em, 0, 0.05);
    EXPECT_NEAR(o->bounds.height() / em, 0.62, 0.1);
}

}  // namespace
}  // namespace quarv
