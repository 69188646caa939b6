#pragma once

#include <QString>

#include "utils/path2d.h"

namespace quarv {

// Parses SVG path data (the "d" attribute) into a path: move, line,
// horizontal and vertical line, cubic and quadratic curves with their smooth
// forms, elliptical arcs (as cubic curves) and close, absolute and relative,
// with implicit repeats. Throws FormatError on malformed data.
Path2D parseSvgPathData(const QString& data);

// Appends the SVG elliptical arc from `from` to `to` to `path` as cubic
// curves of at most a quarter turn each (a straight line when a radius is 0).
void appendSvgArc(Path2D& path, QPointF from, double rx, double ry, double xAxisRotationDeg,
                  bool largeArc, bool sweep, QPointF to);

}  // namespace quarv
