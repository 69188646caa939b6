#pragma once

#include <functional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// The rotate handle turns the one selected shape about its position, or a
// larger selection about the centre of its bounds. A turn that would carry a
// place of a shape beyond the coordinate bound stops at the last angle within
// it, and the message bar names that shape once in the gesture.
class RotateGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::rotate; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    bool editsShapes() const override { return true; }
    void reset() override;

  private:
    // The part of a turn by `degrees` (each selected shape turned by `turn`
    // about `pivot`) that keeps every shape within the bound.
    double turnWithinLimits(double degrees, QPointF pivot,
                            const std::function<void(ShapeItem&, double)>& turn);

    double startDeg_ = 0;
    // The pointer's angle about the centre at the press (one shape), or the
    // one the selection has followed it to (a selection).
    double angleRad_ = 0;
    QPointF centerMm_;
    // The stop at the bound was said in this gesture.
    bool boundSaid_ = false;
};

}  // namespace quarv
