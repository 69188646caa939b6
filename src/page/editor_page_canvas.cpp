// The canvas's input as the page receives it: pointer, wheel and pinch go to
// the canvas tools; the keyboard shortcuts are the page's own commands.
#include "page/editor_page.h"

#include <QShortcut>
#include <utility>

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

void EditorPage::installUndoRedoKeys() {
    // The canvas's keys answer only while it has the focus; undo and redo
    // answer wherever the focus is in the window (after an import, an
    // opening or a dialog it is often elsewhere), but for a text field,
    // which keeps these keys for its own text. Another window (a dialog)
    // keeps them too.
    const std::pair<QKeyCombination, EditKeyCommand> keys[] = {
        {Qt::CTRL | Qt::Key_Z, EditKeyCommand::undo},
        {Qt::META | Qt::Key_Z, EditKeyCommand::undo},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, EditKeyCommand::redo},
        {Qt::META | Qt::SHIFT | Qt::Key_Z, EditKeyCommand::redo},
        {Qt::CTRL | Qt::Key_Y, EditKeyCommand::redo},
        {Qt::META | Qt::Key_Y, EditKeyCommand::redo},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Y, EditKeyCommand::redo},
        {Qt::META | Qt::SHIFT | Qt::Key_Y, EditKeyCommand::redo},
    };
    for (const auto& [combination, command] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(combination), this);
        shortcut->setContext(Qt::WindowShortcut);
        // As on the canvas, a held key counts once.
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this,
                [this, kind = command] { shortcutCommands_.run(KeyCommand{kind}); });
    }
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
