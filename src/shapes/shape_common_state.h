#pragma once

namespace quarv {

class ShapeItem;

// Gives `target` what a shape keeps when another of its outline replaces it
// (joined, offset, trimmed or turned into another kind): the name, the
// contour group, the machining and the labels.
void copyShapeCommonState(const ShapeItem& source, ShapeItem& target);

}  // namespace quarv
