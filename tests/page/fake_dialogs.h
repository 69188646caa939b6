/*
 * Stands in for the file dialogs and the flows' questions, so tests run without a real dialog
 * waiting for a user. Each call first records what it was asked, then runs the test's hook, and
 * only then reads its answer, so a hook sees the call already recorded and can still change the
 * answer. File answers are used up one by one, while flow answers are plain fields that hold until
 * a test changes them.
 */
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"

namespace quarv::testing {

// Answers the file dialogs from a queue (nothing = cancelled) and records
// what each was asked; `whileAsked` runs inside a dialog, before its answer
// is taken from the queue.
struct FakeFileDialogs : FileDialogs {
    // Opening and saving draw on this one queue, so answers must be queued in the order the
    // dialogs will come, whichever kind they are.
    std::deque<std::optional<QString>> answers;
    std::vector<std::vector<FileTypeGroup>> openRequests;
    std::vector<std::vector<FileTypeGroup>> saveRequests;
    // Filled together with `saveRequests`, so the same index in both belongs to the same save
    // dialog.
    std::vector<QString> suggestedNames;
    std::function<void()> whileAsked;

    // With `{nullopt, "a"}` queued, the first call is cancelled, the second gives "a", and a third
    // finds the queue empty and is cancelled too.
    std::optional<QString> next() {
        // Calling an empty `std::function` throws, so an unset hook is skipped.
        if (whileAsked) {
            whileAsked();
        }
        if (answers.empty()) {
            return std::nullopt;
        }
        const bool given = answers.front().has_value();
        // Copied out before `pop_front` destroys the entry; `given` keeps a cancelled dialog apart
        // from an answer that is an empty string.
        const QString answer = answers.front().value_or(QString());
        answers.pop_front();
        return given ? std::optional<QString>(answer) : std::nullopt;
    }
    std::optional<QString> openFile(const std::vector<FileTypeGroup>& types) override {
        openRequests.push_back(types);
        return next();
    }
    std::optional<QString> chooseSaveLocation(const std::vector<FileTypeGroup>& types,
                                              const QString& suggestedName) override {
        saveRequests.push_back(types);
        suggestedNames.push_back(suggestedName);
        return next();
    }
};

// Fixed answers to the flows' questions; `whileAsked` runs inside a question,
// as other events would while a modal dialog is open.
struct FakeFlowDialogs : FlowDialogs {
    bool newProjectAnswer = true;
    int newProjectAsked = 0;
    bool openProjectAnswer = true;
    int openProjectAsked = 0;
    std::optional<ProjectCloseAction> closeAnswer;
    std::vector<bool> closeAskedUnsaved;
    bool responsibilityAnswer = true;
    int responsibilityAsked = 0;
    // Three outcomes: no value, as by default, or a given true or false.
    std::optional<bool> splitAnswer;
    std::vector<int> splitAsked;
    std::vector<QStringList> toolpathErrorsShown;
    std::vector<Workspace3DViewerArguments> viewersShown;
    std::vector<PlateauList> foamPreviewsShown;
    std::optional<PdfExportOptions> pdfOptionsAnswer;
    std::vector<PdfExportOptions> pdfOptionsAsked;
    std::optional<GuidedTutorialSequence> tutorialAnswer;
    int tutorialsAsked = 0;
    std::vector<std::optional<QString>> completionsShown;
    std::function<void()> whileAsked;

    // Called after the recording and before the answer is read; a new override should keep that
    // order.
    void during() {
        if (whileAsked) {
            whileAsked();
        }
    }
    bool confirmNewProject() override {
        ++newProjectAsked;
        during();
        return newProjectAnswer;
    }
    bool confirmOpenProject() override {
        ++openProjectAsked;
        during();
        return openProjectAnswer;
    }
    std::optional<ProjectCloseAction> askProjectClose(bool unsaved) override {
        closeAskedUnsaved.push_back(unsaved);
        during();
        return closeAnswer;
    }
    bool confirmGcodeResponsibility() override {
        ++responsibilityAsked;
        during();
        return responsibilityAnswer;
    }
    std::optional<bool> askGcodeToolSplit(int toolCount) override {
        splitAsked.push_back(toolCount);
        during();
        return splitAnswer;
    }
    void showToolpathErrors(const QStringList& lines) override {
        toolpathErrorsShown.push_back(lines);
        during();
    }
    void showWorkspace3dViewer(const Workspace3DViewerArguments& arguments) override {
        viewersShown.push_back(arguments);
        during();
    }
    // The list is copied but its pointers lead to the same plateaus, so later edits to a plateau
    // show in the record.
    void showFoamPreview(const PlateauList& plateaus) override {
        foamPreviewsShown.push_back(plateaus);
        during();
    }
    std::optional<PdfExportOptions> askPdfExportOptions(const PdfExportOptions& initial) override {
        pdfOptionsAsked.push_back(initial);
        during();
        return pdfOptionsAnswer;
    }
    std::optional<GuidedTutorialSequence> askGuidedTutorial(TutorialsDialogServices) override {
        ++tutorialsAsked;
        during();
        return tutorialAnswer;
    }
    // A missing title is stored as an entry too, so the size of the list is the number of calls.
    void showGuidedCompletion(const std::optional<QString>& title) override {
        completionsShown.push_back(title);
        during();
    }
};

}  // namespace quarv::testing
