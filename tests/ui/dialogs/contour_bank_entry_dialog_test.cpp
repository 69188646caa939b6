/*
 * Checks how contours are described when they are saved to the bank, first in the plain conversion
 * between stored custom fields and the drafts that hold them as editable text, then in the dialog
 * built on those drafts. The conversion tests need no widget. The dialog tests set the controls as
 * a user would and read the outcome back through metadata(), which gives the trimmed texts and the
 * converted fields. The dialogs are not put on screen, so visibility is asked relative to the
 * dialog.
 */
#include "ui/dialogs/contour_bank_entry_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quarv {
namespace {

using Type = ContourBankFieldType;

// A whole number keeps one decimal, so 12 becomes "12.0", and a very small one is written out
// without an exponent: -1.5e-5 becomes "-0.000015".
TEST(ContourBankFieldDraftTest, NumbersAreShownAsTheirShortestText) {
    struct Case {
        double value;
        const char* shown;
    };
    for (const Case& c :
         {Case{0, "0.0"}, Case{12, "12.0"}, Case{2.5, "2.5"}, Case{-3, "-3.0"}, Case{0.1, "0.1"},
          Case{1000000, "1000000.0"}, Case{0.0001, "0.0001"}, Case{-1.5e-5, "-0.000015"}}) {
        const ContourBankFieldDraft draft =
            ContourBankFieldDraft::fromField({.type = Type::number, .numberValue = c.value});
        EXPECT_EQ(draft.numberValue, QString::fromLatin1(c.shown)) << c.value;
    }
}

// Names and texts are trimmed, and a draft whose name is blank is dropped while the others keep
// their order. A decimal comma is accepted, so "1,5" gives 1.5. A number that is blank or
// unreadable, such as "abc", becomes 0 instead of losing the field.
TEST(ContourBankFieldDraftTest, FieldsAreBuiltFromTheDrafts) {
    const std::vector<ContourBankFieldDraft> drafts{
        {.name = " Epaisseur ", .type = Type::number, .numberValue = "1,5"},
        {.name = "Code", .type = Type::number, .textValue = " kept ", .numberValue = "abc"},
        {.name = "   ", .type = Type::text, .textValue = "dropped"},
        {.name = "Vide", .type = Type::number, .numberValue = "  "},
        {.name = "Valide", .type = Type::checkbox, .boolValue = true},
    };
    const std::vector<ContourBankCustomField> fields = buildCustomFieldsFromDrafts(drafts);
    const std::vector<ContourBankCustomField> expected{
        {.name = "Epaisseur", .type = Type::number, .numberValue = 1.5},
        {.name = "Code", .type = Type::number, .textValue = "kept", .numberValue = 0},
        {.name = "Vide", .type = Type::number, .numberValue = 0},
        {.name = "Valide", .type = Type::checkbox, .boolValue = true},
    };
    EXPECT_EQ(fields, expected);
}

TEST(ContourBankEntryDialogTest, NewEntryIsProposedUnderTheProjectName) {
    // A project name made of spaces counts as none, so the default name is proposed.
    ContourBankEntryDialog unnamed(3, nullptr, QStringLiteral("  "));
    EXPECT_EQ(unnamed.windowTitle(), QStringLiteral("Enregistrer dans la banque"));
    EXPECT_EQ(unnamed.nameField()->text(), QStringLiteral("Nouveau trace"));
    EXPECT_EQ(unnamed.confirmButton()->text(), QStringLiteral("Enregistrer"));
    // isVisibleTo() tells whether the hint would show if the dialog did; isVisible() would be
    // false here because the dialog is never shown.
    EXPECT_TRUE(unnamed.hint()->isVisibleTo(&unnamed));
    const QList<QLabel*> labels = unnamed.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("3 contour(s) seront enregistres.");
    }));

    ContourBankEntryDialog named(1, nullptr, QStringLiteral("plaque_A"));
    EXPECT_EQ(named.nameField()->text(), QStringLiteral("plaque_A"));
}

TEST(ContourBankEntryDialogTest, BlankNameCannotBeConfirmed) {
    ContourBankEntryDialog dialog(1, nullptr, QString());
    dialog.nameField()->setText(QStringLiteral("   "));
    // The button follows each change of the name: three spaces disable it, a name with spaces
    // around it enables it.
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.nameField()->setText(QStringLiteral("  Moule bas "));
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    dialog.referenceField()->setText(QStringLiteral(" R-2 "));
    dialog.descriptionField()->setPlainText(QStringLiteral("\n Pour le bac \n"));
    const ContourBankEntryMetadata metadata = dialog.metadata();
    EXPECT_EQ(metadata.name, QStringLiteral("Moule bas"));
    EXPECT_EQ(metadata.reference, QStringLiteral("R-2"));
    EXPECT_EQ(metadata.description, QStringLiteral("Pour le bac"));
}

