/*
 * Shows a tutorial library as a column of cards beside a preview of the chosen tutorial, and lets
 * the user start it or, once an admin code is accepted, change and save the library. The shared
 * state is the list, its optional file path, a dirty flag and the selected index. Operations that
 * replace the list hand all four to setLibrary(), which stores them and calls refresh(), and that
 * rebuilds both panes from scratch. Whatever would drop unsaved changes asks first. A started
 * tutorial leaves as a step sequence in result_, with the dialog accepted.
 */
#include "ui/dialogs/tutorials_dialog.h"

#include <QFile>
#include <QFontMetrics>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "tutorials/builtin_tutorials.h"
#include "ui/dialogs/question_box.h"
#include "ui/dialogs/tutorial_admin_code_dialog.h"
#include "ui/dialogs/tutorial_dialog_parts.h"
#include "ui/dialogs/tutorial_editor_dialog.h"
#include "ui/material_icon.h"
#include "ui/theme.h"
#include "utils/format_error.h"
#include "utils/reason_text.h"

namespace quarv {
namespace {

// Pixels. rebuildList() also derives the wrapping width of the card summaries from it, so a change
// here moves their line breaks too.
constexpr int kListWidth = 310;
constexpr int kMessageMs = 2000;
// Opaque form of the #5F6368 written in the style sheets below; icons take this one and labels the
// text form, so the two must change together.
constexpr QRgb kGrey = 0xFF5F6368;

// Wraps by default. rebuildList() switches that off for card summaries, where it places the line
// break itself.
QLabel* greyLabel(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #5F6368;"));
    return label;
}

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(shape);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kHairline)));
    return divider;
}

std::vector<Tutorial> readLibrary(const QString& path) {
    return readTutorialLibraryFile(path);
}

}  // namespace

