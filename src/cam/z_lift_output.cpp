/*
 * Follows the tool position from move to move and turns rises within a shape into markers. Rises
 * before the first beginShape are not recorded, as no shape id is set yet.
 */
#include "cam/z_lift_output.h"

#include <charconv>
#include <string>

#include "utils/number_format.h"
#include "utils/tolerances.h"

namespace quarv {

void ZLiftOutput::beginShape(const ShapeItem& shape, bool) {
    currentShapeId_ = shape.id();
}

double ZLiftOutput::rounded(double value) {
    // from_chars ignores the C locale, which may use a decimal comma.
    const std::string text = formatFixed(value, 3);
    double result = value;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

void ZLiftOutput::move(int, const MoveWords& words) {
    const double newZ = words.z ? rounded(*words.z) : currentZ_;
    if (newZ > currentZ_ + kSameHeightMm && !currentShapeId_.isEmpty()) {
        // The rise is placed where the tool stands before this move's X and Y apply. Y is flipped:
        // with an origin Y of 100, a program Y of 20 gives 80.
        const QPointF lift(rounded(currentX_) + originMm_.x(), originMm_.y() - rounded(currentY_));
        if (seenLifts_.insert({currentShapeId_, {lift.x(), lift.y()}}).second) {
            markers_.push_back(ToolpathZLiftMarker{lift});
        }
    }
    if (words.x) {
        currentX_ = *words.x;
    }
    if (words.y) {
        currentY_ = *words.y;
    }
    currentZ_ = newZ;
}

}  // namespace quarv
