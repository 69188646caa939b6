/*
 * Types into the dialog's fields and reads back the result, its text, the copy button and the
 * clipboard, all of which follow each edit at once. The first argument chooses between the French
 * and the English text, so each test fixes one language for its expectations.
 */
#include "ui/dialogs/axis_orthogonality_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quarv {
namespace {

TEST(AxisOrthogonalityDialog, FollowsTheFieldsAndCopiesTheCommand) {
    QString snack;
    AxisOrthogonalityCalibrationDialog dialog(
        [](const QString&, const QString& english) { return english; }, QSizeF(600, 400),
        [&snack](const QString& text) { snack = text; });
    ASSERT_TRUE(dialog.result());
    EXPECT_TRUE(dialog.resultText()->text().contains("M556 S100.000 X0.00000"));
    EXPECT_TRUE(dialog.resultText()->text().contains("Estimated XY angle: obtuse"));

    // One more than the default 40, over a side of 140 mm: atan(1 / 140) = 0.40925 degrees. The
    // command gives the same ratio per 100 mm, 100 / 140 = 0.71429, positive once the switch is
    // clicked.
    dialog.field(6)->setText("41");  // P4 X
    EXPECT_TRUE(dialog.resultText()->text().contains("Angle error: -0.40925 deg"));
    EXPECT_TRUE(dialog.resultText()->text().contains("Estimated XY angle: acute"));
    dialog.invertSwitch()->click();
    dialog.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "M556 S100.000 X0.71429");
    EXPECT_EQ(snack, "Command copied: M556 S100.000 X0.71429");

    dialog.field(9)->setText("20");  // the X side no longer than the bracket's thickness
    EXPECT_FALSE(dialog.result());
    EXPECT_FALSE(dialog.copyButton()->isEnabled());
    EXPECT_TRUE(dialog.resultText()->text().startsWith("Enter valid values"));
    // A decimal comma is accepted, and 20.5 is just long enough.
    dialog.field(9)->setText("20,5");
    EXPECT_TRUE(dialog.result());
}

TEST(AxisOrthogonalityDialog, WarnsAboveFiveDegreesOnly) {
    AxisOrthogonalityCalibrationDialog dialog(
        [](const QString& french, const QString&) { return french; }, QSizeF(600, 400));
    const QString warning = "Attention: correction importante.";
    // P4 at 5 degrees beyond square: tan(5 deg) * 140 = 12.2484 mm.
    dialog.field(6)->setText("27.7516");
    EXPECT_NEAR(dialog.result()->angleErrorDeg, 5, 1e-4);
    EXPECT_FALSE(dialog.resultText()->text().contains(warning)) << dialog.result()->angleErrorDeg;
    dialog.field(6)->setText("27");
    EXPECT_TRUE(dialog.resultText()->text().contains(warning));
}

}  // namespace
}  // namespace quarv
