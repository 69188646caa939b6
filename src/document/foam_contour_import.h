#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace quarv {

// One outline of a drawing that may serve as a path stock: cleaned,
// implicitly closed and valid for FoamStock::contourError.
struct FoamImportedContour {
    QString name;                 // the drawing shape's name, or "Contour assemblé"
    std::vector<QPointF> points;  // millimetres, y down, in the drawing's frame
    QRectF bounds;
};

// The candidate stock outlines of a DXF (or, with `isSvg`, an SVG) text: every
// closed outline of the drawing's shapes in drawing order, then the outline
// assembled from its open pieces when they chain into one closed figure.
// Unusable figures are dropped silently; the readers' errors pass through.
std::vector<FoamImportedContour> importFoamContours(const QString& text, bool isSvg);

}  // namespace quarv
