/*
 * Builds a form for one preset, checks the input and leaves a finished ToolPreset in result_, or
 * none. Widgets, labels and last shown numbers sit in parallel arrays indexed by Field;
 * showNumber() writes a number and number() reads it back, while updateRows() fits labels and
 * visibility to kind_. save() sets result_ and accepts, and remove() clears it and rejects. open()
 * runs the dialog modally and holds the caller's delete action back until the dialog is gone.
 */
#include "ui/dialogs/tool_preset_editor_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shapes/shape_limits.h"
#include "ui/dialogs/tool_value_dialogs.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

constexpr int kDialogWidth = 420;

// Sets the order in the type box. Each entry carries its enum value as item data, so this order
// need not follow ToolType.
const std::pair<ToolType, const char*> kTypes[] = {
    {ToolType::milling, "Usinage"},
    {ToolType::vBit, "Fraise en V"},
    {ToolType::laser, "Laser"},
};

}  // namespace

// The kind comes from the existing preset, else from initialKind, else it is milling. The numbers
// after each "initial ?" test below are the starting values of a new tool.
ToolPresetEditorDialog::ToolPresetEditorDialog(ToolPresetEditorArguments arguments, QWidget* parent)
    : QDialog(parent), arguments_(std::move(arguments)) {
    // Refers to the member, since the arguments parameter has already been moved from.
    const std::optional<ToolPreset>& initial = arguments_.initial;
    kind_ = initial ? initial->kind : arguments_.initialKind.value_or(ToolType::milling);
    setWindowTitle(initial ? QStringLiteral("Editer l'outil") : QStringLiteral("Ajouter un outil"));
    setFixedWidth(kDialogWidth);
    resize(kDialogWidth, 600);

    auto* root = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    form_ = new QFormLayout(content);
    form_->setRowWrapPolicy(QFormLayout::WrapAllRows);
    scroll->setWidget(content);
    root->addWidget(scroll);

    type_ = new QComboBox(content);
    for (const auto& [type, text] : kTypes) {
        type_->addItem(QString::fromUtf8(text), static_cast<int>(type));
    }
    type_->setCurrentIndex(type_->findData(static_cast<int>(kind_)));
    // A given initialKind fixes the type; without one the user may change it.
    type_->setEnabled(!arguments_.initialKind);
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so code that
    // selects an entry does not reset the speed through setKind().
    connect(type_, &QComboBox::activated, this,
            [this](int index) { setKind(static_cast<ToolType>(type_->itemData(index).toInt())); });
    form_->addRow(QStringLiteral("Type"), type_);

    // Creates the fields in enum order, which is also their order on screen. kFieldCount has to
    // match the number of Field entries, as it sizes the arrays too.
    for (int f = 0; f < kFieldCount; ++f) {
        fields_[f] = new QLineEdit(content);
        labels_[f] = new QLabel(content);
        form_->addRow(labels_[f], fields_[f]);
    }
    const bool laser = kind_ == ToolType::laser;
    fields_[name]->setText(initial ? initial->name : QStringLiteral("Nouvel outil"));
    showNumber(diameter, initial ? initial->diameterMm : (laser ? 0.2 : 6), 2);
    // The V-bit values in their plain decimal form (90 shows as 90.0).
    for (const auto& [f, value] : {std::pair{vBitAngle, initial ? initial->vBitAngleDeg : 90},
                                   std::pair{vBitTip, initial ? initial->vBitTipDiameterMm : 0}}) {
        // Text and value are stored together by hand because this format differs from
        // showNumber()'s. readToolNumber() is given both the field and this record, so they must
        // be set as a pair.
        shown_[f] = ShownNumber{QString::fromStdString(formatPlainDecimal(value)), value};
        fields_[f]->setText(shown_[f].text);
    }
    // One field serves both quantities: a new laser starts at 50 % and another new tool at 12000
    // RPM.
    showNumber(
        speedOrPower,
        initial ? (laser ? initial->laserPowerPercent : initial->spindleRpm) : (laser ? 50 : 12000),
        0);
    showNumber(feed, initial ? initial->feedRateMmMin : 800, 0);
    showNumber(plunge, initial ? initial->plungeRateMmMin : 250, 0);
    showNumber(overlap, initial ? initial->overlapPercent : (laser ? 70 : 30), 1);
    showNumber(passDepth, initial ? initial->passDepthMm : 1, 2);

    message_ = new QLabel(this);
    message_->setStyleSheet(QStringLiteral("color: #DC2626;"));
    // The dialog's width is fixed: a long refusal wraps instead of being cut.
    message_->setWordWrap(true);
    message_->hide();
    root->addWidget(message_);

    // "Supprimer", "Annuler", "Enregistrer", in this order on every platform.
    auto* buttons = new QHBoxLayout;
    // The button needs both an existing preset and an action. remove() calls onDelete without
    // testing it, so the button must not exist without one.
    if (initial && arguments_.onDelete) {
        delete_ = new QPushButton(QStringLiteral("Supprimer"), this);
        connect(delete_, &QPushButton::clicked, this, &ToolPresetEditorDialog::remove);
        buttons->addWidget(delete_);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("Enregistrer"), this);
    // Makes Enter in the form trigger the save.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &ToolPresetEditorDialog::save);
    buttons->addWidget(save);
    root->addLayout(buttons);
    // The labels have no text until this call, which needs the rows built above.
    updateRows();
}

