/*
 * Edits a tutorial as a draft and turns it into a result only when it validates. Text fields write
 * each change straight into draft_, and step cards write into their own element of draft_.steps
 * through a pointer. Whatever adds, moves or deletes a step, or picks another target, therefore
 * ends in rebuildSteps(), which replaces the cards by new ones bound to the current elements.
 * save() checks the draft and fills result_; cancel() closes at once, while reject() first asks
 * about unapplied changes.
 */
#include "ui/dialogs/tutorial_editor_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialogs/question_box.h"
#include "ui/dialogs/tutorial_dialog_parts.h"
#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {
namespace {

// Makes a text field that resizes itself on each edit. The height follows the number of
// paragraphs, not of wrapped lines: a long paragraph that wraps counts as one. With limits 3 and
// 5, one paragraph gives three lines, four give four, and nine give five, with the rest reached by
// scrolling.
QPlainTextEdit* linesField(int minLines, int maxLines, const QString& text, QWidget* parent) {
    auto* field = new QPlainTextEdit(text, parent);
    // As high as its text, between the two line counts.
    const auto fit = [field, minLines, maxLines] {
        const int line = QFontMetrics(field->font()).lineSpacing();
        // The frame and the document margin occur at the top and at the bottom, hence twice. With
        // a line spacing of 16, a frame of 1 and a margin of 4, four lines come to 4 * 16 + 10 + 2
        // = 76 pixels.
        const int frame = 2 * field->frameWidth() + 2 * qRound(field->document()->documentMargin());
        const int lines = std::clamp(field->document()->blockCount(), minLines, maxLines);
        field->setFixedHeight(lines * line + frame + 2);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    // The text was set in the constructor, before the connection existed, so the first fit has to
    // be made by hand.
    fit();
    return field;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #5F6368; font-size: 12px;"));
    return label;
}

// The window's size: `wanted`, less when the main window is smaller, kept
// `margin` from its edges.
QSize fittedSize(QWidget* parent, QSize wanted, int margin) {
    // Measures the top-level window, not the parent widget itself, which may be just a part of it.
    // Without a parent the usable area of the primary screen serves instead.
    QSize room =
        parent ? parent->window()->size() : QGuiApplication::primaryScreen()->availableSize();
    room -= QSize(2 * margin, 2 * margin);
    // In a 1000 x 700 window with a margin of 24 the room is 952 x 652, so a wanted 920 x 740
    // becomes 920 x 652. The floor of 320 x 240 keeps the dialog usable over a tiny window, even
    // if it then reaches beyond the margin.
    return wanted.boundedTo(room.expandedTo(QSize(320, 240)));
}

}  // namespace

// --- target picker -----------------------------------------------------------

GuideTargetPicker::GuideTargetPicker(
    const Translate& tr, std::optional<GuidedTutorialTarget> current,
    std::function<void(std::optional<GuidedTutorialTarget>)> onChosen, QWidget* parent)
    : QWidget(parent) {
    // The picker shows the target it was built with and reports a pick through onChosen. It does
    // not refill its own target list when the family changes; whoever owns it has to build a new
    // picker for the new target.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* familyColumn = new QVBoxLayout;
    familyColumn->addWidget(
        fieldLabel(tr(QStringLiteral("Famille de cible"), QStringLiteral("Target family")), this));
    family_ = new QComboBox(this);
    for (const QString& key : guidedTargetFamilyKeys()) {
        family_->addItem(targetFamilyLabel(key, tr), key);
    }
    const QString familyKey = targetFamilyForTarget(current);
    family_->setCurrentIndex(family_->findData(familyKey));
    familyColumn->addWidget(family_);
    row->addLayout(familyColumn, 1);

    auto* targetColumn = new QVBoxLayout;
    targetColumn->addWidget(fieldLabel(
        tr(QStringLiteral("Element a entourer"), QStringLiteral("Element to highlight")), this));
    target_ = new QComboBox(this);
    for (GuidedTutorialTarget target : targetsForFamily(familyKey)) {
        // The enum value travels as an int in the item data. The lookup of the current target and
        // the handler of this box both rely on that same conversion.
        target_->addItem(targetLabel(target, tr), static_cast<int>(target));
    }
    if (current) {
        target_->setCurrentIndex(target_->findData(static_cast<int>(*current)));
    }
    // A family without targets leaves the list empty and the box disabled.
    target_->setEnabled(target_->count() > 0);
    targetColumn->addWidget(target_);
    row->addLayout(targetColumn, 1);

    // activated fires only on a choice by the user, so filling the boxes above reports nothing. It
    // also fires when the same entry is chosen again, which puts the target back to the first of
    // its family.
    connect(family_, &QComboBox::activated, this, [this, onChosen](int index) {
        const std::vector<GuidedTutorialTarget> members =
            targetsForFamily(family_->itemData(index).toString());
        // A new family selects its first target at once; one without members clears the target.
        onChosen(members.empty() ? std::nullopt : std::optional(members.front()));
    });
    connect(target_, &QComboBox::activated, this, [this, onChosen](int index) {
        onChosen(static_cast<GuidedTutorialTarget>(target_->itemData(index).toInt()));
    });
}

// --- step card -------------------------------------------------------------

StepEditorCard::StepEditorCard(const Translate& tr, int index, int count, TutorialStepDraft& step,
                               Actions actions, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("stepCard"));
    setStyleSheet(QStringLiteral("#stepCard { border: 1px solid %1; border-radius: 10px;"
                                 " background: #FAFBFC; }")
                      .arg(theme::css(theme::kHairline)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    auto* badge = new QLabel(QString::number(index + 1), this);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(24, 24);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px;"
                                        " font-weight: 700;")
                             .arg(theme::css(theme::kAccent)));
    header->addWidget(badge);
    auto* word = new QLabel(tr(QStringLiteral("Etape"), QStringLiteral("Step")), this);
    word->setStyleSheet(QStringLiteral("font-weight: 700;"));
    header->addWidget(word, 1);
    up_ = iconButton(QStringLiteral("arrow_upward"),
                     tr(QStringLiteral("Monter"), QStringLiteral("Move up")), this);
    // The three buttons follow the step's position when the card is built. Of three steps, index 0
    // cannot move up and index 2 cannot move down. These limits hold only because each change of
    // the list builds the cards anew.
    up_->setEnabled(index > 0);
    connect(up_, &QToolButton::clicked, this, actions.moveUp);
    down_ = iconButton(QStringLiteral("arrow_downward"),
                       tr(QStringLiteral("Descendre"), QStringLiteral("Move down")), this);
    down_->setEnabled(index < count - 1);
    connect(down_, &QToolButton::clicked, this, actions.moveDown);
    delete_ = iconButton(QStringLiteral("delete"),
                         tr(QStringLiteral("Supprimer"), QStringLiteral("Delete")), this);
    // The last remaining step cannot be deleted from here.
    delete_->setEnabled(count > 1);
    connect(delete_, &QToolButton::clicked, this, actions.remove);
    header->addWidget(up_);
    header->addWidget(down_);
    header->addWidget(delete_);
    layout->addLayout(header);

