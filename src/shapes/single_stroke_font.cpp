/*
 * Turns text into open strokes of a built-in single-line font, placed in millimetres.
 * `layOutStrokes` does the work for both builders: it splits the text into lines and code points,
 * reduces each character to a table key with `normalizeSingleStrokeChar`, looks up its glyph,
 * leans it if italic, then scales and places it. The glyph table is built on first use and shared
 * from then on. Characters without a glyph are drawn as "?", so the table has to contain that key.
 */
#include "shapes/single_stroke_font.h"

#include "shapes/text_layout.h"

namespace quarv {
namespace {

constexpr double kGlyphWidthPerHeight = 0.62;
constexpr double kAdvancePerGlyphWidth = 1.18;
constexpr double kLinePitchPerHeight = 1.35;
constexpr double kItalicLean = 0.28;

// Accented capitals (and the few letters without a capital of their own)
// drawn as their base letter.
QChar foldedLetter(char16_t upper) {
    // Expects a letter already in upper case: a small é would fall through to the default. ß is
    // listed because the simple case mapping leaves it as it is. Letters not listed are returned
    // unchanged, and the table lookup decides whether they can be drawn.
    switch (upper) {
        case u'À':
        case u'Á':
        case u'Â':
        case u'Ã':
        case u'Ä':
        case u'Å':
        case u'Æ':
            return QLatin1Char('A');
        case u'Ç':
            return QLatin1Char('C');
        case u'È':
        case u'É':
        case u'Ê':
        case u'Ë':
            return QLatin1Char('E');
        case u'Ì':
        case u'Í':
        case u'Î':
        case u'Ï':
            return QLatin1Char('I');
        case u'Ñ':
            return QLatin1Char('N');
        case u'Ò':
        case u'Ó':
        case u'Ô':
        case u'Õ':
        case u'Ö':
        case u'Œ':
            return QLatin1Char('O');
        case u'Ù':
        case u'Ú':
        case u'Û':
        case u'Ü':
            return QLatin1Char('U');
        case u'Ý':
        case u'Ÿ':
            return QLatin1Char('Y');
        case u'ß':
            return QLatin1Char('S');
        default:
            return QChar(upper);
    }
}

// Calls `sink(points)` for every stroke of the text, in the order line,
// character, stroke, with the points placed in millimetres.
template <typename Sink>
void layOutStrokes(const QString& text, double heightMm, bool italic, Sink sink) {
    const SingleStrokeGlyphTable& table = singleStrokeGlyphs();
    const double w = kGlyphWidthPerHeight * heightMm;
    const double advance = kAdvancePerGlyphWidth * w;
    double lineOffset = 0;
    // One buffer reused for all strokes: the sink gets a reference whose contents the next stroke
    // overwrites, so it has to take what it needs before it returns.
    std::vector<QPointF> placed;
    for (const QString& line : splitTextLines(text)) {
        double penX = 0;
        for (char32_t codePoint : codePointsOf(line)) {
            const QString character = QString::fromUcs4(&codePoint, 1);
            const SingleStrokeGlyph& glyph = table.glyphFor(normalizeSingleStrokeChar(character));
            for (const SingleStrokeStroke& stroke : glyph) {
                // A stroke needs two points to make a line.
                if (stroke.size() < 2) {
                    continue;
                }
                placed.clear();
                for (const QPointF& p : stroke) {
                    const QPointF q = italicizeSingleStroke(p, italic);
                    // At 10 mm, the upright point (0.5, 0) of the second character on the second
                    // line lands at x = 0.5 * 6.2 + 7.316 = 10.416 and y = 0 + 13.5.
                    placed.emplace_back(q.x() * w + penX, q.y() * heightMm + lineOffset);
                }
                sink(placed);
            }
            // Added for spaces and characters without strokes too, so the pitch stays the same
            // throughout the line.
            penX += advance;
        }
        lineOffset += kLinePitchPerHeight * heightMm;
    }
}

}  // namespace

void SingleStrokeGlyphTable::add(const QString& key,
                                 const std::vector<std::vector<double>>& strokes) {
    SingleStrokeGlyph glyph;
    for (const std::vector<double>& numbers : strokes) {
        SingleStrokeStroke stroke;
        // Takes the numbers two by two; the bound i + 1 drops an odd last number and also handles
        // an empty list, where size() - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
            stroke.emplace_back(numbers[i], numbers[i + 1]);
        }
        glyph.push_back(std::move(stroke));
    }
    // The index is noted before the glyph is appended, so entries_.size() is the place it is about
    // to take. A key added twice would be found at its later entry.
    index_.insert(key, entries_.size());
    entries_.emplace_back(key, std::move(glyph));
}

