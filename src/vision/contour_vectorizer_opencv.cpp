// The OpenCV pipeline of the contour vectoriser: the same recipe as the
// python-like pipeline (blur, Canny, closing, contours) run natively.

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "utils/format_error.h"
#include "vision/contour_vectorizer.h"
#include "vision/image_decoding.h"

namespace quarv {
namespace {

// Paints a band `margin` wide along every side black.
void zeroOutOpenCvBorder(cv::Mat& matrix, int width, int height, int margin) {
    if (margin <= 0 || width <= 0 || height <= 0) {
        return;
    }
    // The margin is cut to the image size so that the strips stay inside it. In an image 100 high,
    // a margin of 60 makes the top and bottom strips overlap, and the side height of -20 is
    // skipped by fillRect.
    const int mh = std::min(margin, height);
    const int mw = std::min(margin, width);
    auto fillRect = [&](int x, int y, int w, int h) {
        if (w <= 0 || h <= 0) {
            return;
        }
        cv::rectangle(matrix, cv::Rect(x, y, w, h), cv::Scalar(0), cv::FILLED, cv::LINE_8, 0);
    };
    fillRect(0, 0, width, mh);
    fillRect(0, height - mh, width, mh);
    // The side strips cover just the rows left between the top and bottom ones: 70 rows for height
    // 80 and margin 5.
    fillRect(0, mh, mw, height - 2 * mh);
    fillRect(width - mw, mh, mw, height - 2 * mh);
}

// These coordinates are pixel positions, not corners: a region covering columns 10 to 19 spans x =
// 10 to 19 here, but 10 to 20 when traced by orderedBoundaries.
contour_tracing::Contour openCvPointsToOffsets(const std::vector<cv::Point>& points) {
    contour_tracing::Contour out;
    out.reserve(points.size());
    for (const cv::Point& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// The pointer borrows a contour from `found`, which must stay alive and unchanged while candidates
// are in use.
struct OpenCvContourCandidate {
    const std::vector<cv::Point>* points = nullptr;
    double area = 0;
};

}  // namespace

ContourVectorizationResult ContourVectorizer::vectorizeOpenCv(
    const QImage& image, const ContourVectorizerSettings& settings,
    const ContourStepObserver& observer) {
    // Every matrix and vector below is owned by this call and released on
    // every exit path, thrown OpenCV errors included.
    const QImage adjusted =
        adjustImageForOpenCv(resizeForProcessing(image, settings.maxAnalysisSize), settings);
    const int width = adjusted.width(), height = adjusted.height();
    const QPointF scale = scaleBetween(adjusted, image);
    const cv::Mat decoded = toBgrMat(adjusted);
    // This check comes before the first notification, so an empty image throws without a step
    // being reported.
    if (decoded.empty()) {
        throw FormatError(QStringLiteral("Image non lisible par OpenCV."));
    }
    notify(observer, "resize");

    cv::Mat grey;
    cv::cvtColor(decoded, grey, cv::COLOR_BGR2GRAY);
    const int k = contour_raster::normalizeOddKernel(settings.blurKernel, 31);
    // Copying a Mat shares its pixels, so with no blur this is simply the grey image, and with one
    // the filter may overwrite `grey`, which is not read again.
    cv::Mat blurred = grey;
    if (k > 1) {
        // A sigma of 0 would make OpenCV derive one from the kernel size, hence the lower limit of
        // 0.1.
        cv::GaussianBlur(grey, blurred, cv::Size(k, k), std::max(0.1, settings.blurSigma), 0,
                         cv::BORDER_DEFAULT);
    }
    notify(observer, "blur");

    const double low = std::clamp(settings.cannyLow, 1.0, 255.0);
    // High stays at least 1 above low even for a zero or negative gap: low 50 with gap 0 gives 51,
    // and with gap 100 it gives 150.
    const double high = std::clamp(low + settings.cannyHighGap, low + 1, 510.0);
    cv::Mat edges;
    cv::Canny(blurred, edges, low, high, 3, false);
    zeroOutOpenCvBorder(edges, width, height, settings.borderMargin);
    notify(observer, "edges");

    const int closeK = contour_raster::normalizeOddKernel(settings.closeKernel, 51);
    cv::Mat closed = edges;
    if (closeK > 1) {
        const cv::Mat element = cv::getStructuringElement(
            cv::MORPH_ELLIPSE, cv::Size(closeK, closeK), cv::Point(-1, -1));
        cv::morphologyEx(edges, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    cv::Mat thresholded;
    cv::threshold(closed, thresholded, 0, 255, cv::THRESH_BINARY);
    // The band is cleared again so that nothing the closing put there reaches the contour search.
    zeroOutOpenCvBorder(thresholded, width, height, settings.borderMargin);
    notify(observer, "close");

    std::vector<std::vector<cv::Point>> found;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(thresholded, found, hierarchy,
                     settings.retrievalMode == ContourRetrievalMode::allContours
                         ? cv::RETR_TREE
                         : cv::RETR_EXTERNAL,
                     cv::CHAIN_APPROX_SIMPLE);

    // The count limit applies before simplification and the border test, so
    // a skipped candidate is not replaced by a smaller one.
    std::vector<OpenCvContourCandidate> candidates;
    // Iterating by reference is essential, because the address of each contour is stored.
    for (const auto& contour : found) {
        if (contour.size() < 3) {
            continue;
        }
        const double area = std::abs(cv::contourArea(contour));
        if (area > settings.minContourArea) {
            candidates.push_back({&contour, area});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.area > b.area; });
    // Taking the smaller count matters: resizing upwards would add candidates with null pointers,
    // which are dereferenced below.
    candidates.resize(std::min(candidates.size(),
                               static_cast<std::size_t>(std::clamp(settings.maxContours, 1, 100))));

    std::vector<contour_tracing::Contour> contours;
    for (const OpenCvContourCandidate& candidate : candidates) {
        const double length = cv::arcLength(*candidate.points, true);
        if (length == 0) {
            continue;
        }
        // A length of 5000 at simplifyEpsilon 1 gives 0.5, while 1000 gives 0.1, which is raised
        // to 0.25.
        const double epsilon = std::max(0.25, settings.simplifyEpsilon / 10000 * length);
        std::vector<cv::Point> approx;
        cv::approxPolyDP(*candidate.points, approx, epsilon, true);
        const contour_tracing::Contour points = openCvPointsToOffsets(approx);
        if (points.size() < 3) {
            continue;
        }
        // The border test sees the simplified points, as in extractContours.
        if (settings.rejectBorderContours &&
            contour_tracing::bboxTouchesBorder(points, width, height, settings.borderMargin)) {
            continue;
        }
        contours.push_back(contour_tracing::dedupeNearby(points));
    }
    notify(observer, "contours");

    // Skipping candidates does not reorder the rest, so the result is still sorted by the area
    // measured before simplification.
    ContourVectorizationResult result =
        makeResult(width, height, std::move(contours), settings, scale);
    notify(observer, "shapes");
    return result;
}

}  // namespace quarv
