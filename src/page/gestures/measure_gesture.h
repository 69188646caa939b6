#pragma once

#include <optional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// The secondary button stretches a measuring tape from the press to the
// pointer; it disappears on release.
class MeasureGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::measure; }
    Press press(const GesturePress& press) override;
    void move(const GestureMotion& motion) override;
    void reset() override;
    bool holdsState() const override { return startMm || endMm; }
    void paint(CanvasOverlay& overlay) const override;

    std::optional<QPointF> startMm;
    std::optional<QPointF> endMm;
};

}  // namespace quarv
