#pragma once

#include <optional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// A press on empty canvas drags a selection box; the shapes whose bounds
// overlap it are selected on release (added to the selection with
// Control). A click without a drag clears the selection. With Control, a
// press on a shape toggles it in the selection instead.
class BoxSelectionGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::selectBox; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void release(QPointF releasePx) override;
    void reset() override;
    bool holdsState() const override { return startMm_ || boxMm_; }
    void paint(CanvasOverlay& overlay) const override { overlay.selectionBoxMm = boxMm_; }

  private:
    Press toggleOrStart();
    Press start(bool additive);

    std::optional<QPointF> startMm_;
    std::optional<QPointF> startPx_;
    std::optional<QRectF> boxMm_;
    bool additive_ = false;
};

}  // namespace quarv