// tr_ is read from services_ because the parameter has already been moved from; this needs
// services_ to be declared ahead of tr_. The widgets are created before the closing refresh(),
// which uses the lock, the label, the named buttons and both pane layouts without checking them.
TutorialsDialog::TutorialsDialog(TutorialsDialogServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), tr_(services_.tr) {
    setModal(true);
    setWindowTitle(tr_(QStringLiteral("Didacticiels"), QStringLiteral("Tutorials")));
    // The dialog stays 44 pixels smaller than the parent window each way, with 1040x760 as the
    // upper limit and 640x420 as the lower one. A 900x600 window gives 856x556; a 600x400 window
    // gives 556x356, which is raised to 640x420.
    QSize room = parent ? parent->window()->size() - QSize(44, 44) : QSize(1040, 760);
    resize(QSize(1040, 760).boundedTo(room.expandedTo(QSize(640, 420))));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    tutorials_ = buildTutorials(tr_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(10);
    // The header takes its text from windowTitle(), so the title has to be set before this call.
    const DialogHeader header =
        dialogHeader(QStringLiteral("school"), windowTitle(), QStringLiteral("Fermer"), this,
                     [this] { closeDialog(); });
    layout->addLayout(header.layout);

    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(8);
    firstLine->addWidget(pictogram(QStringLiteral("folder"), 20, this, kGrey));
    lock_ = new QLabel(this);
    lock_->setFixedSize(20, 20);
    firstLine->addWidget(lock_);
    libraryLabel_ = plainLabel(QString(), this);
    libraryLabel_->setMinimumWidth(80);
    // With an ignored horizontal size hint, a long file name cannot force the row, and with it the
    // dialog, to grow wider.
    libraryLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    firstLine->addWidget(libraryLabel_, 1);
    layout->addLayout(firstLine);

    auto* secondLine = new QHBoxLayout;
    secondLine->setSpacing(6);
    // Wires a button, places it in the row and files it under a name. button() finds it by that
    // name, and refresh() dereferences the result for "edit" and "delete", so those two names must
    // stay the same in both places.
    const auto add = [&](const QString& name, QPushButton* b, std::function<void()> run) {
        connect(b, &QPushButton::clicked, this, std::move(run));
        buttons_.emplace_back(name, b);
        secondLine->addWidget(b);
    };
    add(QStringLiteral("new"),
        outlinedButton(QStringLiteral("note_add"),
                       tr_(QStringLiteral("Nouveau"), QStringLiteral("New")), this),
        [this] { newLibrary(); });
    add(QStringLiteral("open"),
        outlinedButton(QStringLiteral("folder_open"),
                       tr_(QStringLiteral("Ouvrir"), QStringLiteral("Open")), this),
        [this] { openLibrary(); });
    add(QStringLiteral("save"),
        outlinedButton(QStringLiteral("save"),
                       tr_(QStringLiteral("Enregistrer"), QStringLiteral("Save")), this),
        [this] { saveLibrary(false); });
    add(QStringLiteral("saveAs"),
        outlinedButton(QStringLiteral("save_as"),
                       tr_(QStringLiteral("Enregistrer sous"), QStringLiteral("Save as")), this),
        [this] { saveLibrary(true); });
    auto* separator = line(QFrame::VLine, this);
    separator->setFixedHeight(24);
    secondLine->addWidget(separator);
    add(QStringLiteral("add"),
        filledButton(QStringLiteral("add"), tr_(QStringLiteral("Ajouter"), QStringLiteral("Add")),
                     this),
        [this] { addTutorial(); });
    add(QStringLiteral("edit"),
        outlinedButton(QStringLiteral("edit"),
                       tr_(QStringLiteral("Modifier"), QStringLiteral("Edit")), this),
        [this] { editSelectedTutorial(); });
    add(QStringLiteral("delete"),
        outlinedButton(QStringLiteral("delete"),
                       tr_(QStringLiteral("Supprimer"), QStringLiteral("Delete")), this),
        [this] { deleteSelectedTutorial(); });
    secondLine->addStretch(1);
    layout->addLayout(secondLine);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    QScrollArea* listScroll = nullptr;
    // The returned layout belongs to the widget inside the scroll area. That inner widget is kept
    // as list_ and becomes the parent of the cards, while the scroll area itself is what goes into
    // the body row.
    listLayout_ = scrollingColumn(this, &listScroll);
    list_ = listLayout_->parentWidget();
    listScroll->setFixedWidth(kListWidth);
    listLayout_->setContentsMargins(0, 4, 10, 4);
    body->addWidget(listScroll);
    body->addWidget(line(QFrame::VLine, this));
    content_ = new QWidget(this);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(16, 0, 0, 0);
    body->addWidget(content_, 1);
    layout->addLayout(body, 1);

    message_ = new QLabel(this);
    message_->setStyleSheet(
        QStringLiteral("background: #323232; color: white; padding: 10px 14px;"
                       " border-radius: 6px;"));
    message_->hide();
    layout->addWidget(message_);
    // Single shot, so a notice is hidden once and the timer then rests until the next notify().
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, message_, &QLabel::hide);

    refresh();
}

// A dialog can be shown more than once; the flag limits the load to the first time. The zero timer
// lets this event finish before the file is read.
void TutorialsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialLoadStarted_) {
        initialLoadStarted_ = true;
        // Not awaited: the built-in list shows until the file is in.
        QTimer::singleShot(0, this, [this] { loadInitialLibrary(); });
    }
}

// Linear search over the few registered names; an unknown name gives null.
QPushButton* TutorialsDialog::button(const QString& name) const {
    for (const auto& [key, b] : buttons_) {
        if (key == name) {
            return b;
        }
    }
    return nullptr;
}

// The stored index may lie outside the list, so it is clamped at each use: index 5 in a list of 3
// selects the last entry. The empty case must leave first, because std::clamp is undefined when
// its upper bound, here -1, is below the lower one. The pointer aims into tutorials_ and must not
// be kept across setLibrary().
const Tutorial* TutorialsDialog::selected() const {
    if (tutorials_.empty()) {
        return nullptr;
    }
    const int index = std::clamp(selectedIndex_, 0, static_cast<int>(tutorials_.size()) - 1);
    return &tutorials_[static_cast<std::size_t>(index)];
}

