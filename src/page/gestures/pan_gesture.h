#pragma once

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// The middle button drags the view.
class PanGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::pan; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
};

}  // namespace quarv
