#pragma once

#include <QPointF>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "shapes/machining_settings.h"
#include "shapes/rect_item.h"
#include "support/polygons.h"
#include "utils/math.h"
#include "utils/polyline_contour.h"

namespace quarv::testing {

// A V-bit set up for carving: 90 degrees, 6 mm, sharp tip.
inline MachiningSettings vBitSettings(double depthMm = 10) {
    MachiningSettings s;
    s.toolType = ToolType::vBit;
    s.area = CutArea::vCarve;
    s.toolDiameterMm = 6;
    s.vBitAngleDeg = 90;
    s.vBitTipDiameterMm = 0;
    s.depthMm = depthMm;
    s.passDepthMm = 1;
    return s;
}

// A rectangle carved 3 mm deep with that V-bit.
inline std::shared_ptr<RectItem> vBitRect(const QString& id, QPointF centre, double w, double h) {
    auto rect = std::make_shared<RectItem>(id, centre, w, h);
    rect->machining = vBitSettings(3);
    return rect;
}

// A closed contour through the points.
inline PolylineContour closedContour(std::vector<QPointF> points) {
    return {std::move(points), true};
}

inline PolylineContour regularPolygon(QPointF centre, double radius, int count, double phase = 0) {
    PolylineContour contour{{}, true};
    for (int k = 0; k < count; ++k) {
        const double a = phase + 2 * kPi * k / count;
        contour.points.push_back(centre + QPointF(std::cos(a), std::sin(a)) * radius);
    }
    return contour;
}

inline PolylineContour star(QPointF centre, double outer, double inner, int tips) {
    PolylineContour contour{{}, true};
    for (int k = 0; k < 2 * tips; ++k) {
        const double a = -kPi / 2 + kPi * k / tips;
        const double r = k % 2 == 0 ? outer : inner;
        contour.points.push_back(centre + QPointF(std::cos(a), std::sin(a)) * r);
    }
    return contour;
}

}  // namespace quarv::testing
