/*
 * Feeds the contour bank panel with banks built in memory and checks what it shows and reports.
 * State goes in through setState, which takes the bank, the current folder and the file path;
 * labels, folder tiles and entry tiles follow from it and from the search text. User actions come
 * out only as callbacks, and the panel waits for a new state before it shows another folder. The
 * free functions for the compact path, the preview transform and the drag data are tested without
 * a panel.
 */
#include "ui/contour_bank_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "ui/contour_bank_entry_tile.h"

namespace quarv {
namespace {

// The id is built from the name, so two entries with one name would share an id. An empty folder
// means the root.
ContourBankEntry entry(const char* name, const char* folder = "") {
    ContourBankEntry e;
    e.id = QStringLiteral("bank_") + QString::fromLatin1(name);
    e.name = QString::fromUtf8(name);
    e.folderPath = QString::fromUtf8(folder);
    return e;
}

// Only the paths given in folders become folders of the bank; an entry's own folder path adds
// none. The result is shared and const, so it can be handed to the panel repeatedly without
// changing.
std::shared_ptr<const ContourBankFile> bankOf(std::vector<ContourBankEntry> entries,
                                              std::initializer_list<const char*> folders) {
    ContourBankFile bank;
    bank.entries = std::move(entries);
    for (const char* f : folders) {
        bank.folders.push_back(ContourBankFolder{QString::fromUtf8(f), {}, {}});
    }
    return std::make_shared<const ContourBankFile>(std::move(bank));
}

struct ContourBankPanelTest : ::testing::Test {
    ContourBankPanel panel;

