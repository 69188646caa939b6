#pragma once

#include <optional>
#include <vector>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// A press on a shape selects it (or its contour group) and drags the
// selection; with the grid snap on, the shape's point nearest the press
// lands on grid nodes. Released over another plateau, the selection moves
// there. A click without a drag inside a selected group selects the member
// under the pointer.
class MoveGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::move; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void release(QPointF releasePx) override;
    void reset() override;
    bool editsShapes() const override { return true; }

    // The corners and vertices a move snaps by; none for other shapes.
    static std::vector<QPointF> snapPointsForShape(const ShapeItem& shape);

  private:
    void begin(const ShapePtr& shape);

    std::optional<QPointF> startMm_;
    std::optional<QPointF> snapReferenceMm_;
    QPointF appliedOffsetMm_;
    // The member of a fully selected group under the press.
    ShapePtr groupMemberUnderPointer_;
};

}  // namespace quarv
