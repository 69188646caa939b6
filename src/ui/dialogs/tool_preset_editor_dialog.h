#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "cam/tool_preset.h"
#include "ui/dialogs/tool_value_dialogs.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarv {

// How the preset editor is opened: on an existing preset (with an optional
// delete action) or for a new one of a fixed kind.
struct ToolPresetEditorArguments {
    std::optional<ToolPreset> initial;
    std::optional<ToolType> initialKind;
    // Runs after the editor closed on a confirmed "Supprimer".
    std::function<void()> onDelete;
    // The id of a new preset.
    std::function<QString()> newId;
    // The removal confirmation; a real message box when empty.
    std::function<bool(const QString& name)> confirmDelete;
};

// The form of one tool preset as a whole, its type and V-bit values
// included. It changes nothing itself: it returns the new preset, or none
// when cancelled or deleted. The texts are French in both languages.
class ToolPresetEditorDialog : public QDialog {
    Q_OBJECT

  public:
    enum Field {
        name,
        diameter,
        vBitAngle,
        vBitTip,
        speedOrPower,
        feed,
        plunge,
        overlap,
        passDepth,
    };
    static constexpr int kFieldCount = 9;

    explicit ToolPresetEditorDialog(ToolPresetEditorArguments arguments, QWidget* parent = nullptr);

    static std::optional<ToolPreset> open(QWidget* parent, ToolPresetEditorArguments arguments);

    // "Enregistrer": closes with the preset when every value is valid. A
    // number beyond its range is refused with the range, as its table cell
    // refuses it; the other faults with "Valeurs outil invalides.".
    void save();
    // "Supprimer": after confirmation, closes with none and runs the action.
    void remove();

    const std::optional<ToolPreset>& result() const { return result_; }
    ToolType kind() const { return kind_; }
    QComboBox* typeBox() const { return type_; }
    QLineEdit* field(Field f) const { return fields_[f]; }
    // The field's label, or null when the field is hidden for this kind.
    QString visibleLabel(Field f) const;
    QLabel* message() const { return message_; }
    QPushButton* deleteButton() const { return delete_; }

  private:
    void setKind(ToolType kind);
    void showNumber(Field f, double value, int decimals);
    // The field's number; -1 when it holds no finite number.
    double number(Field f) const;
    void updateRows();
    // Shows why the values are refused and puts the cursor in `f`.
    void refuse(const QString& text, Field f);

    ToolPresetEditorArguments arguments_;
    ToolType kind_;
    std::optional<ToolPreset> result_;
    QComboBox* type_ = nullptr;
    QFormLayout* form_ = nullptr;
    std::array<QLineEdit*, kFieldCount> fields_{};
    std::array<QLabel*, kFieldCount> labels_{};
    std::array<ShownNumber, kFieldCount> shown_{};
    QLabel* message_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace quarv
