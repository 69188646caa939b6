#pragma once

// What the board's painter shares between the code that draws a scene and
// the code that prepares it in runs on the thread pool
// (board_scene_preparation.cpp): a few helpers of both, the kept pictures
// of the labels and what was found of the toolpath contours. Internal to
// the painter.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/board_painter.h"
#include "ui/toolpath_render_geometry.h"
#include "utils/math.h"

namespace quarv {
namespace board_drawing {

inline QColor argb(unsigned int value) {
    return QColor::fromRgba(value);
}

inline QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

inline double toolDiameter(const ToolpathPreviewContour& contour) {
    return contour.toolDiameterMm > 0 ? contour.toolDiameterMm : 0.1;
}

inline bool isWatermark(const ShapeItem& shape) {
    return shape.type() == ShapeType::watermark;
}

// Where `device` (world to device pixels) places a contour's pictures;
// none for a view that is turned, sheared or mirrored, which pictures of
// whole pixels cannot follow.
inline std::optional<ToolpathRenderGeometry::Placement> placementOf(const QTransform& device,
                                                                    double bandWidth,
                                                                    double lineWidth) {
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0) ||
        !std::isfinite(device.dx()) || !std::isfinite(device.dy()) || std::abs(device.dx()) > 1e9 ||
        std::abs(device.dy()) > 1e9) {
        return std::nullopt;
    }
    return ToolpathRenderGeometry::Placement{device.m11(),
                                             device.m22(),
                                             device.dx() - std::floor(device.dx()),
                                             device.dy() - std::floor(device.dy()),
                                             bandWidth,
                                             lineWidth};
}

// The arrow's two barbs from its tip, for the segment a-b; none for a
// segment too short to carry one.
inline std::optional<std::array<QLineF, 2>> arrowBarbs(QPointF a, QPointF b) {
    const QPointF v = b - a;
    const double length = std::hypot(v.x(), v.y());
    if (length < 3) {
        return std::nullopt;
    }
    const QPointF u = v / length;
    const QPointF n(-u.y(), u.x());
    const double h = std::min(0.35 * length, 4.0);
    const double w = 0.55 * h;
    const QPointF tip = a + u * (0.58 * length);
    const QPointF base = tip - u * h;
    return std::array<QLineF, 2>{QLineF(tip, base + n * w), QLineF(tip, base - n * w)};
}

// How a label of each kind looks.
struct LabelLook {
    QString text;
    double sizeMm = 0;
    double k = 0;  // the margins' unit
    double fillOpacity = 0;
    QColor border;
    double borderOpacity = 0;
};

// Without `withText`, the look's text is left empty.
inline LabelLook labelLook(bool depth, const ShapeItem& shape, bool withText = true) {
    if (depth) {
        const double s = clampDouble(shape.depthLabelTextSizeMm, 2, 40);
        return {withText ? BoardPainter::depthLabelText(shape) : QString(),
                s,
                s / 5.5,
                0.88,
                argb(0xFF0369A1),
                0.45};
    }
    const double s = clampDouble(shape.nameLabelTextSizeMm, 2, 40);
    return {withText ? BoardPainter::nameLabelText(shape) : QString(),
            s,
            s / 6,
            0.85,
            argb(0xFF0F172A),
            0.25};
}

}  // namespace board_drawing

// A label's box as two pictures, its fill and its border, laid down in
// that order as the box is painted: each picture holds one fill, so laying
// it down blends as filling there would. The pictures are rectangles of an
// image shared with the pictures of other labels painted at once.
struct KeptLabelPicture {
    ToolpathRenderGeometry::Placement placement;
    std::shared_ptr<const QImage> sheet;
    std::array<QRect, 2> layers;  // where the fill and the border lie on the sheet
    QPoint topLeft;               // from the world origin's whole pixel

    std::size_t bytes() const {
        return static_cast<std::size_t>(2 * layers[0].width() * layers[0].height()) * 4;
    }
};

// What a painter found of the toolpath contours of a frame, by index of
// the contours: their geometry (none for a null contour), tool diameter and
// reach, side by side for the painters of the parts to skip those off their
// part without reading the contours.
struct BoardPainter::FoundToolpaths {
    PreviewContourList contours;
    double ppm = 0;
    std::vector<std::shared_ptr<const ToolpathRenderGeometry>> geometry;
    std::vector<double> diameters;
    std::vector<ContourReach> reach;
    // Which contours had their pictures for the world-to-device transform
    // `laidDownAt` when a scene was last prepared with them, at the count
    // of the contours' picture changes then (another scene may replace
    // them). Written by prepareScene alone, on the thread that prepares; no
    // painter reads it.
    mutable std::optional<QTransform> laidDownAt;
    mutable std::uint64_t laidDownChanges = 0;
    mutable std::vector<char> laidDown;
};

template <typename Visit>
void BoardPainter::forEachShape(Visit visit) const {
    const std::size_t count = shapeSlots();
    for (std::size_t slot = 0; slot < count; ++slot) {
        visit(slot, shapeInSlot(slot));
    }
}

}  // namespace quarv
