/*
 * Shows the modal questions and messages of the page's flows and turns each answer into a plain
 * value. Two dialogs are built here by hand, the GCode warning and the list of toolpath errors;
 * the simpler questions use a message box, and the rest open dialogs defined elsewhere. The
 * QtFlowDialogs methods create their dialog as a local object, run it with exec and read the
 * answer before it is destroyed. Where cancelling must differ from a negative answer, the result
 * is optional or has a value of its own.
 */
#include "page/flow_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/dialogs/foam_3d_simulation_dialog.h"
#include "ui/dialogs/guided_completion_dialog.h"
#include "ui/dialogs/pdf_export_dialog.h"
#include "ui/material_icon.h"
#include "ui/widgets/wrapping_check_box.h"

namespace quarv {
namespace {

// A wrapped label has no natural width of its own; fixing it lets Qt work out the height of the
// text, and lines the paragraphs up with the checkbox.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFixedWidth(GcodeResponsibilityDialog::kContentWidth);
    return label;
}

}  // namespace

// Asks the user to accept the warning before an export. The dialog can be accepted only through
// the continue button, which stays disabled until the box is ticked.
GcodeResponsibilityDialog::GcodeResponsibilityDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Validation avant export GCode"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);

    QLabel* warning = wrappedLabel(QStringLiteral("Un programme GCode doit toujours etre controle "
                                                  "avant d'etre execute sur une machine."),
                                   this);
    // font() gives a copy's worth of settings, so only the weight changes and the family and size
    // stay those of the label.
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    layout->addWidget(warning);
    layout->addSpacing(10);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Ne faites jamais une confiance aveugle au parcours genere. Verifiez "
                       "notamment les origines, les dimensions, les profondeurs, les vitesses, les "
                       "outils, le bridage, les limites machine et le sens des trajectoires. "
                       "Realisez une simulation et, si necessaire, un essai a vide avant tout "
                       "usinage."),
        this));
    layout->addSpacing(10);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Brenk fournit une aide a la preparation du programme, mais ne peut "
                       "garantir qu'une trajectoire soit adaptee a votre machine, votre montage ou "
                       "votre matiere. L'execution du GCode reste sous la responsabilite exclusive "
                       "de l'utilisateur. Brenk decline toute responsabilite en cas de mauvaise "
                       "trajectoire, collision, casse outil, dommage materiel, perte de production "
                       "ou blessure."),
        this));
    layout->addSpacing(14);
    acknowledgement_ = new WrappingCheckBox(
        QStringLiteral("J'ai pris connaissance de cet avertissement et j'accepte de verifier le "
                       "GCode avant execution."),
        this);
    acknowledgement_->setFixedWidth(kContentWidth);
    layout->addWidget(acknowledgement_);

    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    continue_ =
        buttons->addButton(QStringLiteral("Continuer l'export"), QDialogButtonBox::AcceptRole);
    continue_->setEnabled(false);
    // With cancel as the default button, pressing Enter does not go on with the export by
    // accident.
    cancel_->setDefault(true);
    // The new state of the box is passed straight to setEnabled, so removing the tick disables the
    // button again.
    connect(acknowledgement_, &QCheckBox::toggled, continue_, &QPushButton::setEnabled);
    // Accepting or rejecting ends exec with the matching code, which confirmGcodeResponsibility
    // compares with Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(16);
    layout->addWidget(buttons);
}

