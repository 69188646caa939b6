#pragma once

#include <QPointF>
#include <cmath>

namespace quarv {

// Small vector helpers on QPointF taken as a 2D vector. They read the same in
// world millimetres (y down) and machine coordinates (y up); only the sign of
// `cross` tells a turn, and which turn depends on the frame.

// Euclidean length.
inline double norm(QPointF v) {
    return std::hypot(v.x(), v.y());
}

inline double dot(QPointF u, QPointF v) {
    return u.x() * v.x() + u.y() * v.y();
}

// The z component of the 3D cross product: twice the signed area of the
// triangle (0, u, v).
inline double cross(QPointF u, QPointF v) {
    return u.x() * v.y() - u.y() * v.x();
}

// The point a fraction `t` of the way from `a` to `b` (t outside 0..1 goes
// beyond the ends).
inline QPointF lerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}

}  // namespace quarv
