/*
 * Checks the editor of a single tutorial: its step cards, the choice of a guided target,
 * validation, and the ways to leave it. The editor starts from a tutorial or from nothing, and
 * result() is filled only when Apply accepts the form. Moving a step or picking a target can
 * change the cards, so the tests fetch them again from cards() afterwards. ShownEditor puts the
 * editor on screen for the tests that need focus, real keys and the question about lost changes.
 */
#include "ui/dialogs/tutorial_editor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "ui/dialogs/modal_driver.h"

namespace quarv {
namespace {

const Translate french = [](const QString& fr, const QString&) { return fr; };
const Translate english = [](const QString&, const QString& en) { return en; };

// Step titles and bodies all differ, so a moved step can be recognised. Only the last step has a
// target, which shows whether the target travels with it.
Tutorial threeSteps() {
    Tutorial tutorial;
    tutorial.id = "t";
    tutorial.title = "Trois";
    for (const char* title : {"Un", "Deux", "Trois"}) {
        TutorialStep step;
        step.title = title;
        step.body = QStringLiteral("Corps ") + title;
        tutorial.steps.push_back(step);
    }
    tutorial.steps[2].guideTarget = GuidedTutorialTarget::addText;
    return tutorial;
}

TEST(TutorialEditorDialog, StepButtonsFollowThePosition) {
    TutorialEditorDialog single(french, std::nullopt);
    ASSERT_EQ(single.cards().size(), 1u);
    // The only step cannot be deleted, so a tutorial always keeps at least one.
    EXPECT_FALSE(single.cards()[0]->deleteButton()->isEnabled());
    EXPECT_EQ(single.windowTitle(), "Ajouter un didacticiel");

    TutorialEditorDialog editor(french, threeSteps());
    EXPECT_EQ(editor.windowTitle(), "Modifier le didacticiel");
    const auto& cards = editor.cards();
    ASSERT_EQ(cards.size(), 3u);
    // The first step cannot go up and the last cannot go down; with three steps, every one of them
    // may be deleted.
    EXPECT_FALSE(cards[0]->moveUpButton()->isEnabled());
    EXPECT_TRUE(cards[0]->moveDownButton()->isEnabled());
    EXPECT_FALSE(cards[2]->moveDownButton()->isEnabled());
    EXPECT_TRUE(cards[2]->deleteButton()->isEnabled());

    cards[2]->moveUpButton()->click();
    ASSERT_EQ(editor.cards().size(), 3u);
    // The third step is now at index 1, and its title, body and target must have moved together.
    EXPECT_EQ(editor.cards()[1]->titleField()->text(), "Trois");
    EXPECT_EQ(editor.cards()[1]->bodyField()->toPlainText(), "Corps Trois");
    EXPECT_EQ(editor.cards()[1]->picker()->targetBox()->currentText(), "Ajouter texte");
}

TEST(TutorialEditorDialog, PickingAFamilyChoosesItsFirstTargetAndLocation) {
    TutorialEditorDialog editor(english, threeSteps());
    StepEditorCard* card = editor.cards()[0];
    EXPECT_FALSE(card->locationField()->isEnabled());
    QComboBox* family = card->picker()->familyBox();
    EXPECT_EQ(family->currentText(), "No target");
    EXPECT_FALSE(card->picker()->targetBox()->isEnabled());

    family->setCurrentIndex(family->findText("Inspector - Machining"));
    // setCurrentIndex alone does not send activated, the signal for a choice made by the user, so
    // it is emitted here.
    emit family->activated(family->currentIndex());
    // The card is fetched again because the test must not rely on the old pointer still being
    // valid after a pick.
    card = editor.cards()[0];
    EXPECT_EQ(card->picker()->familyBox()->currentText(), "Inspector - Machining");
    EXPECT_EQ(card->picker()->targetBox()->currentText(), "Machining tab");
    EXPECT_TRUE(card->locationField()->isEnabled());
    // Choosing the family also picks its first target, and that target fills in the location text.
    EXPECT_EQ(card->locationField()->text(), "Right panel > Inspector > Machining tab.");

    family = card->picker()->familyBox();
    // Index 0 is the entry without a target. Going back to it empties the location and disables
    // the field, so no location is left without a target.
    family->setCurrentIndex(0);
    emit family->activated(0);
    card = editor.cards()[0];
    EXPECT_TRUE(card->locationField()->text().isEmpty());
    EXPECT_FALSE(card->locationField()->isEnabled());
}

TEST(TutorialEditorDialog, ApplyValidatesAndReturnsTheTutorial) {
    TutorialEditorDialog editor(french, threeSteps());
    // A title made of spaces counts as missing, and the same goes for the body of a step further
    // down.
    editor.titleField()->setText("   ");
    editor.applyButton()->click();
    EXPECT_EQ(editor.errorLabel()->text(), "Le titre est obligatoire.");
    EXPECT_FALSE(editor.result());

    editor.titleField()->setText("Bon");
    editor.cards()[1]->bodyField()->setPlainText("   ");
    editor.applyButton()->click();
    EXPECT_EQ(editor.errorLabel()->text(), "Chaque etape doit avoir un titre et une description.");

    editor.cards()[1]->bodyField()->setPlainText("Corps");
    // The points are read line by line: the empty line is dropped and the spaces around b are
    // trimmed, which leaves {"a", "b"}.
    editor.cards()[1]->pointsField()->setPlainText("a\n\n  b ");
    editor.applyButton()->click();
    ASSERT_TRUE(editor.result());
    EXPECT_EQ(editor.result()->title, "Bon");
    EXPECT_EQ(editor.result()->steps[1].points, QStringList({"a", "b"}));
    // The id is not edited here and must come back as it was, so that the result still stands for
    // the same tutorial.
    EXPECT_EQ(editor.result()->id, "t");
}

TEST(TutorialEditorDialog, UnknownIconShowsNoEntryAndCancelReturnsNothing) {
    Tutorial tutorial = threeSteps();
    // No entry of the icon list matches this key, so the box shows none of its 11 entries instead
    // of falling back to the first.
    tutorial.setIconKey("star");
    TutorialEditorDialog editor(french, tutorial);
    EXPECT_EQ(editor.iconBox()->currentIndex(), -1);
    EXPECT_EQ(editor.iconBox()->count(), 11);
    editor.titleField()->setText("Autre");
    editor.cancelButton()->click();
    EXPECT_FALSE(editor.result());
    EXPECT_EQ(editor.result(), std::nullopt);
}

// The editor shown as the tutorials dialog shows it, with its ways out.
struct ShownEditor {
    TutorialEditorDialog editor{french, threeSteps()};