    // The handlers below outlive this constructor and write through this pointer. The step must
    // stay at its address for as long as the card's fields can change, so growing or reordering
    // the list calls for new cards.
    TutorialStepDraft* draft = &step;
    layout->addWidget(
        fieldLabel(tr(QStringLiteral("Titre de l'etape"), QStringLiteral("Step title")), this));
    title_ = new QLineEdit(step.title, this);
    // Typing changes only the draft and rebuilds nothing, so the field keeps its focus and cursor.
    connect(title_, &QLineEdit::textChanged, this, [draft](const QString& t) { draft->title = t; });
    layout->addWidget(title_);
    layout->addWidget(fieldLabel(QStringLiteral("Description"), this));
    body_ = linesField(3, 5, step.body, this);
    connect(body_, &QPlainTextEdit::textChanged, this,
            [this, draft] { draft->body = body_->toPlainText(); });
    layout->addWidget(body_);
    layout->addWidget(fieldLabel(tr(QStringLiteral("Points importants (un par ligne)"),
                                    QStringLiteral("Important points (one per line)")),
                                 this));
    points_ = linesField(2, 4, step.points, this);
    connect(points_, &QPlainTextEdit::textChanged, this,
            [this, draft] { draft->points = points_->toPlainText(); });
    layout->addWidget(points_);
    layout->addWidget(
        fieldLabel(tr(QStringLiteral("Note optionnelle"), QStringLiteral("Optional note")), this));
    note_ = linesField(1, 3, step.note, this);
    connect(note_, &QPlainTextEdit::textChanged, this,
            [this, draft] { draft->note = note_->toPlainText(); });
    layout->addWidget(note_);
    picker_ = new GuideTargetPicker(
        tr, step.target,
        [draft, tr, changed = actions.changed](std::optional<GuidedTutorialTarget> target) {
            // The draft has to change first, because changed() rebuilds the cards from it. That
            // call also schedules this card and its picker for deletion while the picker's signal
            // is still running, so nothing of the card should be used after it. tr is captured by
            // copy since the handler outlives the constructor's reference.
            draft->chooseTarget(target, tr);
            changed();
        },
        this);
    layout->addWidget(picker_);
    layout->addWidget(
        fieldLabel(tr(QStringLiteral("Localisation"), QStringLiteral("Location")), this));
    location_ = new QLineEdit(step.location, this);
    // Set once, since picking a target replaces the whole card. The location can be edited only
    // while the step has a target.
    location_->setEnabled(step.target.has_value());
    connect(location_, &QLineEdit::textChanged, this,
            [draft](const QString& t) { draft->location = t; });
    layout->addWidget(location_);
}

