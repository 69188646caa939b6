#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "tutorials/tutorial_library.h"

namespace quarv {

// The working copy the tutorial editor changes: every text as typed, one
// step copy per step. It becomes a tutorial again only through `toTutorial`,
// after `validationError` found nothing.

struct TutorialStepDraft {
    QString title{};
    QString body{};
    QString points{};  // one point per line
    QString note{};
    QString location{};
    std::optional<GuidedTutorialTarget> target{};

    // The step's own texts, target and location; a step without a target of
    // its own gets none.
    static TutorialStepDraft fromStep(const TutorialStep& step);
    // "Nouvelle etape" / "New step", nothing else.
    static TutorialStepDraft empty(const Translate& tr);

    // Picks a target; the location becomes the target's default in `tr`'s
    // language, or is emptied with no target.
    void chooseTarget(std::optional<GuidedTutorialTarget> chosen, const Translate& tr);

    // Texts trimmed, points split at line breaks with empty lines dropped,
    // an empty note none; a location only with a target.
    TutorialStep toStep() const;

    bool operator==(const TutorialStepDraft&) const = default;
};

struct TutorialDraft {
    QString id;
    QString title;
    QString summary;
    QString iconName = QStringLiteral("school");
    std::vector<TutorialStepDraft> steps;  // never empty
    // The tutorial's separate guided steps, which the editor does not show.
    std::vector<GuidedTutorialStep> guidedSteps;

    // One step copy per step, with the step's own target only; the separate
    // guided steps are carried along unchanged.
    static TutorialDraft fromTutorial(const Tutorial& tutorial);
    // A new id, "Nouveau didacticiel" / "New tutorial" and one empty step.
    static TutorialDraft empty(const Translate& tr);

    // The step at i moves to i + offset when that is inside the list.
    void moveStep(int index, int offset);
    // Removes the step at i unless it is the last one left.
    void deleteStep(int index);

    // "Le titre est obligatoire." or "Chaque etape doit avoir un titre et une
    // description." (through `tr`), nothing when the draft can be applied.
    std::optional<QString> validationError(const Translate& tr) const;
    // Whether the steps' targets take the place of the separate guided
    // steps when the tutorial is played: there are some, and a step has a
    // target.
    bool stepTargetsReplaceGuidedSteps() const;
    // The tutorial, with the targets the steps have and its separate guided
    // steps as they were: unused while a step has a target, they play again
    // once no step has one.
    Tutorial toTutorial() const;

    bool operator==(const TutorialDraft&) const = default;
};

}  // namespace quarv
