/*
 * Finds a chessboard's inner corners in a photo with two OpenCV detectors. The photo is reduced if
 * large, turned grey and searched, the second detector running only if the first fails, and the
 * corners are scaled back to the original size. Both detectors fill one shared vector and clear it
 * first, so a failed attempt leaves nothing behind.
 */
#include "vision/chessboard_search.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace quarv {

cv::Mat resizeForDetection(const cv::Mat& image) {
    const int longest = std::max(image.cols, image.rows);
    if (longest <= kChessboardSearchMaxSide) {
        // This shares its pixels with the argument, so callers must not write into the result.
        return image;
    }
    const double factor = static_cast<double>(kChessboardSearchMaxSide) / longest;
    // 4000x3000 becomes 1280x960. The lower bound matters for thin strips: with 5000x1 the height
    // rounds to 0, which cv::resize would refuse.
    const int w = std::clamp(static_cast<int>(std::lround(image.cols * factor)), 1, image.cols);
    const int h = std::clamp(static_cast<int>(std::lround(image.rows * factor)), 1, image.rows);
    cv::Mat resized;
    cv::resize(image, resized, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    return resized;
}

std::vector<cv::Point2f> findChessboardCorners(const cv::Mat& bgr, cv::Size pattern,
                                               ChessboardSearchOrder order) {
    const cv::Mat resized = resizeForDetection(bgr);
    // Each axis has its own factor because rounding can change the proportions: 4000x3001 becomes
    // 1280x960, giving 3.125 across and about 3.126 down.
    const double sx = static_cast<double>(bgr.cols) / resized.cols;
    const double sy = static_cast<double>(bgr.rows) / resized.rows;
    cv::Mat grey;
    cv::cvtColor(resized, grey, cv::COLOR_BGR2GRAY);
    const std::size_t needed = static_cast<std::size_t>(pattern.width) * pattern.height;

    std::vector<cv::Point2f> corners;
    auto sector = [&](int flags) {
        corners.clear();
        try {
            return cv::findChessboardCornersSB(grey, pattern, corners, flags) &&
                   corners.size() >= needed;
        } catch (const cv::Exception&) {
            return false;
        }
    };
    auto classic = [&] {
        corners.clear();
        if (!cv::findChessboardCorners(
                grey, pattern, corners,
                cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE) ||
            corners.size() < needed) {
            return false;
        }
        // Refinement runs on the reduced grey image, so it must come before the scaling below.
        cv::cornerSubPix(
            grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.001));
        return true;
    };
    const bool found = order == ChessboardSearchOrder::sectorFirst
                           ? sector(cv::CALIB_CB_EXHAUSTIVE | cv::CALIB_CB_ACCURACY) || classic()
                           : classic() || sector(cv::CALIB_CB_ACCURACY);
    if (!found) {
        return {};
    }
    for (cv::Point2f& p : corners) {
        p.x = static_cast<float>(p.x * sx);
        p.y = static_cast<float>(p.y * sy);
    }
    return corners;
}

}  // namespace quarv
