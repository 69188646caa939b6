#pragma once

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// The rotate handle turns the one selected shape about its position, or a
// larger selection about the centre of its bounds.
class RotateGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::rotate; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    bool editsShapes() const override { return true; }

  private:
    double startDeg_ = 0;
    // The pointer's angle about the centre at the press (one shape) or at
    // the last move (a selection).
    double angleRad_ = 0;
    QPointF centerMm_;
};

}  // namespace quarv
