/*
 * Checks the tutorials dialog and its library: unlocking with the code, adding, editing and
 * deleting, starting a tour, and loading and saving .qtuto files. The fixture gives each test its
 * own folder, settings file and canned answers for the file choosers. Code request, editor and
 * questions are modal, so a test sets up their answers first and then triggers the action that
 * opens them. After that it reads the dialog's state, the labels, or the file on disk.
 */
#include "ui/dialogs/tutorials_dialog.h"

#include <gtest/gtest.h>

#include <QDir>

#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "file_bytes.h"
#include "tutorials/builtin_tutorials.h"
#include "ui/dialogs/modal_driver.h"
#include "ui/dialogs/tutorial_admin_code_dialog.h"
#include "ui/dialogs/tutorial_editor_dialog.h"
#include "utils/json_text.h"

namespace quarv {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

const Translate french = [](const QString& fr, const QString&) { return fr; };
const Translate english = [](const QString&, const QString& en) { return en; };

constexpr char kCode[] = "4821";

struct TutorialsDialogTest : ::testing::Test {
    // The folder is declared before the settings, whose file lies in it; members are built in this
    // order and destroyed in reverse.
    QTemporaryDir dir;
    QSettings settings{dir.filePath("prefs.ini"), QSettings::IniFormat};
    // These two stand for what the user picks in the open and save file choosers; left unset,
    // nothing is picked. They are read at the moment the dialog asks, so a test can change them
    // between two calls.
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    // Counts the code dialogs that were really answered, which shows whether an action asked for
    // the code again.
    int codeRequests = 0;

    void SetUp() override {
        // The preference names a file that does not exist yet, so a first load has to create it
        // unless the test writes one beforehand.
        settings.setValue(kTutorialLibraryPathPreference, dir.filePath("active.qtuto"));
    }

    // Every call acts as a new opening of the dialog, with the same settings and folder but a
    // fresh lock. The resource path names a file that no test creates, so the library starts from
    // the built-in tutorials. The services capture the fixture, which must outlive the dialog.
    std::unique_ptr<TutorialsDialog> make(const Translate& tr = french) {
        TutorialsDialogServices services{
            tr,
            &settings,
            TutorialAdminCodeVerifier(hashTutorialAdminCode(kCode)),
            dir.filePath("no-resource.qtuto"),
            [this] { return openAnswer; },
            [this](const QString&) { return saveAnswer; },
        };
        return std::make_unique<TutorialsDialog>(std::move(services));
    }