    // Leaves the last argument of setState at its default, which stands for a bank that was
    // opened. The path only has to feed the path label, since the contents come from the bank
    // object.
    void show(std::shared_ptr<const ContourBankFile> bank, const char* folder = "") {
        panel.setState(true, std::move(bank), QString::fromUtf8(folder),
                       QStringLiteral("/home/me/Banques/atelier.bqv"));
    }
    // Puts folder tiles before entry tiles, each group in the panel's order, so one comparison
    // covers content and sorting. Folders are read from the tooltip, which holds the full path,
    // such as a/b.
    QStringList tileNames() const {
        QStringList names;
        for (const QToolButton* f : panel.folderTiles()) {
            names.push_back(f->toolTip());
        }
        for (const ContourBankEntryTile* t : panel.entryTiles()) {
            names.push_back(t->entry().name);
        }
        return names;
    }
};

TEST(ContourBankCompactPathTest, ShowsTheLastTwoParts) {
    EXPECT_EQ(contourBankCompactPath(std::nullopt),
              QStringLiteral("Aucun fichier .bqv selectionne"));
    EXPECT_EQ(contourBankCompactPath(QStringLiteral("  ")),
              QStringLiteral("Aucun fichier .bqv selectionne"));
    // Backslashes count as separators too, and the shortened form is joined with slashes: C:,
    // Data, Banques, atelier.bqv becomes .../Banques/atelier.bqv.
    EXPECT_EQ(contourBankCompactPath(QStringLiteral("C:\\Data\\Banques\\atelier.bqv")),
              QStringLiteral(".../Banques/atelier.bqv"));
    // With just two parts there is nothing to cut, so the text comes back unchanged, backslash
    // included.
    EXPECT_EQ(contourBankCompactPath(QStringLiteral("C:\\bank.bqv")),
              QStringLiteral("C:\\bank.bqv"));
}

// A bank whose file could not be read was shown as an open, empty bank
// inviting a save that would be refused: it is said not to be open, and
// nothing is offered to save into it until it is.
TEST_F(ContourBankPanelTest, BankThatCouldNotBeOpenedIsShownAsNotOpen) {
    // Tooltips of the buttons that add something to the bank; the panel looks its buttons up by
    // tooltip.
    const QStringList adding{QStringLiteral("Nouveau dossier"),
                             QStringLiteral("Enregistrer tout le plateau"),
                             QStringLiteral("Enregistrer le contour selectionne")};
    const auto bank = bankOf({}, {});
    panel.setState(true, bank, QString(), QStringLiteral("/home/me/Banques/atelier.bqv"), false);
    EXPECT_EQ(panel.pathLabel()->text(),
              QStringLiteral("Banque non ouverte: .../Banques/atelier.bqv"));
    EXPECT_EQ(panel.emptyMessage()->text(),
              QStringLiteral("Cette banque n'a pas pu etre ouverte. Rechargez-la ou ouvrez un "
                             "autre fichier .bqv."));
    for (const QString& tip : adding) {
        EXPECT_FALSE(panel.button(tip)->isEnabled()) << tip.toStdString();
    }
    // Reloading must stay possible, as the message shown for an unopened bank recommends it.
    EXPECT_TRUE(panel.button(QStringLiteral("Recharger"))->isEnabled());

    // The same bank object comes back and only the opened flag differs, so the panel may not skip
    // the update because the bank pointer is unchanged.
    show(bank);
    EXPECT_EQ(panel.pathLabel()->text(), QStringLiteral(".../Banques/atelier.bqv"));
    EXPECT_EQ(
        panel.emptyMessage()->text(),
        QStringLiteral("La banque est vide. Enregistrez le plateau actuel pour ajouter un trace."));
    for (const QString& tip : adding) {
        EXPECT_TRUE(panel.button(tip)->isEnabled()) << tip.toStdString();
    }
}

TEST_F(ContourBankPanelTest, EmptyMessagesFollowTheSearchAndTheFolder) {
    // The folder exists but holds nothing, so the message speaks of the folder although the bank
    // has no entries either.
    show(bankOf({}, {"a"}), "a");
    EXPECT_EQ(panel.emptyMessage()->text(), QStringLiteral("Ce dossier est vide."));
    // isVisibleTo asks whether the button would show if the panel did, so the check does not
    // depend on the panel being on screen.
    EXPECT_TRUE(panel.deleteFolderButton()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.parentButton()->isEnabled());
    EXPECT_EQ(panel.folderLabel()->text(), QStringLiteral("a"));

    // At the root there is no parent to go to and no folder to delete.
    show(bankOf({}, {}));
    EXPECT_EQ(
        panel.emptyMessage()->text(),
        QStringLiteral("La banque est vide. Enregistrez le plateau actuel pour ajouter un trace."));
    EXPECT_FALSE(panel.parentButton()->isEnabled());
    EXPECT_FALSE(panel.deleteFolderButton()->isVisibleTo(&panel));
    EXPECT_EQ(panel.folderLabel()->text(), QStringLiteral("Racine"));
    EXPECT_EQ(panel.pathLabel()->text(), QStringLiteral(".../Banques/atelier.bqv"));

    // The bank is still empty, yet a search text takes precedence when the message is chosen.
    panel.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(panel.emptyMessage()->text(),
              QStringLiteral("Aucun element ne correspond a la recherche."));
}

TEST_F(ContourBankPanelTest, SearchReachesEveryDepthAndClearingReturnsToTheFolder) {
    ContourBankEntry deep = entry("Moule bas", "a/b");
    deep.customFields = {
        {.name = "Valide", .type = ContourBankFieldType::checkbox, .boolValue = true},
        {.name = "Epaisseur", .type = ContourBankFieldType::number, .numberValue = 2.5}};
    show(bankOf({deep, entry("Gabarit")}, {"a", "a/b", "b"}));
    // Without a search only direct children of the current folder show: a/b and the entry inside
    // it are held back.
    EXPECT_EQ(tileNames(), (QStringList{"a", "b", "Gabarit"}));

    // Spaces around the text and its case are ignored. No name contains "oui", so the match comes
    // from the checkbox field, whose true value reads as Oui.
    panel.searchField()->setText(QStringLiteral(" OUI "));
    EXPECT_EQ(tileNames(), QStringList{"Moule bas"});
    // Numbers are searched in their displayed form with two decimals: 2.5 is found as 2.50.
    panel.searchField()->setText(QStringLiteral("2.50"));
    EXPECT_EQ(tileNames(), QStringList{"Moule bas"});
    // Folders match as well, at every depth. Gabarit is found by the b inside its name and is
    // listed before Moule bas, although the bank holds them the other way round.
    panel.searchField()->setText(QStringLiteral("b"));
    EXPECT_EQ(tileNames(), (QStringList{"a/b", "b", "Gabarit", "Moule bas"}));
    panel.searchField()->clear();
    EXPECT_EQ(tileNames(), (QStringList{"a", "b", "Gabarit"}));

    // The search text survives hiding.
    panel.searchField()->setText(QStringLiteral("moule"));
    panel.setState(false, bankOf({deep}, {}), QString(), std::nullopt);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.searchField()->text(), QStringLiteral("moule"));
}

TEST_F(ContourBankPanelTest, TileShowsSizeChipsAndTheMoveMenu) {
    ContourBankEntry sized = entry("Moule", "a");
    // Only width and height count, rounded to whole millimetres: 120.4 by 35.6 reads 120 x 36, and
    // the offset 3, 4 plays no part.
    sized.boundsMm = QRectF(3, 4, 120.4, 35.6);
    sized.shapes = {Json::object(), Json::object()};
    // The checkbox keeps its default value, which the chip shows as Non.
    sized.customFields = {
        {.name = "Valide", .type = ContourBankFieldType::checkbox},
        {.name = "Epaisseur", .type = ContourBankFieldType::number, .numberValue = 2.5}};
    ContourBankEntry flat = entry("Plat", "a");
    // A height of zero leaves the size text empty instead of showing 50 x 0.
    flat.boundsMm = QRectF(0, 0, 50, 0);
    // The folders are given unsorted and in mixed case. The menu has to offer them as a/x, B, c,
    // where a case-sensitive sort would put B first, and leaves out a, the folder the entries are
    // already in.
    show(bankOf({sized, flat}, {"c", "a", "B", "a/x"}), "a");
    ASSERT_EQ(panel.entryTiles().size(), 2u);
    const ContourBankEntryTile* tile = panel.entryTiles()[0];
    EXPECT_EQ(tile->sizeText(), QStringLiteral("120 x 36 mm"));
    EXPECT_EQ(tile->chipTexts(), (QStringList{"Valide: Non", "Epaisseur: 2.50"}));
    EXPECT_EQ(panel.entryTiles()[1]->sizeText(), QString());

    QStringList items;
    // A marker in place of each separator lets a single list comparison check the grouping along
    // with the order.
    for (const QAction* action : tile->organiseMenu()->actions()) {
        items.push_back(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Modifier", "--", "Deplacer vers Racine", "Deplacer vers a/x",
                                  "Deplacer vers B", "Deplacer vers c", "--", "Supprimer"}));
}

