#include "page/gestures/origin_pick_gesture.h"

namespace quarv {

CanvasGesture::Press OriginPickGesture::press(const GesturePress& press) {
    EditorController& controller = tools().controller();
    if (!controller.settingGcodeOrigin || !press.primary()) {
        return Press::ignored;
    }
    // The controller puts the origin on the nearest grid node.
    controller.setGcodeOrigin(tools().pointer().lastMm);
    controller.setSettingGcodeOrigin(false);
    return Press::handled;
}

}  // namespace quarv