    // The next code request is answered with `code` (Cancel when empty).
    void answerCode(const QString& code) {
        // The code is captured by copy, since the handler runs later, when the action under test
        // opens the dialog.
        whenModal<TutorialAdminCodeDialog>([this, code](TutorialAdminCodeDialog* d) {
            ++codeRequests;
            if (code.isEmpty()) {
                d->cancelButton()->click();
            } else {
                d->codeField()->setText(code);
                d->unlockButton()->click();
            }
        });
    }
    // The next question is answered with its confirming button or Cancel.
    static std::shared_ptr<bool> answerQuestion(bool confirm, QString* text = nullptr) {
        // The returned flag lets a test check that the question really came up, as the one about
        // Start does.
        return whenModal<QMessageBox>([confirm, text](QMessageBox* box) {
            if (text) {
                *text = box->text();
            }
            for (QAbstractButton* b : box->buttons()) {
                // With confirm set, the first button with the accept role is clicked; without it,
                // the first button with another role, which is the way to cancel.
                if ((box->buttonRole(b) == QMessageBox::AcceptRole) == confirm) {
                    b->click();
                    return;
                }
            }
        });
    }
    // The action must end by closing the editor, because the call that opened it waits until then.
    static void answerEditor(std::function<void(TutorialEditorDialog*)> act) {
        whenModal<TutorialEditorDialog>(std::move(act));
    }
};

TEST_F(TutorialsDialogTest, CodeIsAskedOncePerOpening) {
    auto dialog = make();
    dialog->loadInitialLibrary();
    EXPECT_FALSE(dialog->isAdminUnlocked());
    EXPECT_EQ(dialog->lockIcon()->accessibleName(), "Edition des didacticiels verrouillee");

    // Both answers are prepared before the one call that needs them: the code dialog comes first,
    // and the editor opens only once the code is accepted.
    answerCode(kCode);
    answerEditor([](TutorialEditorDialog* e) { e->cancelButton()->click(); });
    dialog->editSelectedTutorial();
    EXPECT_EQ(codeRequests, 1) << "Edit asks for the code before the editor";
    EXPECT_TRUE(dialog->isAdminUnlocked());
    EXPECT_EQ(dialog->lockIcon()->accessibleName(), "Edition des didacticiels deverrouillee");
    EXPECT_FALSE(dialog->isDirty()) << "a cancelled editor changes nothing";

    answerQuestion(true);
    dialog->deleteSelectedTutorial();
    // The library already has a path from the first load, so this save writes there without asking
    // for a name.
    dialog->saveLibrary(false);
    EXPECT_EQ(codeRequests, 1) << "Delete and Save do not ask again";
    EXPECT_FALSE(dialog->isDirty());

    auto reopened = make();
    answerCode(QString());
    reopened->newLibrary();
    EXPECT_EQ(codeRequests, 2) << "a new opening starts locked";
    EXPECT_FALSE(reopened->isAdminUnlocked());
    // This second dialog has not loaded the saved file, from which one tutorial was deleted; it
    // still holds the eight built-in ones.
    EXPECT_EQ(reopened->tutorials().size(), 8u) << "a refused code leaves the library as it was";
}

TEST_F(TutorialsDialogTest, NewGivesAnEmptyUnsavedLibrary) {
    auto dialog = make();
    answerCode(kCode);
    dialog->newLibrary();
    EXPECT_TRUE(dialog->tutorials().empty());
    EXPECT_TRUE(dialog->isDirty());
    // A new library has no path, so it cannot overwrite the file that was open before.
    EXPECT_FALSE(dialog->libraryPath());
    EXPECT_EQ(dialog->libraryLabel()->toolTip(), "Bibliotheque .qtuto non sauvegardee *");
    EXPECT_FALSE(dialog->button("edit")->isEnabled());
    EXPECT_FALSE(dialog->button("delete")->isEnabled());
    EXPECT_TRUE(dialog->button("add")->isEnabled());
    // The hints for an empty library are plain labels somewhere inside the two areas, so all label
    // texts are collected and searched.
    const auto labels = [](QWidget* w) {
        QStringList texts;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            texts << l->text();
        }
        return texts;
    };
    EXPECT_TRUE(labels(dialog->listArea()).contains("Aucun didacticiel dans cette bibliotheque."));
    EXPECT_TRUE(labels(dialog->contentArea()).contains("Aucun didacticiel selectionne"));

    // Add still works.
    answerEditor([](TutorialEditorDialog* e) {
        e->titleField()->setText("Mon cours");
        e->cards().front()->bodyField()->setPlainText("Corps");
        e->applyButton()->click();
    });
    // No code is prepared here: newLibrary has already unlocked this dialog.
    dialog->addTutorial();
    ASSERT_EQ(dialog->tutorials().size(), 1u);
    EXPECT_EQ(dialog->tutorials().front().title, "Mon cours");
    EXPECT_EQ(dialog->selectedIndex(), 0);
}

