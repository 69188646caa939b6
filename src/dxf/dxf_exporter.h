#pragma once

#include <string>

#include "shapes/shape_item.h"

namespace quarv {

// Writes shapes as an ASCII DXF file (R2000 header, no layers): rectangles as
// lines and 90-degree arcs, circles as circles, lines and free paths as
// lightweight polylines whose rounded corners become bulges, vector text as
// the polylines of its glyph outlines, watermarks not at all. Coordinates
// keep the shapes' millimetres with y negated (DXF has y up); every line ends
// with a single line feed. Holds no state.
class DxfExporter {
  public:
    // The whole file. (`export` itself is a C++ keyword.) Shapes whose bounds
    // are not finite are left out, so that no "nan" ever reaches the file.
    std::string exportShapes(const ShapeList& shapes) const;
};

// A DXF number: exactly `decimals` digits after the point, ties away from
// zero, zero (negative zero included) without sign.
std::string formatDxfNumber(double value, int decimals);

}  // namespace quarv
