/*
 * Runs the small dialogs that edit one number or the name of a tool, and asks before a preset is
 * removed. Both edit dialogs get their widgets from buildValueDialog and connect "OK" to their own
 * confirm(), which stores value_ and closes only when the text passes its check. The static ask()
 * functions run the dialog and hand back value_, which stays empty after a cancel. For numbers,
 * showToolNumber and readToolNumber work as a pair through a ShownNumber, so that rounding for
 * display does not change a value nobody edited.
 */
#include "ui/dialogs/tool_value_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/dialogs/question_box.h"
#include "ui/widgets/panel_fields.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

// The most decimals a tool field shows.
constexpr int kMaxFieldDecimals = 4;

// The dialogs' common frame: label, field, message line, "Annuler" and "OK".
QDialogButtonBox* buildValueDialog(QDialog& dialog, const QString& title, const QString& label,
                                   QLineEdit*& field, QLabel*& message) {
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(label, &dialog));
    field = new QLineEdit(&dialog);
    field->setMinimumWidth(260);
    layout->addWidget(field);
    message = new QLabel(&dialog);
    message->setStyleSheet(QStringLiteral("color: #DC2626;"));
    message->setWordWrap(true);
    message->hide();
    layout->addWidget(message);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    // Only the reject side is connected here. Accepting needs a check that differs per dialog, so
    // the caller must connect accepted to its confirm(), or "OK" does nothing.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

void showMessage(QLabel* message, const QString& text) {
    message->setText(text);
    message->show();
}

}  // namespace

ToolNumberSpec toolNumberSpec(ToolValue value, ToolType kind) {
    ToolNumberSpec spec;
    switch (value) {
        case ToolValue::diameter:
            spec = {2, QStringLiteral("Diametre (mm)"), QStringLiteral("Diametre outil")};
            break;
        case ToolValue::spindleRpm:
            spec = {0, QStringLiteral("RPM"), QStringLiteral("Vitesse de rotation")};
            break;
        case ToolValue::laserPower:
            spec = {0, QStringLiteral("Puissance (%)"), QStringLiteral("Puissance laser")};
            break;
        case ToolValue::feedRate:
            spec = {0, QStringLiteral("Avance (mm/min)"), QStringLiteral("Vitesse d'avance")};
            break;
        case ToolValue::plungeRate:
            spec = {0, QStringLiteral("Plongee (mm/min)"), QStringLiteral("Vitesse de plongee")};
            break;
        case ToolValue::overlap:
            spec = {1, QStringLiteral("Recouvrement (%)"), QStringLiteral("Recouvrement outil")};
            break;
        case ToolValue::passDepth:
            spec = {2, QStringLiteral("Profondeur de passe (mm)"),
                    QStringLiteral("Profondeur de passe")};
            break;
    }
    // Has to follow the switch: the cases assign a whole ToolNumberSpec and so put both bounds
    // back to their default of 0, which would wipe a range filled in earlier.
    const ToolValueRange range = toolValueRange(value, kind);
    spec.minimum = range.minimum;
    spec.maximum = range.maximum;
    return spec;
}

QString toolNumberRangeMessage(const ToolNumberSpec& spec) {
    return QStringLiteral("Valeur invalide. Intervalle: ") +
           fixedText(spec.minimum, spec.decimals) + QStringLiteral(" .. ") +
           fixedText(spec.maximum, spec.decimals);
}

ShownNumber showToolNumber(QLineEdit* field, double value, int decimals) {
    // Keeps the full value beside the text. readToolNumber compares the field with exactly this
    // text, so the field has to be filled from shown.text.
    ShownNumber shown{fixedText(value, decimalsNeeded(value, decimals, kMaxFieldDecimals)), value};
    field->setText(shown.text);
    return shown;
}

std::optional<double> readToolNumber(const QLineEdit* field, const ShownNumber& shown) {
    if (field->text() == shown.text) {
        return shown.value;
    }
    bool ok = false;
    // text() returns a copy, so the field keeps the comma as typed. "12,5" becomes "12.5" and
    // reads as 12.5, while "1,234.5" becomes "1.234.5" and fails to parse.
    const double value = field->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

ToolNumberDialog::ToolNumberDialog(const ToolNumberSpec& spec, double current, QWidget* parent)
    : QDialog(parent), spec_(spec) {
    QDialogButtonBox* buttons = buildValueDialog(*this, spec.title, spec.label, field_, message_);
    ok_ = qobject_cast<QPushButton*>(buttons->buttons().last());
    shown_ = showToolNumber(field_, current, spec.decimals);
    connect(buttons, &QDialogButtonBox::accepted, this, &ToolNumberDialog::confirm);
}

std::optional<double> ToolNumberDialog::ask(QWidget* parent, const ToolNumberSpec& spec,
                                            double current) {
    ToolNumberDialog dialog(spec, current, parent);
    dialog.exec();
    // The result of exec() is not needed: value_ is filled only in confirm(), just before
    // accept(), so a cancel after refused attempts still returns none.
    return dialog.value();
}

// Both bounds belong to the interval, and the test covers an untouched field too: a current value
// already outside the interval is refused until it is corrected.
void ToolNumberDialog::confirm() {
    const std::optional<double> number = readToolNumber(field_, shown_);
    if (number && *number >= spec_.minimum && *number <= spec_.maximum) {
        value_ = number;
        accept();
        return;
    }
    showMessage(message_, toolNumberRangeMessage(spec_));
}

ToolNameDialog::ToolNameDialog(const QString& current, QWidget* parent) : QDialog(parent) {
    QDialogButtonBox* buttons = buildValueDialog(*this, QStringLiteral("Nom de l'outil"),
                                                 QStringLiteral("Nom"), field_, message_);
    field_->setText(current);
    connect(buttons, &QDialogButtonBox::accepted, this, &ToolNameDialog::confirm);
}

std::optional<QString> ToolNameDialog::ask(QWidget* parent, const QString& current) {
    ToolNameDialog dialog(current, parent);
    dialog.exec();
    return dialog.value();
}

void ToolNameDialog::confirm() {
    // Trimming comes before the test, so a name made of spaces counts as empty, and "  Foret 3 "
    // is stored as "Foret 3".
    const QString name = field_->text().trimmed();
    if (name.isEmpty()) {
        showMessage(message_, QStringLiteral("Valeur vide invalide."));
        return;
    }
    value_ = name;
    accept();
}

bool confirmToolPresetRemoval(QWidget* parent, const QString& name) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Supprimer l'outil"),
                    QStringLiteral("Supprimer \"") + name + QStringLiteral("\" ?"),
                    QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    QPushButton* remove = box.addButton(QStringLiteral("Supprimer"), QMessageBox::DestructiveRole);
    keepTitleWhole(box);
    box.exec();
    // Comparing with the one button that removes makes Escape and closing the window count as a
    // refusal.
    return box.clickedButton() == remove;
}

}  // namespace quarv
