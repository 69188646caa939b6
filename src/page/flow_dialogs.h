#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "document/workspace_pdf.h"
#include "foam/foam_plateau.h"
#include "tutorials/tutorial_library.h"
#include "ui/dialogs/tutorials_dialog.h"
#include "ui/workspace_3d_viewer.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace quarv {

// The answer of the close dialog.
enum class ProjectCloseAction { cancel, discard, save };

// The modal questions of the project and G-code flows and the page's modal
// windows, behind one interface so that tests answer them without a window.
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
    // The shapes whose toolpaths could not be computed, one line each.
    virtual void showToolpathErrors(const QStringList& lines) = 0;
    // The 3D workspace viewer; returns when it is closed.
    virtual void showWorkspace3dViewer(const Workspace3DViewerArguments& arguments) = 0;
    // The 3D foam preview of these plateaus; returns when it is closed.
    virtual void showFoamPreview(const PlateauList& plateaus) = 0;
    // The workspace PDF's options, starting from `initial`; nothing to cancel.
    virtual std::optional<PdfExportOptions> askPdfExportOptions(
        const PdfExportOptions& initial) = 0;
    // The tutorials dialog over the library these services reach; the guided
    // tutorial it starts, nothing when it is closed without one.
    virtual std::optional<GuidedTutorialSequence> askGuidedTutorial(
        TutorialsDialogServices services) = 0;
    // The end of a guided tutorial, named by its title when it has one.
    virtual void showGuidedCompletion(const std::optional<QString>& title) = 0;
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

// The shapes whose toolpaths failed, each line apart from the next by one
// empty line, in a scrollable area; one "OK" button closes it. French only.
class ToolpathErrorsDialog : public QDialog {
  public:
    explicit ToolpathErrorsDialog(const QStringList& lines, QWidget* parent = nullptr);

    QLabel* text() const { return text_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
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
    void showToolpathErrors(const QStringList& lines) override;
    void showWorkspace3dViewer(const Workspace3DViewerArguments& arguments) override;
    void showFoamPreview(const PlateauList& plateaus) override;
    std::optional<PdfExportOptions> askPdfExportOptions(const PdfExportOptions& initial) override;
    std::optional<GuidedTutorialSequence> askGuidedTutorial(
        TutorialsDialogServices services) override;
    void showGuidedCompletion(const std::optional<QString>& title) override;

  private:
    QWidget* parent_;
    Translate tr_;
};

}  // namespace quarv
