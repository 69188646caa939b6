#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

#include "tutorials/tutorial_draft.h"

class QVBoxLayout;

namespace quarv {

// Two drop-downs that choose the control a step highlights: a family of
// controls, then one control of that family.
class GuideTargetPicker : public QWidget {
    Q_OBJECT
  public:
    GuideTargetPicker(const Translate& tr, std::optional<GuidedTutorialTarget> current,
                      std::function<void(std::optional<GuidedTutorialTarget>)> onChosen,
                      QWidget* parent = nullptr);

    QComboBox* familyBox() const { return family_; }
    QComboBox* targetBox() const { return target_; }

  private:
    QComboBox* family_;
    QComboBox* target_;
};

// The card of one step in the editor; it writes typed text straight into its
// step copy and asks the editor for structural changes.
class StepEditorCard : public QFrame {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> changed;  // the editor redraws
        std::function<void()> moveUp;
        std::function<void()> moveDown;
        std::function<void()> remove;
    };
    StepEditorCard(const Translate& tr, int index, int count, TutorialStepDraft& step,
                   Actions actions, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* bodyField() const { return body_; }
    QPlainTextEdit* pointsField() const { return points_; }
    QPlainTextEdit* noteField() const { return note_; }
    QLineEdit* locationField() const { return location_; }
    GuideTargetPicker* picker() const { return picker_; }
    QToolButton* moveUpButton() const { return up_; }
    QToolButton* moveDownButton() const { return down_; }
    QToolButton* deleteButton() const { return delete_; }

  private:
    QLineEdit* title_;
    QPlainTextEdit* body_;
    QPlainTextEdit* points_;
    QPlainTextEdit* note_;
    QLineEdit* location_;
    GuideTargetPicker* picker_;
    QToolButton* up_;
    QToolButton* down_;
    QToolButton* delete_;
};

// Adds a tutorial to the library or changes one, on a working copy; closes
// with the new tutorial on a valid Apply, with nothing otherwise.
class TutorialEditorDialog : public QDialog {
    Q_OBJECT
  public:
    // No tutorial: a new one.
    TutorialEditorDialog(const Translate& tr, const std::optional<Tutorial>& tutorial,
                         QWidget* parent = nullptr);

    const std::optional<Tutorial>& result() const { return result_; }
    const TutorialDraft& draft() const { return draft_; }

    // Apply: closes with the tutorial, or shows why it cannot.
    void save();
    // Cancel: closes with nothing, at once.
    void cancel();
    // Escape, the close button and the window's own close: with changes in
    // the working copy, asks before they are dropped.
    void reject() override;
    // Whether the working copy differs from what the editor opened with.
    bool hasChanges() const { return draft_ != opening_; }
    void addStep();
    void moveStep(int index, int offset);
    void deleteStep(int index);

    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* summaryField() const { return summary_; }
    QComboBox* iconBox() const { return icon_; }
    QLabel* errorLabel() const { return error_; }
    // Shown while the steps' targets take the place of the stored guided
    // tour when the tutorial is played.
    QLabel* guidedTourNotice() const { return tourNotice_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    const std::vector<StepEditorCard*>& cards() const { return cards_; }

  private:
    void rebuildSteps();

    Translate tr_;
    TutorialDraft draft_;
    TutorialDraft opening_;
    std::optional<Tutorial> result_;
    QLineEdit* title_;
    QPlainTextEdit* summary_;
    QComboBox* icon_;
    QLabel* tourNotice_;
    QVBoxLayout* stepsLayout_;
    std::vector<StepEditorCard*> cards_;
    QLabel* error_;
    QPushButton* apply_;
    QPushButton* cancel_;
};

}  // namespace quarv
