#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QPushButton;
class QWidget;

namespace quarv {

// The answer of the close dialog.
enum class ProjectCloseAction { cancel, discard, save };

// The modal questions of the project and G-code flows, behind one interface
// so that tests answer them without a window.
class FlowDialogs {
  public:
    virtual ~FlowDialogs() = default;
    // Whether to replace the current shapes by a new project.
    virtual bool confirmNewProject() = 0;
    // Whether to replace the current shapes by a project read from a file.
    virtual bool confirmOpenProject() = 0;
    // Cancel, quit without saving or save and quit; nothing when dismissed.
    // `unsaved` chooses the text and is decided by the caller once.
    virtual std::optional<ProjectCloseAction> askProjectClose(bool unsaved) = 0;
    // The responsibility notice before every G-code export.
    virtual bool confirmGcodeResponsibility() = 0;
    // True for one program per tool, false for one program, nothing to cancel.
    virtual std::optional<bool> askGcodeToolSplit(int toolCount) = 0;
};

// The responsibility notice: four blocks of text, a check box that must be
// ticked before "Continuer l'export" is enabled. French only.
// Declares no signals or slots of its own, so it needs no meta-object.
class GcodeResponsibilityDialog : public QDialog {
  public:
    static constexpr int kContentWidth = 520;

    explicit GcodeResponsibilityDialog(QWidget* parent = nullptr);

    QCheckBox* acknowledgement() const { return acknowledgement_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* continueButton() const { return continue_; }

  private:
    QCheckBox* acknowledgement_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* continue_ = nullptr;
};

// The dialogs as modal Qt windows over `parent`; `tr` picks the French or
// English text for the dialogs that speak both.
class QtFlowDialogs : public FlowDialogs {
  public:
    using Translate = std::function<QString(const QString& french, const QString& english)>;

    QtFlowDialogs(QWidget* parent, Translate tr) : parent_(parent), tr_(std::move(tr)) {}

    bool confirmNewProject() override;
    bool confirmOpenProject() override;
    std::optional<ProjectCloseAction> askProjectClose(bool unsaved) override;
    bool confirmGcodeResponsibility() override;
    std::optional<bool> askGcodeToolSplit(int toolCount) override;

  private:
    QWidget* parent_;
    Translate tr_;
};

}  // namespace quarv
