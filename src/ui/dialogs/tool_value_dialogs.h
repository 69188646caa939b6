#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "cam/tool_preset.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarv {

// A number as a field shows it: the text it was filled with and the full
// value behind that text.
struct ShownNumber {
    QString text;
    double value = 0;
};

// Fills `field` with `value`, with at least `decimals` decimals and more, up
// to four, when the value needs them (3.175 shows whole where two decimals
// would cut it to 3.18).
ShownNumber showToolNumber(QLineEdit* field, double value, int decimals);

// The number in `field`: the full value while the field still holds the text
// it was filled with (an untouched 3.14159 stays 3.14159, not 3.1416), else
// the typed text with every "," read as "."; none when that is no finite
// number.
std::optional<double> readToolNumber(const QLineEdit* field, const ShownNumber& shown);

// One number of a tool preset as its table cell edits it: the field's
// decimals, label, the dialog's title and the accepted interval.
struct ToolNumberSpec {
    int decimals = 0;
    QString label;
    QString title;
    double minimum = 0;
    double maximum = 0;
};

// The cell dialog of a preset value for a tool of `kind`; its interval is
// the value's range (`toolValueRange`).
ToolNumberSpec toolNumberSpec(ToolValue value, ToolType kind);

// "Valeur invalide. Intervalle: min .. max", both bounds with the field's
// decimals: what every tool field says of a number it does not take.
QString toolNumberRangeMessage(const ToolNumberSpec& spec);

// The dialog of one number of the tool library ("Annuler", "OK"). "OK" takes
// the text with "," read as "."; a number outside the interval, or no
// number, shows "Valeur invalide. Intervalle: min .. max" and keeps the
// dialog open. The texts are French in both interface languages.
class ToolNumberDialog : public QDialog {
    Q_OBJECT

  public:
    ToolNumberDialog(const ToolNumberSpec& spec, double current, QWidget* parent = nullptr);

    // Shows the dialog; the accepted number, or none when cancelled.
    static std::optional<double> ask(QWidget* parent, const ToolNumberSpec& spec, double current);

    void confirm();
    const std::optional<double>& value() const { return value_; }
    QLineEdit* field() const { return field_; }
    QLabel* message() const { return message_; }
    QPushButton* okButton() const { return ok_; }

  private:
    ToolNumberSpec spec_;
    ShownNumber shown_;
    std::optional<double> value_;
    QLineEdit* field_;
    QLabel* message_;
    QPushButton* ok_;
};

// The name dialog of the tool library: "OK" takes the trimmed text; an empty
// one shows "Valeur vide invalide." and keeps the dialog open.
class ToolNameDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ToolNameDialog(const QString& current, QWidget* parent = nullptr);

    static std::optional<QString> ask(QWidget* parent, const QString& current);

    void confirm();
    const std::optional<QString>& value() const { return value_; }
    QLineEdit* field() const { return field_; }
    QLabel* message() const { return message_; }

  private:
    std::optional<QString> value_;
    QLineEdit* field_;
    QLabel* message_;
};

// The confirmation of a preset's removal: "Supprimer \"name\" ?", true on
// "Supprimer".
bool confirmToolPresetRemoval(QWidget* parent, const QString& name);

}  // namespace quarv
