/*
 * Runs the guided tutorials on a live editor page and checks the highlighted hole, the step panel
 * and what follows the last step. The fixture puts a fake in place of the flow dialogs, so
 * openings and completions are recorded for the tests to read. A test starts a sequence through
 * page->tutorials(), calls settle() so that deferred work and scrolling finish, then reads the
 * overlay, which is null while no guide runs. The last test does without the fixture and drives
 * the real dialogs over a temporary preference file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "page_fixture.h"
#include "tutorials/builtin_tutorials.h"
#include "tutorials/guided_overlay_layout.h"
#include "ui/dialogs/guided_completion_dialog.h"
#include "ui/dialogs/modal_driver.h"
#include "ui/dialogs/tutorial_admin_code_dialog.h"
#include "ui/dialogs/tutorials_dialog.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

// Takes the second text of each pair, so tutorial titles come out in English while the page keeps
// its own language: the panel still reads "Etape 1/3".
const Translate english = [](const QString&, const QString& en) { return en; };

struct GuidedTutorial : PageFixture {
    // The tutorials dialog closes without a tutorial.
    testing::FakeFlowDialogs questions;
    // Both references alias the fake's own records, so a test reads the current values without
    // asking for them again.
    const int& dialogOpenings = questions.tutorialsAsked;
    const std::vector<std::optional<QString>>& completions = questions.completionsShown;

    void SetUp() override {
        // Set before the base SetUp(), which makes the page, so the fake is already in place by
        // then.
        flowDialogs = &questions;
        PageFixture::SetUp();
        // The checks compare rectangles in page coordinates, so the page needs a fixed size and a
        // finished layout before a guide starts.
        page->resize(1280, 800);
        page->show();
        settle();
    }

    // Lets the after-frame callbacks and the scrolling run their course.
    void settle() {
        // One pass is not enough, since a callback may queue another. The first six rounds let the
        // step begin its scrolling, the wait covers kScrollMs with 60 ms to spare, and the last
        // four rounds handle what the end of the scrolling queued.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
        QTest::qWait(GuidedTutorialOverlay::kScrollMs + 60);
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    GuidedTutorialOverlay* overlay() { return page->tutorials().overlay(); }
    // Reads through the overlay without a null check, so call it only while a guide runs.
    std::optional<QRect> highlight() { return overlay()->painter()->highlight(); }
    QRect buttonRect(std::string_view command) {
        QWidget* button = page->commandButton(command);
        return QRect(button->mapTo(page.get(), QPoint(0, 0)), button->size());
    }
    static GuidedTutorialSequence sequenceOf(const Tutorial& tutorial) {
        return GuidedTutorialSequence{tutorial.title, tutorial.effectiveGuidedSteps()};
    }
    // An unknown id gives a default Tutorial and no failure here, so a mistyped id only shows in
    // the caller's checks.
    static Tutorial builtIn(const char* id) {
        for (Tutorial& t : buildTutorials(english)) {
            if (t.id == id) {
                return t;
            }
        }
        return {};
    }
};

TEST_F(GuidedTutorial, TheTutorialsButtonOpensTheDialog) {
    QToolButton* button = page->commandButton("tutorials");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(dialogOpenings, 1);
    EXPECT_FALSE(overlay()) << "a dialog closed without a tutorial starts nothing";
}

TEST_F(GuidedTutorial, BasicStartsOnTheImportButton) {
    page->tutorials().startGuidedTutorial(sequenceOf(builtIn("basic")));
    settle();
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->stepIndex(), 0);
    // The counter starts at one and stepIndex() at zero, so index 0 of three steps reads 1/3.
    EXPECT_EQ(overlay()->panel()->counter()->text(), "Etape 1/3");
    EXPECT_EQ(overlay()->panel()->stepTitle()->text(), "Import the DXF");
    ASSERT_TRUE(highlight());
    EXPECT_EQ(*highlight(), buttonRect("import.drawing"));
    EXPECT_EQ(overlay()->panel()->geometry(),
              guidedPanelRect(QSizeF(page->size()), QRectF(*highlight())).toRect());
    EXPECT_EQ(overlay()->painter()->geometry(), page->rect());
    EXPECT_FALSE(overlay()->panel()->previousButton()->isEnabled());
    // Mouse events pass through the painter to the page below, so the highlighted control can
    // still be clicked although the painter covers the whole page.
    EXPECT_TRUE(overlay()->painter()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Every built-in guide, walked step by step on the live page: the page is
// put in the state the step expects, and the hole lies on the step's control.
TEST_F(GuidedTutorial, BuiltInGuidesFindTheirTargets) {
    // The target for the selected shape has a rectangle only while exactly one shape is selected,
    // and addRect() leaves its new shape selected.
    page->addRect();
    ASSERT_EQ(controller().view.selection.size(), 1u);
    int walked = 0;
    for (const Tutorial& tutorial : buildTutorials(english)) {
        const GuidedTutorialSequence sequence = sequenceOf(tutorial);
        // Only foam_3d may come without guided steps; another tutorial that loses its steps fails
        // here instead of being skipped unnoticed.
        if (sequence.steps.empty()) {
            EXPECT_EQ(tutorial.id, "foam_3d");
            continue;
        }
        page->tutorials().startGuidedTutorial(sequence);
        settle();
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const GuidedTutorialStep& step = sequence.steps[i];
            const std::string where = tutorial.id.toStdString() + " step " + std::to_string(i + 1);
            ASSERT_EQ(overlay()->stepIndex(), static_cast<int>(i)) << where;
            // Empty for a target outside the inspector, in which case the guide must force no tab
            // either.
            const std::optional<int> tab = inspectorTabIndexForGuidedTarget(step.target);
            EXPECT_EQ(page->tutorials().inspectorTabIndex(), tab) << where;
            if (tab) {
                EXPECT_EQ(page->inspector()->tabs()->currentIndex(), *tab) << where;
            }
            const std::optional<QRect> box =
                guidedKeyBox(page.get(), page->tutorials().keys().key(step.target));
            ASSERT_TRUE(highlight()) << where;
            ASSERT_TRUE(box) << where;
            EXPECT_EQ(*highlight(), *box) << where;
            // An empty hole could still equal an equally empty box, so its size and its place
            // inside the page are checked separately.
            EXPECT_FALSE(highlight()->isEmpty()) << where;
            EXPECT_TRUE(page->rect().contains(*highlight())) << where;
            EXPECT_TRUE(guidedHolePath(QRectF(*highlight())).contains(QRectF(*highlight())))
                << where;
            // On the last step this click finishes the guide, and the loop ends before the overlay
            // is read again.
            overlay()->panel()->nextButton()->click();
            settle();
            ++walked;
        }
        EXPECT_FALSE(overlay()) << "Finish on the last step ends the guide";
    }
    // These totals follow the built-in list: 21 steps over the seven tutorials that have any.
    // Adding or removing a step or a tutorial changes them.
    EXPECT_EQ(walked, 21);
    EXPECT_EQ(completions.size(), 7u);
    EXPECT_EQ(dialogOpenings, 7) << "each completion reopens the tutorials";
}

TEST_F(GuidedTutorial, InspectorGuideForcesEachTabAndExitReleasesIt) {
    page->tutorials().startGuidedTutorial(sequenceOf(builtIn("inspector")));
    settle();
    QTabWidget* tabs = page->inspector()->tabs();
    for (int tab = 0; tab < 4; ++tab) {
        EXPECT_EQ(tabs->currentIndex(), tab);
        ASSERT_TRUE(highlight());
        EXPECT_EQ(highlight()->topLeft(),
                  tabs->tabBar()->mapTo(page.get(), tabs->tabBar()->tabRect(tab).topLeft()));
        // No click on tab 3, so the guide stays there and Previous below leads to tab 2.
        if (tab < 3) {
            overlay()->panel()->nextButton()->click();
            settle();
        }
    }
    overlay()->panel()->previousButton()->click();
    settle();
    EXPECT_EQ(tabs->currentIndex(), 2);
    overlay()->panel()->closeButton()->click();
    settle();
    EXPECT_FALSE(overlay());
    EXPECT_FALSE(page->tutorials().inspectorTabIndex());
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(completions.empty()) << "Exit shows no completion";
    EXPECT_EQ(dialogOpenings, 0);
}

TEST_F(GuidedTutorial, FinishNamesTheTutorialAfterTheNextFrame) {
    // With a single step the first is also the last, so its button already reads "Terminer".
    GuidedTutorialSequence sequence{"   ", {builtIn("contour_bank").guidedSteps.front()}};
    page->tutorials().startGuidedTutorial(sequence);
    settle();
    EXPECT_EQ(overlay()->panel()->nextButton()->text(), "Terminer");
    overlay()->panel()->nextButton()->click();
    // The click ends the sequence at once, but the completion waits for a later callback, which
    // settle() lets run.
    EXPECT_FALSE(page->tutorials().runningSequence());
    EXPECT_TRUE(completions.empty()) << "not before the next frame";
    settle();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions.front(), QString()) << "a blank title is trimmed to nothing";
    EXPECT_EQ(GuidedCompletionDialog::message([](const QString& fr, const QString&) { return fr; },
                                              completions.front()),
              "Tu as termine le didacticiel \"ce didacticiel\".");
    EXPECT_EQ(GuidedCompletionDialog::message(english, QString("Getting started")),
              "You have completed the \"Getting started\" tutorial.");
    EXPECT_EQ(dialogOpenings, 1);
}

TEST_F(GuidedTutorial, AnotherTutorialRestartsTheGuide) {
    page->tutorials().startGuidedTutorial(sequenceOf(builtIn("getting_started")));
    settle();
    // Moves off step 0 first, as otherwise the return to index 0 would prove nothing.
    overlay()->panel()->nextButton()->click();
    settle();
    EXPECT_EQ(overlay()->stepIndex(), 1);
    page->tutorials().startGuidedTutorial(sequenceOf(builtIn("create_contour")));
    settle();
    EXPECT_EQ(overlay()->stepIndex(), 0);
    ASSERT_TRUE(highlight());
    EXPECT_EQ(*highlight(), buttonRect("add.rect"));
}

TEST_F(GuidedTutorial, SelectedShapeRectangleIsClippedToTheCanvas) {
    TutorialFlows& flows = page->tutorials();
    // Computed anew at each call, because the answer changes with the selection and the pan.
    const auto rect = [&] {
        return flows.guidedTargetRect(GuidedTutorialTarget::workspaceSelectShape);
    };
    EXPECT_FALSE(rect()) << "nothing selected";
    page->addRect();
    settle();
    const ShapePtr shape = controller().view.selection.front();
    // The margin of 8 is added in world units before px() converts to canvas pixels.
    // toAlignedRect() then rounds outwards, so no part of the shape is cut off, and the shift
    // turns canvas coordinates into page coordinates.
    const QRectF bounds = shape->worldBounds().adjusted(-8, -8, 8, 8);
    const QRect expected = QRectF(px(bounds.topLeft()), px(bounds.bottomRight()))
                               .toAlignedRect()
                               .translated(page->canvas()->mapTo(page.get(), QPoint(0, 0)));
    ASSERT_TRUE(rect());
    EXPECT_EQ(*rect(), expected);

    controller().view.pan = QPointF(-100000, 0);
    EXPECT_FALSE(rect()) << "wholly off the visible canvas";
    // Pans by the shape's centre in pixels, negated: a centre at x 100 with ppm 2 gives -200. The
    // left part then falls outside the canvas, and the rectangle begins at the canvas edge.
    controller().view.pan = QPointF(-shape->worldBounds().center().x() * controller().view.ppm, 0);
    ASSERT_TRUE(rect());
    EXPECT_EQ(rect()->left(), page->canvas()->mapTo(page.get(), QPoint(0, 0)).x()) << "clipped";

    page->addCircle();
    controller().view.selection = {shape, controller().shapes().back()};
    EXPECT_FALSE(rect()) << "two shapes";
    EXPECT_FALSE(flows.guidedTargetRect(GuidedTutorialTarget::newProject));
}

// The administrator code set in the clear is never kept so, nor written to
// the library file; the real dialog is driven from the top bar.
TEST(GuidedTutorialAdminCode, NoStoredValueHoldsTheCodeInTheClear) {
    QTemporaryDir dir;
    const QString prefs = dir.filePath("prefs.ini");
    {
        // The block ends the page and these settings before the files are read back, so the checks
        // below see what reached the disk.
        QSettings settings(prefs, QSettings::IniFormat);
        settings.setValue(kTutorialAdminCodePreference, "1357");
        settings.setValue(kTutorialLibraryPathPreference, dir.filePath("library.qtuto"));
        EditorPage page(nullptr, &settings);
        bool unlocked = false;
        // Both answers are set up before the call that opens their dialog, since a modal dialog
        // holds that call until it closes. The inner one serves saveLibrary(), which asks for the
        // code.
        auto answered = whenModal<TutorialsDialog>([&](TutorialsDialog* dialog) {
            dialog->loadInitialLibrary();
            whenModal<TutorialAdminCodeDialog>([](TutorialAdminCodeDialog* code) {
                code->codeField()->setText("1357");
                code->unlockButton()->click();
            });
            dialog->saveLibrary(false);
            unlocked = dialog->isAdminUnlocked();
            dialog->reject();
        });
        page.commandButton("tutorials")->click();
        EXPECT_TRUE(*answered);
        EXPECT_TRUE(unlocked) << "the code set in the clear still opens the lock";
        settings.sync();
    }
    QFile library(dir.filePath("library.qtuto"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    EXPECT_FALSE(library.readAll().contains("1357"));
    QSettings settings(prefs, QSettings::IniFormat);
    // Looks through all the keys, so a copy of the code stored under another name would fail too.
    for (const QString& key : settings.allKeys()) {
        EXPECT_NE(settings.value(key).toString().trimmed(), "1357") << key.toStdString();
    }
    EXPECT_TRUE(isTutorialAdminCodeHash(settings.value(kTutorialAdminCodePreference).toString()));
    EXPECT_TRUE(QFile::exists(dir.filePath("library.qtuto")));
}

}  // namespace
}  // namespace quarv
