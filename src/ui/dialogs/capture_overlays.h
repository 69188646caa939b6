#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <vector>

#include "vision/contour_tracing.h"

// What the contour capture draws over its photo, each on a canvas of the
// preview box's size.
namespace quarv::capture_overlays {

// Where an image of `image` pixels lands when fitted, centred, in `canvas`.
struct Fit {
    double scale = 0;
    QPointF offset;
    QPointF map(QPointF imagePoint) const { return imagePoint * scale + offset; }
};
Fit fitImage(QSizeF image, QSizeF canvas);

// The display filter: each colour channel becomes c * value + o with
// c = clamp(1 + contrast / 100, 0, 3) and o = (1 - c) * 128 + brightness;
// alpha unchanged.
QImage filtered(const QImage& image, double brightness, double contrastPercent);

// The detected contours in amber, closed when `closed`.
void paintContours(QPainter& painter, QSizeF canvas, QSizeF processedSize,
                   const std::vector<contour_tracing::Contour>& contours, bool closed);
// The two-point calibration marks; nothing unless `active`.
void paintCalibrationPoints(QPainter& painter, QSizeF canvas, QSizeF photoSize,
                            const std::vector<QPointF>& points, bool active);
// The local scale as a 34-column grid of colours with its legend.
void paintScaleHeatmap(QPainter& painter, QSizeF canvas, QSizeF photoSize,
                       const std::function<double(QPointF)>& mmPerPixel);
// Blue to green to red-orange over t in 0..1, alpha 87.
QColor heatColor(double t);
// The rows of the heat map's grid for a canvas.
int heatmapRows(QSizeF canvas);
// The round lens over `hover`, showing the photo four times larger.
void paintMagnifier(QPainter& painter, QSizeF canvas, const QImage& photo, QPointF hover);

}  // namespace quarv::capture_overlays
