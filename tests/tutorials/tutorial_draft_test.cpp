/*
 * Checks the editing copy of a tutorial. TutorialDraft::fromTutorial loads it, edits change the
 * draft's fields and steps, validationError reports what blocks it, and toTutorial builds the
 * result with the texts cleaned. Guided steps are not edited here but must survive the trip, and
 * effectiveGuidedSteps() decides which tour plays: the steps' own targets if there are any, else
 * the stored guided steps. Texts that the draft fills in itself follow the Translate function
 * passed to the call.
 */
#include "tutorials/tutorial_draft.h"

#include <gtest/gtest.h>

#include <functional>

namespace quarv {
namespace {

const Translate french = [](const QString& fr, const QString&) { return fr; };
const Translate english = [](const QString&, const QString& en) { return en; };

// Points, note and target keep their defaults, so a step made here takes no part in a tour until a
// target is chosen.
TutorialStep step(const QString& title, const QString& body) {
    TutorialStep s;
    s.title = title;
    s.body = body;
    return s;
}

// Two steps without targets and four separate guided steps, as the first
// built-in tutorial has them.
Tutorial twoStepsFourGuided() {
    Tutorial tutorial;
    tutorial.id = "t1";
    tutorial.title = "Deux";
    tutorial.steps = {step("A", "a"), step("B", "b")};
    // Each guided step has its own title, target and location, so a lost, swapped or repeated one
    // shows when the lists are compared.
    const GuidedTutorialTarget targets[] = {
        GuidedTutorialTarget::newProject, GuidedTutorialTarget::openProject,
        GuidedTutorialTarget::saveProject, GuidedTutorialTarget::settings};
    for (int i = 0; i < 4; ++i) {
        tutorial.guidedSteps.push_back(GuidedTutorialStep{
            QStringLiteral("G%1").arg(i), "body", targets[i], QStringLiteral("lieu %1").arg(i)});
    }
    return tutorial;
}

// The guided tour comes back as it was through every edit; no step takes a
// guided step's target.
TEST(TutorialDraft, GuidedStepsStayThroughEveryEdit) {
    const Tutorial tutorial = twoStepsFourGuided();
    struct Case {
        const char* name;
        std::function<void(TutorialDraft&)> edit;
    };
    const Case cases[] = {
        {"nothing", [](TutorialDraft&) {}},
        {"title", [](TutorialDraft& d) { d.title = "Deux, revu"; }},
        {"steps moved, added and deleted",
         [](TutorialDraft& d) {
             // From A, B: the move gives B, A, the new step makes three, and deleting the first
             // leaves A and the new step. The draft then no longer matches the steps it was loaded
             // from, and the guided steps must not follow.
             d.moveStep(1, -1);
             d.steps.push_back(TutorialStepDraft::empty(french));
             d.steps.back().body = "c";
             d.deleteStep(0);
         }},
        {"target chosen, then none again",
         [](TutorialDraft& d) {
             // Passing through a chosen target must leave no trace once it is set back to none.
             d.steps[0].chooseTarget(GuidedTutorialTarget::exportDxf, french);
             d.steps[0].chooseTarget(std::nullopt, french);
         }},
    };
    for (const Case& c : cases) {
        // A fresh draft for each case, so that one edit does not carry over into the next.
        TutorialDraft draft = TutorialDraft::fromTutorial(tutorial);
        // Four guided steps against two course steps: the draft must not hand targets out by
        // position.
        for (const TutorialStepDraft& s : draft.steps) {
            EXPECT_FALSE(s.target) << c.name;
            EXPECT_TRUE(s.location.isEmpty()) << c.name;
        }
        c.edit(draft);
        EXPECT_FALSE(draft.stepTargetsReplaceGuidedSteps()) << c.name;
        const Tutorial applied = draft.toTutorial();
        EXPECT_EQ(applied.guidedSteps, tutorial.guidedSteps) << c.name;
        EXPECT_EQ(applied.effectiveGuidedSteps(), tutorial.guidedSteps) << c.name;
        for (const TutorialStep& s : applied.steps) {
            EXPECT_FALSE(s.guideTarget) << c.name;
        }
    }
}

// A target the user chooses is the one the step keeps, and the others get
// none; the steps' targets then make the tour in place of the guided steps,
// which stay stored and play again once no step has a target.
TEST(TutorialDraft, ATargetChosenForOneStepIsKept) {
    const Tutorial tutorial = twoStepsFourGuided();
    TutorialDraft draft = TutorialDraft::fromTutorial(tutorial);
    // The second step is chosen, so that a target landing on the first one by mistake would show.
    draft.steps[1].chooseTarget(GuidedTutorialTarget::exportDxf, french);
    EXPECT_TRUE(draft.stepTargetsReplaceGuidedSteps());
    const Tutorial applied = draft.toTutorial();
    ASSERT_EQ(applied.steps.size(), 2u);
    EXPECT_FALSE(applied.steps[0].guideTarget);
    EXPECT_EQ(applied.steps[1].guideTarget, GuidedTutorialTarget::exportDxf);
    // The location was not typed in: chooseTarget filled it with the default text for that target.
    EXPECT_EQ(applied.steps[1].guideLocation,
              defaultTargetLocation(GuidedTutorialTarget::exportDxf, french));
    EXPECT_EQ(applied.guidedSteps, tutorial.guidedSteps);
    // Only steps with a target play, so two steps give a tour of one, titled after step B.
    ASSERT_EQ(applied.effectiveGuidedSteps().size(), 1u);
    EXPECT_EQ(applied.effectiveGuidedSteps()[0].title, "B");
    EXPECT_EQ(applied.id, "t1");

    // Starts from the applied tutorial, so the guided steps have been through two round trips when
    // they play again.
    TutorialDraft again = TutorialDraft::fromTutorial(applied);
    again.steps[1].chooseTarget(std::nullopt, french);
    EXPECT_FALSE(again.stepTargetsReplaceGuidedSteps());
    EXPECT_EQ(again.toTutorial().effectiveGuidedSteps(), tutorial.guidedSteps);
}

TEST(TutorialDraft, StepTextsAreCleanedOnApply) {
    TutorialStepDraft draft;
    draft.title = "  Titre ";
    draft.body = " Corps ";
    // Mixed line ends, a blank line and outer spaces: each line is trimmed and the empty ones
    // dropped, which leaves "a" and "b".
    draft.points = "a\n\r\n  b \r\n";
    // A note of spaces only counts as no note, not as an empty one.
    draft.note = "   ";
    draft.location = "quelque part";
    TutorialStep s = draft.toStep();
    EXPECT_EQ(s.title, "Titre");
    EXPECT_EQ(s.body, "Corps");
    EXPECT_EQ(s.points, QStringList({"a", "b"}));
    EXPECT_FALSE(s.note);
    EXPECT_FALSE(s.guideLocation) << "a location without a target is dropped";

    // With a target set, the location would now be kept, so the blank text is what makes it drop
    // out here.
    draft.target = GuidedTutorialTarget::exportDxf;
    draft.location = "  ";
    s = draft.toStep();
    EXPECT_FALSE(s.guideLocation) << "an emptied location stores none";
    Tutorial played;
    // The step stores no location, and effectiveGuidedSteps() supplies the default when the tour
    // is played.
    played.steps = {s};
    EXPECT_EQ(played.effectiveGuidedSteps().front().location,
              "Barre du haut > bouton Exporter DXF.")
        << "played with the French default";
}

TEST(TutorialDraft, ChoosingATargetFillsItsLocationInTheInterfaceLanguage) {
    TutorialStepDraft draft = TutorialStepDraft::empty(english);
    EXPECT_EQ(draft.title, "New step");
    // The first member of a family matters, so its order is pinned here before it is used.
    const auto first = targetsForFamily("inspector_machining").front();
    EXPECT_EQ(first, GuidedTutorialTarget::inspectorMachiningTab);
    draft.chooseTarget(first, english);
    EXPECT_EQ(draft.location, "Right panel > Inspector > Machining tab.");
    // Choosing no target clears the location too, so no text stays behind for a target that is
    // gone.
    draft.chooseTarget(std::nullopt, english);
    EXPECT_TRUE(draft.location.isEmpty());
}

TEST(TutorialDraft, ValidationNamesTheFirstProblem) {
    TutorialDraft draft = TutorialDraft::empty(french);
    EXPECT_EQ(draft.title, "Nouveau didacticiel");
    EXPECT_TRUE(draft.id.startsWith("tutorial_"));
    // Filling in the body is enough to pass, so an empty draft already comes with a title and one
    // titled step.
    draft.steps.front().body = "Corps";
    EXPECT_FALSE(draft.validationError(french));

    // Spaces alone count as no title. The message language is picked at each call, so the same
    // draft answers in French and in English.
    draft.title = "   ";
    EXPECT_EQ(draft.validationError(french), "Le titre est obligatoire.");
    EXPECT_EQ(draft.validationError(english), "Title is required.");

    // The title has to be valid again, since it is checked before the steps and would hide their
    // message.
    draft.title = "Bon titre";
    TutorialStepDraft second = TutorialStepDraft::empty(french);
    // Blanks and a line break count as an empty description; the first step is complete, so the
    // message comes from the second.
    second.body = "  \n ";
    draft.steps.push_back(second);
    EXPECT_EQ(draft.validationError(french),
              "Chaque etape doit avoir un titre et une description.");
    EXPECT_EQ(draft.validationError(english), "Each step needs a title and a description.");
}

TEST(TutorialDraft, MovingAndDeletingSteps) {
    TutorialDraft draft = TutorialDraft::empty(french);
    // The single value in each initializer is the title; the other fields keep their defaults.
    draft.steps = {TutorialStepDraft{"1"}, TutorialStepDraft{"2"}, TutorialStepDraft{"3"}};
    draft.steps[2].target = GuidedTutorialTarget::addCircle;
    // 1, 2, 3 becomes 1, 3, 2, and the target travels with its step instead of staying at the
    // position.
    draft.moveStep(2, -1);
    EXPECT_EQ(draft.steps[1].title, "3");
    EXPECT_EQ(draft.steps[1].target, GuidedTutorialTarget::addCircle);
    // Moving the first step up or the last one down does nothing, so the order stays 1, 3, 2.
    draft.moveStep(0, -1);
    draft.moveStep(2, +1);
    EXPECT_EQ(draft.steps[0].title, "1");
    EXPECT_EQ(draft.steps[2].title, "2");

    // 1, 3, 2 shrinks to 3, 2 and then to 2; the third call is refused because a draft keeps at
    // least one step.
    draft.deleteStep(0);
    draft.deleteStep(0);
    draft.deleteStep(0);
    ASSERT_EQ(draft.steps.size(), 1u) << "the last step stays";
    EXPECT_EQ(draft.steps[0].title, "2");
}

TEST(TutorialDraft, UnknownIconKeyStaysUnlessChanged) {
    Tutorial tutorial;
    tutorial.title = "T";
    // A key with no known icon is kept in iconName while icon falls back to "school". Applying the
    // draft must carry the key and not the fallback, or an unrelated edit would lose it.
    tutorial.setIconKey("star");
    tutorial.steps = {step("A", "a")};
    const Tutorial applied = TutorialDraft::fromTutorial(tutorial).toTutorial();
    EXPECT_EQ(applied.iconName, "star");
    EXPECT_EQ(applied.icon, "school");
}

}  // namespace
}  // namespace quarv
