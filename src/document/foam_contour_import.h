#pragma once

#include <QString>
#include <vector>

#include "foam/foam_imported_contour.h"

namespace quarv {

// The candidate stock outlines of a DXF (or, with `isSvg`, an SVG) text: every
// closed outline of the drawing's shapes in drawing order, then the outline
// assembled from its open pieces when they chain into one closed figure.
// Unusable figures are dropped silently; the readers' errors pass through.
std::vector<FoamImportedContour> importFoamContours(const QString& text, bool isSvg);

}  // namespace quarv
