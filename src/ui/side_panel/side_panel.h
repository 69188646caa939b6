#pragma once

#include <QLabel>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>
#include <optional>

#include "ui/side_panel/panel_inputs.h"

namespace quarv {

class InspectorCanvasTab;
class InspectorEditTab;
class InspectorMachiningTab;
class InspectorSequenceTab;

// The property panel at the right edge of the editor page, with its canvas,
// edit, machining and sequence tabs. It keeps no document state: the page
// calls `setInputs` after every document change, and the panel updates its
// widgets in place from the new values. Edits go straight into the selected
// shapes and are then reported through `InspectorCommands::shapesEdited`;
// everything else goes through the page's other commands.
class InspectorPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 345;
    // The place of the sequence tab among the tabs.
    static constexpr int kSequenceTab = 3;

    explicit InspectorPanel(QWidget* parent = nullptr);

    void setInputs(const InspectorInputs& inputs);
    // Submits, as Return does, every field that holds typed text it has not
    // taken; returns the labels of those whose text was still not taken
    // (refused, unreadable, or replaced by the value another one changed).
    QStringList submitTypedText();

    QTabWidget* tabs() const { return tabs_; }
    InspectorCanvasTab* canvasTab() const { return canvas_; }
    InspectorEditTab* editTab() const { return edit_; }
    InspectorMachiningTab* machiningTab() const { return machining_; }
    InspectorSequenceTab* sequenceTab() const { return sequence_; }

  private:
    void apply(const InspectorInputs& inputs);

    QLabel* title_;
    QTabWidget* tabs_;
    InspectorCanvasTab* canvas_;
    InspectorEditTab* edit_;
    InspectorMachiningTab* machining_;
    InspectorSequenceTab* sequence_;
    bool built_ = false;
    // Inputs that arrived while an update was running (a field that loses
    // focus while it is hidden submits, and the page answers at once); they
    // are applied when the running update ends.
    bool updating_ = false;
    std::optional<InspectorInputs> pending_;
    // The tab a guided tutorial forced at the last update; a change of it
    // puts the tab control back on its initial tab.
    std::optional<int> forcedTab_;
};

}  // namespace quarv
