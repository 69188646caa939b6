/*
 * Shows a bank as a searchable side list and reports what the user asks for through callbacks; it
 * changes neither the bank nor the current folder itself. New state arrives through setState(),
 * which rebuilds the list when something differs, as does typing in the search field.
 * rebuildList() makes the folder tiles at once but only queues the matching entries, and
 * appendEntryTiles() turns the queue into tiles in batches as the scroll bar nears its end. The
 * queue points into the shared bank, so the two have to be replaced together.
 */
#include "ui/contour_bank_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "contour_bank/contour_bank_search.h"
#include "ui/contour_bank_entry_tile.h"
#include "ui/dialogs/contour_bank_folder_dialog.h"
#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {
namespace {

QToolButton* iconButton(const QString& icon, const QString& toolTip, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(size, size);
    // The icon takes 11/20 of the button in integer arithmetic: 22 pixels in a 40 pixel button, 17
    // in a 32 pixel one.
    button->setIconSize(QSize(size * 11 / 20, size * 11 / 20));
    button->setIcon(materialIcon(icon));
    button->setToolTip(toolTip);
    return button;
}

}  // namespace

QString contourBankCompactPath(const std::optional<QString>& path) {
    const QString trimmed = path.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Aucun fichier .bqv selectionne");
    }
    // Splits at both kinds of slash, so Windows paths are shortened as well. "C:\traces\a.bqv" has
    // three parts and becomes ".../traces/a.bqv".
    const QStringList parts = trimmed.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    // With fewer than three parts there is no more than one folder to show, so the path is
    // returned as given, untrimmed. It is known to hold a value here, because a missing one was
    // caught as empty above.
    if (parts.size() < 3) {
        return *path;
    }
    return QStringLiteral(".../") + parts[parts.size() - 2] + QLatin1Char('/') + parts.back();
}

