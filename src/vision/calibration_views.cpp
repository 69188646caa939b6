/*
 * Counts how many clearly different board positions a set of views holds. Each view's vectors
 * become a rotation matrix and an origin, and `samePose` compares them with the poses kept so far.
 */
#include "vision/calibration_views.h"

#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>

namespace quarv {
namespace {

struct Pose {
    cv::Matx33d rotation;
    cv::Vec3d origin;
};

bool samePose(const Pose& a, const Pose& b) {
    // The angle of the rotation that takes one board orientation to the other.
    const cv::Matx33d relative = a.rotation.t() * b.rotation;
    // A rotation's trace is 1 + 2·cos(angle). Rounding can push the cosine just past 1 for equal
    // poses, and `acos` would then give NaN.
    const double cosine = std::clamp((cv::trace(relative) - 1) / 2, -1.0, 1.0);
    const double angleDeg = std::acos(cosine) * 180 / CV_PI;
    const double distance = std::max(cv::norm(a.origin), cv::norm(b.origin));
    // Both limits must hold. For a board 400 mm away the shift limit is 20 mm.
    return angleDeg <= kDistinctPoseAngleDeg &&
           cv::norm(a.origin - b.origin) <= kDistinctPoseShiftRatio * distance;
}

}  // namespace

// Extra entries in the longer list are ignored.
int countDistinctPoses(const std::vector<cv::Mat>& rvecs, const std::vector<cv::Mat>& tvecs) {
    std::vector<Pose> distinct;
    for (std::size_t i = 0; i < rvecs.size() && i < tvecs.size(); ++i) {
        Pose pose;
        cv::Mat rotation;
        cv::Rodrigues(rvecs[i], rotation);
        // Converted to double so that the fixed-size matrix type fits whatever the input depth.
        rotation.convertTo(rotation, CV_64F);
        pose.rotation = cv::Matx33d(rotation);
        cv::Mat origin;
        tvecs[i].convertTo(origin, CV_64F);
        pose.origin = cv::Vec3d(origin.reshape(1, 3));
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&pose](const Pose& known) { return samePose(known, pose); })) {
            distinct.push_back(pose);
        }
    }
    return static_cast<int>(distinct.size());
}

}  // namespace quarv
