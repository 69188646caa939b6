#include "vision/calibration_views.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarv {
namespace {

cv::Mat vec(double x, double y, double z) {
    return (cv::Mat_<double>(3, 1) << x, y, z);
}

double radians(double degrees) {
    return degrees * CV_PI / 180;
}

TEST(CalibrationViews, PosesCountAsDistinctPastAFewDegreesOrAShiftOfTheirDistance) {
    // A board 400 mm in front of the camera, then a second view of it.
    const cv::Mat rotation = vec(0.3, -0.2, 0.1), origin = vec(-80, -50, 400);
    struct Case {
        const char* what;
        cv::Mat rotation;
        cv::Mat origin;
        int poses;
    };
    const Case cases[] = {
        {"the same photo", rotation, origin, 1},
        {"a shake of 2 degrees and 4 mm", vec(0.3 + radians(2), -0.2, 0.1), vec(-76, -50, 400), 1},
        {"turned by 12 degrees", vec(0.3, -0.2 + radians(12), 0.1), origin, 2},
        {"moved by 60 mm", rotation, vec(-20, -30, 420), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countDistinctPoses({rotation, c.rotation}, {origin, c.origin}), c.poses)
            << c.what;
    }
}

TEST(CalibrationViews, EveryViewIsComparedWithEveryPoseFoundSoFar) {
    // Six copies of one view, then three views of which the last comes back
    // to the second pose.
    std::vector<cv::Mat> rotations(6, vec(0, 0, 0)), origins(6, vec(0, 0, 500));
    EXPECT_EQ(countDistinctPoses(rotations, origins), 1);
    rotations = {vec(0, 0, 0), vec(0.4, 0, 0), vec(0, 0.4, 0), vec(0.4, 0, 0)};
    origins.assign(4, vec(0, 0, 500));
    EXPECT_EQ(countDistinctPoses(rotations, origins), 3);
    EXPECT_EQ(countDistinctPoses({}, {}), 0);
}

}  // namespace
}  // namespace quarv