// --- editor ----------------------------------------------------------------

TutorialEditorDialog::TutorialEditorDialog(const Translate& tr,
                                           const std::optional<Tutorial>& tutorial, QWidget* parent)
    : QDialog(parent),
      tr_(tr),
      draft_(tutorial ? TutorialDraft::fromTutorial(*tutorial) : TutorialDraft::empty(tr)),
      opening_(draft_) {
    // opening_ is copied from draft_ in the initialiser list. Members are initialised in the order
    // of their declaration, so draft_ has to be declared before opening_.
    setModal(true);
    const QString heading =
        tutorial ? tr(QStringLiteral("Modifier le didacticiel"), QStringLiteral("Edit tutorial"))
                 : tr(QStringLiteral("Ajouter un didacticiel"), QStringLiteral("Add a tutorial"));
    setWindowTitle(heading);
    resize(fittedSize(parent, QSize(920, 740), 24));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    // The close button goes through reject() and so asks about unapplied changes, unlike the
    // Cancel button in the footer.
    const DialogHeader header = dialogHeader(
        tutorial ? QStringLiteral("edit") : QStringLiteral("add"), heading,
        tr(QStringLiteral("Fermer"), QStringLiteral("Close")), this, [this] { reject(); });
    layout->addLayout(header.layout);

    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = scrollingColumn(this, &scroll);
    // The widget inside the scroll area. Fields that should scroll along are its children; the
    // header and the footer belong to the dialog and stay in place.
    QWidget* body = column->parentWidget();
    column->setContentsMargins(0, 8, 8, 8);

    auto* titleRow = new QHBoxLayout;
    auto* titleColumn = new QVBoxLayout;
    titleColumn->addWidget(fieldLabel(tr(QStringLiteral("Titre"), QStringLiteral("Title")), body));
    title_ = new QLineEdit(draft_.title, body);
    connect(title_, &QLineEdit::textChanged, this, [this](const QString& t) { draft_.title = t; });
    titleColumn->addWidget(title_);
    titleRow->addLayout(titleColumn, 1);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->addWidget(fieldLabel(tr(QStringLiteral("Icone"), QStringLiteral("Icon")), body));
    icon_ = new QComboBox(body);
    icon_->setFixedWidth(230);
    for (const QString& key : tutorialIconKeys()) {
        icon_->addItem(materialIcon(iconForName(key)), iconDisplayName(tr, key), key);
    }
    // A key outside the table shows no entry and stays until one is picked.
    icon_->setCurrentIndex(icon_->findData(draft_.iconName));
    connect(icon_, &QComboBox::activated, this,
            [this](int index) { draft_.iconName = icon_->itemData(index).toString(); });
    iconColumn->addWidget(icon_);
    titleRow->addLayout(iconColumn);
    column->addLayout(titleRow);

    column->addWidget(fieldLabel(tr(QStringLiteral("Resume"), QStringLiteral("Summary")), body));
    summary_ = linesField(2, 3, draft_.summary, body);
    connect(summary_, &QPlainTextEdit::textChanged, this,
            [this] { draft_.summary = summary_->toPlainText(); });
    column->addWidget(summary_);

    auto* stepsHeader = new QHBoxLayout;
    auto* stepsTitle = new QLabel(tr(QStringLiteral("Etapes"), QStringLiteral("Steps")), body);
    stepsTitle->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    stepsHeader->addWidget(stepsTitle, 1);
    QPushButton* add =
        filledButton(QStringLiteral("add"),
                     tr(QStringLiteral("Ajouter une etape"), QStringLiteral("Add step")), body);
    connect(add, &QPushButton::clicked, this, &TutorialEditorDialog::addStep);
    stepsHeader->addWidget(add);
    column->addLayout(stepsHeader);

    // Said while a step's target makes the stored guided tour step aside.
    tourNotice_ = new QLabel(body);
    tourNotice_->setWordWrap(true);
    tourNotice_->setStyleSheet(QStringLiteral("color: #5F6368;"));
    tourNotice_->hide();
    column->addWidget(tourNotice_);

    stepsLayout_ = new QVBoxLayout;
    stepsLayout_->setSpacing(10);
    column->addLayout(stepsLayout_);
    error_ = new QLabel(body);
    error_->setStyleSheet(QStringLiteral("color: #B3261E; font-weight: 700;"));
    error_->hide();
    column->addWidget(error_);
    column->addStretch(1);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kHairline)));
    layout->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new QPushButton(tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")), this);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &TutorialEditorDialog::cancel);
    footer->addWidget(cancel_);
    apply_ = filledButton(QStringLiteral("check"),
                          tr(QStringLiteral("Valider"), QStringLiteral("Apply")), this);
    connect(apply_, &QPushButton::clicked, this, &TutorialEditorDialog::save);
    footer->addWidget(apply_);
    layout->addLayout(footer);

    // Comes last because it needs stepsLayout_, already nested in the column so that
    // parentWidget() finds the scrolled widget, and tourNotice_.
    rebuildSteps();
}

