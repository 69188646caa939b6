/*
 * Sets the G-code origin from one primary click, taken only while the controller says the choice
 * is open. The press returns handled rather than started, so no drag follows, and it ends the
 * choice through the same method that opens it.
 */
#include "page/gestures/origin_pick_gesture.h"

namespace quarv {

CanvasGesture::Press OriginPickGesture::press(const GesturePress& press) {
    EditorController& controller = tools().controller();
    if (!controller.view.settingGcodeOrigin || !press.primary()) {
        return Press::ignored;
    }
    // The controller puts the origin on the nearest grid node.
    controller.setGcodeOrigin(tools().pointer().lastMm);
    setChoosingGcodeOrigin(false);
    return Press::handled;
}

void OriginPickGesture::setChoosingGcodeOrigin(bool on) {
    tools().controller().setSettingGcodeOrigin(on);
    // Closed on both paths, so starting the choice twice replaces the message instead of losing
    // its id.
    if (originMessage_) {
        tools().closeMessage(*originMessage_);
        originMessage_.reset();
    }
    if (on) {
        const PageContext& page = tools().page();
        originMessage_ = tools().showOnlyMessage(
            page.tr(QStringLiteral("Cliquez sur un endroit de la grille pour redéfinir l’origine."),
                    QStringLiteral("Click a point on the grid to set the origin.")),
            kMessageMs);
    }
}

}  // namespace quarv
