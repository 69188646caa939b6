#pragma once

#include <QImage>
#include <QPainterPath>
#include <opencv2/core.hpp>
#include <vector>

namespace quarv::test {

// A photo-like picture of dark shapes on a light bed: uneven lighting (a
// diagonal gradient and a darker corner), Gaussian sensor noise and a slight
// blur, drawn at 1:1 so that the shapes' true areas are known.
QImage photoOfShapes(QSize size, const std::vector<QPainterPath>& shapes, unsigned seed = 7);

// A camera looking at a chessboard, for calibration tests.
struct CameraModel {
    cv::Matx33d cameraMatrix;
    cv::Vec<double, 5> distCoeffs;  // k1, k2, p1, p2, k3
    cv::Size imageSize;
};

// A grey photo of a board of `innerCorners` (per row, per column) squares of
// `squareMm`, with a white margin of one square, posed by `rvec` and `tvec`
// (board millimetres to camera millimetres) and seen through the model's lens.
cv::Mat renderChessboardView(const CameraModel& camera, cv::Size innerCorners, double squareMm,
                             const cv::Vec3d& rvec, const cv::Vec3d& tvec);

// A pure chessboard picture: `innerCorners` of `squarePx` pixel squares on a
// white margin of one square.
QImage flatChessboard(cv::Size innerCorners, int squarePx);

}  // namespace quarv::test
