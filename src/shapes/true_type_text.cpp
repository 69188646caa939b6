/*
 * Sets a text in a TrueType font, either as a path that keeps its curves or as polylines cut into
 * short chords. Both builders hand a callback to one layout walk, so advances and line pitch are
 * computed in one place. The path builder transforms each glyph's path directly, while the
 * polyline builder asks for the outline text and parses it again, token by token, into contours.
 * Font units with y up become millimetres with y down on the way.
 */
#include "shapes/true_type_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shapes/text_layout.h"

namespace quarv {
namespace {

constexpr double kSpaceAdvance = 0.42;     // em
constexpr double kGlyphGap = 0.11;         // em
constexpr double kMinGlyphAdvance = 0.15;  // em
constexpr double kLinePitch = 1.3;         // em
constexpr double kItalicShear = 0.28;
constexpr double kMinStepMm = 0.03;
// Keeps a curve of an absurd size (a damaged height) from exhausting memory;
// any height the editor lets the user set stays far below it.
constexpr double kMaxChordsPerCurve = 100000;
constexpr char32_t kQuestionMark = 63;

// Written so that a step that is not a number fails the comparison and also gives the minimum;
// zero and negative steps do too, which keeps the later division by the step finite.
double effectiveStep(double step) {
    return step >= kMinStepMm ? step : kMinStepMm;
}

// Walks the text as the layout places it. `place` gets a glyph with ink, the
// scale and the pen position (left of the glyph's ink, line baseline) and
// returns whether it placed the glyph; an unplaced glyph leaves a blank.
template <typename Place>
void layOutGlyphs(const TrueTypeFont& font, const QSet<char32_t>& supportedRunes,
                  const QString& text, double heightMm, bool withOutlineText, Place place) {
    // Millimetres per font unit: 10 mm at 2048 units per em gives about 0.0049.
    const double s = heightMm / layoutUnitsPerEm(font.unitsPerEm());
    const double blank = kSpaceAdvance * heightMm;
    double y0 = 0;
    for (const QString& line : splitTextLines(text)) {
        double penX = 0;
        for (char32_t rune : codePointsOf(line)) {
            // The blank advance stands unless a glyph is placed, so a space, a character without
            // any outline and a glyph without ink all move the pen by the same amount.
            double advance = blank;
            if (rune != U' ') {
                const std::optional<GlyphOutline> glyph =
                    glyphForRune(font, supportedRunes, rune, withOutlineText);
                if (glyph && hasArea(glyph->bounds)) {
                    const double width = glyph->bounds.width() * s;
                    const double height = glyph->bounds.height() * s;
                    // Checked again after scaling: a height of zero, below zero or not a number
                    // makes the products fail here, so nothing is placed.
                    if (width > 0 && height > 0 && place(*glyph, s, QPointF(penX, y0))) {
                        // At 10 mm, ink 5 mm wide advances 6.1 mm; ink 0.2 mm wide would give 1.3
                        // mm and is raised to 1.5 mm.
                        advance =
                            std::max(kMinGlyphAdvance * heightMm, width + kGlyphGap * heightMm);
                    }
                }
            }
            penX += advance;
        }
        y0 += kLinePitch * heightMm;
    }
}

// A finite decimal number written in ASCII ("-12", "3.25", "1e3", "+4"),
// read independently of the locale; nothing for anything else.
std::optional<double> readDecimal(QStringView text) {
    char buffer[64];
    if (text.isEmpty() || text.size() >= static_cast<qsizetype>(sizeof buffer)) {
        return std::nullopt;
    }
    qsizetype length = 0;
    for (QChar c : text) {
        // Rejecting everything beyond ASCII makes the narrowing to char below lossless.
        if (c.unicode() > 0x7F) {
            return std::nullopt;
        }
        buffer[length++] = static_cast<char>(c.unicode());
    }
    const char* begin = buffer;
    // std::from_chars does not accept a leading plus sign, so it is stepped over.
    if (*begin == '+') {
        ++begin;
    }
    double value = 0;
    const auto result = std::from_chars(begin, buffer + length, value);
    // The whole piece must be consumed, so "3.25x" is refused; from_chars also reads "inf" and
    // "nan", which the finiteness test drops.
    if (result.ec != std::errc() || result.ptr != buffer + length || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double distance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

}  // namespace

double layoutUnitsPerEm(std::optional<double> headerValue) {
    // Tested before the clamp because std::clamp would hand a NaN straight back.
    if (!headerValue || std::isnan(*headerValue)) {
        return 2048;
    }
    return std::clamp(*headerValue, 128.0, 4096.0);
}

QTransform scaleFlipMatrix(double s) {
    return QTransform(s, 0, 0, -s, 0, 0);
}

std::optional<GlyphOutline> glyphForRune(const TrueTypeFont& font,
                                         const QSet<char32_t>& supportedRunes, char32_t rune,
                                         bool withOutlineText) {
    // The set alone decides on the fallback: a rune it contains whose glyph fails to load gives
    // nothing, not the question mark.
    if (supportedRunes.contains(rune)) {
        return font.glyphOutline(rune, withOutlineText);
    }
    if (supportedRunes.contains(kQuestionMark)) {
        return font.glyphOutline(kQuestionMark, withOutlineText);
    }
    return std::nullopt;
}

Path2D buildTtfPath(const TrueTypeFont& font, const QSet<char32_t>& supportedRunes,
                    const QString& normalizedText, double heightMm) {
    Path2D path;
    layOutGlyphs(font, supportedRunes, normalizedText, heightMm, false,
                 [&path](const GlyphOutline& glyph, double s, QPointF pen) {
                     // Leftmost ink at the pen, scaled and flipped to y down.
                     const QTransform place = QTransform::fromTranslate(-glyph.bounds.left(), 0) *
                                              scaleFlipMatrix(s) *
                                              QTransform::fromTranslate(pen.x(), pen.y());
                     // Qt applies the factors from left to right, so the shift by the ink's left
                     // edge is in font units and the pen in millimetres. With left 100, scale
                     // 0.005 and pen 20, x = 300 becomes 200, then 1, then 21.
                     path.addPath(glyph.path.transformed(place));
                     return true;
                 });
    return path;
}

std::vector<PolylineContour> buildTtfPolylines(const TrueTypeFont& font,
                                               const QSet<char32_t>& supportedRunes,
                                               const QString& normalizedText, double heightMm,
                                               bool italic, double step) {
    step = effectiveStep(step);
    std::vector<PolylineContour> contours;
    layOutGlyphs(font, supportedRunes, normalizedText, heightMm, true,
                 [&](const GlyphOutline& glyph, double s, QPointF pen) {
                     // Returning false makes the walk advance by a blank.
                     if (glyph.svgPath.trimmed().isEmpty()) {
                         return false;
                     }
                     std::vector<PolylineContour> placed =
                         glyphSvgToLocalContours(glyph.svgPath, glyph.bounds, pen, s, step, italic);
                     std::move(placed.begin(), placed.end(), std::back_inserter(contours));
                     return true;
                 });
    return contours;
}

std::vector<double> parseSvgNumbers(QStringView token) {
    std::vector<double> numbers;
    if (token.isEmpty()) {
        return numbers;
    }
    const QStringView rest = token.mid(1);
    qsizetype start = 0;
    // The bound includes the end so that an empty last piece is visited and dropped; without a
    // further comma, start moves past the end and the loop stops. "L1024,-3.5" gives 1024 and
    // -3.5.
    while (start <= rest.size()) {
        qsizetype end = rest.indexOf(QLatin1Char(','), start);
        if (end < 0) {
            end = rest.size();
        }
        if (const std::optional<double> value =
                readDecimal(rest.mid(start, end - start).trimmed())) {
            numbers.push_back(*value);
        }
        start = end + 1;
    }
    return numbers;
}

QPointF quadraticPoint(QPointF p0, QPointF control, QPointF p2, double t) {
    const double u = 1 - t;
    return p0 * (u * u) + control * (2 * u * t) + p2 * (t * t);
}

std::vector<PolylineContour> glyphSvgToLocalContours(const QString& svgPath,
                                                     const QRectF& glyphBounds, QPointF pen,
                                                     double scale, double step, bool italic) {
    // Applied here too because this function can be called without the polyline builder; raising a
    // step twice changes nothing.
    step = effectiveStep(step);
    std::vector<PolylineContour> contours;
    std::vector<QPointF> pending;
    // Set exactly while pending holds points: both are filled together and addContour clears both.
    std::optional<QPointF> current;

    auto transformGlyphPoint = [&](double x, double y) {
        double X = (x - glyphBounds.left()) * scale + pen.x();
        const double Y = -y * scale + pen.y();
        if (italic) {
            X += kItalicShear * Y;
        }
        return QPointF(X, Y);
    };
    auto addContour = [&](bool closed) {
        std::vector<QPointF> cleaned = cleanContourPoints(pending, closed);
        // Counted after cleaning, so a contour whose points collapse onto each other is dropped: a
        // closed one needs three distinct points, an open one two.
        if (cleaned.size() >= (closed ? 3u : 2u)) {
            contours.push_back(PolylineContour{std::move(cleaned), closed});
        }
        pending.clear();
        current.reset();
    };

    const QStringView text(svgPath);
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text.at(i).isSpace()) {
            ++i;
        }
        const qsizetype start = i;
        while (i < text.size() && !text.at(i).isSpace()) {
            ++i;
        }
        // Only trailing white space leaves an empty token; skipping it keeps token.at(0) in range.
        if (i == start) {
            continue;
        }
        const QStringView token = text.mid(start, i - start);
        switch (token.at(0).unicode()) {
            case u'M': {
                // A new contour begins before the last was closed, so the points so far are kept
                // as an open one.
                if (!pending.empty()) {
                    addContour(false);
                }
                const std::vector<double> n = parseSvgNumbers(token);
                if (n.size() >= 2) {
                    current = transformGlyphPoint(n[0], n[1]);
                    pending.push_back(*current);
                }
                break;
            }
            case u'L': {
                const std::vector<double> n = parseSvgNumbers(token);
                if (n.size() >= 2) {
                    current = transformGlyphPoint(n[0], n[1]);
                    pending.push_back(*current);
                }
                break;
            }
            case u'Q': {
                const std::vector<double> n = parseSvgNumbers(token);
                // A curve needs a start point, so one that follows "z" without a new "M" or "L" is
                // ignored.
                if (n.size() < 4 || !current) {
                    break;
                }
                const QPointF p0 = *current;
                const QPointF c = transformGlyphPoint(n[0], n[1]);
                const QPointF p2 = transformGlyphPoint(n[2], n[3]);
                // The control polygon is never shorter than the curve, so the chords average at
                // most one step. Legs of 0.5 and 0.45 mm at a step of 0.1 give 9.5, rounded up to
                // 10.
                double chords = std::ceil((distance(p0, c) + distance(c, p2)) / step);
                if (!(chords >= 2)) {
                    chords = 2;  // also for a length that is not a number
                }
                // Limited while still a double, since converting an infinite or too large value to
                // int is undefined.
                const int count = static_cast<int>(std::min(chords, kMaxChordsPerCurve));
                // Starts at 1 because p0 is already in pending; the last t is exactly 1, which
                // lands on p2.
                for (int j = 1; j <= count; ++j) {
                    pending.push_back(quadraticPoint(p0, c, p2, static_cast<double>(j) / count));
                }
                current = p2;
                break;
            }
            case u'z':
            case u'Z':
                if (!pending.empty()) {
                    addContour(true);
                }
                break;
            default:
                break;
        }
    }
    // Text that ends without "z" still yields its last contour, left open.
    if (!pending.empty()) {
        addContour(false);
    }
    return contours;
}

}  // namespace quarv