// Empty when nothing is selected or when the tutorial yields no guided steps. The Start button
// takes its enabled state from this same answer, so what can be clicked and what can be started
// agree.
std::optional<GuidedTutorialSequence> TutorialsDialog::startSequence() const {
    const Tutorial* tutorial = selected();
    if (tutorial == nullptr) {
        return std::nullopt;
    }
    std::vector<GuidedTutorialStep> steps = tutorial->effectiveGuidedSteps();
    if (steps.empty()) {
        return std::nullopt;
    }
    return GuidedTutorialSequence{tutorial->title, std::move(steps)};
}

// Replaces the whole state at once and draws once. An empty path means the library has no file
// yet, which makes the next save ask for one. The arguments come by value, so callers may pass a
// changed copy of the list together with the current libraryPath_.
void TutorialsDialog::setLibrary(std::vector<Tutorial> tutorials, std::optional<QString> path,
                                 bool dirty, int selected) {
    tutorials_ = std::move(tutorials);
    libraryPath_ = std::move(path);
    dirty_ = dirty;
    selectedIndex_ = selected;
    refresh();
}

void TutorialsDialog::notify(const QString& message) {
    message_->setText(message);
    message_->show();
    // Starting a running timer restarts it, so a second notice gets its full two seconds rather
    // than what was left of the first.
    messageTimer_.start(kMessageMs);
}

// --- library operations ----------------------------------------------------

void TutorialsDialog::loadInitialLibrary() {
    // Without settings there is no remembered library to look up, and the built-in list from the
    // constructor stays.
    if (services_.settings == nullptr) {
        return;
    }
    try {
        ActiveTutorialLibrary active =
            loadActiveTutorialLibrary(*services_.settings, services_.resourcePath, tr_);
        // The load runs after the dialog has appeared, so the user may have acted in the meantime.
        // A list with changes or with a file of its own is kept and the loaded one is dropped.
        if (!dirty_ && !libraryPath_) {
            setLibrary(std::move(active.tutorials), active.path, false);
        }
    } catch (const std::exception&) {
        notify(tr_(QStringLiteral("Impossible de charger le fichier .qtuto actif."),
                   QStringLiteral("Unable to load the active .qtuto file.")));
    }
}

void TutorialsDialog::newLibrary() {
    // The code comes first, so a user who cannot unlock editing is not asked about unsaved
    // changes.
    if (!ensureAdminUnlocked() || !confirmDiscardDirty()) {
        return;
    }
    // Marked dirty although empty: the label shows its star and leaving asks for confirmation
    // until the new library is saved.
    setLibrary({}, std::nullopt, true);
}

void TutorialsDialog::openLibrary() {
    // Agreeing to discard changes nothing yet. If the file choice is then cancelled or the file
    // cannot be read, the current list is still there with its dirty flag.
    if (!ensureAdminUnlocked() || !confirmDiscardDirty() || !services_.chooseOpenFile) {
        return;
    }
    const std::optional<QString> path = services_.chooseOpenFile();
    if (!path) {
        return;
    }
    try {
        // Reading comes before anything is stored. A file that throws here is neither remembered
        // in the settings nor shown, and the handler below leaves the current library in place.
        std::vector<Tutorial> read = readLibrary(*path);
        if (services_.settings) {
            rememberTutorialLibraryPath(*services_.settings, *path);
        }
        setLibrary(std::move(read), *path, false);
        notify(
            tr_(QStringLiteral("Fichier .qtuto charge."), QStringLiteral(".qtuto file loaded.")));
    } catch (const std::exception&) {
        notify(tr_(QStringLiteral("Impossible de charger ce fichier de didacticiels."),
                   QStringLiteral("Unable to load this tutorial file.")));
    }
}

