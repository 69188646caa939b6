#pragma once

// How much the views of a calibration set differ, shared by the program and
// the external helper; OpenCV only, no Qt.

#include <opencv2/core.hpp>
#include <vector>

namespace quarv {

// Exit code of the helper's `calibrate` command when the board sits at nearly
// the same pose on every view: such a set fits any camera and yields a
// calibration that only looks good.
inline constexpr int kTooSimilarViewsExitCode = 3;

// Distinct board poses a calibration needs.
inline constexpr int kMinDistinctPoses = 3;

// Two views show distinct poses when the board turned by more than this
// angle between them...
inline constexpr double kDistinctPoseAngleDeg = 5;
// ...or its origin moved by more than this share of its distance from the
// camera. A hand-held camera that shakes between two shots stays well below
// both.
inline constexpr double kDistinctPoseShiftRatio = 0.05;

// The number of distinct poses among views given by the rotation (Rodrigues)
// and translation vectors of a calibration: each view is compared with one
// representative of every pose found so far and starts a new pose when it
// differs from all of them.
int countDistinctPoses(const std::vector<cv::Mat>& rvecs, const std::vector<cv::Mat>& tvecs);

}  // namespace quarv
