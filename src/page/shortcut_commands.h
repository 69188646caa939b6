#pragma once

#include <functional>

#include "config/keyboard_shortcuts.h"

namespace quarv {

class ContourCommands;
class EditorController;
class PointEditGesture;

// What the keyboard's editing commands work on.
struct ShortcutCommandContext {
    EditorController& controller;
    ContourCommands& contours;
    PointEditGesture& pointEditing;
    std::function<void()> toggleSelectedShapesGcodeInclusion;
    std::function<void()> rebuild;
};

// The commands of the canvas keys: the four single-key commands the user can
// reassign and the Delete key, which removes the picked point while points
// are edited and the selection otherwise.
class ShortcutCommands {
  public:
    explicit ShortcutCommands(ShortcutCommandContext context) : context_(std::move(context)) {}

    // Runs the command when the selection allows it; nothing otherwise.
    void run(AppShortcutCommand command);
    void deleteKey();

  private:
    ShortcutCommandContext context_;
};

}  // namespace quarv
