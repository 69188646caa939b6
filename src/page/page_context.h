#pragma once

#include <QString>
#include <functional>

namespace quarv {

class EditorController;
class UndoHistory;
class FileDialogs;
class FlowDialogs;

// What a collaborator of the editor page works with: the document and its
// undo history, the dialogs, the interface language, the snack bar and a
// rebuild of the widgets. The page makes one and hands it to each
// collaborator (canvas tools, file flows, export flows and those to come);
// a collaborator keeps its own state and reaches the page only through this.
struct PageContext {
    EditorController& controller;
    UndoHistory& history;
    FileDialogs& fileDialogs;
    FlowDialogs& flowDialogs;
    // The French or the English text, by the interface language.
    std::function<QString(const QString& french, const QString& english)> tr;
    std::function<void(const QString& text)> showSnack;
    // Brings the page's widgets up to date with the document and the tools.
    std::function<void()> rebuild;
};

}  // namespace quarv
