#pragma once

// Chessboard corner search shared by the program and the external helper;
// OpenCV only, no Qt.

#include <opencv2/core.hpp>
#include <vector>

namespace quarv {

// Longest side at which boards are searched; larger photos are reduced first.
constexpr int kChessboardSearchMaxSide = 1280;

// The photo itself when its longer side is at most kChessboardSearchMaxSide,
// else a copy reduced with area averaging to fit.
cv::Mat resizeForDetection(const cv::Mat& image);

// Inner corners of a board of `pattern` (corners per row, per column) in a
// colour (BGR) photo, in the photo's pixels and OpenCV's order; empty when no
// complete board is found. The sector-based search runs first (its errors
// only skip it); the classic search with sub-pixel refinement follows, and
// its errors, like those of the reduction, are thrown.
std::vector<cv::Point2f> findChessboardCorners(const cv::Mat& bgr, cv::Size pattern);

}  // namespace quarv
