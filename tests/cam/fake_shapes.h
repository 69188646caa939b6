#pragma once

// Stand-ins for the free path and text shapes in toolpath tests: just enough
// of the ShapeItem contract (kind, world outline, machining hooks) to drive
// the builder and the writers.

#include <utility>

#include "shapes/shape_item.h"
#include "utils/geo_utils.h"

namespace quarv::testing {

// A path of world points with per-point corner radii (outline drawn straight).
class FakePathItem : public ShapeItem {
  public:
    FakePathItem(QString id, std::vector<QPointF> worldPoints, std::vector<double> radii,
                 bool closed)
        : ShapeItem(std::move(id), QPointF(), 0),
          points_(std::move(worldPoints)),
          radii_(std::move(radii)),
          closed_(closed) {}

    ShapeType type() const override { return ShapeType::path; }
    QRectF localBounds() const override { return boundsOfPoints(points_); }
    void paint(QPainter&, const ShapePaint&) const override {}
    bool hitTestOutline(QPointF, double) const override { return false; }
    bool containsPoint(QPointF) const override { return false; }
    void resize(ResizeHandle, QPointF) override {}
    Path2D outlinePathWorld() const override {
        Path2D path;
        path.addPolygon(points_, closed_);
        return path;
    }
    std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const override {
        return PolylineWithCornerRadii{points_, radii_, closed_};
    }

  private:
    std::vector<QPointF> points_;
    std::vector<double> radii_;
    bool closed_;
};

// Text as a set of closed glyph outlines (outer outlines and counters).
class FakeTextItem : public ShapeItem {
  public:
    FakeTextItem(QString id, std::vector<std::vector<QPointF>> outlines)
        : ShapeItem(std::move(id), QPointF(), 0), outlines_(std::move(outlines)) {}

    ShapeType type() const override { return ShapeType::text; }
    QRectF localBounds() const override { return QRectF(); }
    void paint(QPainter&, const ShapePaint&) const override {}
    bool hitTestOutline(QPointF, double) const override { return false; }
    bool containsPoint(QPointF) const override { return false; }
    void resize(ResizeHandle, QPointF) override {}
    Path2D outlinePathWorld() const override {
        Path2D path;
        for (const auto& outline : outlines_) {
            path.addPolygon(outline, true);
        }
        return path;
    }
    std::vector<PolylineContour> machiningOutlinePolylines(double) const override {
        std::vector<PolylineContour> contours;
        for (const auto& outline : outlines_) {
            contours.push_back({outline, true});
        }
        return contours;
    }

  private:
    std::vector<std::vector<QPointF>> outlines_;
};

inline std::vector<QPointF> squarePolygon(QPointF topLeft, double side) {
    return {topLeft, topLeft + QPointF(side, 0), topLeft + QPointF(side, side),
            topLeft + QPointF(0, side)};
}

}  // namespace quarv::testing
