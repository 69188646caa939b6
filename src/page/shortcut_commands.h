#pragma once

#include <functional>

#include "config/keyboard_shortcuts.h"

namespace quarv {

class ContourCommands;
class EditorController;
struct PointEditingState;
struct TabEditingState;

// What the keyboard's editing commands work on.
struct ShortcutCommandContext {
    EditorController& controller;
    ContourCommands& contours;
    PointEditingState& pointEditing;
    TabEditingState& tabEditing;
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

    // Exactly one shape is selected and it is a path or a line.
    bool canEditSelectedPoints() const;
    // Point editing on (only where it can act) or off, with one rebuild.
    void setEditPathPointsMode(bool on);

  private:
    ShortcutCommandContext context_;
};

}  // namespace quarv
