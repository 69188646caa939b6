/*
 * Converts tutorials and their steps into editable drafts and back. Loading keeps the texts as
 * they are, with optional ones as empty strings and the points as one multi-line text; trimming
 * and splitting wait until toStep and toTutorial. Those two do not check anything themselves, so
 * validationError has to run first. Loading, creating and deleting each leave at least one step in
 * the draft.
 */
#include "tutorials/tutorial_draft.h"

#include <QRegularExpression>
#include <algorithm>

namespace quarv {

TutorialStepDraft TutorialStepDraft::fromStep(const TutorialStep& step) {
    TutorialStepDraft draft;
    draft.title = step.title;
    draft.body = step.body;
    draft.points = step.points.join(QLatin1Char('\n'));
    draft.note = step.note.value_or(QString());
    draft.target = step.guideTarget;
    draft.location = step.guideLocation.value_or(QString());
    return draft;
}

TutorialStepDraft TutorialStepDraft::empty(const Translate& tr) {
    TutorialStepDraft draft;
    draft.title = tr(QStringLiteral("Nouvelle etape"), QStringLiteral("New step"));
    return draft;
}

void TutorialStepDraft::chooseTarget(std::optional<GuidedTutorialTarget> chosen,
                                     const Translate& tr) {
    target = chosen;
    // Overwrites a location typed by hand, even when the same target is chosen again.
    location = chosen ? defaultTargetLocation(*chosen, tr) : QString();
}

TutorialStep TutorialStepDraft::toStep() const {
    TutorialStep step;
    step.title = title.trimmed();
    step.body = body.trimmed();
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    // Undoes the join in fromStep and tidies the lines: "a", a blank line and " b " become the two
    // points "a" and "b".
    for (const QString& line : points.split(lineBreak)) {
        const QString point = line.trimmed();
        if (!point.isEmpty()) {
            step.points.push_back(point);
        }
    }
    const QString trimmedNote = note.trimmed();
    if (!trimmedNote.isEmpty()) {
        step.note = trimmedNote;
    }
    step.guideTarget = target;
    const QString trimmedLocation = location.trimmed();
    // A location typed without a target is dropped here, though the draft still holds it.
    if (target && !trimmedLocation.isEmpty()) {
        step.guideLocation = trimmedLocation;
    }
    return step;
}

TutorialDraft TutorialDraft::fromTutorial(const Tutorial& tutorial) {
    TutorialDraft draft;
    draft.id = tutorial.id;
    draft.title = tutorial.title;
    draft.summary = tutorial.summary;
    draft.iconName = tutorial.iconName;
    for (const TutorialStep& step : tutorial.steps) {
        draft.steps.push_back(TutorialStepDraft::fromStep(step));
    }
    draft.guidedSteps = tutorial.guidedSteps;
    // Keeps the list from being empty. This step has neither title nor body, so validationError
    // reports it until both are filled in.
    if (draft.steps.empty()) {
        draft.steps.push_back(TutorialStepDraft{});
    }
    return draft;
}

TutorialDraft TutorialDraft::empty(const Translate& tr) {
    TutorialDraft draft;
    draft.id = newTutorialId();
    draft.title = tr(QStringLiteral("Nouveau didacticiel"), QStringLiteral("New tutorial"));
    // The new step has a title but no body, so a fresh draft does not pass validationError until a
    // description is typed.
    draft.steps.push_back(TutorialStepDraft::empty(tr));
    return draft;
}

void TutorialDraft::moveStep(int index, int offset) {
    const int count = static_cast<int>(steps.size());
    const int to = index + offset;
    if (index < 0 || index >= count || to < 0 || to >= count) {
        return;
    }
    TutorialStepDraft moved = std::move(steps[static_cast<std::size_t>(index)]);
    steps.erase(steps.begin() + index);
    // The target index counts positions after the removal, so it needs no correction: moving A in
    // A B C D by 2 leaves B C D, and inserting at 2 gives B C A D. For the last place it equals
    // the shortened size, which inserts at the end.
    steps.insert(steps.begin() + to, std::move(moved));
}

void TutorialDraft::deleteStep(int index) {
    if (steps.size() > 1 && index >= 0 && index < static_cast<int>(steps.size())) {
        steps.erase(steps.begin() + index);
    }
}

std::optional<QString> TutorialDraft::validationError(const Translate& tr) const {
    // Tests the trimmed text because toTutorial trims too: a title of spaces alone would come out
    // empty. The draft's title is checked before the steps, and only the first problem found is
    // returned.
    if (title.trimmed().isEmpty()) {
        return tr(QStringLiteral("Le titre est obligatoire."),
                  QStringLiteral("Title is required."));
    }
    for (const TutorialStepDraft& step : steps) {
        if (step.title.trimmed().isEmpty() || step.body.trimmed().isEmpty()) {
            return tr(QStringLiteral("Chaque etape doit avoir un titre et une description."),
                      QStringLiteral("Each step needs a title and a description."));
        }
    }
    return std::nullopt;
}

bool TutorialDraft::stepTargetsReplaceGuidedSteps() const {
    return !guidedSteps.empty() &&
           std::any_of(steps.begin(), steps.end(),
                       [](const TutorialStepDraft& step) { return step.target.has_value(); });
}

Tutorial TutorialDraft::toTutorial() const {
    Tutorial tutorial;
    tutorial.id = id;
    tutorial.title = title.trimmed();
    tutorial.summary = summary.trimmed();
    tutorial.setIconKey(iconName);
    for (const TutorialStepDraft& step : steps) {
        tutorial.steps.push_back(step.toStep());
    }
    // Copied even when step targets take their place, so removing those targets later brings the
    // guided steps back.
    tutorial.guidedSteps = guidedSteps;
    return tutorial;
}

}  // namespace quarv
