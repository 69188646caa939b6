#pragma once

#include <gtest/gtest.h>

#include <QPointF>

namespace quarv::testing {

// Expects both coordinates of a point within `tolerance` (mm unless the test
// says otherwise); a failure names the other coordinate too.
inline void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "y " << actual.y();
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "x " << actual.x();
}

}  // namespace quarv::testing