const SingleStrokeGlyph& SingleStrokeGlyphTable::glyphFor(const QString& key) const {
    auto it = index_.constFind(key);
    if (it == index_.constEnd()) {
        // The second lookup is not checked: without a "?" entry the end iterator would be
        // dereferenced below. The result refers into the table itself, not to a copy.
        it = index_.constFind(QStringLiteral("?"));
    }
    return entries_[it.value()].second;
}

const SingleStrokeGlyphTable& singleStrokeGlyphs() {
    // The lambda runs once, on the first call, and the language makes concurrent first calls wait
    // for it. In the glyph frame x runs to the right and y downwards, from 0 at the top to 1 at
    // the foot of the letters. The space has an entry with no strokes, since a missing one would
    // be drawn as "?".
    static const SingleStrokeGlyphTable table = [] {
        SingleStrokeGlyphTable t;
        // Each stroke is a list of x, y pairs in the glyph frame.
        t.add(QStringLiteral(" "), {});
        t.add(QStringLiteral("?"),
              {{0.1, 0.18, 0.32, 0.02, 0.68, 0.02, 0.9, 0.2, 0.9, 0.42, 0.5, 0.64},
               {0.5, 0.86, 0.5, 1}});
        t.add(QStringLiteral("!"), {{0.5, 0, 0.5, 0.72}, {0.5, 0.88, 0.5, 1}});
        // A dot is a short stroke, 0.08 of the height: a single point would be skipped by
        // `layOutStrokes`.
        t.add(QStringLiteral("."), {{0.5, 0.92, 0.5, 1}});
        t.add(QStringLiteral(","), {{0.56, 0.88, 0.44, 1}});
        t.add(QStringLiteral(":"), {{0.5, 0.2, 0.5, 0.28}, {0.5, 0.72, 0.5, 0.8}});
        t.add(QStringLiteral(";"), {{0.5, 0.2, 0.5, 0.28}, {0.56, 0.72, 0.44, 0.84}});
        t.add(QStringLiteral("-"), {{0.2, 0.5, 0.8, 0.5}});
        t.add(QStringLiteral("_"), {{0.1, 1, 0.9, 1}});
        t.add(QStringLiteral("+"), {{0.2, 0.5, 0.8, 0.5}, {0.5, 0.2, 0.5, 0.8}});
        t.add(QStringLiteral("="), {{0.2, 0.38, 0.8, 0.38}, {0.2, 0.62, 0.8, 0.62}});
        t.add(QStringLiteral("/"), {{0.14, 1, 0.86, 0}});
        t.add(QStringLiteral("\\"), {{0.14, 0, 0.86, 1}});
        t.add(QStringLiteral("("), {{0.72, 0, 0.44, 0.28, 0.44, 0.72, 0.72, 1}});
        t.add(QStringLiteral(")"), {{0.28, 0, 0.56, 0.28, 0.56, 0.72, 0.28, 1}});
        t.add(QStringLiteral("A"), {{0.1, 1, 0.5, 0, 0.9, 1}, {0.24, 0.58, 0.76, 0.58}});
        t.add(QStringLiteral("B"), {{0.1, 0, 0.1, 1},
                                    {0.1, 0, 0.72, 0, 0.9, 0.18, 0.9, 0.38, 0.72, 0.5, 0.1, 0.5},
                                    {0.1, 0.5, 0.74, 0.5, 0.92, 0.68, 0.92, 0.9, 0.74, 1, 0.1, 1}});
        t.add(QStringLiteral("C"),
              {{0.88, 0.12, 0.7, 0, 0.26, 0, 0.1, 0.16, 0.1, 0.84, 0.26, 1, 0.7, 1, 0.88, 0.88}});
        t.add(QStringLiteral("D"),
              {{0.1, 0, 0.1, 1}, {0.1, 0, 0.66, 0, 0.9, 0.24, 0.9, 0.76, 0.66, 1, 0.1, 1}});
        t.add(QStringLiteral("E"), {{0.9, 0, 0.1, 0, 0.1, 1, 0.9, 1}, {0.1, 0.5, 0.72, 0.5}});
        t.add(QStringLiteral("F"), {{0.1, 0, 0.1, 1}, {0.1, 0, 0.9, 0}, {0.1, 0.5, 0.72, 0.5}});
        t.add(QStringLiteral("G"), {{0.88, 0.12, 0.7,  0, 0.26, 0,   0.1, 0.16, 0.1,  0.84,
                                     0.26, 1,    0.72, 1, 0.9,  0.8, 0.9, 0.58, 0.58, 0.58}});
        t.add(QStringLiteral("H"), {{0.1, 0, 0.1, 1}, {0.9, 0, 0.9, 1}, {0.1, 0.5, 0.9, 0.5}});
        t.add(QStringLiteral("I"), {{0.1, 0, 0.9, 0}, {0.5, 0, 0.5, 1}, {0.1, 1, 0.9, 1}});
        t.add(QStringLiteral("J"), {{0.1, 0, 0.9, 0, 0.9, 0.82, 0.7, 1, 0.3, 1, 0.1, 0.82}});
        t.add(QStringLiteral("K"), {{0.1, 0, 0.1, 1}, {0.9, 0, 0.1, 0.54, 0.9, 1}});
        t.add(QStringLiteral("L"), {{0.1, 0, 0.1, 1, 0.9, 1}});
        t.add(QStringLiteral("M"), {{0.1, 1, 0.1, 0, 0.5, 0.5, 0.9, 0, 0.9, 1}});
        t.add(QStringLiteral("N"), {{0.1, 1, 0.1, 0, 0.9, 1, 0.9, 0}});
        // The ring ends on the point it starts from, so it closes through its own points. Leaving
        // out the last pair would leave a gap.
        t.add(QStringLiteral("O"), {{0.26, 0, 0.74, 0, 0.9, 0.16, 0.9, 0.84, 0.74, 1, 0.26, 1, 0.1,
                                     0.84, 0.1, 0.16, 0.26, 0}});
        t.add(QStringLiteral("P"),
              {{0.1, 1, 0.1, 0, 0.74, 0, 0.9, 0.16, 0.9, 0.42, 0.74, 0.58, 0.1, 0.58}});
        t.add(QStringLiteral("Q"), {{0.26, 0, 0.74, 0, 0.9, 0.16, 0.9, 0.84, 0.74, 1, 0.26, 1, 0.1,
                                     0.84, 0.1, 0.16, 0.26, 0},
                                    {0.56, 0.64, 0.95, 1}});
        t.add(QStringLiteral("R"),
              {{0.1, 1, 0.1, 0, 0.74, 0, 0.9, 0.16, 0.9, 0.42, 0.74, 0.58, 0.1, 0.58},
               {0.48, 0.58, 0.92, 1}});
        t.add(QStringLiteral("S"),
              {{0.88, 0.12, 0.7,  0,    0.3,  0,    0.12, 0.16, 0.12, 0.42, 0.3,  0.5,
                0.7,  0.5,  0.88, 0.58, 0.88, 0.84, 0.7,  1,    0.3,  1,    0.12, 0.88}});
        t.add(QStringLiteral("T"), {{0.1, 0, 0.9, 0}, {0.5, 0, 0.5, 1}});
        t.add(QStringLiteral("U"), {{0.1, 0, 0.1, 0.84, 0.26, 1, 0.74, 1, 0.9, 0.84, 0.9, 0}});
        t.add(QStringLiteral("V"), {{0.1, 0, 0.5, 1, 0.9, 0}});
        t.add(QStringLiteral("W"), {{0.08, 0, 0.3, 1, 0.5, 0.45, 0.7, 1, 0.92, 0}});
        t.add(QStringLiteral("X"), {{0.1, 0, 0.9, 1}, {0.9, 0, 0.1, 1}});
        t.add(QStringLiteral("Y"), {{0.1, 0, 0.5, 0.5, 0.9, 0}, {0.5, 0.5, 0.5, 1}});
        t.add(QStringLiteral("Z"), {{0.1, 0, 0.9, 0, 0.1, 1, 0.9, 1}});
        // Has the same points as the letter O, so the two look alike when drawn.
        t.add(QStringLiteral("0"), {{0.26, 0, 0.74, 0, 0.9, 0.16, 0.9, 0.84, 0.74, 1, 0.26, 1, 0.1,
                                     0.84, 0.1, 0.16, 0.26, 0}});
        t.add(QStringLiteral("1"), {{0.28, 0.22, 0.5, 0, 0.5, 1}, {0.24, 1, 0.78, 1}});
        t.add(QStringLiteral("2"), {{0.16, 0.22, 0.32, 0, 0.76, 0, 0.9, 0.2, 0.1, 1, 0.9, 1}});
        t.add(QStringLiteral("3"), {{0.16, 0.12, 0.34, 0, 0.74, 0, 0.9, 0.18, 0.68, 0.5, 0.9, 0.82,
                                     0.74, 1, 0.34, 1, 0.16, 0.88}});
        t.add(QStringLiteral("4"), {{0.74, 0, 0.74, 1}, {0.74, 0, 0.12, 0.64, 0.92, 0.64}});
        t.add(QStringLiteral("5"), {{0.9, 0, 0.24, 0, 0.16, 0.46, 0.7, 0.46, 0.9, 0.64, 0.9, 0.86,
                                     0.7, 1, 0.3, 1, 0.12, 0.88}});
        t.add(QStringLiteral("6"), {{0.86, 0.1, 0.7, 0,   0.3,  0,   0.1, 0.2, 0.1,  0.84, 0.3,
                                     1,    0.7, 1,   0.9, 0.84, 0.9, 0.6, 0.7, 0.46, 0.1,  0.46}});
        t.add(QStringLiteral("7"), {{0.1, 0, 0.9, 0, 0.34, 1}});
        // Two closed loops, upper and lower, that share the bar at y = 0.5 from x = 0.28 to 0.72;
        // the bar is therefore traced twice.
        t.add(QStringLiteral("8"), {{0.28, 0, 0.72, 0, 0.9, 0.16, 0.9, 0.34, 0.72, 0.5, 0.28, 0.5,
                                     0.1, 0.34, 0.1, 0.16, 0.28, 0},
                                    {0.28, 0.5, 0.72, 0.5, 0.9, 0.66, 0.9, 0.84, 0.72, 1, 0.28, 1,
                                     0.1, 0.84, 0.1, 0.66, 0.28, 0.5}});
        t.add(QStringLiteral("9"),
              {{0.88, 0.54, 0.7, 0.46, 0.3, 0.46, 0.1, 0.3, 0.1, 0.16, 0.3,  0,
                0.7,  0,    0.9, 0.16, 0.9, 0.8,  0.7, 1,   0.3, 1,    0.12, 0.88}});
        return t;
    }();
    return table;
}

