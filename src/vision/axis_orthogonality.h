#pragma once

#include <QPointF>
#include <QString>
#include <array>
#include <optional>

// The squareness of the machine's X and Y axes, measured by probing the two
// outer sides of a square bracket, and the axis compensation command of the
// machine controller that corrects it.
namespace quarv::axis_orthogonality {

inline constexpr double kBracketThicknessMm = 20;
inline constexpr double kBracketHeightMm = 5;

struct Inputs {
    QPointF p1, p2;  // probed on the bracket's X side
    QPointF p3, p4;  // probed on the bracket's Y side
    double referenceLengthMm = 100;
    double legXMm = 160;
    double legYMm = 160;
    bool invertSign = false;
};

struct CalibrationResult {
    double measuredAngleDeg = 0;  // 0..180
    double angleErrorDeg = 0;     // -90..90
    double referenceLengthMm = 0;
    double correctionMm = 0;
    QPointF cornerMm;
    QPointF xDirection;  // unit, from the corner towards the X probes
    QPointF yDirection;  // unit, perpendicular to x, towards the Y probes
    double legXMm = 0;
    double legYMm = 0;
    double thicknessMm = kBracketThicknessMm;

    // The L-shaped outline: C, C + x·Lx, C + x·Lx + y·t, C + x·t + y·t,
    // C + x·t + y·Ly, C + y·Ly.
    std::array<QPointF, 6> bracketPolygonMm() const;
    // "M556 S100.000 X0.00000".
    QString m556Command() const;
};

// A trimmed text with "," read as "."; none when empty or not a number.
std::optional<double> readDouble(const QString& text);

// None for sides shorter than 1e-6 mm, S not above 0, legs not above the
// bracket's thickness, nearly parallel probe lines or a correction that is
// not finite.
std::optional<CalibrationResult> compute(const Inputs& inputs);

// The intersection of p + s·d and q + t·e; none when nearly parallel.
std::optional<QPointF> lineIntersection(QPointF p, QPointF d, QPointF q, QPointF e);
// The angle brought into (-pi, pi].
double normalize180Rad(double angle);

}  // namespace quarv::axis_orthogonality
