#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "contour_bank/contour_bank.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quarv {

// What the entry dialog gives back: the name (trimmed, never empty), the
// reference and description (trimmed) and the custom fields.
struct ContourBankEntryMetadata {
    QString name;
    QString reference;
    QString description;
    std::vector<ContourBankCustomField> customFields;
};

// One custom field while it is being edited: the texts as typed and the
// type and flag. Values typed for another type are kept.
struct ContourBankFieldDraft {
    QString name{};
    ContourBankFieldType type = ContourBankFieldType::text;
    QString textValue{};
    QString numberValue{};
    bool boolValue = false;

    // The number is shown as the shortest plain decimal that reads back to
    // it, with ".0" for whole numbers (12 as "12.0", 2.5 as "2.5", 1e6 as
    // "1000000.0", never in exponent form).
    static ContourBankFieldDraft fromField(const ContourBankCustomField& field);
};

// The fields of the drafts, in order: a draft without a (trimmed) name is
// dropped; texts are trimmed; a number with "," read as "." and 0 when
// empty or unreadable.
std::vector<ContourBankCustomField> buildCustomFieldsFromDrafts(
    const std::vector<ContourBankFieldDraft>& drafts);

// The modal dialog that names a new bank entry or edits one: name,
// reference, description and the custom fields. French only.
class ContourBankEntryDialog : public QDialog {
  public:
    static constexpr int kContentWidth = 520;

    // `initialEntry` edits that entry; without it a new entry is named,
    // proposed as `suggestedName` ("Nouveau trace" when blank).
    ContourBankEntryDialog(int shapeCount, const ContourBankEntry* initialEntry,
                           const QString& suggestedName, QWidget* parent = nullptr);

    // Runs the dialog; nothing when it was cancelled or dismissed.
    static std::optional<ContourBankEntryMetadata> ask(int shapeCount,
                                                       const ContourBankEntry* initialEntry,
                                                       const QString& suggestedName,
                                                       QWidget* parent);

    // The values as they stand (also for tests).
    ContourBankEntryMetadata metadata() const;

    QLineEdit* nameField() const { return name_; }
    QLineEdit* referenceField() const { return reference_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QPushButton* addFieldButton() const { return addField_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* hint() const { return hint_; }
    const std::vector<ContourBankFieldDraft>& drafts() const { return drafts_; }

    // The controls of one pending field, in order.
    struct DraftControls {
        QLineEdit* name;
        QPushButton* remove;
        QComboBox* type;
        QLineEdit* text;
        QLineEdit* number;
        QCheckBox* checkbox;
    };
    const std::vector<DraftControls>& draftControls() const { return controls_; }

  private:
    void rebuildDrafts();
    void updateConfirm();

    QLineEdit* name_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPushButton* addField_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* draftsBox_ = nullptr;
    QVBoxLayout* draftsLayout_ = nullptr;
    std::vector<ContourBankFieldDraft> drafts_;
    std::vector<DraftControls> controls_;
};

}  // namespace quarv
