// The contour bank through the real window: the rail button, the panel's
// buttons and the entry dialog, a drag from the panel onto the canvas, undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "page/contour_bank_drop_target.h"
#include "page/editor_page.h"
#include "page/fake_dialogs.h"
#include "page/page_fixture.h"
#include "ui/contour_bank_drop_highlight.h"
#include "ui/contour_bank_entry_tile.h"
#include "ui/contour_bank_panel.h"
#include "ui/dialogs/contour_bank_entry_dialog.h"
#include "ui/snack_bar.h"
#include "utils/math.h"

namespace quarv {
namespace {

struct ContourBankPageTest : ShownPageFixture {
    ContourBankPanel* panel() { return page->contourBank().panel(); }

    // Clicks `button`; the entry dialog that opens is named `name` and
    // confirmed.
    void saveThrough(QToolButton* button, const QString& name) {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* entry = dynamic_cast<ContourBankEntryDialog*>(dialog);
            ASSERT_TRUE(entry);
            entry->nameField()->selectAll();
            QTest::keyClicks(entry->nameField(), name);
            QTest::mouseClick(entry->confirmButton(), Qt::LeftButton);
            answered = true;
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(answered);
        // The bank file is written in the background.
        page->contourBank().waitForWrites();
    }

    // Sends the events of a drag of `tile` that ends at `at` on the canvas.
    void dragOnto(const ContourBankEntryTile* tile, QPoint at, bool& highlighted) {
        QWidget* canvas = page->canvas();
        std::unique_ptr<QMimeData> mime(contourBankEntryMimeData(tile->entry()));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        highlighted = page->contourBank().dropHover() &&
                      page->contourBank().dropTarget()->highlight()->isVisible();
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &drop);
    }
};

TEST_F(ContourBankPageTest, SaveSearchDragAndUndo) {
    QToolButton* rail = page->commandButton("bank.open");
    ASSERT_TRUE(rail->isEnabled());
    EXPECT_FALSE(panel()->isVisible());
    QTest::mouseClick(rail, Qt::LeftButton);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(rail->isChecked());
    EXPECT_EQ(rail->toolTip(), QStringLiteral("Replier la banque de contours"));
    EXPECT_EQ(panel()->emptyMessage()->text(),
              QStringLiteral("La banque est vide. Enregistrez le plateau actuel pour ajouter un "
                             "trace."));

    // Two shapes from the add bar, saved as one entry into a new bank file.
    const auto adds = page->addShapeButtons();
    QTest::mouseClick(adds[0], Qt::LeftButton);
    QTest::mouseClick(adds[1], Qt::LeftButton);
    EditorController& c = page->controller();
    ASSERT_EQ(c.shapes().size(), 2u);
    files.answers.push_back(dir.filePath(QStringLiteral("atelier")));
    saveThrough(panel()->button(QStringLiteral("Enregistrer tout le plateau")),
                QStringLiteral("Gabarit double"));
    const QString bankFile = dir.filePath(QStringLiteral("atelier.bqv"));
    EXPECT_TRUE(QFile::exists(bankFile));
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Trace ajoute a la banque: Gabarit double"));
    EXPECT_EQ(settings.value(ContourBankFlow::kPathPreference).toString(), bankFile);

    // The circle alone, as a second entry.
    c.setSelection({c.shapes()[1]});
    saveThrough(panel()->button(QStringLiteral("Enregistrer le contour selectionne")),
                QStringLiteral("Rond"));
    ASSERT_EQ(panel()->entryTiles().size(), 2u);
    EXPECT_EQ(ContourBankStore().load(bankFile).entries.size(), 2u);

    QTest::keyClicks(panel()->searchField(), QStringLiteral("DOUBLE"));
    ASSERT_EQ(panel()->entryTiles().size(), 1u);
    const ContourBankEntryTile* tile = panel()->entryTiles()[0];
    EXPECT_EQ(tile->entry().shapes.size(), 2u);
    EXPECT_EQ(tile->sizeText(), QStringLiteral("120 x 80 mm"));

    // Dropped into the middle of a second plateau.
    const PlateauPtr first = c.activePlateau();
    const PlateauPtr second = c.addPlateau(QSizeF(400, 300), std::nullopt, 20);
    ASSERT_TRUE(second);
    c.activatePlateau(first);
    c.resetCamera(QSizeF(page->canvas()->size()));
    const QPointF target = second->offset - first->offset + QPointF(200, 150);
    const QPoint at = (target * c.view.ppm + c.view.pan).toPoint();
    // The point under the pointer, in the second plateau's own frame.
    const QPointF expected =
        screenToWorld(QPointF(at), c.view.pan, c.view.ppm) + first->offset - second->offset;
    page->history().resetHistory();
    bool highlighted = false;
    dragOnto(tile, at, highlighted);
    EXPECT_TRUE(highlighted);
    EXPECT_FALSE(page->contourBank().dropTarget()->highlight()->isVisible());
    EXPECT_EQ(c.activePlateau(), second);
    ASSERT_EQ(second->shapes.size(), 2u);
    EXPECT_EQ(c.view.selection, second->shapes);
    const QRectF placed = second->shapes[0]->worldBounds().united(second->shapes[1]->worldBounds());
    EXPECT_NEAR(placed.center().x(), expected.x(), 1e-6);
    EXPECT_NEAR(placed.center().y(), expected.y(), 1e-6);
    EXPECT_EQ(first->shapes.size(), 2u);

    // Undo reads the document back, with plateaus of its own.
    page->history().undo();
    ASSERT_EQ(c.document.foamPlateaus.size(), 2u);
    EXPECT_TRUE(c.document.foamPlateaus[1]->shapes.empty());
    EXPECT_EQ(c.document.foamPlateaus[0]->shapes.size(), 2u);
}

TEST_F(ContourBankPageTest, RailButtonFollowsThePanelInBothLanguages) {
    QToolButton* rail = page->commandButton("bank.open");
    EXPECT_EQ(rail->toolTip(), QStringLiteral("Ouvrir la banque de contours"));
    page->setLanguage(AppLanguage::english);
    EXPECT_EQ(rail->toolTip(), QStringLiteral("Open contour bank"));
    QTest::mouseClick(rail, Qt::LeftButton);
    EXPECT_EQ(rail->toolTip(), QStringLiteral("Collapse contour bank"));
    // The panel's own hide button folds it away again.
    QTest::mouseClick(panel()->button(QStringLiteral("Masquer")), Qt::LeftButton);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(rail->isChecked());
}

TEST_F(ContourBankPageTest, HighlightShowsTheDropTextAndLeavingClearsIt) {
    QWidget* canvas = page->canvas();
    ContourBankEntry entry;
    entry.name = QStringLiteral("E");
    std::unique_ptr<QMimeData> mime(contourBankEntryMimeData(entry));
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &enter);
    const ContourBankDropHighlight* highlight = page->contourBank().dropTarget()->highlight();
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_EQ(highlight->geometry(), canvas->rect());
    EXPECT_EQ(ContourBankDropHighlight::text(), QStringLiteral("Relacher pour inserer le trace"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(canvas, &leave);
    EXPECT_FALSE(highlight->isVisible());

    // Other drags are not taken.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QDragEnterEvent other(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &other);
    EXPECT_FALSE(page->contourBank().dropHover());
}

// The remembered bank is read after the page has started: the window never
// waits on it. A bank whose folder list is a run of zeros beyond the
// reader's bound is then refused, and the user told.
TEST(ContourBankStartUpTest, ThePageStartsBeforeTheRememberedBankIsRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zeros.bqv"));
    QByteArray zeros(qsizetype(2 * contour_bank_limits::kMaxFolders + 1), ',');
    for (qsizetype i = 0; i < zeros.size(); i += 2) {
        zeros[i] = '0';
    }
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ContourBankStore().encodeStoragePayload(R"({"format": "bqv", "folders": [)" + zeros +
                                                      R"(], "entries": []})"));
    out.close();
    QSettings settings(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    settings.setValue(ContourBankFlow::kPathPreference, file);
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;

    EditorPage page(nullptr, &settings, &files, &questions);
    EXPECT_TRUE(page.contourBank().startupLoadPending());
    EXPECT_FALSE(page.contourBank().bankPath());
    page.resize(1400, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.contourBank().startupLoadPending(); }, 10000));
    EXPECT_EQ(page.contourBank().bankPath(), file);
    EXPECT_TRUE(page.contourBank().writesBlocked());
    EXPECT_EQ(page.snackBar()->currentMessage(),
              QStringLiteral("Ouverture de banque impossible: Banque de contours trop grande "
                             "pour etre lue: plus de 100000 dossiers. Le fichier ne sera pas "
                             "modifie avant d'avoir ete recharge."));
    // The panel shows the bank as not open, not as an empty bank to save into.
    page.contourBank().togglePanel();
    const ContourBankPanel* panel = page.contourBank().panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
    EXPECT_EQ(panel->pathLabel()->text(),
              QStringLiteral("Banque non ouverte: ") + contourBankCompactPath(file));
    EXPECT_FALSE(panel->button(QStringLiteral("Enregistrer tout le plateau"))->isEnabled());
}

}  // namespace
}  // namespace quarv
