/*
 * Converts an image into millimetre outlines by one of three pipelines, which vectorizeImage
 * selects from the settings. The two defined here shrink the image, turn it into adjusted grey
 * values, blur it, find edges, close gaps and trace the resulting mask. Pixel work happens at the
 * processed size, so the processed-to-source scale travels along until toShapes uses it to get
 * back to source pixels and then to millimetres. Nothing is kept between calls, and the observer
 * is told of each step once its result exists.
 */
#include "vision/contour_vectorizer.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "shapes/path_item.h"
#include "utils/format_error.h"
#include "vision/image_decoding.h"

namespace quarv {

using contour_raster::GreyImage;
using contour_raster::Mask;
using contour_tracing::Contour;

namespace {

// The own pipeline's fixed choices in place of the tunable ones.
constexpr int kQuarvMinRegionPixels = 10;
constexpr double kQuarvMinContourArea = 10;

// A source side of 0 gives 0, which toShapes takes to mean that the axis is not rescaled.
double axisScale(int processed, int source) {
    return source > 0 ? static_cast<double>(processed) / source : 0;
}

// Only the settings common to both callers are copied. The minimum region size, minimum area and
// border margin keep their defaults until the calling pipeline sets them.
contour_tracing::ExtractionRules rulesOf(const ContourVectorizerSettings& settings) {
    contour_tracing::ExtractionRules rules;
    rules.allContours = settings.retrievalMode == ContourRetrievalMode::allContours;
    rules.simplifyEpsilon = settings.simplifyEpsilon;
    rules.maxContours = settings.maxContours;
    return rules;
}

}  // namespace

// The axes are kept apart because each side is rounded on its own. Shrinking 3000 x 1001 to 1400 x
// 467 gives about 0.46667 across and 0.46653 down.
QPointF ContourVectorizer::scaleBetween(const QImage& processed, const QImage& source) {
    return QPointF(axisScale(processed.width(), source.width()),
                   axisScale(processed.height(), source.height()));
}

ContourVectorizationResult ContourVectorizer::makeResult(int width, int height,
                                                         std::vector<Contour> contours,
                                                         const ContourVectorizerSettings& settings,
                                                         QPointF scale) {
    ContourVectorizationResult result;
    result.widthPx = width;
    result.heightPx = height;
    // The shapes must be built before the next line moves the contours away.
    result.shapes = toShapes(contours, settings, scale);
    result.contoursPx = std::move(contours);
    return result;
}

// The member order matters: greyInput fills the struct by position, and the pipelines unpack it by
// position as w, h, scale and grey.
struct ContourVectorizer::GreyInput {
    int width = 0;
    int height = 0;
    QPointF scale;
    GreyImage grey;
};

ContourVectorizer::GreyInput ContourVectorizer::greyInput(const QImage& image,
                                                          const ContourVectorizerSettings& settings,
                                                          const ContourStepObserver& observer) {
    // An image that already fits comes back unchanged, and the "resize" step is still reported.
    const QImage processed = resizeForProcessing(image, settings.maxAnalysisSize);
    notify(observer, "resize");
    GreyInput input{processed.width(), processed.height(), scaleBetween(processed, image),
                    toAdjustedGrayscale(processed, settings)};
    notify(observer, "grey");
    return input;
}

void ContourVectorizer::notify(const ContourStepObserver& observer, const char* step) {
    // Calling an empty std::function throws, and the observer is empty by default.
    if (observer) {
        observer(step);
    }
}

QString toString(ContourDetectionAlgorithm algorithm) {
    return enumName(kContourDetectionAlgorithmNames, algorithm);
}

std::optional<ContourDetectionAlgorithm> contourDetectionAlgorithmFromString(const QString& name) {
    return enumFromName(kContourDetectionAlgorithmNames, name);
}

ContourVectorizationResult ContourVectorizer::vectorizeBytes(
    const QByteArray& bytes, const ContourVectorizerSettings& settings,
    const ContourStepObserver& observer) const {
    const QImage image = decodeImageLimited(bytes);
    // Undecodable bytes stop here, before a step is reported or a pipeline sees a null image.
    if (image.isNull()) {
        throw FormatError(QStringLiteral("Image non lisible."));
    }
    notify(observer, "decode");
    return vectorizeImage(image, settings, observer);
}

ContourVectorizationResult ContourVectorizer::vectorizeImage(
    const QImage& image, const ContourVectorizerSettings& settings,
    const ContourStepObserver& observer) const {
    switch (settings.algorithm) {
        case ContourDetectionAlgorithm::openCv:
            return vectorizeOpenCv(image, settings, observer);
        case ContourDetectionAlgorithm::pythonLike:
            return vectorizePythonLike(image, settings, observer);
        // Leaving the switch instead of returning also sends a value outside the enumerators to
        // this pipeline.
        case ContourDetectionAlgorithm::quarv:
            break;
    }
    return vectorizeQuarv(image, settings, observer);
}

ContourVectorizationResult ContourVectorizer::vectorizeQuarv(
    const QImage& image, const ContourVectorizerSettings& settings,
    const ContourStepObserver& observer) {
    auto [w, h, scale, grey] = greyInput(image, settings, observer);
    grey = contour_raster::gaussianBlur5(grey, w, h);
    notify(observer, "blur");
    const Mask edges = contour_raster::cannyLikeEdges(grey, w, h, settings.cannyLow);
    notify(observer, "edges");
    const Mask closed = contour_raster::morphologicalClose(edges, w, h);
    notify(observer, "close");
    const Mask filled = contour_raster::fillClosedRegions(closed, w, h);
    notify(observer, "fill");
    // Fixed minimums replace the caller's minContourArea, and no border margin is set, so contours
    // near the edge of the image are kept.
    contour_tracing::ExtractionRules rules = rulesOf(settings);
    rules.minRegionPixels = kQuarvMinRegionPixels;
    rules.minArea = kQuarvMinContourArea;
    std::vector<Contour> contours = contour_tracing::extractContours(filled, w, h, rules);
    // If no contour of the filled mask passes the rules, the unfilled mask is tried under the same
    // rules. This is why `closed` has to outlive the filling step.
    if (contours.empty()) {
        contours = contour_tracing::extractContours(closed, w, h, rules);
    }
    notify(observer, "contours");
    ContourVectorizationResult result = makeResult(w, h, std::move(contours), settings, scale);
    notify(observer, "shapes");
    return result;
}

ContourVectorizationResult ContourVectorizer::vectorizePythonLike(
    const QImage& image, const ContourVectorizerSettings& settings,
    const ContourStepObserver& observer) {
    auto [w, h, scale, grey] = greyInput(image, settings, observer);
    grey = contour_raster::gaussianBlurSigma(grey, w, h, settings.blurKernel, settings.blurSigma);
    notify(observer, "blur");
    // Both terms are clamped on their own, so high lies at least 1 above low and reaches at most
    // 510. The defaults 50 and 100 give 150.
    const double low = std::clamp(settings.cannyLow, 1.0, 255.0);
    const double gap = std::clamp(settings.cannyHighGap, 1.0, 255.0);
    const double high = low + gap;
    Mask edges = contour_raster::cannyLikeEdges(grey, w, h, low, &high);
    // Clearing the band before closing keeps edges inside it from being joined to the drawing. The
    // second clearing leaves the band empty whatever the closing put there.
    contour_raster::zeroOutBorder(edges, w, h, settings.borderMargin);
    notify(observer, "edges");
    Mask closed = contour_raster::morphologicalClose(edges, w, h, settings.closeKernel);
    contour_raster::zeroOutBorder(closed, w, h, settings.borderMargin);
    notify(observer, "close");
    // The minimum region size stays 0 here, so small regions are removed by their contour area
    // alone.
    contour_tracing::ExtractionRules rules = rulesOf(settings);
    rules.minArea = settings.minContourArea;
    if (settings.rejectBorderContours) {
        rules.rejectBorderMargin = settings.borderMargin;
    }
    std::vector<Contour> contours = contour_tracing::extractContours(closed, w, h, rules);
    notify(observer, "contours");
    ContourVectorizationResult result = makeResult(w, h, std::move(contours), settings, scale);
    notify(observer, "shapes");
    return result;
}

QImage ContourVectorizer::resizeForProcessing(const QImage& image, int maxSide) {
    const int longest = std::max(image.width(), image.height());
    // Images are only shrunk, never enlarged. A null image also returns here, before the division
    // by its zero side.
    if (image.isNull() || maxSide >= longest) {
        return image;
    }
    // A maxSide below 1 counts as 1. For 2800 x 2000 and a limit of 1400, the factor 0.5 gives
    // 1400 x 1000.
    const double factor = static_cast<double>(std::max(maxSide, 1)) / longest;
    // A very thin image could round to 0 on its short side: 4000 x 1 at factor 0.35 would have no
    // rows left, so each side is kept at 1 or more.
    const int w = std::max(1, static_cast<int>(std::round(factor * image.width())));
    const int h = std::max(1, static_cast<int>(std::round(factor * image.height())));
    // Four bytes per pixel are needed to match CV_8UC4 below. The matrix borrows this image's
    // memory, so `source` must stay alive until the resize is done.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(w, h, QImage::Format_ARGB32);
    // The const_cast only satisfies the Mat constructor, as the resize just reads this matrix.
    // Passing bytesPerLine keeps the rows aligned with Qt's layout.
    const cv::Mat in(source.height(), source.width(), CV_8UC4,
                     const_cast<uchar*>(source.constBits()),
                     static_cast<std::size_t>(source.bytesPerLine()));
    // Size and type must match what cv::resize would create, or it would allocate a new buffer and
    // leave `out` unwritten.
    cv::Mat target(h, w, CV_8UC4, out.bits(), static_cast<std::size_t>(out.bytesPerLine()));
    // The target wraps the output's pixels, so OpenCV writes straight into it.
    cv::resize(in, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

GreyImage ContourVectorizer::toAdjustedGrayscale(const QImage& image,
                                                 const ContourVectorizerSettings& settings) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The stretch pivots on 128. With contrast 50 and brightness 10, a luma of 100 becomes (100 -
    // 128) * 1.5 + 138 = 96.
    const double stretch = settings.contrastPercent / 100 + 1;
    GreyImage grey(static_cast<std::size_t>(argb.width()) * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const double luma =
                0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
            grey[static_cast<std::size_t>(y) * argb.width() + x] =
                std::clamp((luma - 128) * stretch + 128 + settings.brightness, 0.0, 255.0);
        }
    }
    return grey;
}

// A value of 200 with factor 1.5 and brightness 20 comes to 256 and is clamped to 255.
int ContourVectorizer::adjustChannelForOpenCv(int value, double factor, double brightness) {
    const double v = std::clamp((value - 128) * factor + 128 + brightness, 0.0, 255.0);
    return static_cast<int>(std::round(v));
}

// Each channel is clamped and rounded before the image is turned grey, so once a channel saturates
// the result can differ from toAdjustedGrayscale, which clamps the combined luma.
QImage ContourVectorizer::adjustImageForOpenCv(const QImage& image,
                                               const ContourVectorizerSettings& settings) {
    if (std::abs(settings.brightness) < 1e-9 && std::abs(settings.contrastPercent) < 1e-9) {
        return image;
    }
    const double factor = 1 + settings.contrastPercent / 100;
    // If the format already matches, Qt shares the pixels. The non-const scanLine below detaches
    // the copy, so the caller's image is not modified.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] =
                qRgba(adjustChannelForOpenCv(qRed(p), factor, settings.brightness),
                      adjustChannelForOpenCv(qGreen(p), factor, settings.brightness),
                      adjustChannelForOpenCv(qBlue(p), factor, settings.brightness), qAlpha(p));
        }
    }
    return out;
}

