/*
 * Checks the small dialogs that edit one cell of the tool library: a number, a name, and the
 * question before a removal. For numbers, ToolLibraryDialog::numberSpec turns a column and a
 * preset into the interval, title and decimals that ToolNumberDialog works with. A confirmed entry
 * ends up in value(), and a refused one leaves it empty with a message. The removal question
 * blocks its caller, so its answer is set up with whenModal beforehand.
 */
#include "ui/dialogs/tool_value_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ui/dialogs/modal_driver.h"
#include "ui/dialogs/question_box.h"
#include "ui/dialogs/tool_library_dialog.h"

namespace quarv {
namespace {

// A default ToolPreset counts as milling: numberSpec gives its speed the interval 1 .. 300000,
// where the laser gets 0 .. 100.
ToolPreset milling() {
    return ToolPreset{};
}

ToolPreset laser() {
    ToolPreset preset;
    preset.kind = ToolType::laser;
    return preset;
}

TEST(ToolNumberDialogTest, AcceptsValuesInsideTheCellIntervalAndNamesItOtherwise) {
    using C = ToolLibraryDialog::Column;
    struct Case {
        C column;
        ToolPreset preset;
        const char* typed;
        std::optional<double> accepted;
        const char* message;
    };
    // The speed column comes with both kinds, because its interval depends on the preset and not
    // on the column alone. "nan" is listed since it must be refused like any other text that is no
    // usable number.
    const Case cases[] = {
        {C::passDepthColumn, milling(), "1,5", 1.5, ""},
        {C::passDepthColumn, milling(), "0", std::nullopt,
         "Valeur invalide. Intervalle: 0.01 .. 1000.00"},
        {C::feedColumn, milling(), "0", std::nullopt, "Valeur invalide. Intervalle: 1 .. 300000"},
        {C::speedColumn, laser(), "100", 100, ""},
        {C::speedColumn, laser(), "101", std::nullopt, "Valeur invalide. Intervalle: 0 .. 100"},
        {C::speedColumn, milling(), "abc", std::nullopt,
         "Valeur invalide. Intervalle: 1 .. 300000"},
        {C::overlapColumn, milling(), "95", 95, ""},
        {C::diameterColumn, milling(), "nan", std::nullopt,
         "Valeur invalide. Intervalle: 0.01 .. 10000.00"},
    };
    for (const Case& c : cases) {
        const auto spec = ToolLibraryDialog::numberSpec(c.column, c.preset);
        // numberSpec gives nothing for a cell that cannot be edited, so this is checked before the
        // value is used.
        ASSERT_TRUE(spec);
        ToolNumberDialog dialog(*spec, 3);
        dialog.field()->setText(QString::fromLatin1(c.typed));
        dialog.confirm();
        EXPECT_EQ(dialog.value(), c.accepted) << c.typed;
        // Rejected is also what a QDialog reports before it is closed, so a refused entry simply
        // leaves it at that.
        EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        // The dialog is not shown here, and isVisible would be false for any label in it.
        // isVisibleTo asks whether the message would appear if the dialog were shown.
        EXPECT_EQ(dialog.message()->isVisibleTo(&dialog) ? dialog.message()->text() : QString(),
                  QString::fromLatin1(c.message));
    }
}

TEST(ToolNumberDialogTest, OpensWithTheValueInTheCellDecimals) {
    const auto spec = ToolLibraryDialog::numberSpec(ToolLibraryDialog::overlapColumn, milling());
    ToolNumberDialog dialog(*spec, 30);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Recouvrement outil"));
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("30.0"));
    // A laser has no plunge rate, so that cell has no interval and no dialog to open.
    EXPECT_FALSE(ToolLibraryDialog::numberSpec(ToolLibraryDialog::plungeColumn, laser()));
}

TEST(ToolNumberDialogTest, AnUntouchedValueKeepsItsFullPrecision) {
    using C = ToolLibraryDialog::Column;
    struct Case {
        C column;
        double current;
        const char* shown;
    };
    // In the last row the field shows 0.1235 but the value must come back as 0.123456. Reading the
    // text again on Return would lose the last decimals.
    const Case cases[] = {
        {C::diameterColumn, 3.175, "3.175"},      {C::passDepthColumn, 0.125, "0.125"},
        {C::diameterColumn, 6, "6.00"},           {C::feedColumn, 812.5, "812.5"},
        {C::passDepthColumn, 0.123456, "0.1235"},
    };
    for (const Case& c : cases) {
        ToolNumberDialog dialog(*ToolLibraryDialog::numberSpec(c.column, milling()), c.current);
        dialog.show();
        EXPECT_EQ(dialog.field()->text(), QString::fromLatin1(c.shown)) << c.current;
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        EXPECT_EQ(dialog.value(), c.current) << c.shown;
    }
}

TEST(ToolNameDialogTest, TrimsTheNameAndRefusesAnEmptyOne) {
    ToolNameDialog dialog(QStringLiteral("Fraise 6"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nom de l'outil"));
    // Spaces alone are trimmed to nothing and so count as empty. The same dialog must then accept
    // a proper name.
    dialog.field()->setText(QStringLiteral("   "));
    dialog.confirm();
    EXPECT_FALSE(dialog.value());
    EXPECT_EQ(dialog.message()->text(), QStringLiteral("Valeur vide invalide."));
    dialog.field()->setText(QStringLiteral("  Fraise 3 "));
    dialog.confirm();
    EXPECT_EQ(dialog.value(), QStringLiteral("Fraise 3"));
}

// The confirmation of a removal is as wide as its title needs in the title
// bar, so that "Supprimer l'outil" is never cut; only "Supprimer" removes.
TEST(ToolPresetRemovalTest, ConfirmationKeepsItsWholeTitle) {
    for (const char* answer : {"Annuler", "Supprimer"}) {
        int width = 0;
        QString title;
        // The handler is set up first because confirmToolPresetRemoval returns only after the box
        // is answered. Width and title are taken before the click, while the box still exists.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            width = box->width();
            title = box->windowTitle();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QString::fromLatin1(answer)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
        });
        // Each answer gets its own round: "Supprimer" must give true and "Annuler" false.
        EXPECT_EQ(confirmToolPresetRemoval(nullptr, QStringLiteral("A")),
                  QString::fromLatin1(answer) == QStringLiteral("Supprimer"));
        EXPECT_EQ(title, QStringLiteral("Supprimer l'outil"));
        EXPECT_GE(width, widthForWholeTitle(title));
    }
}

}  // namespace
}  // namespace quarv
