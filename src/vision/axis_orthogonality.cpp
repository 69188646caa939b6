/*
 * Derives the squareness error of two axes from four probed points. `compute` checks its inputs,
 * meets the two probe lines in a corner, orients the sides away from it and turns the angle
 * between them into a correction length. Its result then draws the bracket's outline and formats
 * the controller command. Degenerate input gives no result instead of a wrong one.
 */
#include "vision/axis_orthogonality.h"

#include <cmath>
#include <numbers>

#include "utils/number_format.h"

namespace quarv::axis_orthogonality {
namespace {

double dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

double cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

}  // namespace

// The points run round the L in order from the outer corner; the fourth, at `t` along both
// directions, is the inner corner.
std::array<QPointF, 6> CalibrationResult::bracketPolygonMm() const {
    const QPointF c = cornerMm, x = xDirection, y = yDirection;
    const double t = thicknessMm;
    return {c,
            c + x * legXMm,
            c + x * legXMm + y * t,
            c + x * t + y * t,
            c + x * t + y * legYMm,
            c + y * legYMm};
}

QString CalibrationResult::m556Command() const {
    return QStringLiteral("M556 S") + QString::fromStdString(formatFixed(referenceLengthMm, 3)) +
           QStringLiteral(" X") + QString::fromStdString(formatFixed(correctionMm, 5));
}

// Only the decimal comma is handled: "12,5" reads as 12.5, but "1,234.5" becomes "1.234.5" and is
// refused.
std::optional<double> readDouble(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QPointF> lineIntersection(QPointF p, QPointF d, QPointF q, QPointF e) {
    const double k = cross(d, e);
    if (std::abs(k) < 1e-9) {
        return std::nullopt;
    }
    // Solving p + s·d = q + t·e for s, the cross product with e removes t and leaves s = cross(q -
    // p, e) / cross(d, e).
    return p + d * (cross(q - p, e) / k);
}

double normalize180Rad(double angle) {
    while (angle <= -std::numbers::pi) {
        angle += 2 * std::numbers::pi;
    }
    while (angle > std::numbers::pi) {
        angle -= 2 * std::numbers::pi;
    }
    return angle;
}

std::optional<CalibrationResult> compute(const Inputs& in) {
    const QPointF vx = in.p2 - in.p1, vy = in.p4 - in.p3;
    const double lx = std::hypot(vx.x(), vx.y()), ly = std::hypot(vy.x(), vy.y());
    if (lx < 1e-6 || ly < 1e-6) {
        return std::nullopt;
    }
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    if (!(in.referenceLengthMm > 0) || !(in.legXMm > kBracketThicknessMm) ||
        !(in.legYMm > kBracketThicknessMm)) {
        return std::nullopt;
    }
    const auto corner = lineIntersection(in.p1, vx, in.p3, vy);
    if (!corner) {
        return std::nullopt;
    }
    QPointF ux = vx / lx, uy = vy / ly;
    // The order in which the two points of a side were probed must not matter: the side is turned
    // to point from the corner to the middle of its probes.
    if (dot((in.p1 + in.p2) / 2 - *corner, ux) < 0) {
        ux = -ux;
    }
    if (dot((in.p3 + in.p4) / 2 - *corner, uy) < 0) {
        uy = -uy;
    }
    // The drawn Y side is exactly perpendicular to X, not the measured one; `uy` only chooses
    // which of the two normals to take.
    const QPointF n(-ux.y(), ux.x());
    const QPointF yDirection = dot(n, uy) >= dot(-n, uy) ? n : -n;
    const double a = normalize180Rad(std::atan2(vy.y(), vy.x()) - std::atan2(vx.y(), vx.x())) *
                     180 / std::numbers::pi;
    // The error is the distance to the nearer of +90 and -90. With Y at 91 degrees from X, b = 1
    // and d = 181 give 1; with the Y points swapped, a = -89, b = -179 and d = 1 give 1 again.
    const double b = a - 90, d = a + 90;
    double error = std::abs(b) > std::abs(d) ? d : b;
    if (in.invertSign) {
        error = -error;
    }
    // The sideways drift of one axis over the reference length: 1 degree over 100 mm gives about
    // 1.7455 mm.
    const double correction = in.referenceLengthMm * std::tan(error * std::numbers::pi / 180);
    if (!std::isfinite(correction)) {
        return std::nullopt;
    }
    return CalibrationResult{std::abs(a), error,     in.referenceLengthMm,
                             correction,  *corner,   ux,
                             yDirection,  in.legXMm, in.legYMm};
}

}  // namespace quarv::axis_orthogonality