TEST_F(TutorialsDialogTest, DeletingKeepsASensibleSelection) {
    auto dialog = make();
    answerCode(kCode);
    dialog->newLibrary();
    for (const char* title : {"Un", "Deux", "Trois"}) {
        answerEditor([title](TutorialEditorDialog* e) {
            e->titleField()->setText(title);
            e->cards().front()->bodyField()->setPlainText("Corps");
            e->applyButton()->click();
        });
        // Each added tutorial becomes the selected one, which leaves the selection on index 2
        // after three rounds.
        dialog->addTutorial();
    }
    ASSERT_EQ(dialog->selectedIndex(), 2);
    QString question;
    answerQuestion(true, &question);
    dialog->deleteSelectedTutorial();
    EXPECT_EQ(question, "Supprimer \"Trois\" de la bibliotheque courante ?");
    // Index 2 no longer exists once the last of three is deleted, so the selection moves back to
    // 1.
    EXPECT_EQ(dialog->selectedIndex(), 1) << "the new last one";

    answerQuestion(false);
    dialog->deleteSelectedTutorial();
    EXPECT_EQ(dialog->tutorials().size(), 2u) << "Cancel deletes nothing";

    // From the first of two, one deletion leaves the other tutorial in place and the next one
    // empties the list.
    dialog->select(0);
    answerQuestion(true);
    dialog->deleteSelectedTutorial();
    answerQuestion(true);
    dialog->deleteSelectedTutorial();
    EXPECT_TRUE(dialog->tutorials().empty());
    // The index rests at 0 even with no tutorial left, so it must not be used without checking
    // that the list has entries.
    EXPECT_EQ(dialog->selectedIndex(), 0);
}

TEST_F(TutorialsDialogTest, StartNeedsGuidedStepsAndAsksAboutUnsavedChanges) {
    auto dialog = make(english);
    const std::vector<Tutorial> builtIns = buildTutorials(english);
    // The button is looked up at each use, so that no pointer is kept across a change of selection
    // or an edit.
    const auto start = [&] { return dialog->findChild<QPushButton*>("startTutorial"); };
    dialog->select(7);  // foam_3d: no guided steps
    EXPECT_EQ(dialog->tutorials()[7].id, "foam_3d");
    EXPECT_FALSE(start()->isEnabled());
    dialog->select(1);  // basic
    ASSERT_TRUE(start()->isEnabled());

    // An unsaved change: Start asks, Cancel stays.
    answerCode(kCode);
    // Only the title is changed. The tour's first target and its three steps, checked at the end,
    // must come through the edit intact.
    answerEditor([](TutorialEditorDialog* e) {
        e->titleField()->setText("Le basic, revu");
        e->applyButton()->click();
    });
    dialog->editSelectedTutorial();
    ASSERT_TRUE(dialog->isDirty());
    auto asked = answerQuestion(false);
    start()->click();
    // The flag proves that the question was asked; an empty result alone could also mean that
    // Start did nothing.
    EXPECT_TRUE(*asked);
    EXPECT_FALSE(dialog->result());
    answerQuestion(true);
    start()->click();
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->title, "Le basic, revu") << "started as edited";
    EXPECT_EQ(dialog->result()->steps.front().target, GuidedTutorialTarget::importFile);
    EXPECT_EQ(dialog->result()->steps.size(), 3u);
}

TEST_F(TutorialsDialogTest, EscapeAndCloseAskBeforeDroppingUnsavedChanges) {
    auto dialog = make();
    dialog->show();
    answerCode(kCode);
    // Only the body is filled in. The editor requires titles too, so the fact that Apply accepts
    // this shows that a new tutorial comes with titles already set.
    answerEditor([](TutorialEditorDialog* e) {
        e->cards().front()->bodyField()->setPlainText("Corps");
        e->applyButton()->click();
    });
    QTest::mouseClick(dialog->button("add"), Qt::LeftButton);
    ASSERT_TRUE(dialog->isDirty());
    // The star at the end of the tooltip is the visible sign of unsaved changes.
    ASSERT_TRUE(dialog->libraryLabel()->toolTip().endsWith(" *"));
    QToolButton* close = nullptr;
    for (QToolButton* b : dialog->findChildren<QToolButton*>()) {
        if (b->toolTip() == "Fermer") {
            close = b;
        }
    }
    ASSERT_TRUE(close);

    // Escape and the close button ask; Enter (the default button) and
    // Escape in the question keep the work.
    const std::function<void()> leave[] = {
        [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); },
        [&] { QTest::mouseClick(close, Qt::LeftButton); },
    };
    // Two ways out with two keys each: in all four rounds the dialog must stay open and the change
    // unsaved but kept.
    for (const auto& attempt : leave) {
        for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            EXPECT_EQ(
                keyInQuestion(attempt, answer),
                "La bibliotheque de didacticiels a ete modifiee. Continuer sans sauvegarder ?");
            EXPECT_TRUE(dialog->isVisible()) << "answered with key " << answer;
            EXPECT_TRUE(dialog->isDirty());
        }
    }

    answerQuestion(true);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "\"Continuer\" drops the changes";
    EXPECT_FALSE(dialog->result());

    // Without changes Escape closes at once.
    auto clean = make();
    clean->show();
    EXPECT_FALSE(keyOpensAModal(clean.get(), Qt::Key_Escape));
    EXPECT_FALSE(clean->isVisible());
}