// Swaps the caller's delete action for one that only sets a flag. After a confirmed delete, exec()
// returns, the real action runs, and the result is none. The real action is copied out first
// because arguments is moved into the dialog.
std::optional<ToolPreset> ToolPresetEditorDialog::open(QWidget* parent,
                                                       ToolPresetEditorArguments arguments) {
    std::function<void()> onDelete = arguments.onDelete;
    bool deleted = false;
    // An empty action is left empty; filling it in would make a delete button appear.
    if (onDelete) {
        arguments.onDelete = [&deleted] { deleted = true; };
    }
    ToolPresetEditorDialog dialog(std::move(arguments), parent);
    dialog.exec();
    // The delete action runs once the editor is gone.
    if (deleted) {
        onDelete();
    }
    return dialog.result();
}

// The speed field changes unit with the kind, so its number is replaced: 12000 RPM would make no
// sense as a percentage. The other fields keep what was typed.
void ToolPresetEditorDialog::setKind(ToolType kind) {
    kind_ = kind;
    showNumber(speedOrPower, kind == ToolType::laser ? 50 : 12000, 0);
    updateRows();
}

// Keeps the record that readToolNumber() later needs; setting a field's text directly would leave
// shown_ out of step.
void ToolPresetEditorDialog::showNumber(Field f, double value, int decimals) {
    shown_[f] = showToolNumber(fields_[f], value, decimals);
}

double ToolPresetEditorDialog::number(Field f) const {
    return readToolNumber(fields_[f], shown_[f]).value_or(-1);
}

// The labels array is indexed by Field and must keep the enum's order.
void ToolPresetEditorDialog::updateRows() {
    const bool laser = kind_ == ToolType::laser;
    const bool vBit = kind_ == ToolType::vBit;
    const std::array<QString, kFieldCount> labels = {
        QStringLiteral("Nom"),
        laser ? QStringLiteral("Diametre faisceau (mm)") : QStringLiteral("Diametre (mm)"),
        QStringLiteral("Angle total de la fraise (°)"),
        QStringLiteral("Diamètre de pointe (mm, 0 = pointe idéale)"),
        laser ? QStringLiteral("Puissance laser (%)") : QStringLiteral("Vitesse (RPM)"),
        QStringLiteral("Avance XY (mm/min)"),
        QStringLiteral("Vitesse plongee (mm/min)"),
        QStringLiteral("Recouvrement (%)"),
        QStringLiteral("Profondeur de passe (mm)"),
    };
    for (int f = 0; f < kFieldCount; ++f) {
        labels_[f]->setText(labels[f]);
        // Milling shows seven fields (no V-bit angle or tip), a V-bit all nine, and a laser six,
        // as it also lacks the plunge rate.
        const bool visible = (f != vBitAngle && f != vBitTip && f != plunge) ||
                             ((f == vBitAngle || f == vBitTip) && vBit) || (f == plunge && !laser);
        // Hides the label together with its field. The text stays in the field and is there again
        // when the kind changes back.
        form_->setRowVisible(fields_[f], visible);
    }
}

// Asks for visibility relative to the dialog, so the answer is right even before the dialog is
// shown.
QString ToolPresetEditorDialog::visibleLabel(Field f) const {
    return fields_[f]->isVisibleTo(const_cast<ToolPresetEditorDialog*>(this)) ? labels_[f]->text()
                                                                              : QString();
}

