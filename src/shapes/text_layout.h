#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "utils/path2d.h"
#include "utils/polyline_contour.h"

namespace quarv {

// Helpers shared by the text shape and its two font builders.

// "\r\n" and then every remaining lone "\r" become "\n".
QString normalizeLineBreaks(const QString& text);

// The lines of a normalised text; an empty line is kept, so it still takes
// its line pitch.
QStringList splitTextLines(const QString& normalizedText);

// The Unicode code points of a line: a high surrogate followed by a low
// surrogate forms one code point; every other UTF-16 unit, a lone surrogate
// included, stands for itself.
std::vector<char32_t> codePointsOf(const QString& line);

// Drops every point within 1e-6 mm of the previously kept one; a closed
// contour of more than two points also drops a last point that repeats its
// first.
std::vector<QPointF> cleanContourPoints(const std::vector<QPointF>& points, bool closed);

// Bounds of the path's geometry: lines, quadratic and cubic curves taken by
// their exact extremes (not their control points); an empty rectangle for a
// path without segments.
QRectF textPathBounds(const Path2D& path);

// True when a rectangle has a width and a height above 0.
inline bool hasArea(const QRectF& r) {
    return r.width() > 0 && r.height() > 0;
}

}  // namespace quarv
