/*
 * Turns raw camera bytes into the photo that is shown and builds the functions that lead from its
 * pixels back to the camera picture and on to millimetres. normalizeCapturedBytes() undistorts,
 * flips and crops in that order, and its mapper undoes the crop and the flip in reverse. The
 * metric and local scale mappers wrap that mapper, so it must come from the same photo. The
 * returned functions hold copies of what they need and no state is shared; the remaining helpers
 * are plain rules for settings and typed values.
 */
#include "vision/contour_capture.h"

#include <QBuffer>
#include <cmath>

#include "vision/image_decoding.h"

namespace quarv::contour_capture {
namespace {

int roundHalfAway(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

CroppedImage cropToAspectRatio(const QImage& image, double ratio) {
    // The negated comparison also catches a NaN ratio, and the height test protects the division
    // below.
    if (!(ratio > 0) || image.height() <= 0) {
        return {image, QPoint(0, 0)};
    }
    const double own = double(image.width()) / image.height();
    if (std::abs(own - ratio) <= 0.003) {
        return {image, QPoint(0, 0)};
    }
    QRect keep;
    if (own > ratio) {
        // The picture is too wide, so the full height stays: 1920x1080 cut to 4:3 keeps 1440
        // columns from x = 240.
        const int width = roundHalfAway(image.height() * ratio);
        keep = QRect(roundHalfAway((image.width() - width) / 2.0), 0, width, image.height());
    } else {
        const int height = roundHalfAway(image.width() / ratio);
        keep = QRect(0, roundHalfAway((image.height() - height) / 2.0), image.width(), height);
    }
    // QImage::copy() pads whatever lies outside the image, so the rectangle is limited first and
    // the origin is read from the limited one.
    keep = keep.intersected(image.rect());
    return {image.copy(keep), keep.topLeft()};
}

NormalizedCapture normalizeCapturedBytes(const QByteArray& bytes,
                                         const OpenCvCameraCalibration* calibration, bool mirror,
                                         double previewAspectRatio) {
    QImage raster = decodeImageLimited(bytes);
    if (raster.isNull()) {
        return {bytes, QSizeF(), nullptr, false};
    }
    // The calibration describes the picture as the lens made it, so the flip has to wait until
    // after the undistortion.
    if (calibration) {
        raster = calibration->undistort(raster);
    }
    // Taken before the crop because the flip spans the full width; the cropped width would shift
    // each point mapped back.
    const double undistortedWidth = raster.width();
    if (mirror) {
        raster = raster.mirrored(true, false);
    }
    const CroppedImage cropped = cropToAspectRatio(raster, previewAspectRatio);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cropped.image.save(&buffer, "JPG", 95);
    const QPointF origin = cropped.origin;
    // Pixel coordinates are continuous (a pixel's left edge at x, its right
    // edge at x + 1), so the flip maps x to width - x.
    PointMapper mapper = [origin, mirror, undistortedWidth](QPointF p) {
        // The crop came last and is undone first. With a width of 1920 and an origin at 240, a
        // mirrored photo's x = 100 becomes 340 and then 1580.
        const QPointF q = p + origin;
        return mirror ? QPointF(undistortedWidth - q.x(), q.y()) : q;
    };
    return {jpeg, QSizeF(cropped.image.size()), std::move(mapper), mirror};
}

bool hasHomography(const OpenCvCameraCalibration& calibration) {
    return calibration.homography() && calibration.pxPerMm() && *calibration.pxPerMm() > 0;
}

MetricMappingMode preferredMappingMode(const OpenCvCameraCalibration& calibration) {
    if (calibration.hasLocalScaleField()) {
        return MetricMappingMode::localScale;
    }
    return hasHomography(calibration) ? MetricMappingMode::homography : MetricMappingMode::manual;
}

PointMapper metricPixelMapper(const OpenCvCameraCalibration& calibration, MetricMappingMode mode,
                              const PointMapper& captureMapper, bool mirrored) {
    if (!captureMapper) {
        return nullptr;
    }
    // The capture mapper has already undone the flip, so negating x turns 12 mm into -12 mm and
    // restores the photo's left-right order.
    const double sign = mirrored ? -1 : 1;
    if (mode == MetricMappingMode::homography && hasHomography(calibration)) {
        return [calibration, captureMapper, sign](QPointF p) {
            const QPointF mm = calibration.pixelToMillimeters(captureMapper(p));
            return QPointF(sign * mm.x(), mm.y());
        };
    }
    if (mode == MetricMappingMode::localScale && calibration.hasLocalScaleField()) {
        return [calibration, captureMapper, sign](QPointF p) {
            const QPointF mm = calibration.pixelToMillimetersWithLocalScale(captureMapper(p));
            return QPointF(sign * mm.x(), mm.y());
        };
    }
    // A mode without its data does not fall back to the other one; on null,
    // capturedImageBoundsMm() uses the uniform scale.
    return nullptr;
}

std::function<double(QPointF)> localScaleMapper(const OpenCvCameraCalibration& calibration,
                                                const PointMapper& captureMapper) {
    if (!captureMapper || !calibration.hasLocalScaleField()) {
        return nullptr;
    }
    return [calibration, captureMapper](QPointF p) {
        return calibration.localMmPerPixel(captureMapper(p));
    };
}

QRectF capturedImageBoundsMm(QSizeF sizePx, const PointMapper& metricMapper, double mmPerPixel) {
    const double w = sizePx.width(), h = sizePx.height();
    if (!(w > 0) || !(h > 0)) {
        return QRectF();
    }
    if (!metricMapper) {
        return QRectF(QPointF(0, 0), QPointF(w * mmPerPixel, h * mmPerPixel));
    }
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // A homography can tilt the photo, so any corner may hold an extreme value.
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}) {
        const QPointF mm = metricMapper(corner);
        left = std::min(left, mm.x());
        right = std::max(right, mm.x());
        top = std::min(top, mm.y());
        bottom = std::max(bottom, mm.y());
    }
    for (const double v : {left, top, right, bottom}) {
        if (!std::isfinite(v)) {
            return QRectF();
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QString calibrationSummary(const OpenCvCameraCalibration& calibration) {
    QStringList parts{calibration.summary()};
    if (hasHomography(calibration)) {
        parts << QStringLiteral("homographie");
    }
    if (calibration.hasLocalScaleField()) {
        parts << QStringLiteral("%1 zones px/mm").arg(calibration.localScaleSamples().size());
    }
    return parts.join(QStringLiteral(" | "));
}

void applyDetectionAlgorithm(ContourVectorizerSettings& settings,
                             ContourDetectionAlgorithm algorithm) {
    // Without this return, choosing quarv again would turn a Canny low of 100 set by hand into 50.
    if (algorithm == settings.algorithm) {
        return;
    }
    settings.algorithm = algorithm;
    if (algorithm == ContourDetectionAlgorithm::quarv) {
        if (settings.cannyLow == 100) {
            settings.cannyLow = 50;
        }
        // 50 counts as the untouched default and becomes 3; 35 is cut to 20 and 12 stays.
        if (settings.maxContours == 50) {
            settings.maxContours = 3;
        } else if (settings.maxContours > 20) {
            settings.maxContours = 20;
        }
        return;
    }
    if (settings.cannyLow == 50) {
        settings.cannyLow = 100;
    }
    if (settings.maxContours == 3) {
        settings.maxContours = 50;
    }
}

int oddKernelFromSlider(double value) {
    int k = static_cast<int>(std::lround(value));
    if (k % 2 == 0) {
        ++k;
    }
    // Both bounds are odd, so clamping keeps the kernel odd: 4 gives 5, 0 gives 1 and 52 gives 51.
    return std::clamp(k, 1, 51);
}

std::optional<double> readPositiveDecimal(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace quarv::contour_capture