void TutorialEditorDialog::rebuildSteps() {
    // This often runs inside a click on one of these very cards, so deleting them directly would
    // destroy the sender in the middle of its signal. deleteLater() waits for the event loop;
    // hide() takes the old cards off the screen and out of the layout's reckoning until then.
    for (StepEditorCard* card : cards_) {
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    const int count = static_cast<int>(draft_.steps.size());
    for (int i = 0; i < count; ++i) {
        // The callbacks are filled in by position, so their order has to match the members of
        // Actions. Each keeps the index of its step by value, which stays right only because a
        // move or a deletion ends in another rebuild.
        StepEditorCard::Actions actions{
            [this] { rebuildSteps(); },
            [this, i] { moveStep(i, -1); },
            [this, i] { moveStep(i, +1); },
            [this, i] { deleteStep(i); },
        };
        auto* card = new StepEditorCard(tr_, i, count, draft_.steps[static_cast<std::size_t>(i)],
                                        std::move(actions), stepsLayout_->parentWidget());
        stepsLayout_->addWidget(card);
        cards_.push_back(card);
    }
    // Picking a target also ends in a rebuild, so the notice appears and disappears together with
    // the targets that cause it.
    const bool replaced = draft_.stepTargetsReplaceGuidedSteps();
    if (replaced) {
        const QString count = QString::number(draft_.guidedSteps.size());
        tourNotice_->setText(
            tr_(QStringLiteral("Les cibles des etapes remplacent la visite guidee enregistree "
                               "(%1 etapes guidees) : elle reste dans le fichier et revient "
                               "quand aucune etape n'a de cible.")
                    .arg(count),
                QStringLiteral("The steps' targets take the place of the stored guided tour (%1 "
                               "guided steps): it stays in the file and comes back when no step "
                               "has a target.")
                    .arg(count)));
    }
    tourNotice_->setVisible(replaced);
}

void TutorialEditorDialog::addStep() {
    // push_back may move the steps to new memory and leave the pointers in the existing cards
    // dangling. The rebuild has to follow directly, before a field of an old card can change.
    draft_.steps.push_back(TutorialStepDraft::empty(tr_));
    rebuildSteps();
}

void TutorialEditorDialog::moveStep(int index, int offset) {
    // Changes which step sits at an index while the cards still point at the old places; without
    // the rebuild, typing would land in the wrong step.
    draft_.moveStep(index, offset);
    rebuildSteps();
}

void TutorialEditorDialog::deleteStep(int index) {
    draft_.deleteStep(index);
    rebuildSteps();
}

void TutorialEditorDialog::save() {
    // A draft that fails the check leaves result_ untouched and the dialog open, showing the
    // reason.
    if (const std::optional<QString> error = draft_.validationError(tr_)) {
        error_->setText(*error);
        error_->show();
        return;
    }
    // Set before accept(), so the result is there when the caller continues after the dialog
    // closes.
    result_ = draft_.toTutorial();
    accept();
}

void TutorialEditorDialog::cancel() {
    // Calls the base class on purpose: the reject() of this class would ask about changes first.
    QDialog::reject();
}

void TutorialEditorDialog::reject() {
    // Escape and the window's close button arrive here as well, since QDialog sends both through
    // the virtual reject(). Returning without calling the base keeps the dialog open with the
    // draft as it was. Without changes the question is skipped.
    if (hasChanges() &&
        !confirmDiscardChanges(
            this, tr_,
            tr_(QStringLiteral("Le didacticiel a ete modifie. Continuer sans valider ?"),
                QStringLiteral("The tutorial has been changed. Continue without applying?")))) {
        return;
    }
    QDialog::reject();
}

}  // namespace quarv