TEST_F(ContourBankPanelTest, ActionsReachTheCallbacks) {
    // One shared log for all callbacks, so the final comparison catches a wrong order, a missing
    // call or a doubled one as well as wrong arguments.
    QStringList calls;
    ContourBankPanelCallbacks callbacks;
    callbacks.onSavePlate = [&](const QString& f) { calls.push_back("plate " + f); };
    callbacks.onSaveSelection = [&](const QString& f) { calls.push_back("selection " + f); };
    callbacks.onSelectFolder = [&](const QString& f) { calls.push_back("folder " + f); };
    callbacks.onDeleteFolder = [&](const QString& f) { calls.push_back("delete folder " + f); };
    callbacks.onCreateFolder = [&](const QString& n) { calls.push_back("create " + n); };
    // Answers at once in place of a prompt; the name it returns must arrive unchanged in
    // onCreateFolder.
    callbacks.askFolderName = [] { return std::optional<QString>(QStringLiteral("Neuf")); };
    callbacks.onInsertAtCenter = [&](const ContourBankEntry& e) {
        calls.push_back("insert " + e.name);
    };
    callbacks.onModifyEntry = [&](const ContourBankEntry& e) { calls.push_back("edit " + e.name); };
    callbacks.onDeleteEntry = [&](const ContourBankEntry& e) {
        calls.push_back("remove " + e.name);
    };
    callbacks.onMoveEntry = [&](const ContourBankEntry& e, const QString& f) {
        calls.push_back("move " + e.name + " to '" + f + "'");
    };
    panel.setCallbacks(callbacks);
    show(bankOf({entry("E", "a/b")}, {"a", "a/b"}), "a/b");

    panel.button(QStringLiteral("Enregistrer tout le plateau"))->click();
    panel.button(QStringLiteral("Enregistrer le contour selectionne"))->click();
    panel.button(QStringLiteral("Nouveau dossier"))->click();
    // Going up only reports the parent, folder a. No new state follows, so the panel still stands
    // in a/b and the delete click after it names a/b.
    panel.parentButton()->click();
    panel.deleteFolderButton()->click();
    // The root is reported as an empty path, logged as "folder " with nothing after it.
    panel.button(QStringLiteral("Racine"))->click();
    ContourBankEntryTile* tile = panel.entryTiles().at(0);
    tile->insertButton()->click();
    // A double click on the tile does the same as its insert button and must insert once, hence
    // exactly two "insert E" in the log.
    QTest::mouseDClick(tile, Qt::LeftButton);
    // The menu values are two reserved words and otherwise folder paths, so the empty string is a
    // move to the root and not a missing choice.
    for (const char* value : {"__edit__", "", "a", "__delete__"}) {
        tile->choose(QString::fromLatin1(value));
    }
    EXPECT_EQ(calls, (QStringList{"plate a/b", "selection a/b", "create Neuf", "folder a",
                                  "delete folder a/b", "folder ", "insert E", "insert E", "edit E",
                                  "move E to ''", "move E to 'a'", "remove E"}));
}