    ShownEditor() {
        editor.show();
        // Keys are sent to the focus widget, and a window has to be active for its fields to get
        // the focus properly.
        QApplication::setActiveWindow(&editor);
    }
    // The button is found by its French tooltip, which fits because the editor is built with
    // french. It returns null if there is none, so a test checks it before clicking.
    QToolButton* closeButton() const {
        for (QToolButton* button : editor.findChildren<QToolButton*>()) {
            if (button->toolTip() == "Fermer") {
                return button;
            }
        }
        return nullptr;
    }
    // Escape in the field being typed in, the close button of the header and
    // the window's own close.
    std::vector<std::pair<const char*, std::function<void()>>> waysOut() {
        // The functions capture this and may be called only while the ShownEditor lives. One test
        // picks them by index from 0 to 2, so its loop has to match the length of this list.
        return {
            {"Escape", [this] { QTest::keyClick(editor.focusWidget(), Qt::Key_Escape); }},
            {"close button", [this] { QTest::mouseClick(closeButton(), Qt::LeftButton); }},
            {"window close", [this] { editor.close(); }},
        };
    }
    void typeTitle(const QString& text) {
        QLineEdit* title = editor.titleField();
        QTest::mouseClick(title, Qt::LeftButton);
        // The old title is selected so that the keys replace it instead of being added to it.
        title->selectAll();
        QTest::keyClicks(title, text);
    }
};

TEST(TutorialEditorDialog, WaysOutAskBeforeTypedChangesAreDropped) {
    ShownEditor shown;
    TutorialEditorDialog& editor = shown.editor;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ASSERT_NE(shown.closeButton(), nullptr);
    shown.typeTitle("Premiers pas XYZ");
    // Without a recorded change the ways out would close the editor at once, and the loop below
    // would have no question to answer.
    ASSERT_TRUE(editor.hasChanges());

    // Enter (the default button) and Escape in the question keep the work.
    for (const auto& [name, leave] : shown.waysOut()) {
        for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(keyInQuestion(leave, answer),
                      "Le didacticiel a ete modifie. Continuer sans valider ?");
            EXPECT_TRUE(editor.isVisible()) << "answered with key " << answer;
            EXPECT_EQ(editor.titleField()->text(), "Premiers pas XYZ");
        }
    }

    // "Continuer" drops the work: the editor closes with nothing.
    whenModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::AcceptRole) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    QTest::keyClick(editor.titleField(), Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.result(), std::nullopt);
}

TEST(TutorialEditorDialog, WithoutChangesOrByCancelAndApplyItClosesWithoutAQuestion) {
    // Each way out closes the editor, so every round needs a new one.
    for (std::size_t way = 0; way < 3; ++way) {
        ShownEditor shown;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.editor));
        // Text typed and taken back again is no change.
        shown.typeTitle("Autre");
        // "Trois" is the title the tutorial started with. Changes are judged by comparing the
        // contents, not by whether a key was pressed.
        shown.typeTitle("Trois");
        const auto [name, leave] = shown.waysOut()[way];
        EXPECT_FALSE(opensAModal(&shown.editor, leave)) << name;
        EXPECT_FALSE(shown.editor.isVisible()) << name;
    }
    struct Case {
        const char* name;
        bool apply;
    };
    // Both buttons state clearly what happens to the work, so neither asks: "Annuler" drops the
    // typed title and "Valider" returns it.
    for (const Case& c : {Case{"Annuler", false}, Case{"Valider", true}}) {
        ShownEditor shown;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.editor));
        shown.typeTitle("Premiers pas XYZ");
        QPushButton* button = c.apply ? shown.editor.applyButton() : shown.editor.cancelButton();
        EXPECT_FALSE(opensAModal(&shown.editor,
                                 [button] { QTest::mouseClick(button, Qt::LeftButton); }))
            << c.name;
        EXPECT_FALSE(shown.editor.isVisible()) << c.name;
        EXPECT_EQ(shown.editor.result().has_value(), c.apply) << c.name;
        if (c.apply) {
            EXPECT_EQ(shown.editor.result()->title, "Premiers pas XYZ");
        }
    }
}

}  // namespace
}  // namespace quarv
