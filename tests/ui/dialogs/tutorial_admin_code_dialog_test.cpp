/*
 * Checks the dialog that asks for the four-digit code before tutorials can be edited. A fixture
 * holds a verifier made from the hash of 4821, and each test passes it to a dialog together with a
 * language. Submitting first demands four digits and then the right code; a failure puts its
 * reason in the error label and leaves the dialog open for another try. Texts, key input and
 * repeated wrong codes are covered as well.
 */
#include "ui/dialogs/tutorial_admin_code_dialog.h"

#include <gtest/gtest.h>

#include <QTest>

#include "support/clipped_texts.h"

namespace quarv {
namespace {

// A Translate receives both wordings and returns one, so these two fix the dialog's language for a
// test.
const Translate french = [](const QString& fr, const QString&) { return fr; };
const Translate english = [](const QString&, const QString& en) { return en; };

struct AdminCodeDialog : ::testing::Test {
    // The verifier is const and shared by the dialogs of a test, while each test gets a fixture of
    // its own.
    const TutorialAdminCodeVerifier verifier{hashTutorialAdminCode("4821")};
};

TEST_F(AdminCodeDialog, TellsWhyACodeIsRefused) {
    struct Case {
        const char* typed;
        const Translate* tr;
        const char* error;
    };
    // "123" fails on its length and "1234" only on the comparison with 4821, so the two reasons
    // are told apart, each in both languages.
    const Case cases[] = {
        {"123", &french, "Le code doit contenir exactement 4 chiffres."},
        {"123", &english, "The code must contain exactly 4 digits."},
        {"1234", &french, "Code incorrect."},
        {"1234", &english, "Incorrect code."},
    };
    for (const Case& c : cases) {
        TutorialAdminCodeDialog dialog(*c.tr, verifier);
        dialog.codeField()->setText(c.typed);
        dialog.unlockButton()->click();
        EXPECT_EQ(dialog.errorLabel()->text(), c.error) << c.typed;
        EXPECT_FALSE(dialog.isHidden() && dialog.result() == QDialog::Accepted);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
}

// The dialog on show keeps every text whole and within 360 pixels, in both
// languages, before and after an error line comes.
TEST_F(AdminCodeDialog, ShowsItsTextsWholeWithinItsWidth) {
    for (const Translate* tr : {&french, &english}) {
        TutorialAdminCodeDialog dialog(*tr, verifier);
        dialog.show();
        EXPECT_EQ(testing::clippedTexts(dialog).join(u'\n').toStdString(), "");
        EXPECT_LE(dialog.width(), 360);
        // Two digits are enough to be refused and bring up the error line, which takes room the
        // dialog did not need before.
        QTest::keyClicks(dialog.codeField(), "12");
        QTest::keyClick(dialog.codeField(), Qt::Key_Return);
        // Without a visible error line the second look for cut texts would only repeat the first,
        // so the test stops here.
        ASSERT_TRUE(dialog.errorLabel()->isVisible());
        EXPECT_EQ(testing::clippedTexts(dialog).join(u'\n').toStdString(), "")
            << "with the error line";
        EXPECT_LE(dialog.width(), 360);
    }
}

TEST_F(AdminCodeDialog, TakesFourDigitsOnlyHiddenAndEnterSubmits) {
    TutorialAdminCodeDialog dialog(french, verifier);
    dialog.show();
    // The field keeps 4, 8, 2 and 1, skips the letter and the dash, and has no room for the three
    // nines. What remains is the right code.
    QTest::keyClicks(dialog.codeField(), "48a2-1999");
    EXPECT_EQ(dialog.codeField()->text(), "4821") << "letters and a fifth digit are refused";
    EXPECT_EQ(dialog.codeField()->echoMode(), QLineEdit::Password);
    QTest::keyClick(dialog.codeField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AdminCodeDialog, CancelRefusesAndTheErrorStaysUntilTheNextSubmission) {
    TutorialAdminCodeDialog dialog(french, verifier);
    dialog.codeField()->setText("12");
    dialog.submit();
    // Changing the text does not clear the error; only another submission would.
    dialog.codeField()->setText("4821x");
    EXPECT_EQ(dialog.errorLabel()->text(), "Le code doit contenir exactement 4 chiffres.");
    dialog.cancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AdminCodeDialog, WrongCodesNeverHoldBackTheRightOne) {
    // Wrong codes in an earlier opening count for nothing in a later one.
    {
        // This dialog is gone before the next one opens, but both use the same verifier, so a
        // count of failures kept there would show up below.
        TutorialAdminCodeDialog earlier(french, verifier);
        for (int i = 0; i < 5; ++i) {
            earlier.codeField()->setText("0000");
            earlier.submit();
        }
    }
    TutorialAdminCodeDialog dialog(french, verifier);
    dialog.show();
    for (int i = 0; i < 6; ++i) {
        dialog.codeField()->setText("0000");
        QTest::keyClick(dialog.codeField(), Qt::Key_Return);
        EXPECT_EQ(dialog.errorLabel()->text(), "Code incorrect.") << "wrong code " << i + 1;
        // After each failure the button stays enabled and the field writable: there is no lock
        // after a number of tries.
        EXPECT_TRUE(dialog.unlockButton()->isEnabled());
        EXPECT_FALSE(dialog.codeField()->isReadOnly());
    }
    // The field is emptied first, as leftover digits would take up the four places and keep the
    // new ones out.
    dialog.codeField()->clear();
    QTest::keyClicks(dialog.codeField(), "4821");
    QTest::keyClick(dialog.codeField(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "the right code is taken at once";
}

}  // namespace
}  // namespace quarv
