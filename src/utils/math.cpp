/*
 * Plane geometry for a panned and zoomed view, with helpers that keep numbers and angles within
 * range; the functions hold no state.
 */
#include "utils/math.h"

#include <cmath>

namespace quarv {

QPointF rotatePoint(QPointF vector, double angleRad) {
    const double c = std::cos(angleRad);
    const double s = std::sin(angleRad);
    return QPointF(vector.x() * c - vector.y() * s, vector.x() * s + vector.y() * c);
}

// Undoes `worldToScreen` for the same pan and a `ppm` other than 0: with pan 100 and ppm 2, screen
// 300 gives world 100, and back.
QPointF screenToWorld(QPointF screen, QPointF pan, double ppm) {
    return QPointF((screen.x() - pan.x()) / ppm, (screen.y() - pan.y()) / ppm);
}

QPointF worldToScreen(QPointF world, QPointF pan, double ppm) {
    return QPointF(world.x() * ppm + pan.x(), world.y() * ppm + pan.y());
}

double clampDouble(double value, double lower, double upper) {
    if (value < lower) {
        return lower;
    }
    if (value > upper) {
        return upper;
    }
    return value;
}

int ceilCountWithin(double value, int lower, int upper) {
    const double count = std::ceil(value);
    // Written as a negation so that NaN, which fails every comparison, also takes this branch.
    if (!(count > lower)) {
        return lower;
    }
    return count < upper ? static_cast<int>(count) : upper;
}

double normalizeDegrees(double degrees) {
    // fmod keeps the sign of its input: 725 gives 5, but -30 stays -30 and needs a turn added to
    // become 330.
    double result = std::fmod(degrees, 360.0);
    if (result < 0) {
        result += 360.0;
    }
    if (result < 0) {
        result += 360.0;
    }
    // fmod of a tiny negative value plus 360 can round up to exactly 360.
    if (result >= 360.0) {
        result = 0.0;
    }
    return result;
}

}  // namespace quarv
