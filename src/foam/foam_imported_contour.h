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

}  // namespace quarv
