/*
 * Drives the new folder dialog through its name field, by button state and by the Return key, to
 * show that a blank name is refused.
 */
#include "ui/dialogs/contour_bank_folder_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quarv {
namespace {

TEST(ContourBankFolderDialogTest, CreatesOnlyWithANameAndTrimsIt) {
    ContourBankFolderDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nouveau dossier"));
    EXPECT_FALSE(dialog.createButton()->isEnabled());

    dialog.nameField()->setText(QStringLiteral("   "));
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    // Rejected is also the result of a dialog not yet closed, so this shows that Return did not
    // accept the blank name.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.createButton()->isEnabled());

    dialog.nameField()->setText(QStringLiteral("  Moules/Bas "));
    EXPECT_TRUE(dialog.createButton()->isEnabled());
    QTest::keyClick(dialog.nameField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only the outer spaces go; the slash inside stays.
    EXPECT_EQ(dialog.folderName(), QStringLiteral("Moules/Bas"));
}

}  // namespace
}  // namespace quarv
