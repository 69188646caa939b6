#include "ui/board_scene_cache.h"

#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "ui/parallel_jobs.h"
#include "ui/theme.h"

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
    BoardPainter painter = BoardPainter::borrowing(input);
    const int parts = partCount(size, devicePixelRatio);
    if (parts == 1 || image_.isNull()) {
        QPainter p(&image_);
        painter.paintScene(p, QSizeF(size));
        p.end();
    } else {
        painter.prepareScene(QSizeF(size), runJobsInParallel, devicePixelRatio, QPointF(),
                             &labels_);
        paintInParts(painter, QSizeF(size), image_, QPointF(0, 0), parts);
    }
    drawn_ = input;
    drawn_->overlay = CanvasOverlay{};
    drawn_->overlay.contourTabEditMode = input.overlay.contourTabEditMode;
    size_ = size;
    devicePixelRatio_ = devicePixelRatio;
}

int BoardSceneCache::partCount(const QSize& size, qreal devicePixelRatio) {
    // The kept scene is painted in parts only at a whole ratio.
    if (devicePixelRatio != std::round(devicePixelRatio) || devicePixelRatio < 1) {
        return 1;
    }
    return partCountForRows(size.height());
}

int BoardSceneCache::partCountForRows(int rows) {
    const int parts = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, kMaxParts);
    return std::clamp(rows / kMinPartRows, 1, parts);
}

bool BoardSceneCache::paintInParts(const BoardPainter& painter, const QSizeF& size, QImage& target,
                                   QPointF origin, int parts) {
    const qreal ratio = target.devicePixelRatio();
    const int rows = target.height();
    const int margin = static_cast<int>(std::ceil(kPartMargin * ratio));
    // The target's pixels are taken for writing once, here: the threads
    // then write their own rows.
    uchar* const pixels = target.bits();
    const qsizetype stride = target.bytesPerLine();
    std::atomic<bool> complete{true};
    // Each part is painted by its own thread into its own image that ends a
    // margin of rows below the part: what the edge of an image does to the
    // strokes crossing it stays in the margin. At a whole ratio the image
    // starts a margin of rows above the part, moved by whole device pixels
    // from the target, so that its strokes fall on the pixels of a
    // whole-target paint but for rounding; at any other ratio it starts at
    // the target's top, so every stroke has the coordinates of a
    // whole-target paint. A part's painter skips the shapes and toolpaths
    // that cannot reach its rows.
    const bool wholeRatio = ratio == std::round(ratio);
    auto paintPart = [&](int part) {
        const int top = rows * part / parts;
        const int bottom = rows * (part + 1) / parts;
        const int first = wholeRatio ? std::max(0, top - margin) : 0;
        QImage image(target.width(), std::min(rows, bottom + margin) - first, target.format());
        if (image.isNull()) {
            complete = false;  // out of memory: the rows keep what they held
            return;
        }
        image.setDevicePixelRatio(ratio);
        {
            QPainter p(&image);
            p.translate(QPointF(0, -first / ratio) - origin);
            const QRectF rowsOnCanvas(origin.x(), origin.y() + top / ratio, target.width() / ratio,
                                      (bottom - top) / ratio);
            painter.forPart(rowsOnCanvas).paintScene(p, size);
        }
        const auto rowBytes = static_cast<std::size_t>(std::min(stride, image.bytesPerLine()));
        for (int row = top; row < bottom; ++row) {
            std::memcpy(pixels + row * stride, image.constScanLine(row - first), rowBytes);
        }
    };
    // On the application's shared pool: a fill painted from one of its
    // threads is not split further across the pool, which spares each of the
    // board's many small fills the hand-over to other threads.
    runJobsInParallel(parts, paintPart);
    return complete;
}

QImage BoardSceneCache::paintArea(const BoardPaintInput& input, const QSizeF& size, QPointF origin,
                                  double scale, const QSize& imagePx) {
    if (!(scale > 0) || !std::isfinite(scale) || imagePx.isEmpty()) {
        return QImage();
    }
    // Opaque: the scene fills its background.
    QImage image(imagePx, QImage::Format_RGB32);
    if (image.isNull()) {
        return QImage();
    }
    image.setDevicePixelRatio(scale);
    BoardPainter painter = BoardPainter::borrowing(input);
    painter.prepareScene(size, runJobsInParallel, scale, origin);
    if (!paintInParts(painter, size, image, origin, partCountForRows(imagePx.height()))) {
        return QImage();
    }
    return image;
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
    BoardPainter::borrowing(input).paintOverlay(painter, QSizeF(size));
    return exact;
}

}  // namespace quarv
