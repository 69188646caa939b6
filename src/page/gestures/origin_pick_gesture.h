#pragma once

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// While the G-code origin is being chosen, one click places it.
class OriginPickGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::none; }
    Press press(const GesturePress& press) override;
};

}  // namespace quarv
