#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "ui/dialogs/tool_preset_editor_dialog.h"
#include "ui/dialogs/tool_value_dialogs.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace quarv {

// What the tool library dialog reads and changes. It keeps no copy of the
// library: every refresh reads it again; every change goes through these
// at once (there is no cancel).
struct ToolLibraryDialogHooks {
    std::function<std::vector<ToolPreset>()> library;
    std::function<std::optional<QString>()> defaultPresetId;
    // A new or changed preset: stored, copied into its linked shapes, saved.
    std::function<void(const ToolPreset&)> savePreset;
    std::function<void(const QString& id)> removePreset;
    std::function<void(const std::optional<QString>& id)> setDefaultPresetId;
    std::function<QString()> newPresetId;
    // The dialogs it opens; the real ones when empty.
    std::function<std::optional<double>(const ToolNumberSpec&, double current)> askNumber;
    std::function<std::optional<QString>(const QString& current)> askName;
    std::function<std::optional<ToolPreset>(ToolPresetEditorArguments)> editPreset;
    std::function<bool(const QString& name)> confirmDelete;
};

// The tool library as a table, one row per preset sorted by kind then name:
// a click on a value cell edits that value, the star chooses the default
// tool, the row buttons open the preset editor or remove the preset. The
// texts are French in both interface languages.
class ToolLibraryDialog : public QDialog {
    Q_OBJECT

  public:
    enum Column {
        defaultColumn,
        typeColumn,
        nameColumn,
        diameterColumn,
        speedColumn,
        feedColumn,
        plungeColumn,
        overlapColumn,
        passDepthColumn,
        actionsColumn,
    };

    explicit ToolLibraryDialog(ToolLibraryDialogHooks hooks, QWidget* parent = nullptr);

    // Reads the library again and rebuilds the table.
    void refresh();
    // What a click on a cell does.
    void clickCell(int row, int column);
    void addPreset(ToolType kind);
    void editRow(int row);
    void deleteRow(int row);

    // The presets in table order.
    const std::vector<ToolPreset>& rows() const { return rows_; }
    QTableWidget* table() const { return table_; }
    QLabel* defaultLabel() const { return defaultLabel_; }
    QPushButton* clearDefaultButton() const { return clearDefault_; }

    // The number cell's dialog for a preset, or none for a cell without one.
    static std::optional<ToolNumberSpec> numberSpec(Column column, const ToolPreset& preset);

  private:
    void apply(const ToolPreset& preset);

    ToolLibraryDialogHooks hooks_;
    std::vector<ToolPreset> rows_;
    QTableWidget* table_ = nullptr;
    QLabel* defaultLabel_ = nullptr;
    QPushButton* clearDefault_ = nullptr;
};

}  // namespace quarv
