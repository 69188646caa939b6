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

enum class ChessboardSearchOrder {
    // The exhaustive sector-based search, then the classic one: the most
    // robust on a live photo, about a second per search.
    sectorFirst,
    // The classic search, then the sector-based one without its exhaustive
    // pass: fast on the clear views of a calibration set.
    classicFirst,
};

// Inner corners of a board of `pattern` (corners per row, per column) in a
// colour (BGR) photo, in the photo's pixels and OpenCV's order; empty when no
// complete board is found. Errors of the sector-based search only skip it;
// errors of the classic search (refined to sub-pixel) and of the reduction
// are thrown.
std::vector<cv::Point2f> findChessboardCorners(
    const cv::Mat& bgr, cv::Size pattern,
    ChessboardSearchOrder order = ChessboardSearchOrder::sectorFirst);

}  // namespace quarv
