/*
 * Exercises the modal dialogs behind QtFlowDialogs and checks their titles, texts, buttons and
 * returned answers. A call that opens such a dialog blocks until it closes, so a test first queues
 * its reaction with answerNextDialog and then makes the call; the queued function inspects the
 * dialog and clicks a button, and the call returns the value for that button. Two tests build
 * GcodeResponsibilityDialog directly and work it through its accessors. The translator given to
 * the constructor picks French or English, though several dialogs stay French even under
 * english().
 */
#include "page/flow_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/clipped_texts.h"

namespace quarv {
namespace {

// Runs `answer` on the modal dialog as soon as the event loop shows it.
void answerNextDialog(std::function<void(QWidget*)> answer) {
    // The zero-delay timer can fire only from a running event loop, here the nested one of the
    // modal dialog, so this has to be called before the blocking call it answers. It is
    // single-shot: each further dialog needs its own call.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* dialog = QApplication::activeModalWidget();
        // A failed ASSERT returns from this lambda only; the test function itself carries on.
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Compares the whole label, case included, and returns the first match, or nullptr when no button
// carries that text. Callers click the result at once, so a changed label ends the test there.
QAbstractButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

QStringList labelTexts(QWidget* dialog) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

// The translator receives both wordings and returns one: this one keeps the first, french,
// argument and english() the second.
QtFlowDialogs::Translate french() {
    return [](const QString& fr, const QString&) { return fr; };
}
QtFlowDialogs::Translate english() {
    return [](const QString&, const QString& en) { return en; };
}

// The acknowledgement is longer than the notice is wide: it wraps rather
// than being cut off, and a click on its second line ticks the box.
TEST(FlowDialogs, NoticeShowsTheAcknowledgementWholeAndItsTextTicksIt) {
    GcodeResponsibilityDialog dialog;
    // Showing the dialog activates its layout, which the clipping check, the box's size and the
    // click position below depend on.
    dialog.show();
    EXPECT_EQ(testing::clippedTexts(dialog).join(u'\n').toStdString(), "");
    QCheckBox* box = dialog.acknowledgement();
    EXPECT_LE(box->width(), GcodeResponsibilityDialog::kContentWidth);
    // Mid-width and 4 pixels above the bottom edge, the point falls on the last wrapped line of
    // text, away from the tick mark itself.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 4));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(dialog.continueButton()->isEnabled());
}

TEST(FlowDialogs, NoticeEnablesContinueOnlyWhileTicked) {
    GcodeResponsibilityDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Validation avant export GCode");
    EXPECT_FALSE(dialog.acknowledgement()->isChecked());
    EXPECT_EQ(dialog.acknowledgement()->text(),
              "J'ai pris connaissance de cet avertissement et j'accepte de verifier le GCode "
              "avant execution.");
    EXPECT_EQ(dialog.cancelButton()->text(), "Annuler");
    EXPECT_EQ(dialog.continueButton()->text(), "Continuer l'export");
    EXPECT_FALSE(dialog.continueButton()->isEnabled());
    // Ticked and then unticked, because the button has to follow the box in both directions and
    // not just unlock once.
    dialog.acknowledgement()->setChecked(true);
    EXPECT_TRUE(dialog.continueButton()->isEnabled());
    dialog.acknowledgement()->setChecked(false);
    EXPECT_FALSE(dialog.continueButton()->isEnabled());

    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // Asserted rather than expected, since the indexing below needs three labels.
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(),
              "Un programme GCode doit toujours etre controle avant d'etre execute sur une "
              "machine.");
    EXPECT_TRUE(labels[0]->font().bold());
    EXPECT_TRUE(labels[1]->text().startsWith("Ne faites jamais une confiance aveugle"));
    EXPECT_TRUE(labels[2]->text().endsWith("perte de production ou blessure."));
    for (const QLabel* label : labels) {
        // The dialog is not shown in this test, so the labels must have this width before any
        // display.
        EXPECT_EQ(label->width(), GcodeResponsibilityDialog::kContentWidth);
    }
}

TEST(FlowDialogs, NoticeAnswersTrueOnlyAfterTickingAndContinuing) {
    QtFlowDialogs dialogs(nullptr, french());
    answerNextDialog([](QWidget* dialog) { buttonNamed(dialog, "Annuler")->click(); });
    EXPECT_FALSE(dialogs.confirmGcodeResponsibility());
    answerNextDialog([](QWidget* dialog) {
        // The cast confirms which dialog is open and gives access to its box and button without
        // searching by text.
        auto* notice = dynamic_cast<GcodeResponsibilityDialog*>(dialog);
        ASSERT_NE(notice, nullptr);
        // Unticked again at every opening.
        EXPECT_FALSE(notice->acknowledgement()->isChecked());
        // The tick has to come first: click() does nothing on a disabled button, and the dialog
        // would then stay open with the call still blocked.
        notice->acknowledgement()->click();
        notice->continueButton()->click();
    });
    EXPECT_TRUE(dialogs.confirmGcodeResponsibility());
}

TEST(FlowDialogs, ToolChoiceGivesSplitSingleOrNothing) {
    QtFlowDialogs dialogs(nullptr, english());
    struct Case {
        QString button;
        // Three outcomes: true for one program per tool, false for a single program, and no value
        // for a cancelled question.
        std::optional<bool> answer;
    };
    for (const Case& c : std::vector<Case>{{"Un programme par outil", true},
                                           {"Programme unique", false},
                                           {"Annuler", std::nullopt}}) {
        answerNextDialog([c](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Export GCode multi-outils");
            EXPECT_TRUE(labelTexts(dialog).contains(
                "3 outils differents detectes. Voulez-vous un seul programme GCode ou un "
                "programme par outil ?"));
            buttonNamed(dialog, c.button)->click();
        });
        // The argument is the tool count, and it reappears in the text checked above: 3 gives "3
        // outils differents".
        EXPECT_EQ(dialogs.askGcodeToolSplit(3), c.answer) << c.button.toStdString();
    }
}

TEST(FlowDialogs, CloseDialogSpeaksTheInterfaceLanguage) {
    QtFlowDialogs dialogs(nullptr, english());
    // The flag passed to askProjectClose selects the message: true gives the unsaved-changes text
    // here, false the text without changes in the second half. Titles and button labels go through
    // the translator too.
    answerNextDialog([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Quit Quarv?");
        EXPECT_TRUE(labelTexts(dialog).contains(
            "This project has unsaved changes. You can quit without saving, or save the project "
            "before closing Quarv."));
        buttonNamed(dialog, "Save and quit")->click();
    });
    EXPECT_EQ(dialogs.askProjectClose(true), ProjectCloseAction::save);

    QtFlowDialogs frenchDialogs(nullptr, french());
    answerNextDialog([](QWidget* dialog) {
        EXPECT_TRUE(labelTexts(dialog).contains(
            "Aucune modification non enregistree n a ete detectee. Vous pouvez quitter sans "
            "enregistrer, ou enregistrer une copie du projet avant de fermer Quarv."));
        buttonNamed(dialog, "Quitter sans enregistrer")->click();
    });
    EXPECT_EQ(frenchDialogs.askProjectClose(false), ProjectCloseAction::discard);
}

TEST(FlowDialogs, ReplacingQuestionsAreFrenchOnly) {
    struct Case {
        QString title;
        QString text;
        // A pointer to member lets one loop run both questions, which take no argument and return
        // a plain bool.
        bool (QtFlowDialogs::*ask)();
    };
    const Case cases[] = {
        {"Nouveau projet", "Creer un nouveau projet va effacer les formes courantes. Continuer ?",
         &QtFlowDialogs::confirmNewProject},
        {"Ouvrir un projet",
         "Ouvrir un projet va remplacer les formes courantes et leurs modifications non "
         "enregistrees. Continuer ?",
         &QtFlowDialogs::confirmOpenProject},
    };
    QtFlowDialogs dialogs(nullptr, english());
    for (const Case& c : cases) {
        for (const auto& [button, answer] :
             std::vector<std::pair<QString, bool>>{{"Continuer", true}, {"Annuler", false}}) {
            // The init-capture copies the button text, as a structured binding could not be
            // captured by name before C++20. The reference to c is enough because the timer fires
            // during the call below, within the same iteration.
            answerNextDialog([&c, button = button](QWidget* dialog) {
                EXPECT_EQ(dialog->windowTitle(), c.title);
                EXPECT_TRUE(labelTexts(dialog).contains(c.text));
                buttonNamed(dialog, button)->click();
            });
            EXPECT_EQ((dialogs.*c.ask)(), answer);
        }
    }
}

TEST(FlowDialogs, ToolpathErrorsAreListedApartAndClosedByOk) {
    QtFlowDialogs dialogs(nullptr, english());
    answerNextDialog([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Trajectoires non calculées");
        // The two messages are joined with an empty line between them, inside a single label.
        EXPECT_TRUE(labelTexts(dialog).contains("Cadre: trop petit\n\nTexte: invalide"));
        EXPECT_EQ(dialog->findChildren<QAbstractButton*>().size(), 1);
        buttonNamed(dialog, "OK")->click();
    });
    dialogs.showToolpathErrors({"Cadre: trop petit", "Texte: invalide"});
    // Once the call has returned, no modal dialog may be left to block the window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quarv
