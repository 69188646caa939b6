#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include "shapes/shape_item.h"

namespace quarv {

// A photo laid on the workspace as a tracing guide; never machined. Resizing
// crops the image instead of scaling it.
class WatermarkItem : public ShapeItem {
  public:
    WatermarkItem(QByteArray imageBytes, QString id, QSizeF imageSizePx, QPointF position,
                  double widthMm, double heightMm, double opacity,
                  std::optional<QRectF> cropRectPx = {}, std::optional<QImage> image = {},
                  std::optional<QString> name = {}, double rotationDeg = 0);
    static std::shared_ptr<WatermarkItem> fromBounds(const QRectF& worldRect, QByteArray imageBytes,
                                                     QString id, QSizeF imageSizePx, double opacity,
                                                     std::optional<QImage> image = {});

    ShapeType type() const override { return ShapeType::watermark; }
    QRectF localBounds() const override;
    void paint(QPainter& painter, const ShapePaint& paint) const override;
    bool hitTestOutline(QPointF worldPoint, double tolerance) const override;
    bool containsPoint(QPointF worldPoint) const override;
    void resize(ResizeHandle handle, QPointF worldDelta) override;
    Path2D outlinePathWorld() const override;

    const QRectF& cropRectPx() const { return cropRectPx_; }
    void setCropRectPx(std::optional<QRectF> crop);

    // The full image when the crop is missing, empty or the image has no
    // size; else the crop inside the image (the full image when they miss).
    static QRectF validCropRect(std::optional<QRectF> crop, QSizeF imageSize);

    QByteArray imageBytes;
    QSizeF imageSizePx;
    double widthMm;
    double heightMm;
    double opacity;
    std::optional<QImage> image;

  private:
    QRectF cropRectPx_;
};

}  // namespace quarv
