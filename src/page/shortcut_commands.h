#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "config/keyboard_shortcuts.h"
#include "page/page_context.h"

namespace quarv {

class ContourCommands;
class PointEditGesture;

// The editing commands on fixed keys held with Control (Command on a Mac).
enum class EditKeyCommand { undo, redo, copy, paste };

// A command of a canvas key: a fixed one or one the user can reassign.
using KeyCommand = std::variant<EditKeyCommand, AppShortcutCommand>;

// The command of a key press on the canvas, or nothing. Control or Command
// with Z undoes (with Shift too: redoes), with Y redoes, with C copies and
// with V pastes; other presses go to the single-key commands.
std::optional<KeyCommand> keyCommandForKeyPress(const KeyboardShortcutConfig& config, int qtKey,
                                                const QString& typedText,
                                                Qt::KeyboardModifiers modifiers);

// The commands of the canvas keys: undo, redo, copy and paste, the four
// single-key commands the user can reassign and the Delete key, which
// removes the picked point while points are edited and the selection
// otherwise.
class ShortcutCommands {
  public:
    // What the keys work on besides the page's context: the contour
    // commands, the point editor and the page's own clipboard and G-code
    // inclusion.
    struct Hooks {
        ContourCommands& contours;
        PointEditGesture& pointEditing;
        std::function<void()> toggleSelectedShapesGcodeInclusion;
        std::function<void()> copySelectedShapes;
        std::function<void()> pasteCopiedShapes;
    };

    ShortcutCommands(const PageContext& context, Hooks hooks)
        : context_(context), hooks_(std::move(hooks)) {}

    // Runs the command when the selection allows it; nothing otherwise.
    void run(KeyCommand command);
    void run(AppShortcutCommand command);
    void deleteKey();

  private:
    PageContext context_;
    Hooks hooks_;
};

}  // namespace quarv
