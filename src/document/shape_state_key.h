#pragma once

#include <string>

#include "shapes/shape_item.h"

namespace quarv {

// Appends a key of the shape's document form to `out`: the raw bytes of every
// value serializeShape writes, without the name and label placement unless
// `withNameAndLabels`. Equal keys mean equal document forms, so a key stands
// in for the form wherever only equality matters, at a small part of the
// cost. (Unequal keys may still give equal forms: NaNs with other bits.)
void appendShapeStateKey(const ShapeItem& shape, bool withNameAndLabels, std::string& out);

// The key with the name and label placement, where a path's points, radii
// and links are stood for by its geometry stamp: a few hundred bytes however
// many points the path has. Keys of one shape object taken at two times are
// equal only when its document form did not change in between; keys of two
// different paths always differ.
void appendShapeEditKey(const ShapeItem& shape, std::string& out);

}  // namespace quarv