ShapeList ContourVectorizer::toShapes(const std::vector<Contour>& contours,
                                      const ContourVectorizerSettings& settings, QPointF scale) {
    ShapeList shapes;
    for (const Contour& contour : contours) {
        if (contour.size() < 3) {
            continue;
        }
        std::vector<QPointF> mm;
        mm.reserve(contour.size());
        for (const QPointF& p : contour) {
            // At scale 0.5, a processed x of 700 is source x 1400, which mmPerPixel 0.178 turns
            // into 249.2 mm.
            const QPointF source(scale.x() != 0 ? p.x() / scale.x() : p.x(),
                                 scale.y() != 0 ? p.y() / scale.y() : p.y());
            std::optional<QPointF> mapped;
            // The mapper works in source pixels, so it must be called after the scale has been
            // undone. Its fallback applies per point, so one outline can mix both mappings.
            if (settings.pixelMapper) {
                mapped = settings.pixelMapper(source);
            }
            mm.push_back(mapped ? *mapped : source * settings.mmPerPixel);
        }
        // The id is drawn after the length check, so a skipped contour does not use one up.
        auto shape = PathItem::fromWorldPoints(IdGenerator::next(QStringLiteral("scan")), mm,
                                               settings.importClosed);
        shape->name = QStringLiteral("Contour scan");
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

}  // namespace quarv
