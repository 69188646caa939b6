/*
 * Pans the view by the pointer's canvas motion while the middle button alone started the gesture.
 */
#include "page/gestures/pan_gesture.h"

namespace quarv {

CanvasGesture::Press PanGesture::press(const GesturePress& press) {
    return press.event.buttons == GesturePress::kMiddleButton ? Press::started : Press::ignored;
}

void PanGesture::move(const GestureMotion& motion) {
    tools().controller().panBy(motion.canvasDelta);
}

}  // namespace quarv
