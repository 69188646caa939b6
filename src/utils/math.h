#pragma once

#include <QPointF>

namespace quarv {

// Rotates a vector by an angle in radians. With y pointing down, a positive
// angle turns clockwise on screen.
QPointF rotatePoint(QPointF vector, double angleRad);

// Screen pixels to world millimetres for a view of `ppm` pixels per millimetre
// panned by `pan` pixels.
QPointF screenToWorld(QPointF screen, QPointF pan, double ppm);
QPointF worldToScreen(QPointF world, QPointF pan, double ppm);

// Lower when value < lower, else upper when value > upper, else value; never
// fails, also when lower > upper; NaN passes through.
double clampDouble(double value, double lower, double upper);

// The ceiling of `value` kept within [lower, upper] (lower <= upper), for the
// count of pieces a computed length or angle asks for. The clamping happens
// while the value is still a double, so that a huge value from a hostile
// file is never converted out of the range of int; NaN gives `lower`.
int ceilCountWithin(double value, int lower, int upper);

// Angle in degrees brought into [0, 360).
double normalizeDegrees(double degrees);

constexpr double kPi = 3.14159265358979323846;

inline double degToRad(double degrees) {
    return degrees * kPi / 180.0;
}

}  // namespace quarv