// Checks the name, then the ranges, then the V-bit rule, and stops at the first fault with the
// dialog still open and result_ unchanged.
void ToolPresetEditorDialog::save() {
    const QString presetName = fields_[name]->text().trimmed();
    const double diameterMm = number(diameter);
    const double angle = number(vBitAngle);
    const double tip = number(vBitTip);
    const double speed = number(speedOrPower);
    const double feedRate = number(feed);
    const double plungeRate = number(plunge);
    const double overlapPercent = number(overlap);
    const double depth = number(passDepth);
    const bool laser = kind_ == ToolType::laser;
    if (presetName.isEmpty()) {
        refuse(QStringLiteral("Valeurs outil invalides."), name);
        return;
    }
    // Each number is held to the range its table cell takes, and refused
    // with that range, so that what is stored is what the library reads
    // back.
    const std::pair<Field, ToolValue> ranged[] = {
        {diameter, ToolValue::diameter},
        {speedOrPower, laser ? ToolValue::laserPower : ToolValue::spindleRpm},
        {feed, ToolValue::feedRate},
        {plunge, ToolValue::plungeRate},
        {overlap, ToolValue::overlap},
        {passDepth, ToolValue::passDepth},
    };
    for (const auto& [f, value] : ranged) {
        // The plunge field is hidden for a laser, so a refusal would point at a field the user
        // cannot see. The preset stores 0 for it below.
        if (f == plunge && laser) {
            continue;
        }
        const ToolNumberSpec spec = toolNumberSpec(value, kind_);
        const std::optional<double> typed = readToolNumber(fields_[f], shown_[f]);
        if (!typed || !toolValueRange(value, kind_).contains(*typed)) {
            refuse(labels_[f]->text() + QStringLiteral(" : ") + toolNumberRangeMessage(spec), f);
            return;
        }
    }
    // A V-bit keeps the rule that the V-carving takes; each field refused
    // names its range (the tip's follows the diameter).
    if (kind_ == ToolType::vBit) {
        // Builds a spec with just the decimals and the two limits, since the range message is the
        // only use made of it.
        const auto refuseRange = [this](Field f, int decimals, double minimum, double maximum) {
            refuse(labels_[f]->text() + QStringLiteral(" : ") +
                       toolNumberRangeMessage({decimals, QString(), QString(), minimum, maximum}),
                   f);
        };
        if (!vbit_rule::isAngleWithin(angle)) {
            refuseRange(vBitAngle, 0, vbit_rule::kMinAngleDeg, vbit_rule::kMaxAngleDeg);
            return;
        }
        // The diameter has passed its own range check by now, so the tip is compared with a valid
        // one.
        if (!vbit_rule::isTipWithin(tip, diameterMm)) {
            refuseRange(vBitTip, 2, 0, vbit_rule::maxTipMm(diameterMm));
            return;
        }
    }
    ToolPreset preset;
    // An edited preset keeps its id. newId is called only after the checks have passed, so a
    // refused save asks for no id.
    preset.id = arguments_.initial ? arguments_.initial->id : arguments_.newId();
    preset.name = presetName;
    preset.kind = kind_;
    preset.diameterMm = diameterMm;
    preset.vBitAngleDeg = angle;
    preset.vBitTipDiameterMm = tip;
    preset.feedRateMmMin = feedRate;
    preset.overlapPercent = overlapPercent;
    preset.passDepthMm = depth;
    // The shared number goes to one member and the other gets 0: a laser at 50 stores power 50,
    // RPM 0 and plunge rate 0.
    preset.spindleRpm = laser ? 0 : speed;
    preset.laserPowerPercent = laser ? speed : 0;
    preset.plungeRateMmMin = laser ? 0 : plungeRate;
    // Set before accept(), because open() reads it as soon as exec() returns.
    result_ = preset;
    accept();
}

// Selecting the whole text lets the next keystroke replace the refused value.
void ToolPresetEditorDialog::refuse(const QString& text, Field f) {
    message_->setText(text);
    message_->show();
    fields_[f]->setFocus();
    fields_[f]->selectAll();
}

// If the user declines the confirmation, the editor stays open with its input intact.
void ToolPresetEditorDialog::remove() {
    const QString presetName = arguments_.initial ? arguments_.initial->name : QString();
    const bool confirmed = arguments_.confirmDelete ? arguments_.confirmDelete(presetName)
                                                    : confirmToolPresetRemoval(this, presetName);
    if (!confirmed) {
        return;
    }
    // Makes the outcome none, so a caller cannot take a deleted preset for an edited one.
    result_.reset();
    // Closes the dialog before the action runs. exec() returns only after this method has
    // finished, so the flag set by open()'s action is in place when open() tests it.
    reject();
    arguments_.onDelete();
}

}  // namespace quarv