// Escape in the editor of one tutorial asks before the typed title is lost;
// the default answer keeps it, and Apply then brings it into the library.
TEST_F(TutorialsDialogTest, EditorKeepsATypedTitlePastEscape) {
    auto dialog = make();
    dialog->loadInitialLibrary();
    dialog->show();
    answerCode(kCode);
    // The handler runs inside the click on the edit button, so it records what it sees and the
    // checks follow afterwards. The empty and false starting values make them fail if the handler
    // did not run.
    QString heading;
    QString asked;
    bool openAfterEscape = false;
    bool clickBesideKeptIt = false;
    answerEditor([&](TutorialEditorDialog* e) {
        heading = e->windowTitle();
        QLineEdit* title = e->titleField();
        QTest::mouseClick(title, Qt::LeftButton);
        title->selectAll();
        QTest::keyClicks(title, "Premiers pas XYZ");
        // A click beside the editor, on the tutorials dialog, does not reach
        // through it.
        clickBesideKeptIt =
            !opensAModal(e,
                         [e] {
                             // The click goes straight to the window of the tutorials dialog, near
                             // its top left corner. It must neither raise a question nor close the
                             // editor or change the title.
                             QWindow* beside = e->parentWidget()->windowHandle();
                             QTest::mouseClick(beside, Qt::LeftButton, {}, QPoint(8, 8));
                         }) &&
            e->isVisible() && title->text() == "Premiers pas XYZ";
        // The question opens on top of the editor, so two modal dialogs are nested here. Return
        // picks the default answer, which stays in the editor.
        asked = keyInQuestion([title] { QTest::keyClick(title, Qt::Key_Escape); }, Qt::Key_Return);
        openAfterEscape = e->isVisible() && title->text() == "Premiers pas XYZ";
        QTest::mouseClick(e->applyButton(), Qt::LeftButton);
    });
    // This click returns only after the handler has applied and closed the editor.
    QTest::mouseClick(dialog->button("edit"), Qt::LeftButton);
    EXPECT_EQ(heading, "Modifier le didacticiel");
    EXPECT_EQ(asked, "Le didacticiel a ete modifie. Continuer sans valider ?");
    EXPECT_TRUE(clickBesideKeptIt);
    EXPECT_TRUE(openAfterEscape);
    ASSERT_FALSE(dialog->tutorials().empty());
    EXPECT_EQ(dialog->tutorials()[0].title, "Premiers pas XYZ");
    EXPECT_TRUE(dialog->isDirty());
}