void TutorialsDialog::saveLibrary(bool saveAs) {
    // Saving needs the code as well, even for a library that was only opened.
    if (!ensureAdminUnlocked()) {
        return;
    }
    QString target = libraryPath_.value_or(QString());
    // A plain save reuses the known path; "save as" and a library without a file both go through
    // the file choice. Cancelling it leaves path and dirty flag untouched.
    if (saveAs || !libraryPath_) {
        if (!services_.chooseSaveFile) {
            return;
        }
        const std::optional<QString> chosen =
            services_.chooseSaveFile(QStringLiteral("didacticiels.qtuto"));
        if (!chosen) {
            return;
        }
        // The extension is settled before writing, so the file written, the path remembered and
        // the name shown are the same.
        target = withTutorialExtension(*chosen);
    }
    try {
        // A failed write throws and skips the lines below, so the dirty flag is cleared and the
        // new path adopted only after the file has been written.
        writeTutorialLibraryFile(target, tutorials_);
        if (services_.settings) {
            rememberTutorialLibraryPath(*services_.settings, target);
        }
        libraryPath_ = target;
        dirty_ = false;
        refresh();
        notify(tr_(QStringLiteral("Fichier .qtuto sauvegarde."),
                   QStringLiteral(".qtuto file saved.")));
    } catch (const std::exception& error) {
        // The library stays unsaved; the user learns why.
        const ReasonTexts why = reasonTexts(errorMessage(error));
        notify(tr_(QStringLiteral("Impossible de sauvegarder les didacticiels: ") + why.french,
                   QStringLiteral("Unable to save tutorials: ") + why.english));
    }
}

// --- tutorial operations ---------------------------------------------------

void TutorialsDialog::addTutorial() {
    if (!ensureAdminUnlocked()) {
        return;
    }
    // The editor works on its own draft. tutorials_ changes only after Apply has produced a
    // result; cancelling returns with the list and the dirty flag as they were.
    TutorialEditorDialog editor(tr_, std::nullopt, this);
    if (editor.exec() != QDialog::Accepted || !editor.result()) {
        return;
    }
    std::vector<Tutorial> list = tutorials_;
    list.push_back(*editor.result());
    // Taken before the call below, since the order in which arguments are evaluated is not fixed
    // and the moved list could already be empty when its size was read. The new tutorial becomes
    // the selected one.
    const int last = static_cast<int>(list.size()) - 1;
    setLibrary(std::move(list), libraryPath_, true, last);
}

void TutorialsDialog::editSelectedTutorial() {
    // An empty list leaves before the code is asked for, and this also keeps the upper bound of
    // the clamp below from being -1.
    if (tutorials_.empty() || !ensureAdminUnlocked()) {
        return;
    }
    // The clamped index is the entry that selected() highlights, so the editor opens on the
    // tutorial the user sees marked. The result goes back into the same slot and stays selected.
    const int index = std::clamp(selectedIndex_, 0, static_cast<int>(tutorials_.size()) - 1);
    TutorialEditorDialog editor(tr_, tutorials_[static_cast<std::size_t>(index)], this);
    if (editor.exec() != QDialog::Accepted || !editor.result()) {
        return;
    }
    std::vector<Tutorial> list = tutorials_;
    list[static_cast<std::size_t>(index)] = *editor.result();
    setLibrary(std::move(list), libraryPath_, true, index);
}

