#include "ui/dialogs/tutorial_admin_code_dialog.h"

#include <gtest/gtest.h>

#include <QTest>

namespace quarv {
namespace {

const Translate french = [](const QString& fr, const QString&) { return fr; };
const Translate english = [](const QString&, const QString& en) { return en; };

struct AdminCodeDialog : ::testing::Test {
    const TutorialAdminCodeVerifier verifier{hashTutorialAdminCode("4821")};
    void SetUp() override { TutorialAdminCodeDialog::resetFailures(); }
    void TearDown() override { TutorialAdminCodeDialog::resetFailures(); }
};

TEST_F(AdminCodeDialog, TellsWhyACodeIsRefused) {
    struct Case {
        const char* typed;
        const Translate* tr;
        const char* error;
    };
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

TEST_F(AdminCodeDialog, TakesFourDigitsOnlyHiddenAndEnterSubmits) {
    TutorialAdminCodeDialog dialog(french, verifier);
    dialog.show();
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
    dialog.codeField()->setText("4821x");
    EXPECT_EQ(dialog.errorLabel()->text(), "Le code doit contenir exactement 4 chiffres.");
    dialog.cancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AdminCodeDialog, RepeatedWrongCodesMakeItWait) {
    TutorialAdminCodeDialog dialog(french, verifier);
    for (int i = 0; i < 2; ++i) {
        dialog.codeField()->setText("0000");
        dialog.submit();
        EXPECT_TRUE(dialog.unlockButton()->isEnabled()) << "after wrong code " << i + 1;
    }
    dialog.codeField()->setText("0000");
    dialog.submit();
    EXPECT_EQ(TutorialAdminCodeDialog::failuresInARow(), 3);
    EXPECT_FALSE(dialog.unlockButton()->isEnabled());
    // While it waits even the right code is not taken.
    dialog.codeField()->setText("4821");
    dialog.submit();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    for (int waited = 0; waited < 3000 && !dialog.unlockButton()->isEnabled(); waited += 50) {
        QTest::qWait(50);
    }
    ASSERT_TRUE(dialog.unlockButton()->isEnabled());
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(TutorialAdminCodeDialog::failuresInARow(), 0);
}

}  // namespace
}  // namespace quarv