TEST(ContourBankEntryDialogTest, EditingShowsTheFieldsAndKeepsThemUnchanged) {
    ContourBankEntry entry;
    entry.name = QStringLiteral("Gabarit");
    entry.customFields = {{.name = "Epaisseur", .type = Type::number, .numberValue = 12}};
    // Two empty shapes, to agree with the count of 2 given to the dialog.
    entry.shapes = {Json::object(), Json::object()};
    ContourBankEntryDialog dialog(2, &entry, QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modifier le trace"));
    EXPECT_EQ(dialog.confirmButton()->text(), QStringLiteral("Mettre a jour"));
    ASSERT_EQ(dialog.draftControls().size(), 1u);
    EXPECT_EQ(dialog.draftControls()[0].number->text(), QStringLiteral("12.0"));
    EXPECT_FALSE(dialog.hint()->isVisibleTo(&dialog));
    // The value goes from 12 to the text "12.0" and back to 12, so confirming without an edit
    // changes nothing.
    EXPECT_EQ(dialog.metadata().customFields, entry.customFields);
}

TEST(ContourBankEntryDialogTest, SwitchingTypesKeepsWhatWasTyped) {
    ContourBankEntryDialog dialog(1, nullptr, QString());
    dialog.addFieldButton()->click();
    ASSERT_EQ(dialog.draftControls().size(), 1u);
    // A copy of the set of control pointers, so that it does not depend on the dialog's list,
    // which shrinks when the field is removed below.
    const auto c = dialog.draftControls()[0];
    EXPECT_TRUE(c.text->isVisibleTo(&dialog));
    EXPECT_FALSE(c.number->isVisibleTo(&dialog));
    c.name->setText(QStringLiteral("Cote"));
    c.type->setCurrentIndex(c.type->findText(QStringLiteral("Chiffre")));
    EXPECT_TRUE(c.number->isVisibleTo(&dialog));
    c.number->setText(QStringLiteral("7,25"));
    c.type->setCurrentIndex(c.type->findText(QStringLiteral("Texte")));
    c.text->setText(QStringLiteral("sept"));
    c.type->setCurrentIndex(c.type->findText(QStringLiteral("Chiffre")));
    // The number typed before the change to text was only hidden, so it comes back exactly as
    // typed, comma included.
    EXPECT_EQ(c.number->text(), QStringLiteral("7,25"));
    // Both values are kept whatever the type: "sept" stays in textValue although the field is now
    // a number, and "7,25" is read as 7.25.
    const ContourBankCustomField expected{
        .name = "Cote", .type = Type::number, .textValue = "sept", .numberValue = 7.25};
    EXPECT_EQ(dialog.metadata().customFields, std::vector<ContourBankCustomField>{expected});

    // Removing the field leaves the list empty and the hint back.
    c.remove->click();
    // Lets work that the click may have queued run before the list is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.draftControls().empty());
    EXPECT_TRUE(dialog.metadata().customFields.empty());
    EXPECT_TRUE(dialog.hint()->isVisibleTo(&dialog));
}

TEST(ContourBankEntryDialogTest, CheckboxFieldTakesTheTick) {
    ContourBankEntryDialog dialog(1, nullptr, QString());
    dialog.addFieldButton()->click();
    const auto c = dialog.draftControls()[0];
    c.name->setText(QStringLiteral("Valide"));
    c.type->setCurrentIndex(c.type->findText(QStringLiteral("Case a cocher")));
    EXPECT_TRUE(c.checkbox->isVisibleTo(&dialog));
    EXPECT_EQ(c.checkbox->text(), QStringLiteral("Coche"));
    c.checkbox->setChecked(true);
    // Stops the test here if the field is absent, since the next lines index the list.
    ASSERT_EQ(dialog.metadata().customFields.size(), 1u);
    EXPECT_TRUE(dialog.metadata().customFields[0].boolValue);
    EXPECT_EQ(dialog.metadata().customFields[0].displayValue(), QStringLiteral("Oui"));
}

}  // namespace
}  // namespace quarv