void TutorialsDialog::deleteSelectedTutorial() {
    if (tutorials_.empty() || !ensureAdminUnlocked()) {
        return;
    }
    const int index = std::clamp(selectedIndex_, 0, static_cast<int>(tutorials_.size()) - 1);
    // The title is quoted in the question so the user can check which entry is about to go.
    const QString title = tutorials_[static_cast<std::size_t>(index)].title;
    const QString text = tr_(
        QStringLiteral("Supprimer \"") + title + QStringLiteral("\" de la bibliotheque courante ?"),
        QStringLiteral("Delete \"") + title + QStringLiteral("\" from the current library?"));
    if (!askQuestion(this, {tr_(QStringLiteral("Supprimer le didacticiel"),
                                QStringLiteral("Delete tutorial")),
                            text, tr_(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
                            tr_(QStringLiteral("Supprimer"), QStringLiteral("Delete")),
                            QStringLiteral("delete")})) {
        return;
    }
    std::vector<Tutorial> list = tutorials_;
    list.erase(list.begin() + index);
    // The entry that moves up into the gap gets selected, or the new last one when the end was
    // deleted. With three tutorials, deleting index 0 keeps 0, while deleting index 2 leaves two
    // entries and gives min(2, 1) = 1. An emptied list uses 0. It is computed ahead of the move on
    // the next line.
    const int next = list.empty() ? 0 : std::min(index, static_cast<int>(list.size()) - 1);
    setLibrary(std::move(list), libraryPath_, true, next);
}

void TutorialsDialog::startSelectedTutorial() {
    // The sequence is built before the question about unsaved changes, so a tutorial with nothing
    // to play returns without bothering the user.
    std::optional<GuidedTutorialSequence> sequence = startSequence();
    // accept() does not pass through reject(), so this path has to ask about unsaved changes
    // itself.
    if (!sequence || !confirmDiscardDirty()) {
        return;
    }
    // Stored before accept(), so the result is in place when the code that ran the dialog gets
    // control back.
    result_ = std::move(sequence);
    accept();
}

void TutorialsDialog::closeDialog() {
    // Goes through the override below, so the header's close button asks the same question as
    // Escape.
    reject();
}

void TutorialsDialog::reject() {
    // The close button, Escape and the window's own close all end here.
    if (confirmDiscardDirty()) {
        // When the user chooses to stay, the base method is not called and the dialog remains
        // open.
        QDialog::reject();
    }
}

// Redraws both panes, which removes the very card whose click led here; rebuildList() defers its
// deletion for that reason.
void TutorialsDialog::select(int index) {
    selectedIndex_ = index;
    refresh();
}

// Asks for the code until it is accepted once; from then on the flag answers for this dialog. The
// editing commands call it first and stop on false. The redraw after unlocking turns the lock icon
// and its accessible name over.
bool TutorialsDialog::ensureAdminUnlocked() {
    if (adminUnlocked_) {
        return true;
    }
    TutorialAdminCodeDialog code(tr_, services_.verifier, this);
    if (code.exec() != QDialog::Accepted) {
        return false;
    }
    adminUnlocked_ = true;
    refresh();
    return true;
}

// True means the caller may go on: either nothing is unsaved or the user agreed to lose it. It
// leaves dirty_ alone, so the caller is the one who replaces the library or closes the dialog.
bool TutorialsDialog::confirmDiscardDirty() {
    if (!dirty_) {
        return true;
    }
    return confirmDiscardChanges(
        this, tr_,
        tr_(QStringLiteral("La bibliotheque de didacticiels a ete modifiee. Continuer sans "
                           "sauvegarder ?"),
            QStringLiteral("The tutorial library has been modified. Continue without saving?")));
}

// --- drawing ---------------------------------------------------------------

void TutorialsDialog::refresh() {
    // Derives everything visible from the current state, so any change to the list, path, dirty
    // flag, selection or lock needs a call to it afterwards.
    const bool unlocked = adminUnlocked_;
    lock_->setPixmap(materialIcon(unlocked ? QStringLiteral("lock_open") : QStringLiteral("lock"),
                                  QColor::fromRgba(unlocked ? theme::kAccent : kGrey))
                         .pixmap(20, 20));
    lock_->setAccessibleName(unlocked
                                 ? tr_(QStringLiteral("Edition des didacticiels deverrouillee"),
                                       QStringLiteral("Tutorial editing unlocked"))
                                 : tr_(QStringLiteral("Edition des didacticiels verrouillee"),
                                       QStringLiteral("Tutorial editing locked")));
    QString label = libraryPath_ ? tutorialFileName(*libraryPath_)
                                 : tr_(QStringLiteral("Bibliotheque .qtuto non sauvegardee"),
                                       QStringLiteral("Unsaved .qtuto library"));
    if (dirty_) {
        label += QStringLiteral(" *");
    }
    // The tooltip takes the uncut label, since the text set next may lose its end, including the
    // star for unsaved changes.
    libraryLabel_->setToolTip(label);
    // Before the first layout, as in the constructor, the label still has a small default width.
    // The minimum of 400 keeps the name from being cut down to that.
    libraryLabel_->setText(
        QFontMetrics(libraryLabel_->font())
            .elidedText(label, Qt::ElideRight, std::max(libraryLabel_->width(), 400)));
    const bool any = !tutorials_.empty();
    button(QStringLiteral("edit"))->setEnabled(any);
    button(QStringLiteral("delete"))->setEnabled(any);
    rebuildList();
    rebuildContent();
}

void TutorialsDialog::rebuildList() {
    // Taking an item out of a layout passes its ownership here but does not delete the widget it
    // holds, so both are disposed of separately. The closing stretch has no widget and only its
    // item is deleted.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // It may be the sender of the click that led here.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (tutorials_.empty()) {
        auto* empty =
            greyLabel(QStringLiteral("Aucun didacticiel dans cette bibliotheque."), list_);
        empty->setAlignment(Qt::AlignCenter);
        listLayout_->addWidget(empty, 1);
        return;
    }
    const Tutorial* current = selected();
    for (std::size_t i = 0; i < tutorials_.size(); ++i) {
        const Tutorial& tutorial = tutorials_[i];
        // Compared by address, so two tutorials with equal contents are not both highlighted. This
        // is why the loop variable has to be a reference and not a copy.
        const bool isSelected = &tutorial == current;
        auto* card = new QPushButton(list_);
        card->setObjectName(QStringLiteral("tutorialCard"));
        // Push buttons in a dialog are auto-default, which would let the Enter key press a card.
        card->setAutoDefault(false);
        card->setStyleSheet(
            isSelected ? QStringLiteral("#tutorialCard { text-align: left; background: %1;"
                                        " border: 1.5px solid %2; border-radius: 10px; }")
                             .arg(theme::cssRgba(theme::kAccent, 26), theme::css(theme::kAccent))
                       : QStringLiteral("#tutorialCard { text-align: left; background: white;"
                                        " border: 1px solid %1; border-radius: 10px; }")
                             .arg(theme::css(theme::kHairline)));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        QLabel* icon = pictogram(tutorial.icon, 24, card, isSelected ? theme::kAccent : kGrey);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plainLabel(tutorial.title, card);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(title);
        if (!tutorial.summary.isEmpty()) {
            // Created empty because the text depends on the font metrics of the label itself.
            auto* summary = greyLabel(QString(), card);
            summary->setWordWrap(false);
            const QFontMetrics metrics(summary->font());
            // 310 - 90 = 220 pixels, leaving room for the icon, margins and spacing around the
            // text.
            const int width = kListWidth - 90;
            // At most two lines, the second cut with an ellipsis.
            QString first = tutorial.summary;
            int cut = static_cast<int>(first.size());
            // Starts with the whole text and steps back one space at a time until the part before
            // it fits. The search begins at cut - 1, as starting at cut would find the same space
            // again and not end. In "Draw gates then save", if 12 characters fit, cut goes 20, 15,
            // 10.
            while (cut > 0 && metrics.horizontalAdvance(first.left(cut)) > width) {
                cut = static_cast<int>(first.lastIndexOf(QLatin1Char(' '), cut - 1));
            }
            // Either the whole text fits, or no usable space was found and cut ended at 0 or -1.
            // Both take a single line, which is shortened if it is too wide.
            if (cut <= 0 || cut >= first.size()) {
                summary->setText(metrics.elidedText(first, Qt::ElideRight, width));
            } else {
                // cut + 1 skips the space at the break. In the example the lines are "Draw gates"
                // and "then save".
                summary->setText(first.left(cut) + QLatin1Char('\n') +
                                 metrics.elidedText(first.mid(cut + 1), Qt::ElideRight, width));
            }
            texts->addWidget(summary);
        }
        row->addLayout(texts, 1);
        // Mouse events pass through the icon and the texts to the button beneath, so a click
        // anywhere on the card selects it.
        for (QWidget* child : card->findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A push button computes its size from its own text and icon, not from a layout placed on
        // it, so without this the card would be too low for its labels.
        card->setMinimumHeight(row->sizeHint().height());
        // Captured by value: the handler runs long after the loop, and the index stays right
        // because the cards are rebuilt whenever the list changes.
        const int index = static_cast<int>(i);
        connect(card, &QPushButton::clicked, this, [this, index] { select(index); });
        listLayout_->addWidget(card);
    }
    // Takes up the free height so that a few cards stay together at the top.
    listLayout_->addStretch(1);
}

void TutorialsDialog::rebuildContent() {
    // The pane is rebuilt whole on each refresh, so the preview and the Start button always belong
    // to the current selection.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // It may be the sender of the click that led here.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The pointer into tutorials_ is used just within this call. The Start button's handler below
    // does not capture it and looks the selection up again when clicked.
    const Tutorial* tutorial = selected();
    if (tutorial == nullptr) {
        auto* empty = new QWidget(content_);
        auto* column = new QVBoxLayout(empty);
        column->addStretch(1);
        QLabel* icon = pictogram(QStringLiteral("school"), 64, empty, 0xFF9AA0A6);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = new QLabel(tr_(QStringLiteral("Aucun didacticiel selectionne"),
                                     QStringLiteral("No tutorial selected")),
                                 empty);
        title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(
            greyLabel(tr_(QStringLiteral("Ajoute un didacticiel ou ouvre une "
                                         "bibliotheque existante."),
                          QStringLiteral("Add a tutorial or open an existing library.")),
                      empty),
            0, Qt::AlignHCenter);
        column->addStretch(1);
        contentLayout_->addWidget(empty, 1);
        return;
    }

    // Formatted once for the two places that show it, under the title and next to the Start
    // button.
    const QString count = QStringLiteral("%1 %2")
                              .arg(tutorial->steps.size())
                              .arg(tr_(QStringLiteral("etapes"), QStringLiteral("steps")));
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = scrollingColumn(content_, &scroll);
    QWidget* page = column->parentWidget();
    column->setContentsMargins(0, 4, 12, 8);
    column->addWidget(pictogram(tutorial->icon, 40, page));
    auto* title = plainLabel(tutorial->title, page);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 22px;"));
    column->addWidget(title);
    if (!tutorial->summary.isEmpty()) {
        column->addWidget(greyLabel(tutorial->summary, page));
    }
    auto* countLabel = new QLabel(count, page);
    countLabel->setStyleSheet(QStringLiteral("color: #5F6368; font-weight: 700; font-size: 12px;"));
    column->addWidget(countLabel);

    for (std::size_t i = 0; i < tutorial->steps.size(); ++i) {
        const TutorialStep& step = tutorial->steps[i];
        auto* preview = new QWidget(page);
        auto* grid = new QGridLayout(preview);
        grid->setContentsMargins(0, 8, 0, 4);
        grid->setHorizontalSpacing(10);
        auto* badge = new QLabel(QString::number(i + 1), preview);
        badge->setAlignment(Qt::AlignCenter);
        // The radius of 13 in the style is half of this side, which makes the badge a circle.
        badge->setFixedSize(26, 26);
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 13px;"
                                            " font-weight: 700;")
                                 .arg(theme::css(theme::kAccent)));
        grid->addWidget(badge, 0, 0, Qt::AlignTop);
        auto* stepTitle = plainLabel(step.title, preview);
        stepTitle->setWordWrap(true);
        stepTitle->setStyleSheet(QStringLiteral("font-weight: 700;"));
        grid->addWidget(stepTitle, 0, 1);
        // Row 0 holds the badge and the title. Each block that is present takes the next row, so
        // absent ones leave no gap: with a target, two points and a note, the body is in row 1,
        // the target in 2, the points in 3 and 4, and the note in 5.
        int row = 1;
        auto* bodyText = plainLabel(step.body, preview);
        bodyText->setWordWrap(true);
        grid->addWidget(bodyText, row++, 1);
        if (step.guideTarget) {
            QString notice = tr_(QStringLiteral("Cible guidee"), QStringLiteral("Guided target")) +
                             QStringLiteral(": ") + targetLabel(*step.guideTarget, tr_);
            // An empty location is treated like a missing one, so the notice does not end in a
            // bare dash.
            if (step.guideLocation && !step.guideLocation->isEmpty()) {
                notice += QStringLiteral(" - ") + *step.guideLocation;
            }
            auto* box = new QFrame(preview);
            box->setStyleSheet(
                QStringLiteral("QFrame { background: #F1F3F4; border-radius: 8px; }"));
            auto* boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(8, 6, 8, 6);
            boxRow->addWidget(pictogram(QStringLiteral("center_focus_weak"), 18, box, kGrey), 0,
                              Qt::AlignTop);
            auto* noticeText = plainLabel(notice, box);
            noticeText->setWordWrap(true);
            noticeText->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 12px;"));
            boxRow->addWidget(noticeText, 1);
            grid->addWidget(box, row++, 1);
        }
        for (const QString& point : step.points) {
            auto* pointRow = new QHBoxLayout;
            pointRow->addWidget(pictogram(QStringLiteral("check"), 16, preview), 0, Qt::AlignTop);
            auto* pointText = plainLabel(point, preview);
            pointText->setWordWrap(true);
            pointRow->addWidget(pointText, 1);
            grid->addLayout(pointRow, row++, 1);
        }
        if (step.note) {
            auto* box = new QFrame(preview);
            box->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 8px; }")
                                   .arg(theme::cssRgba(theme::kAccent, 20)));
            auto* boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(8, 6, 8, 6);
            boxRow->addWidget(pictogram(QStringLiteral("lightbulb"), 18, box), 0, Qt::AlignTop);
            auto* noteText = plainLabel(*step.note, box);
            noteText->setWordWrap(true);
            boxRow->addWidget(noteText, 1);
            grid->addWidget(box, row++, 1);
        }
        // Column 0 holds just the badge; the spare width goes to the texts, which wrap there and
        // line up under the step title.
        grid->setColumnStretch(1, 1);
        column->addWidget(preview);
    }
    column->addStretch(1);
    // The stretch gives the scroll area the free height, so the divider and the row with the Start
    // button stay visible below it however long the steps are.
    contentLayout_->addWidget(scroll, 1);

    contentLayout_->addWidget(line(QFrame::HLine, content_));
    auto* bottom = new QWidget(content_);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 4, 0, 0);
    auto* bottomCount = new QLabel(count, bottom);
    bottomCount->setStyleSheet(QStringLiteral("color: #5F6368; font-weight: 700;"));
    bottomRow->addWidget(bottomCount, 1);
    QPushButton* start = filledButton(
        QStringLiteral("play_arrow"),
        tr_(QStringLiteral("Demarrer le didacticiel"), QStringLiteral("Start tutorial")), bottom);
    start->setObjectName(QStringLiteral("startTutorial"));
    // Disabled when the tutorial has no guided steps to play, even though its text can still be
    // read above.
    start->setEnabled(startSequence().has_value());
    connect(start, &QPushButton::clicked, this, [this] { startSelectedTutorial(); });
    bottomRow->addWidget(start);
    contentLayout_->addWidget(bottom);
}

}  // namespace quarv
