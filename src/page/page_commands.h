#pragma once

#include <span>
#include <string_view>

namespace quarv {

class EditorPage;

// The bar a command's button sits in.
enum class CommandBar {
    files,       // left of the top bar: project files, import and export
    settings,    // right of the top bar
    toolColumn,  // the column left of the canvas
    addShape,    // the floating bar over the bottom of the canvas
};

// One command of the page's bars: its button's pictogram and tooltip, the
// rule that enables it and what it does. A command without a handler is
// shown disabled: its operation is not part of the program yet.
struct PageCommand {
    std::string_view id;
    CommandBar bar;
    // A Material pictogram name; empty for the drill bit.
    std::string_view icon;
    std::string_view french;
    std::string_view english;
    void (*run)(EditorPage& page) = nullptr;
    // Empty: enabled whenever it has a handler.
    bool (*enabled)(const EditorPage& page) = nullptr;
    // A divider of its bar stands before the button.
    bool dividerBefore = false;
    // The one filled accent button of the bar (the G-code export).
    bool accent = false;
};

// Every command of the page, bar by bar in the order they are shown.
std::span<const PageCommand> pageCommands();

}  // namespace quarv
