#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

#include "shapes/true_type_font.h"
#include "utils/path2d.h"
#include "utils/polyline_contour.h"

namespace quarv {

// Layout of a text in a TrueType font. The text frame has x = 0 at the left
// of every line and y = 0 on the first line's baseline, y downward, in
// millimetres; `heightMm` is the em size. A space advances 0.42 em, a glyph
// its ink width plus 0.11 em (at least 0.15 em), lines are 1.3 em apart.
// `supportedRunes` is the set of code points the font's character map covers;
// a missing character takes the font's "?" glyph.

// The units per em used for scaling: the header's value clamped to
// [128, 4096]; 2048 when it is missing or not a number.
double layoutUnitsPerEm(std::optional<double> headerValue);

// The matrix that scales x by s and y by -s (font units, y up, to
// millimetres, y down).
QTransform scaleFlipMatrix(double s);

// The outline of a code point, else of "?", else nothing; with the outline
// text only when asked for.
std::optional<GlyphOutline> glyphForRune(const TrueTypeFont& font,
                                         const QSet<char32_t>& supportedRunes, char32_t rune,
                                         bool withOutlineText);

// The glyph outlines with their curves, without italic.
Path2D buildTtfPath(const TrueTypeFont& font, const QSet<char32_t>& supportedRunes,
                    const QString& normalizedText, double heightMm);

// The same outlines as closed polylines, curves cut into chords of about
// `step` mm (at least 0.03 mm), with the italic shear applied per point.
std::vector<PolylineContour> buildTtfPolylines(const TrueTypeFont& font,
                                               const QSet<char32_t>& supportedRunes,
                                               const QString& normalizedText, double heightMm,
                                               bool italic, double step);

// One glyph's outline text placed in the text frame: a point (x, y) in font
// units lands at ((x - left of glyphBounds) * scale + pen.x, -y * scale +
// pen.y), then x += 0.28 * y when italic. A quadratic gets
// ceil(control polygon length / step) chords, at least 2. Malformed text
// yields fewer points, never an error.
std::vector<PolylineContour> glyphSvgToLocalContours(const QString& svgPath,
                                                     const QRectF& glyphBounds, QPointF pen,
                                                     double scale, double step, bool italic);

// The finite numbers after a token's command letter, separated by commas;
// unreadable pieces are dropped.
std::vector<double> parseSvgNumbers(QStringView token);

QPointF quadraticPoint(QPointF p0, QPointF control, QPointF p2, double t);

}  // namespace quarv