QString normalizeSingleStrokeChar(const QString& character) {
    if (character.isEmpty()) {
        return QStringLiteral("?");
    }
    const std::vector<char32_t> codePoints = codePointsOf(character);
    // The simple (one-to-one) case mapping: ß keeps its form, ÿ becomes Ÿ.
    const char32_t upper = QChar::toUpper(codePoints.front());
    // The result is a single UTF-16 unit, so a character beyond 0xFFFF cannot be kept. A letter
    // followed by a combining accent counts as two code points and gives "?", while the
    // precomposed é goes to É and then to E. A "%" is returned as it is and becomes "?" in
    // `glyphFor`.
    if (codePoints.size() != 1 || upper > 0xFFFF) {
        return QStringLiteral("?");
    }
    return QString(foldedLetter(static_cast<char16_t>(upper)));
}

QPointF italicizeSingleStroke(QPointF glyphPoint, bool italic) {
    if (!italic) {
        return glyphPoint;
    }
    // The foot (y = 1) stays put and the top (y = 0) moves right by 0.28 of the glyph width, 1.736
    // mm at a height of 10 mm. It has to be applied before scaling, as the formula counts on y
    // running from 0 to 1.
    return QPointF(glyphPoint.x() + (1 - glyphPoint.y()) * kItalicLean, glyphPoint.y());
}

Path2D buildMonoLinePath(const QString& text, double heightMm, bool italic) {
    Path2D path;
    layOutStrokes(text, heightMm, italic,
                  [&path](const std::vector<QPointF>& points) { path.addPolygon(points, false); });
    return path;
}

// Shares its layout with `buildMonoLinePath`, so both give the same strokes in the same order.
// Text that is empty or all spaces gives an empty list.
std::vector<PolylineContour> buildMonoLinePolylines(const QString& text, double heightMm,
                                                    bool italic) {
    std::vector<PolylineContour> contours;
    layOutStrokes(text, heightMm, italic, [&contours](const std::vector<QPointF>& points) {
        contours.push_back(PolylineContour{points, false});
    });
    return contours;
}

}  // namespace quarv