TEST_F(ContourBankPanelTest, LargeListIsMadeAsItScrolls) {
    std::vector<ContourBankEntry> entries;
    for (int i = 0; i < 100; ++i) {
        // Padding to three digits makes the order by name equal the order by number, so E099 has
        // to be the last tile.
        entries.push_back(entry(QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0')).toUtf8()));
    }
    panel.resize(ContourBankPanel::kWidth, 700);
    // The panel must be shown and its events processed before the tiles are counted: how many are
    // made at first depends on the laid-out height.
    panel.show();
    show(bankOf(entries, {}));
    QCoreApplication::processEvents();
    // All entries are listed at once; only their tiles are made in batches.
    EXPECT_EQ(panel.listedEntries().size(), 100u);
    const std::size_t first = panel.entryTiles().size();
    EXPECT_GE(first, ContourBankPanel::kTileBatch);
    EXPECT_LT(first, 100u);

    auto* scroll = panel.findChild<QScrollArea*>();
    // Going to the bottom makes more tiles, which moves the bottom further down, so the maximum is
    // read again in each round. The limit of 10 rounds turns a panel that stops adding tiles into
    // a failure instead of an endless loop.
    for (int round = 0; round < 10 && panel.entryTiles().size() < 100; ++round) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(panel.entryTiles().size(), 100u);
    EXPECT_EQ(panel.entryTiles().back()->entry().name, QStringLiteral("E099"));
}

TEST(ContourBankPreviewTest, TransformCentresWithAMargin) {
    const std::vector<ContourBankPreviewContour> square{
        {.points = {QPointF(10, 10), QPointF(30, 10), QPointF(30, 20)}, .closed = true}};
    // A margin of 8 is kept on each side: 200 - 16 = 184 and 86 - 16 = 70. The height limits the
    // scale, so the drawing starts at x = (200 - 140) / 2 = 30 and y = 8.
    const std::optional<QTransform> map = contourBankPreviewTransform(square, QSizeF(200, 86));
    ASSERT_TRUE(map);
    // s = min(184 / 20, 70 / 10) = 7: the 140 x 70 drawing is centred.
    EXPECT_EQ(map->map(QPointF(10, 10)), QPointF(30, 8));
    EXPECT_EQ(map->map(QPointF(30, 20)), QPointF(170, 78));

    // A drawing without height and a target without width both give no transform, so callers must
    // handle an empty result.
    const std::vector<ContourBankPreviewContour> line{
        {.points = {QPointF(0, 5), QPointF(40, 5)}, .closed = false}};
    EXPECT_FALSE(contourBankPreviewTransform(line, QSizeF(200, 86)));
    EXPECT_FALSE(contourBankPreviewTransform(square, QSizeF(0, 86)));
}

TEST(ContourBankMimeTest, EntryTravelsWhole) {
    ContourBankEntry e = entry("Moule", "a");
    e.shapes = {Json{{"type", "rect"}, {"w", 12.5}}};
    e.createdAt = e.updatedAt = currentMicroTime();
    // contourBankEntryMimeData returns a raw pointer that the caller owns; the unique_ptr takes it
    // over.
    std::unique_ptr<QMimeData> mime(contourBankEntryMimeData(e));
    const std::optional<ContourBankEntry> back = contourBankEntryFromMimeData(mime.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, e.name);
    EXPECT_EQ(back->shapes, e.shapes);
    // Data of another kind must give no entry at all, not an entry with empty fields.
    QMimeData other;
    other.setText(QStringLiteral("x"));
    EXPECT_FALSE(contourBankEntryFromMimeData(&other));
}

}  // namespace
}  // namespace quarv
