/*
 * Builds the form that names or edits a bank entry and turns what was typed into metadata. The
 * custom fields live in drafts_, the single source for the cards on screen: each card's handlers
 * write straight into its draft, and adding or removing a field changes the vector and then
 * rebuilds all the cards. The name, reference and description are read from their widgets only
 * when metadata() is called. Trimming, number parsing and the dropping of unnamed fields also wait
 * until then, so the user's text is left as typed while the dialog is open.
 */
#include "ui/dialogs/contour_bank_entry_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "ui/material_icon.h"
#include "utils/number_format.h"

namespace quarv {
namespace {

const QString kNewEntryName = QStringLiteral("Nouveau trace");

// The type drop-down's items, in order.
constexpr ContourBankFieldType kTypes[] = {
    ContourBankFieldType::text, ContourBankFieldType::checkbox, ContourBankFieldType::number};

// There is no default case, so a compiler can warn when a new type lacks a label; a value outside
// the enum falls through to "Texte".
QString typeLabel(ContourBankFieldType type) {
    switch (type) {
        case ContourBankFieldType::checkbox:
            return QStringLiteral("Case a cocher");
        case ContourBankFieldType::number:
            return QStringLiteral("Chiffre");
        case ContourBankFieldType::text:
            break;
    }
    return QStringLiteral("Texte");
}

// The label doubles as placeholder and accessible name. The parent owns the field.
QLineEdit* labelledField(const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    return field;
}

}  // namespace

// Every value is copied whatever the type, so switching the type in the dialog brings back what
// the entry held for it.
ContourBankFieldDraft ContourBankFieldDraft::fromField(const ContourBankCustomField& field) {
    const QString number = QString::fromStdString(formatPlainDecimal(field.numberValue));
    return ContourBankFieldDraft{field.name, field.type, field.textValue, number, field.boolValue};
}

std::vector<ContourBankCustomField> buildCustomFieldsFromDrafts(
    const std::vector<ContourBankFieldDraft>& drafts) {
    std::vector<ContourBankCustomField> fields;
    for (const ContourBankFieldDraft& draft : drafts) {
        const QString name = draft.name.trimmed();
        if (name.isEmpty()) {
            continue;
        }
        QString numberText = draft.numberValue.trimmed();
        numberText.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        double number = numberText.isEmpty() ? 0.0 : numberText.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            number = 0.0;
        }
        // The values of all three types are stored, not only the one in use. In this initialiser
        // the flag comes before the number, the reverse of ContourBankFieldDraft.
        fields.push_back(ContourBankCustomField{name, draft.type, draft.textValue.trimmed(),
                                                draft.boolValue, number});
    }
    return fields;
}

