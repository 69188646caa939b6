#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

#include "document/editor_controller.h"
#include "shapes/shape_item.h"

namespace quarv {

// Which shape a point of the canvas means, and the selection changes that a
// click makes: hit tests in world millimetres over the active plateau,
// contour groups, the bounds of the selection and the grid snap.
class CanvasSelection {
  public:
    explicit CanvasSelection(EditorController& controller) : controller_(controller) {}

    ShapePtr hitTestOutline(QPointF point, double tolerance) const;
    ShapePtr hitTestShape(QPointF point, double tolerance) const;
    ShapePtr hitTestSelectedContains(QPointF point) const;
    ShapePtr hitTestWithinSelectedGroup(QPointF point, double tolerance) const;
    // The smallest by bounding-box area; ties go to the one drawn last.
    ShapePtr pickSmallestShape(ShapeList shapes) const;
    // The group whose members are exactly the selection (two or more).
    std::optional<QString> fullySelectedGroupId() const;
    std::optional<QRectF> selectionBounds() const;
    // The hit tolerance of a click, in millimetres.
    double toleranceMm() const;
    QPointF snapWorldToGrid(QPointF point) const;

    // A hit on an outline selects the shape, or its whole contour group.
    void selectShapeOrGroupFromOutlineHit(const ShapePtr& shape);
    void toggleShapeInSelection(const ShapePtr& shape);

    // The union of the shapes' finite bounds; an empty rectangle at the
    // origin when there are none.
    static QRectF boundsForShapes(const ShapeList& shapes);

  private:
    EditorController& controller_;
};

}  // namespace quarv
