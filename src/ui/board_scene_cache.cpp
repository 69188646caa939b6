#include "ui/board_scene_cache.h"

#include <QPainter>
#include <cmath>

#include "utils/theme.h"

namespace quarv {
bool BoardSceneCache::sameSceneContent(const BoardPaintInput& a, const BoardPaintInput& b) {
    return a.documentRevision == b.documentRevision && a.shapes == b.shapes &&
           a.selection == b.selection && a.foamStock.has_value() == b.foamStock.has_value() &&
           a.foamPlateaus == b.foamPlateaus && a.activePlateauId == b.activePlateauId &&
           a.activeOffset == b.activeOffset && a.workAreaMm == b.workAreaMm &&
           a.contourFillColor == b.contourFillColor &&
           a.showPocketDepthFill == b.showPocketDepthFill &&
           a.pocketDepthFillColor == b.pocketDepthFillColor && a.gridStepMm == b.gridStepMm &&
           a.showGrid == b.showGrid && a.selectionTolerancePx == b.selectionTolerancePx &&
           a.showSelectionZone == b.showSelectionZone && a.showShapeNames == b.showShapeNames &&
           a.showShapeDepths == b.showShapeDepths && a.gcodeOriginMm == b.gcodeOriginMm &&
           a.settingGcodeOrigin == b.settingGcodeOrigin && a.toolpaths == b.toolpaths &&
           a.showToolpaths == b.showToolpaths && a.zLiftMarkers == b.zLiftMarkers &&
           a.overlay.contourTabEditMode == b.overlay.contourTabEditMode;
}

bool BoardSceneCache::sameView(const BoardPaintInput& a, const BoardPaintInput& b) {
    // Exact comparisons: a view moved by a fraction of a pixel draws other
    // pixels.
    return a.ppm == b.ppm && a.pan.x() == b.pan.x() && a.pan.y() == b.pan.y();
}

void BoardSceneCache::clear() {
    image_ = QImage();
    drawn_.reset();
}

void BoardSceneCache::render(const BoardPaintInput& input, const QSize& size,
                             qreal devicePixelRatio) {
    const QSize device(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    if (image_.size() != device) {
        image_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    }
    image_.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&image_);
    BoardPainter(input).paintScene(p, QSizeF(size));
    p.end();
    drawn_ = input;
    drawn_->overlay = CanvasOverlay{};
    drawn_->overlay.contourTabEditMode = input.overlay.contourTabEditMode;
    size_ = size;
    devicePixelRatio_ = devicePixelRatio;
}

bool BoardSceneCache::paint(QPainter& painter, const BoardPaintInput& input, const QSize& size,
                            qreal devicePixelRatio, Quality quality) {
    const bool sameCanvas =
        drawn_ && size_ == size && devicePixelRatio_ == devicePixelRatio && !image_.isNull();
    const bool sameContent = sameCanvas && sameSceneContent(*drawn_, input);
    bool exact = true;
    if (sameContent && sameView(*drawn_, input)) {
        painter.drawImage(QPointF(0, 0), image_);
    } else if (sameContent && quality == Quality::viewMayLag && drawn_->ppm > 0 &&
               std::isfinite(drawn_->ppm) && input.ppm > 0 && std::isfinite(input.ppm)) {
        // The kept scene moved from its view to the new one: screen points
        // map through the world, old pan and scale out, new ones in.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)),
                         QColor::fromRgba(theme::kPageBackground));
        painter.save();
        painter.translate(input.pan);
        painter.scale(input.ppm / drawn_->ppm, input.ppm / drawn_->ppm);
        painter.translate(-drawn_->pan);
        painter.drawImage(QPointF(0, 0), image_);
        painter.restore();
        exact = false;
    } else {
        render(input, size, devicePixelRatio);
        painter.drawImage(QPointF(0, 0), image_);
    }
    BoardPainter(input).paintOverlay(painter, QSizeF(size));
    return exact;
}

}  // namespace quarv