ContourBankEntryDialog::ContourBankEntryDialog(int shapeCount, const ContourBankEntry* initialEntry,
                                               const QString& suggestedName, QWidget* parent)
    : QDialog(parent) {
    const bool editing = initialEntry != nullptr;
    setModal(true);
    setWindowTitle(editing ? QStringLiteral("Modifier le trace")
                           : QStringLiteral("Enregistrer dans la banque"));

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content has a fixed width and the scroll area a minimum 24 pixels wider, which leaves
    // room for the vertical scroll bar, so horizontal scrolling is not needed.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(kContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QLabel(windowTitle(), content);
    title->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 16px;"));
    column->addWidget(title);
    column->addWidget(new QLabel(
        QString::number(shapeCount) + (editing ? QStringLiteral(" contour(s) dans ce trace.")
                                               : QStringLiteral(" contour(s) seront enregistres.")),
        content));

    auto* form = new QFormLayout();
    name_ = new QLineEdit(content);
    name_->setAccessibleName(QStringLiteral("Nom"));
    reference_ = new QLineEdit(content);
    reference_->setAccessibleName(QStringLiteral("Reference"));
    description_ = new QPlainTextEdit(content);
    description_->setAccessibleName(QStringLiteral("Description"));
    const int line = description_->fontMetrics().lineSpacing();
    // Between two and four lines of text, plus 12 pixels for the frame and margins; with a line
    // spacing of 16 that is 44 to 76 pixels.
    description_->setMinimumHeight(2 * line + 12);
    description_->setMaximumHeight(4 * line + 12);
    form->addRow(QStringLiteral("Nom"), name_);
    form->addRow(QStringLiteral("Reference"), reference_);
    form->addRow(QStringLiteral("Description"), description_);
    column->addLayout(form);

    auto* fieldsHeader = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Champs personnalises"), content);
    heading->setStyleSheet(QStringLiteral("font-weight: 800;"));
    fieldsHeader->addWidget(heading, 1);
    addField_ =
        new QPushButton(materialIcon(QStringLiteral("add")), QStringLiteral("Ajouter"), content);
    addField_->setFlat(true);
    fieldsHeader->addWidget(addField_);
    column->addLayout(fieldsHeader);

    hint_ = new QLabel(
        QStringLiteral("Ajoutez des champs texte, case a cocher ou chiffre si besoin."), content);
    hint_->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    column->addWidget(hint_);
    draftsBox_ = new QWidget(content);
    draftsLayout_ = new QVBoxLayout(draftsBox_);
    draftsLayout_->setContentsMargins(0, 0, 0, 0);
    draftsLayout_->setSpacing(10);
    column->addWidget(draftsBox_);
    column->addStretch(1);
    scroll->setWidget(content);
    scroll->setMinimumWidth(kContentWidth + 24);
    outer->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    confirm_ = buttons->addButton(
        editing ? QStringLiteral("Mettre a jour") : QStringLiteral("Enregistrer"),
        QDialogButtonBox::AcceptRole);
    confirm_->setDefault(true);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Tested again here so that accept() cannot run with a blank name, whichever way the
        // button box reports acceptance.
        if (confirm_->isEnabled()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(name_, &QLineEdit::textChanged, this, [this] { updateConfirm(); });
    connect(addField_, &QPushButton::clicked, this, [this] {
        // A new draft starts as an unnamed text field and is left out of the result if it never
        // gets a name. Rebuilding directly is fine here, since this button lies outside draftsBox_
        // and survives it.
        drafts_.push_back(ContourBankFieldDraft{});
        rebuildDrafts();
    });

    // The entry is only read during construction; no pointer to it is kept, so it need not outlive
    // this call.
    if (editing) {
        name_->setText(initialEntry->name);
        reference_->setText(initialEntry->reference);
        description_->setPlainText(initialEntry->description);
        for (const ContourBankCustomField& field : initialEntry->customFields) {
            drafts_.push_back(ContourBankFieldDraft::fromField(field));
        }
    } else {
        // Blankness is judged on the trimmed suggestion, but the suggestion is shown as given;
        // metadata() trims it later.
        name_->setText(suggestedName.trimmed().isEmpty() ? kNewEntryName : suggestedName);
    }
    // Needed even without drafts, because this is where the hint's visibility is set.
    rebuildDrafts();
    // An empty name set on an empty field emits no textChanged, so the button's state has to be
    // set once by hand.
    updateConfirm();
    name_->setFocus();
    resize(kContentWidth + 48, 520);
}

std::optional<ContourBankEntryMetadata> ContourBankEntryDialog::ask(
    int shapeCount, const ContourBankEntry* initialEntry, const QString& suggestedName,
    QWidget* parent) {
    ContourBankEntryDialog dialog(shapeCount, initialEntry, suggestedName, parent);
    // exec() blocks until the dialog closes, and the widgets still hold their values afterwards,
    // so the metadata can be read before the dialog is destroyed.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.metadata();
}

// Does not check the name. Only the disabled confirm button ensures a non-empty one, so a direct
// call on an open dialog can return a blank name.
ContourBankEntryMetadata ContourBankEntryDialog::metadata() const {
    return ContourBankEntryMetadata{name_->text().trimmed(), reference_->text().trimmed(),
                                    description_->toPlainText().trimmed(),
                                    buildCustomFieldsFromDrafts(drafts_)};
}

void ContourBankEntryDialog::updateConfirm() {
    confirm_->setEnabled(!name_->text().trimmed().isEmpty());
}

void ContourBankEntryDialog::rebuildDrafts() {
    // takeAt hands over the layout item but not the widget it refers to, so both are deleted.
    // Deleting a card also deletes its controls and ends their connections, and with them the
    // handlers bound to old indexes.
    while (QLayoutItem* item = draftsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The pointers kept here refer to the controls just deleted, so they must go before the new
    // cards are added.
    controls_.clear();
    hint_->setVisible(drafts_.empty());
    for (std::size_t index = 0; index < drafts_.size(); ++index) {
        const ContourBankFieldDraft& draft = drafts_[index];
        auto* card = new QFrame(draftsBox_);
        card->setObjectName(QStringLiteral("fieldDraft"));
        // The selector names the card itself, so its background and rounding do not spread to the
        // controls inside.
        card->setStyleSheet(
            QStringLiteral("#fieldDraft { background: #F1F3F5; border-radius: 8px; }"));
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(8);

        DraftControls c{};
        auto* form = new QFormLayout();
        form->setContentsMargins(0, 0, 0, 0);
        auto* nameRow = new QHBoxLayout();
        c.name = labelledField(QStringLiteral("Nom du champ"), card);
        c.name->setText(draft.name);
        nameRow->addWidget(c.name, 1);
        c.remove = new QPushButton(materialIcon(QStringLiteral("delete")), QString(), card);
        c.remove->setFlat(true);
        c.remove->setToolTip(QStringLiteral("Supprimer le champ"));
        nameRow->addWidget(c.remove);
        form->addRow(QStringLiteral("Nom du champ"), nameRow);

        c.type = new QComboBox(card);
        for (ContourBankFieldType type : kTypes) {
            c.type->addItem(typeLabel(type), static_cast<int>(type));
        }
        // Looked up by the stored enum value rather than by position, so the order of kTypes can
        // change without selecting the wrong item.
        c.type->setCurrentIndex(c.type->findData(static_cast<int>(draft.type)));
        form->addRow(QStringLiteral("Type"), c.type);

        c.text = labelledField(QStringLiteral("Valeur"), card);
        c.text->setText(draft.textValue);
        c.number = labelledField(QStringLiteral("Valeur numerique"), card);
        c.number->setText(draft.numberValue);
        c.number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        c.checkbox = new QCheckBox(QStringLiteral("Coche"), card);
        c.checkbox->setChecked(draft.boolValue);
        form->addRow(QStringLiteral("Valeur"), c.text);
        form->addRow(QStringLiteral("Valeur numerique"), c.number);
        form->addRow(QString(), c.checkbox);
        layout->addLayout(form);
        // Only the value editor of the type is shown; the others keep what
        // was typed in them.
        const auto showType = [form, c](ContourBankFieldType type) {
            form->setRowVisible(c.text, type == ContourBankFieldType::text);
            form->setRowVisible(c.number, type == ContourBankFieldType::number);
            form->setRowVisible(c.checkbox, type == ContourBankFieldType::checkbox);
        };
        showType(draft.type);

        // Connected after the controls were filled, so filling them does not write back into the
        // drafts. The handlers keep the index rather than the draft reference, since adding to
        // drafts_ may move its storage.
        connect(c.name, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { drafts_[index].name = text; });
        connect(c.text, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { drafts_[index].textValue = text; });
        connect(c.number, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { drafts_[index].numberValue = text; });
        connect(c.checkbox, &QCheckBox::toggled, this,
                [this, index](bool on) { drafts_[index].boolValue = on; });
        connect(c.type, &QComboBox::currentIndexChanged, this, [this, index, c, showType](int) {
            const auto type = static_cast<ContourBankFieldType>(c.type->currentData().toInt());
            // Only the type changes; the values of the other types stay in the draft and return
            // when their type is chosen again.
            drafts_[index].type = type;
            showType(type);
        });
        // Removing rebuilds the list, which deletes this very button: leave
        // the click handler first.
        connect(
            c.remove, &QPushButton::clicked, this,
            [this, index] {
                // The later drafts move down one place: after removing index 1 of three, the
                // former index 2 is index 1. The rebuild binds the handlers to the new positions.
                drafts_.erase(drafts_.begin() + static_cast<std::ptrdiff_t>(index));
                rebuildDrafts();
            },
            Qt::QueuedConnection);
        draftsLayout_->addWidget(card);
        controls_.push_back(c);
    }
}

}  // namespace quarv
