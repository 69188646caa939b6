/*
 * Keeps the two ends of the measuring tape for the overlay. A press with the secondary button
 * alone puts both ends at the pointer, so the tape starts at zero length, and later motion moves
 * just the second end.
 */
#include "page/gestures/measure_gesture.h"

namespace quarv {

CanvasGesture::Press MeasureGesture::press(const GesturePress& press) {
    if (press.event.buttons != GesturePress::kSecondaryButton) {
        return Press::ignored;
    }
    startMm = tools().pointer().lastMm;
    endMm = tools().pointer().lastMm;
    tools().page().rebuild();
    return Press::started;
}

void MeasureGesture::move(const GestureMotion& motion) {
    endMm = motion.worldMm;
    tools().page().rebuild();
}

void MeasureGesture::reset() {
    startMm.reset();
    endMm.reset();
}

void MeasureGesture::paint(CanvasOverlay& overlay) const {
    overlay.measureStartMm = startMm;
    overlay.measureEndMm = endMm;
}

}  // namespace quarv