// Shows the error lines in a scrolling area, so that a long list does not make the window outgrow
// the screen.
ToolpathErrorsDialog::ToolpathErrorsDialog(const QStringList& lines, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Trajectoires non calculées"));
    auto* layout = new QVBoxLayout(this);
    // Created without a parent because the scroll area takes ownership in setWidget. The lines are
    // joined with a blank line between them, as one entry may wrap over several rows.
    text_ = new QLabel(lines.join(QStringLiteral("\n\n")));
    text_->setWordWrap(true);
    // Lets the user select the messages with the mouse and copy them.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea(this);
    // Needed for the wrapping: the label then follows the width of the visible area, where it
    // would otherwise keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setWidget(text_);
    scroll->setMinimumSize(420, 160);
    // The stretch factor gives the extra height to the text when the window is enlarged.
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

namespace {

// A question with "Annuler" and "Continuer"; true for "Continuer".
bool confirmReplacement(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    QPushButton* proceed = box.addButton(QStringLiteral("Continuer"), QMessageBox::AcceptRole);
    // Enter continues, whereas Escape or closing the window counts as cancelling through the
    // escape button set below.
    box.setDefaultButton(proceed);
    box.setEscapeButton(cancel);
    box.exec();
    // With buttons added by text and role, the return value of exec does not tell which one was
    // pressed, so the pointers are compared.
    return box.clickedButton() == proceed;
}

}  // namespace

bool QtFlowDialogs::confirmNewProject() {
    return confirmReplacement(
        parent_, QStringLiteral("Nouveau projet"),
        QStringLiteral("Creer un nouveau projet va effacer les formes courantes. Continuer ?"));
}

bool QtFlowDialogs::confirmOpenProject() {
    return confirmReplacement(
        parent_, QStringLiteral("Ouvrir un projet"),
        QStringLiteral("Ouvrir un projet va remplacer les formes courantes "
                       "et leurs modifications non enregistrees. Continuer ?"));
}

// Asks what to do with the project before quitting. Saving is offered in both cases; only the text
// changes, speaking of the project when there are unsaved changes and of a copy when there are
// none.
std::optional<ProjectCloseAction> QtFlowDialogs::askProjectClose(bool unsaved) {
    QMessageBox box(parent_);
    box.setWindowTitle(tr_(QStringLiteral("Quitter Quarv ?"), QStringLiteral("Quit Quarv?")));
    box.setText(unsaved ? tr_(QStringLiteral("Le projet contient des modifications non "
                                             "enregistrees. Vous pouvez quitter sans enregistrer, "
                                             "ou enregistrer le projet avant de fermer Quarv."),
                              QStringLiteral("This project has unsaved changes. You can quit "
                                             "without saving, or save the project before closing "
                                             "Quarv."))
                        : tr_(QStringLiteral("Aucune modification non enregistree n a ete "
                                             "detectee. Vous pouvez quitter sans enregistrer, ou "
                                             "enregistrer une copie du projet avant de fermer "
                                             "Quarv."),
                              QStringLiteral("No unsaved changes were detected. You can quit "
                                             "without saving, or save a copy of the project "
                                             "before closing Quarv.")));
    QPushButton* cancel = box.addButton(tr_(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
                                        QMessageBox::RejectRole);
    QPushButton* discard = box.addButton(
        tr_(QStringLiteral("Quitter sans enregistrer"), QStringLiteral("Quit without saving")),
        QMessageBox::DestructiveRole);
    QPushButton* save = box.addButton(
        tr_(QStringLiteral("Enregistrer et quitter"), QStringLiteral("Save and quit")),
        QMessageBox::AcceptRole);
    save->setIcon(materialIcon(QStringLiteral("save"), Qt::white));
    // Saving is the default, so a quick Enter does not lose work; Escape or closing the window
    // gives cancel.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard) {
        return ProjectCloseAction::discard;
    }
    if (box.clickedButton() == save) {
        return ProjectCloseAction::save;
    }
    if (box.clickedButton() == cancel) {
        return ProjectCloseAction::cancel;
    }
    // Reached only when the box ended with none of the three buttons recorded as clicked.
    return std::nullopt;
}

bool QtFlowDialogs::confirmGcodeResponsibility() {
    GcodeResponsibilityDialog dialog(parent_);
    return dialog.exec() == QDialog::Accepted;
}

// Gives true for one program per tool, false for a single program and nothing when cancelled.
// Callers must test for a value first and then read it: an optional holding false still converts
// to true in a condition.
std::optional<bool> QtFlowDialogs::askGcodeToolSplit(int toolCount) {
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("Export GCode multi-outils"));
    // The count goes in front of the text as it is: 3 gives "3 outils differents detectes".
    box.setText(QString::number(toolCount) +
                QStringLiteral(" outils differents detectes. Voulez-vous un seul programme GCode "
                               "ou un programme par outil ?"));
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    QPushButton* single = box.addButton(QStringLiteral("Programme unique"), QMessageBox::NoRole);
    QPushButton* perTool =
        box.addButton(QStringLiteral("Un programme par outil"), QMessageBox::YesRole);
    box.setDefaultButton(perTool);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == perTool) {
        return true;
    }
    if (box.clickedButton() == single) {
        return false;
    }
    return std::nullopt;
}

// exec blocks until the window is closed, so the local dialog lives long enough. Its result is
// ignored, as there is nothing to choose.
void QtFlowDialogs::showToolpathErrors(const QStringList& lines) {
    ToolpathErrorsDialog dialog(lines, parent_);
    dialog.exec();
}

void QtFlowDialogs::showWorkspace3dViewer(const Workspace3DViewerArguments& arguments) {
    Workspace3DViewerDialog dialog(arguments, parent_);
    dialog.exec();
}

void QtFlowDialogs::showFoamPreview(const PlateauList& plateaus) {
    // The unnamed dialog lives until the end of the full expression, hence until exec has
    // returned.
    Foam3DSimulationDialog(plateaus, parent_).exec();
}

std::optional<PdfExportOptions> QtFlowDialogs::askPdfExportOptions(
    const PdfExportOptions& initial) {
    return PdfExportDialog::ask(initial, parent_);
}

// The services are moved into the dialog, so the parameter must not be used after that line.
std::optional<GuidedTutorialSequence> QtFlowDialogs::askGuidedTutorial(
    TutorialsDialogServices services) {
    TutorialsDialog dialog(std::move(services), parent_);
    dialog.exec();
    // Read after exec has ended, once the user's choice is settled, and while the dialog still
    // exists.
    return dialog.result();
}

void QtFlowDialogs::showGuidedCompletion(const std::optional<QString>& title) {
    GuidedCompletionDialog dialog(tr_, title, parent_);
    dialog.exec();
}

}  // namespace quarv