// bank_ starts as an empty bank and not as null, because rebuildList() dereferences it without a
// check; setState() keeps to the same rule.
ContourBankPanel::ContourBankPanel(QWidget* parent)
    : QWidget(parent), bank_(std::make_shared<const ContourBankFile>()) {
    setObjectName(QStringLiteral("contourBankPanel"));
    // A QWidget subclass paints the background and border of its style sheet only with this
    // attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#contourBankPanel { background: white; border-right: 1px solid "
                                 "%1; }")
                      .arg(theme::css(theme::kHairline)));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(
        materialIcon(QStringLiteral("library_books"), QColor::fromRgba(theme::kAccent)).pixmap(22));
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Banque de traces"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 800; font-size: 15px;"));
    header->addWidget(title, 1);
    QToolButton* hide =
        iconButton(QStringLiteral("chevron_left"), QStringLiteral("Masquer"), 32, this);
    header->addWidget(hide);
    column->addLayout(header);
    toolButtons_.push_back(hide);

    path_ = new QLabel(this);
    path_->setWordWrap(true);
    path_->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 138); font-size: 11px;"));
    path_->setMaximumHeight(2 * path_->fontMetrics().lineSpacing() + 4);
    column->addWidget(path_);

    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(2);
    const auto add = [&](const char* iconName, const char* tip) {
        QToolButton* b =
            iconButton(QString::fromLatin1(iconName), QString::fromLatin1(tip), 40, this);
        toolButtons_.push_back(b);
        toolbar->addWidget(b);
        return b;
    };
    QToolButton* open = add("folder_open", "Ouvrir une banque .bqv");
    QToolButton* create = add("note_add", "Creer ou choisir un fichier .bqv");
    QToolButton* reload = add("refresh", "Recharger");
    QToolButton* newFolder = add("create_new_folder", "Nouveau dossier");
    toolbar->addStretch(1);
    QToolButton* savePlate = add("save", "Enregistrer tout le plateau");
    QToolButton* saveSelection = add("checklist", "Enregistrer le contour selectionne");
    column->addLayout(toolbar);
    // These three add something to the bank, so rebuildList() disables them while no bank is open.
    addButtons_ = {newFolder, savePlate, saveSelection};

    auto* folderBar = new QFrame(this);
    folderBar->setObjectName(QStringLiteral("folderBar"));
    folderBar->setStyleSheet(QStringLiteral(
        "#folderBar { background: #F7F9FA; border: 1px solid #E1E5EA; border-radius: 8px; }"));
    auto* folderRow = new QHBoxLayout(folderBar);
    folderRow->setContentsMargins(4, 2, 4, 2);
    folderRow->setSpacing(2);
    QToolButton* root = iconButton(QStringLiteral("home"), QStringLiteral("Racine"), 32, folderBar);
    parent_ =
        iconButton(QStringLiteral("arrow_upward"), QStringLiteral("Dossier parent"), 32, folderBar);
    folderLabel_ = new QLabel(folderBar);
    folderLabel_->setStyleSheet(QStringLiteral("font-weight: 700;"));
    folderLabel_->setTextFormat(Qt::PlainText);
    deleteFolder_ = iconButton(QStringLiteral("delete"),
                               QStringLiteral("Supprimer ce dossier vide"), 32, folderBar);
    folderRow->addWidget(root);
    folderRow->addWidget(parent_);
    folderRow->addWidget(folderLabel_, 1);
    folderRow->addWidget(deleteFolder_);
    toolButtons_.push_back(root);
    column->addWidget(folderBar);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Rechercher"));
    search_->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new QWidget(scroll);
    list_->setObjectName(QStringLiteral("bankList"));
    list_->setStyleSheet(QStringLiteral("#bankList { background: white; }"));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    scroll_ = scroll;
    // Tiles are made a batch at a time as the list scrolls towards its end,
    // so that a large bank opens and searches without delay.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { buildMoreWhenNearTheEnd(); });
    // New tiles change the range once they are laid out, so the test runs again without any
    // scrolling. Batches then follow one another until the end of the list is more than a view
    // height away or the queue is used up.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { buildMoreWhenNearTheEnd(); });
    empty_ = new QLabel(this);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: grey;"));
    // The message and the scroll area have the same stretch and take each other's place:
    // rebuildList() shows exactly one of them.
    column->addWidget(empty_, 1);

    // The connections below look up callbacks_ at the moment of the click instead of capturing a
    // callback, so setCallbacks() can be called after construction, and an unset callback is
    // skipped.
    const auto call = [](const std::function<void()>& f) {
        if (f) {
            f();
        }
    };
    connect(hide, &QToolButton::clicked, this, [this, call] { call(callbacks_.onHide); });
    connect(open, &QToolButton::clicked, this, [this, call] { call(callbacks_.onOpenBank); });
    connect(create, &QToolButton::clicked, this, [this, call] { call(callbacks_.onCreateBank); });
    connect(reload, &QToolButton::clicked, this, [this, call] { call(callbacks_.onReloadBank); });
    const auto withFolder = [](const std::function<void(const QString&)>& f, const QString& path) {
        if (f) {
            f(path);
        }
    };
    connect(savePlate, &QToolButton::clicked, this,
            [this, withFolder] { withFolder(callbacks_.onSavePlate, folder()); });
    connect(saveSelection, &QToolButton::clicked, this,
            [this, withFolder] { withFolder(callbacks_.onSaveSelection, folder()); });
    connect(root, &QToolButton::clicked, this,
            [this, withFolder] { withFolder(callbacks_.onSelectFolder, QString()); });
    // Going up is only a request: the shown folder changes when the owner answers with setState().
    connect(parent_, &QToolButton::clicked, this, [this, withFolder] {
        withFolder(callbacks_.onSelectFolder, contourBankParentPath(folder()));
    });
    connect(deleteFolder_, &QToolButton::clicked, this,
            [this, withFolder] { withFolder(callbacks_.onDeleteFolder, folder()); });
    connect(newFolder, &QToolButton::clicked, this, [this, withFolder] {
        // A set askFolderName takes the place of the dialog. No value or an empty name means that
        // nothing is created.
        const std::optional<QString> name = callbacks_.askFolderName
                                                ? callbacks_.askFolderName()
                                                : ContourBankFolderDialog::ask(this);
        if (name && !name->isEmpty()) {
            withFolder(callbacks_.onCreateFolder, *name);
        }
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    // This first fill touches the labels, buttons, list and scroll area, so it has to come after
    // all of them have been made.
    rebuildList();
    setVisible(false);
}

// Tiles that already exist use the new callbacks too, since their actions go through callbacks_
// when they run.
void ContourBankPanel::setCallbacks(ContourBankPanelCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
}

// The folder is stored as received and normalised on each read, so what is shown, filtered and
// handed to the callbacks agrees. setState() compares the stored form.
QString ContourBankPanel::folder() const {
    return normalizeContourBankFolderPath(currentFolder_);
}

// Finds only buttons that were put into toolButtons_, by their exact tool tip; the parent and
// delete folder buttons are not among them. Returns null without a match.
QToolButton* ContourBankPanel::button(const QString& toolTip) const {
    for (QToolButton* b : toolButtons_) {
        if (b->toolTip() == toolTip) {
            return b;
        }
    }
    return nullptr;
}

void ContourBankPanel::setState(bool visible, std::shared_ptr<const ContourBankFile> bank,
                                const QString& currentFolder,
                                const std::optional<QString>& bankPath, bool open) {
    setVisible(visible);
    // Banks are compared by pointer, not by content, so a changed bank has to arrive as a new
    // object to be shown. Skipping equal state also keeps the scroll position and the tiles
    // already made.
    if (bank == bank_ && currentFolder == currentFolder_ && bankPath == bankPath_ &&
        open == open_) {
        return;
    }
    // Null is stored as an empty bank. From here until rebuildList() the queue still refers to the
    // previous bank, so no tiles may be made in between.
    bank_ = bank ? std::move(bank) : std::make_shared<const ContourBankFile>();
    currentFolder_ = currentFolder;
    bankPath_ = bankPath;
    open_ = open;
    rebuildList();
}

// Continues the queue at builtEntries_ and makes at most kTileBatch tiles. It relies on the list
// layout ending with a stretch, which rebuildList() adds first.
void ContourBankPanel::appendEntryTiles() {
    const ContourBankEntryTile::Actions actions{
        [this](const ContourBankEntry& e) {
            if (callbacks_.onInsertAtCenter) {
                callbacks_.onInsertAtCenter(e);
            }
        },
        [this](const ContourBankEntry& e) {
            if (callbacks_.onModifyEntry) {
                callbacks_.onModifyEntry(e);
            }
        },
        [this](const ContourBankEntry& e) {
            if (callbacks_.onDeleteEntry) {
                callbacks_.onDeleteEntry(e);
            }
        },
        [this](const ContourBankEntry& e, const QString& path) {
            if (callbacks_.onMoveEntry) {
                callbacks_.onMoveEntry(e, path);
            }
        },
    };
    // The last batch may be short: with 50 entries queued, 40 built and a batch of 20, for
    // example, it stops at min(50, 60) = 50. With everything built the loop does not run.
    const std::size_t end = std::min(pendingEntries_.size(), builtEntries_ + kTileBatch);
    for (; builtEntries_ < end; ++builtEntries_) {
        auto* tile = new ContourBankEntryTile(*pendingEntries_[builtEntries_], bank_->folders,
                                              actions, list_);
        // The tile refers to an entry inside the bank. Its own share keeps that entry valid when
        // bank_ is replaced while the old tile still waits for its deferred deletion.
        tile->keepAlive(bank_);
        // Before the closing stretch.
        listLayout_->insertWidget(listLayout_->count() - 1, tile);
        entryTiles_.push_back(tile);
    }
}

void ContourBankPanel::buildMoreWhenNearTheEnd() {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // Near the end means within one view height of it: with a view of 600 pixels and a maximum of
    // 1000, more tiles are made from a value of 400 on. A list shorter than the view has a maximum
    // of 0 and qualifies at once.
    if (builtEntries_ < pendingEntries_.size() &&
        bar->value() >= bar->maximum() - scroll_->viewport()->height()) {
        appendEntryTiles();
    }
}

// Keeps none of the old tiles, so a tile pointer taken before this call must not be used after it.
void ContourBankPanel::rebuildList() {
    const QString current = folder();
    path_->setText(open_ ? contourBankCompactPath(bankPath_)
                         : QStringLiteral("Banque non ouverte: ") +
                               contourBankCompactPath(bankPath_));
    path_->setToolTip(bankPath_.value_or(QString()));
    for (QToolButton* b : addButtons_) {
        b->setEnabled(open_);
    }
    folderLabel_->setText(current.isEmpty() ? QStringLiteral("Racine") : current);
    parent_->setEnabled(!current.isEmpty());
    deleteFolder_->setVisible(!current.isEmpty());

    // takeAt() hands over the layout item, which is deleted here, but not the widget in it.
    // Deletion of the widget is deferred because a click on that very tile may have led to this
    // rebuild, and its signal is still being handled; hiding takes it off the screen in the
    // meantime.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Both lists hold plain pointers to widgets just given up, so they are emptied along with the
    // layout.
    folderTiles_.clear();
    entryTiles_.clear();

    const QString query = search_->text();
    for (const ContourBankFolder* f : visibleContourBankFolders(bank_->folders, current, query)) {
        auto* tile = new QToolButton(list_);
        tile->setObjectName(QStringLiteral("bankFolderTile"));
        tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setIcon(materialIcon(QStringLiteral("folder"), QColor::fromRgba(theme::kAccent)));
        tile->setIconSize(QSize(22, 22));
        tile->setText(f->name() + QStringLiteral("  \u203A"));
        tile->setToolTip(f->path);
        tile->setStyleSheet(QStringLiteral(
            "#bankFolderTile { background: #F3F7F6; border: 1px solid #DCE8E5; border-radius: 8px;"
            " padding: 8px; font-weight: 800; text-align: left; }"));
        // Copied for the click handler, because f points into a bank that may have been replaced
        // by the time of the click.
        const QString path = f->path;
        connect(tile, &QToolButton::clicked, this, [this, path] {
            if (callbacks_.onSelectFolder) {
                callbacks_.onSelectFolder(path);
            }
        });
        listLayout_->addWidget(tile);
        folderTiles_.push_back(tile);
    }
    // Has to precede appendEntryTiles(), which inserts ahead of the last item. It also takes up
    // spare height, so that a few tiles stay together at the top.
    listLayout_->addStretch(1);
    pendingEntries_ = visibleContourBankEntries(bank_->entries, current, query);
    // Reset together with the queue; a count left over from the previous list would skip that many
    // entries of the new one.
    builtEntries_ = 0;
    appendEntryTiles();

    // The queue keeps entries that already have tiles, so it is empty only when no entry matches,
    // not when all have been built.
    const bool listed = !folderTiles_.empty() || !pendingEntries_.empty();
    scroll_->setVisible(listed);
    empty_->setVisible(!listed);
    // The order sets which reason wins when several apply: a bank that is not open comes before a
    // search without results, and that before an empty folder.
    if (!open_) {
        empty_->setText(
            QStringLiteral("Cette banque n'a pas pu etre ouverte. Rechargez-la ou ouvrez un autre "
                           "fichier .bqv."));
    } else if (!query.trimmed().isEmpty()) {
        empty_->setText(QStringLiteral("Aucun element ne correspond a la recherche."));
    } else if (!current.isEmpty()) {
        empty_->setText(QStringLiteral("Ce dossier est vide."));
    } else {
        empty_->setText(
            QStringLiteral("La banque est vide. Enregistrez le plateau actuel pour ajouter un "
                           "trace."));
    }
}

}  // namespace quarv
