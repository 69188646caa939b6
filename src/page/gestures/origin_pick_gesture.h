#pragma once

#include <optional>

#include "page/gestures/canvas_gesture.h"

namespace quarv {

// While the G-code origin is being chosen, one primary click places it on
// the nearest grid node of the active plateau (clamped into the work area)
// and ends the choice. A floating message asks for the click meanwhile.
class OriginPickGesture : public CanvasGesture {
  public:
    using CanvasGesture::CanvasGesture;
    DragMode mode() const override { return DragMode::none; }
    Press press(const GesturePress& press) override;

    // Starts or ends the choice (the inspector's origin button).
    void setChoosingGcodeOrigin(bool on);

    // How long the message asking for the click stays.
    static constexpr int kMessageMs = 8000;

  private:
    std::optional<int> originMessage_;
};

}  // namespace quarv
