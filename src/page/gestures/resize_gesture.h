#pragma once

#include <optional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// A resize handle of the one selected shape drags that side or corner.
// Control keeps a corner's proportions (for a path, Control frees them).
class ResizeGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::resize; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void reset() override { handle_.reset(); }
    bool holdsState() const override { return handle_.has_value(); }
    bool editsShapes() const override { return true; }

  private:
    std::optional<ResizeHandle> handle_;
};

}  // namespace quarv
