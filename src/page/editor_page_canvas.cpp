// The canvas's input as the page receives it: pointer, wheel and pinch go to
// the canvas tools; the keyboard shortcuts are the page's own commands.
#include "page/editor_page.h"

namespace quarv {

void EditorPage::onPointerDown(const CanvasPointerEvent& event) {
    if (canvasWidget_->focusPolicy() != Qt::NoFocus) {
        canvasWidget_->setFocus();
    }
    tools_.pointerDown(event);
}

void EditorPage::onPointerMove(const CanvasPointerEvent& event) {
    tools_.pointerMove(event);
}

void EditorPage::onPointerUp(const CanvasPointerEvent& event) {
    tools_.pointerUp(event);
}

void EditorPage::onPointerCancel(const CanvasPointerEvent& event) {
    tools_.pointerCancel(event);
}

void EditorPage::onPointerHover(const CanvasPointerEvent& event) {
    tools_.pointerHover(event);
}

void EditorPage::onPointerLeave() {
    tools_.pointerLeave();
}

void EditorPage::onScroll(QPointF positionPx, double deltaY) {
    tools_.scroll(positionPx, deltaY);
}

void EditorPage::onScaleStart(QPointF focalPx, int pointerCount) {
    tools_.scaleStart(focalPx, pointerCount);
}

void EditorPage::onScaleUpdate(QPointF focalPx, double scale, int pointerCount) {
    tools_.scaleUpdate(focalPx, scale, pointerCount);
}

void EditorPage::onScaleEnd() {
    tools_.scaleEnd();
}

void EditorPage::onCanvasResized(QSizeF sizePx) {
    tools_.canvasSizePx = sizePx;
    controller_.ensureInitialCamera(sizePx, false);
    rebuild();
}

bool EditorPage::onKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& typedText) {
    if (const auto command =
            keyCommandForKeyPress(settingsFlow_.keyboardShortcuts(), key, typedText, modifiers)) {
        shortcutCommands_.run(*command);
        return true;
    }
    if (key == Qt::Key_Delete) {
        shortcutCommands_.deleteKey();
        return true;
    }
    return false;
}

}  // namespace quarv