// The first built-in tutorial has two steps without targets and four
// separate guided steps. Its title changed in the editor and the library
// saved, the file holds the guided tour as it was. "Enregistrer projet"
// chosen for the second step makes the steps' targets the tour, which the
// editor says; the four guided steps stay in the file, and play again once
// the target is taken off.
TEST_F(TutorialsDialogTest, EditingATutorialKeepsItsGuidedTourInTheSavedFile) {
    auto dialog = make();
    dialog->loadInitialLibrary();
    dialog->show();
    const QString active = dir.filePath("active.qtuto");
    // The file is read again on each call, so the comparisons are about what was saved and not
    // what the dialog holds in memory.
    const auto firstTutorial = [&] { return parseJsonText(readFileBytes(active))["tutorials"][0]; };
    // The first load has just written the built-in tutorials to this file, which gives the state
    // to compare with.
    const Json before = firstTutorial();
    ASSERT_EQ(before["steps"].size(), 2u);
    ASSERT_EQ(before["guidedSteps"].size(), 4u);

    answerCode(kCode);
    answerEditor([](TutorialEditorDialog* e) {
        QLineEdit* title = e->titleField();
        QTest::mouseClick(title, Qt::LeftButton);
        QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(title, "Premiers pas, revus");
        QTest::mouseClick(e->applyButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->button("edit"), Qt::LeftButton);
    QTest::mouseClick(dialog->button("save"), Qt::LeftButton);
    // The whole tutorial is compared with only its title replaced, so any other field lost or
    // altered by the edit would show.
    Json expected = before;
    expected["title"] = "Premiers pas, revus";
    EXPECT_EQ(firstTutorial(), expected);

    // The second step's target family: one key down from "Aucune cible";
    // then its element, down to "Enregistrer projet".
    QString notice;
    answerEditor([&notice](TutorialEditorDialog* e) {
        EXPECT_TRUE(e->guidedTourNotice()->isHidden());
        QComboBox* family = e->cards()[1]->picker()->familyBox();
        family->setFocus();
        QTest::keyClick(family, Qt::Key_Down);
        QComboBox* element = e->cards()[1]->picker()->targetBox();
        element->setFocus();
        // Keys move down one entry at a time. The second condition stops at the last entry, so a
        // missing name ends in a failed check and not an endless loop. The box is fetched again
        // after each key, as a change of target may replace it.
        while (element->currentText() != "Enregistrer projet" &&
               element->currentIndex() + 1 < element->count()) {
            QTest::keyClick(element, Qt::Key_Down);
            element = e->cards()[1]->picker()->targetBox();
        }
        // The notice is recorded only when it can be seen; hidden, it leaves an empty text that
        // fails the comparison below.
        notice = e->guidedTourNotice()->isVisible() ? e->guidedTourNotice()->text() : QString();
        QTest::mouseClick(e->applyButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->button("edit"), Qt::LeftButton);
    QTest::mouseClick(dialog->button("save"), Qt::LeftButton);
    EXPECT_EQ(notice,
              "Les cibles des etapes remplacent la visite guidee enregistree (4 etapes guidees) : "
              "elle reste dans le fichier et revient quand aucune etape n'a de cible.");
    const Json after = firstTutorial();
    EXPECT_EQ(after["steps"][0]["guideTarget"], nullptr);
    EXPECT_EQ(after["steps"][1]["guideTarget"], "saveProject");
    EXPECT_EQ(after["guidedSteps"], before["guidedSteps"]);
    // The second step is the only one with a target, so the tour shrinks from four steps to this
    // one and takes its title from it.
    ASSERT_EQ(dialog->tutorials()[0].effectiveGuidedSteps().size(), 1u);
    EXPECT_EQ(dialog->tutorials()[0].effectiveGuidedSteps()[0].title,
              QString::fromStdString(before["steps"][1]["title"].get<std::string>()));

    // The family back to "Aucune cible": the stored tour plays again.
    answerEditor([](TutorialEditorDialog* e) {
        QComboBox* family = e->cards()[1]->picker()->familyBox();
        family->setFocus();
        // One key up undoes the one key down of the earlier edit and returns to the first entry,
        // which has no target.
        QTest::keyClick(family, Qt::Key_Up);
        EXPECT_TRUE(e->guidedTourNotice()->isHidden());
        QTest::mouseClick(e->applyButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->button("edit"), Qt::LeftButton);
    QTest::mouseClick(dialog->button("save"), Qt::LeftButton);
    // The file must equal the version from before the target was chosen, so neither the target nor
    // its location may leave a trace.
    EXPECT_EQ(firstTutorial(), expected);
    EXPECT_EQ(dialog->tutorials()[0].effectiveGuidedSteps().size(), 4u);
}

// The label that shows `text`: it must show it as typed, not as markup.
void expectShownAsTyped(QWidget* root, const QString& text) {
    // Without a tag the check would prove little, since Qt's automatic format shows such a text as
    // plain anyway. A failed assertion only leaves this function, and the test goes on with the
    // next text.
    ASSERT_TRUE(Qt::mightBeRichText(text)) << "the fixture needs a tag: " << text.toStdString();
    QLabel* shown = nullptr;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text) {
            shown = label;
        }
    }
    ASSERT_TRUE(shown) << "no label shows " << text.toStdString();
    // The format is checked and not the look: only PlainText keeps QLabel from reading the tags as
    // markup.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText) << text.toStdString();
}

TEST_F(TutorialsDialogTest, TextsWithTagsAreShownAsTyped) {
    Tutorial tutorial;
    tutorial.id = "tags";
    tutorial.title = "Cours <b>gras</b>";
    tutorial.summary = "Resume <i>";
    TutorialStep step;
    step.title = "Etape <u>";
    step.body = "Corps<br>suite";
    step.points = {"Point <a>"};
    step.note = "<s>Note</s>";
    step.guideTarget = GuidedTutorialTarget::importFile;
    step.guideLocation = "Barre <i> du haut";
    tutorial.steps = {step};
    // The file name has a tag as well, because the dialog shows the name of the library in a
    // label.
    writeTutorialLibraryFile(dir.filePath("<b>.qtuto"), {tutorial});
    // This replaces the path from SetUp and has to come before the load, which reads it.
    settings.setValue(kTutorialLibraryPathPreference, dir.filePath("<b>.qtuto"));

    auto dialog = make();
    dialog->loadInitialLibrary();
    ASSERT_EQ(dialog->tutorials().size(), 1u);
    expectShownAsTyped(dialog->listArea(), "Cours <b>gras</b>");
    expectShownAsTyped(dialog->listArea(), "Resume <i>");
    // The last text is put together from the target's name and the location, so a tag in the
    // location must stay plain inside the longer line too.
    for (const QString& text :
         {QString("Cours <b>gras</b>"), QString("Resume <i>"), QString("Etape <u>"),
          QString("Corps<br>suite"), QString("Point <a>"), QString("<s>Note</s>"),
          "Cible guidee: " + targetLabel(GuidedTutorialTarget::importFile, french) +
              " - Barre <i> du haut"}) {
        expectShownAsTyped(dialog->contentArea(), text);
    }
    expectShownAsTyped(dialog.get(), "<b>.qtuto");
}

TEST_F(TutorialsDialogTest, OneStepCountsWithThePluralWord) {
    auto dialog = make();
    answerCode(kCode);
    dialog->newLibrary();
    answerEditor([](TutorialEditorDialog* e) {
        // The editor of a new tutorial opens with a single card, so filling in its body gives a
        // tutorial of one step.
        e->cards().front()->bodyField()->setPlainText("Corps");
        e->applyButton()->click();
    });
    dialog->addTutorial();
    QStringList texts;
    for (QLabel* l : dialog->contentArea()->findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_TRUE(texts.contains("1 etapes"));
}

// A library that cannot be written (a folder holds its name) stays unsaved,
// and the message says why.
TEST_F(TutorialsDialogTest, AFailedSaveSaysWhy) {
    auto dialog = make(english);
    answerCode(kCode);
    dialog->newLibrary();
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.qtuto"));
    // The name is given without an extension. The dialog adds .qtuto, and the save then meets the
    // folder created above.
    saveAnswer = dir.filePath("taken");
    // False means no new name is demanded, but a library without a path has to ask for one all the
    // same.
    dialog->saveLibrary(false);
    EXPECT_EQ(dialog->messageBar()->text(), "Unable to save tutorials: Not a regular file");
    // A failed save must not adopt the path, or the label would name a file that was not written.
    EXPECT_FALSE(dialog->libraryPath());
    EXPECT_EQ(dialog->libraryLabel()->toolTip(), "Unsaved .qtuto library *");
}

TEST_F(TutorialsDialogTest, FirstLoadCreatesTheActiveFileAndOpenAndSaveRoundTrip) {
    auto dialog = make(english);
    dialog->loadInitialLibrary();
    const QString active = dir.filePath("active.qtuto");
    ASSERT_TRUE(QFile::exists(active)) << "the built-ins seed a missing file";
    EXPECT_EQ(dialog->libraryPath(), active);
    EXPECT_EQ(dialog->tutorials().front().title, "Getting started");
    EXPECT_FALSE(dialog->isDirty());

    answerCode(kCode);
    saveAnswer = dir.filePath("copy");
    // True asks for a name although the library already has a path. The answer "copy" becomes
    // copy.qtuto.
    dialog->saveLibrary(true);
    EXPECT_EQ(dialog->libraryPath(), dir.filePath("copy.qtuto"));
    EXPECT_EQ(dialog->messageBar()->text(), ".qtuto file saved.");
    // The preference follows the save, so the next opening loads the copy and no longer
    // active.qtuto.
    EXPECT_EQ(settings.value(kTutorialLibraryPathPreference).toString(),
              dir.filePath("copy.qtuto"));
    // The bytes are compared, not the parsed contents: saving an unchanged library again must give
    // the same file.
    const QByteArray first = readFileBytes(dir.filePath("copy.qtuto"));
    dialog->saveLibrary(false);
    EXPECT_EQ(readFileBytes(dir.filePath("copy.qtuto")), first) << "the same text after two saves";

    openAnswer = active;
    dialog->openLibrary();
    EXPECT_EQ(dialog->libraryPath(), active);
    EXPECT_EQ(dialog->messageBar()->text(), ".qtuto file loaded.");
    ASSERT_TRUE(writeFileBytes(dir.filePath("bad.qtuto"), "{ not json"));
    openAnswer = dir.filePath("bad.qtuto");
    dialog->openLibrary();
    EXPECT_EQ(dialog->messageBar()->text(), "Unable to load this tutorial file.");
    // The failed load leaves the previous library and its path in place, so a later save still
    // goes to the file that was open.
    EXPECT_EQ(dialog->libraryPath(), active);
}

TEST_F(TutorialsDialogTest, InvalidActiveFileIsLeftUntouched) {
    const QString active = dir.filePath("active.qtuto");
    // The file exists but cannot be parsed. It must not be treated like a missing one, which would
    // be filled with the built-in tutorials.
    ASSERT_TRUE(writeFileBytes(active, "[{ broken"));
    auto dialog = make();
    dialog->loadInitialLibrary();
    EXPECT_EQ(dialog->messageBar()->text(), "Impossible de charger le fichier .qtuto actif.");
    EXPECT_EQ(dialog->tutorials().size(), 8u) << "the built-in list stays";
    // With no path taken over, a plain save does not write over the broken file, and its contents
    // stay there to be repaired.
    EXPECT_FALSE(dialog->libraryPath());
    EXPECT_EQ(readFileBytes(active), "[{ broken");
}

TEST_F(TutorialsDialogTest, FirstLoadYieldsToAChangeMadeBeforeIt) {
    auto dialog = make();
    answerCode(kCode);
    dialog->newLibrary();
    // The load comes after the user has already started an empty library. It must do nothing, or
    // the built-in tutorials would replace that work.
    dialog->loadInitialLibrary();
    EXPECT_TRUE(dialog->tutorials().empty());
    EXPECT_FALSE(dialog->libraryPath());
}

}  // namespace
}  // namespace quarv
