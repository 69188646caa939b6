#pragma once

#include <QString>
#include <functional>

class QSettings;

namespace quarv {

class EditorController;
class UndoHistory;
class ToolLibrary;
class FileDialogs;
class FlowDialogs;

// The one contract between the editor page and its collaborators: the
// document and its undo history, the tool library, the preferences, the
// dialogs, the interface language, the snack bar and a rebuild of the
// widgets. The page makes one and hands it to every collaborator through its
// constructor, with the few services only that collaborator needs beside it;
// a collaborator keeps its own state and reaches the page only through these.
struct PageContext {
    EditorController& controller;
    UndoHistory& history;
    ToolLibrary& toolLibrary;
    QSettings& settings;
    FileDialogs& fileDialogs;
    FlowDialogs& flowDialogs;
    // The French or the English text, by the interface language.
    std::function<QString(const QString& french, const QString& english)> tr;
    std::function<void(const QString& text)> showSnack;
    // Brings the page's widgets up to date with the document and the tools.
    std::function<void()> rebuild;
};

}  // namespace quarv
