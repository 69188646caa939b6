#pragma once

#include <QPointF>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quarv {

// Polygon booleans and round-join offsets on millimetre point lists, run on
// the integer grid of the Clipper library: every coordinate is divided by the
// grid step and rounded before an operation and multiplied back after it.
// Tolerances are given in millimetres and kept by the instance.
class ClipperGrid {
  public:
    using Points = std::vector<QPointF>;
    using PointLists = std::vector<Points>;

    // Raised when a coordinate is not finite or does not fit the grid's range.
    class RangeError : public std::range_error {
      public:
        using std::range_error::range_error;
    };

    ClipperGrid(double gridMm, double miterLimit, double arcToleranceMm);

    // Union of closed paths under the even-odd rule; clean closed polygons.
    PointLists unionEvenOdd(const PointLists& closed) const;
    // Offset of closed polygons: the area grows for a positive distance and
    // shrinks for a negative one (the sign convention of every offset in the
    // toolpath code, offsetPolygonMitred included). Rounded joins.
    PointLists offsetPolygons(const PointLists& closed, double distanceMm) const;
    // Band of `distanceMm` on both sides of closed polylines taken as lines.
    PointLists offsetClosedLines(const PointLists& closed, double distanceMm) const;
    // Closed subject minus closed clip under the non-zero rule.
    PointLists differenceNonZero(const PointLists& subject, const PointLists& clip) const;
    // Pieces of the open lines inside the closed clip polygons (non-zero
    // rule); none when the library reports failure.
    std::optional<PointLists> clipOpenLines(const PointLists& lines, const PointLists& clip) const;

    double gridMm() const { return gridMm_; }

  private:
    double gridMm_;
    double miterLimit_;
    double arcToleranceMm_;
};

}  // namespace quarv
