/*
 * Works the foam setup dialog through its fields, swatches, buttons and preview, then compares the
 * model, the labels and the result. The dialog asks for a drawing through a callback, which here
 * returns chosenFile, so a test picks the file by setting that member before it clicks Import.
 * When a drawing has several outlines, a second callback, set on the model, chooses one. Confirm
 * gives a result only if the values pass; otherwise the dialog stays open and shows its messages.
 */
#include "ui/dialogs/foam_setup_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/shown_progress.h"

namespace quarv {
namespace {

// The rules live in FoamSetupModel (tests/foam); these tests show the wiring:
// the controls reach the model, the model's state shows, and the dialog reads
// the chosen drawing file.
struct FoamSetupDialogTest : ::testing::Test {
    // Holds the drawings a test writes, and deletes them together with the fixture.
    QTemporaryDir dir;
    // Empty stands for a file chooser that was closed without a choice.
    std::optional<QString> chosenFile;
    int filesAsked = 0;
    // Declared last and so destroyed first, as the callback it was given uses the members above
    // through this.
    std::unique_ptr<FoamSetupDialog> dialog;

    // Without an initial result the dialog is the creation form, with one the modification form.
    // The last argument is how long a reading may run before its progress shows; the long import
    // shortens it.
    void open(const std::optional<FoamSetupResult>& initial = std::nullopt,
              std::chrono::milliseconds progressAfter = LongWorkProgress::kShowAfter) {
        dialog = std::make_unique<FoamSetupDialog>(
            initial,
            [this] {
                ++filesAsked;
                return chosenFile;
            },
            nullptr, progressAfter);
        dialog->resize(1040, 640);
        dialog->show();
        QCoreApplication::processEvents();
    }

    // Selecting the old text first makes the typed keys replace it instead of adding to it.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // The file object closes when the function returns, which flushes the bytes, so the dialog can
    // read the whole drawing from the returned path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(FoamSetupDialogTest, CreateFormShowsTheDefaultsAndConfirmsThem) {
    open();
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Créer ma mousse"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Créer la mousse"));
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420"));
    EXPECT_EQ(dialog->coreColorField()->text(), QStringLiteral("#B01820"));
    EXPECT_TRUE(dialog->chip(FoamStockShape::rectangle)->isChecked());
    // A drawing can be imported for the path shape, not for the rectangle selected at the start.
    EXPECT_FALSE(dialog->importButton()->isVisible());

    // The defaults must pass the checks as they are: nothing has been typed before this click.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->setupResult());
    EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(420, 650));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(FoamSetupDialogTest, ModifyFormShowsTheStockAndCancelLeavesNoResult) {
    open(FoamSetupResult{FoamStock(FoamStockShape::round, {}, 0xFFabcdef, 0xFF2563EB),
                         QSizeF(420, 650), 12.5});
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Modifier ma mousse"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Appliquer les modifications"));
    // The number is shown without padding, 12.5 and not 12.500, unlike the sizes an import writes.
    EXPECT_EQ(dialog->thicknessField()->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(dialog->chip(FoamStockShape::round)->isChecked());
    // The height field is hidden for a round plateau, although the stock given here has a height
    // of 650.
    EXPECT_FALSE(dialog->heightField()->isVisible());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->setupResult());
}

TEST_F(FoamSetupDialogTest, TypedFieldsReachTheModelAndItsMessagesShow) {
    open();
    // Both texts are wrong: a width starts at 1, and a colour code needs six digits. The model
    // takes them as typed, and no message shows until Confirm.
    type(dialog->widthField(), QStringLiteral("0"));
    type(dialog->topColorField(), QStringLiteral("#ABC"));
    EXPECT_EQ(dialog->model().text(FoamField::width), QStringLiteral("0"));
    EXPECT_FALSE(dialog->fieldMessage(dialog->widthField())->isVisible());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->setupResult());
    // A refused confirmation keeps the dialog open and marks the two wrong fields together, while
    // the untouched thickness stays without a message.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->fieldMessage(dialog->widthField())->isVisible());
    EXPECT_EQ(dialog->fieldMessage(dialog->widthField())->text(),
              QStringLiteral("Entre 1 et 100000 mm"));
    EXPECT_EQ(dialog->fieldMessage(dialog->topColorField())->text(),
              QStringLiteral("Code couleur : #RRGGBB"));
    EXPECT_FALSE(dialog->fieldMessage(dialog->thicknessField())->isVisible());

    // A field set by the program reaches the model as well.
    dialog->widthField()->setText(QStringLiteral("250"));
    type(dialog->topColorField(), QStringLiteral("#ABCDEF"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->setupResult());
    // The width 250 came from setText(), which emits textChanged but not textEdited, so changes
    // made by code count like typed ones. The height is the default.
    EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(250, 650));
}

// A plateau 50 m long and 300 mm thick, as the settings and the inspector
// take one: its colour changes without its size being refused.
TEST_F(FoamSetupDialogTest, ALargePlateauTakesANewColourAsItIs) {
    open(FoamSetupResult{FoamStock(FoamStockShape::rectangle, {}, 0xFF080808, 0xFFB01820),
                         QSizeF(50000, 650), 300});
    // The argument true asks for the swatches of the top colour, false for those of the core. The
    // third one replaces the top colour 0xFF080808.
    QTest::mouseClick(dialog->swatchButtons(true)[2], Qt::LeftButton);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->fieldMessage(dialog->widthField())->isVisible());
    EXPECT_FALSE(dialog->fieldMessage(dialog->thicknessField())->isVisible());
    ASSERT_TRUE(dialog->setupResult());
    EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(50000, 650));
    EXPECT_EQ(dialog->setupResult()->thicknessMm, 300);
    EXPECT_EQ(dialog->setupResult()->stock.topColor(), 0xFF2563EBu);
}

TEST_F(FoamSetupDialogTest, SwatchesWriteAndMarkTheirColour) {
    open();
    // The pointers stay usable over the clicks below, since a click only moves the mark from one
    // button to another.
    const std::vector<QToolButton*> swatches = dialog->swatchButtons(true);
    ASSERT_EQ(swatches.size(), 6u);
    EXPECT_EQ(swatches[2]->toolTip(), QStringLiteral("Couleur du dessus (rendu 3D) #2563EB"));
    EXPECT_EQ(swatches[0]->text(), QStringLiteral("✓"));  // #080808 is the current colour
    QTest::mouseClick(swatches[2], Qt::LeftButton);
    EXPECT_EQ(dialog->topColorField()->text(), QStringLiteral("#2563EB"));
    EXPECT_EQ(swatches[2]->text(), QStringLiteral("✓"));
    EXPECT_TRUE(swatches[0]->text().isEmpty());
    // The core row keeps its own mark, on the default core colour, whatever is chosen for the top.
    EXPECT_EQ(dialog->swatchButtons(false)[1]->text(), QStringLiteral("✓"));
}

TEST_F(FoamSetupDialogTest, PreviewClicksPlacePointsAndTheButtonsTakeThemBack) {
    open();
    QTest::mouseClick(dialog->chip(FoamStockShape::path), Qt::LeftButton);
    EXPECT_TRUE(dialog->importButton()->isVisible());
    EXPECT_FALSE(dialog->undoPointButton()->isEnabled());
    // The frame is where the plateau is drawn inside the preview. Taking it from the model's own
    // function keeps the clicks on the centre and the corner whatever size the layout gives the
    // preview.
    const QRectF frame =
        FoamSetupModel::frameFor(dialog->preview()->size(), dialog->model().stockSize());
    QTest::mouseClick(dialog->preview(), Qt::LeftButton, {}, frame.center().toPoint());
    // The corner, rounded to a whole pixel, still counts as a point of the plateau.
    QTest::mouseClick(dialog->preview(), Qt::LeftButton, {}, frame.topLeft().toPoint());
    EXPECT_EQ(dialog->model().points().size(), 2u);
    EXPECT_EQ(dialog->pointCount()->text(), QStringLiteral("2 points"));

    // Two points enclose no area, so the outline is refused with a message for the whole form
    // instead of one under a field.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Placez au moins trois points."));
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    // Takes back the last point, and with it the error, which belonged to the outline as it was at
    // Confirm.
    QTest::mouseClick(dialog->undoPointButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->model().points().size(), 1u);
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->model().points().empty());
    // With no point left there is nothing to clear, so the button goes off.
    EXPECT_FALSE(dialog->clearButton()->isEnabled());
}

TEST_F(FoamSetupDialogTest, ImportReadsTheChosenDrawing) {
    const QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\""
        " viewBox=\"0 0 200 200\"><rect x=\"10\" y=\"20\" width=\"123.4567\" height=\"80\"/>"
        "</svg>";
    open();
    QTest::mouseClick(dialog->chip(FoamStockShape::path), Qt::LeftButton);
    std::vector<std::size_t> offered;
    // Notes how many outlines were offered and picks index 1, the second. It stays set for the
    // imports below, so the final check also covers those that should not ask.
    dialog->model().setContourChooser([&](const std::vector<FoamImportedContour>& contours) {
        offered.push_back(contours.size());
        return std::optional<int>(1);
    });

    // No file chosen: nothing changes.
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // The chooser was opened once and gave no file, so the size must still be the default.
    EXPECT_EQ(filesAsked, 1);
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420"));

    // Upper-case extension: read as SVG; the fields show the outline's size.
    chosenFile = writeFile(QStringLiteral("PLAN.SVG"), svg);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // One unit of the view box is 1 mm here, so the size is that of the rectangle, written with
    // three decimals: 123.4567 becomes 123.457 and 80 becomes 80.000.
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("123.457"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("80.000"));
    // The points are kept as fractions of the size. The rectangle's offset of (10, 20) is dropped,
    // and its corners fill the range from 0 to 1.
    EXPECT_EQ(FoamStock::boundsOf(dialog->model().points()), QRectF(0, 0, 1, 1));
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    EXPECT_TRUE(dialog->importButton()->isEnabled());

    // The same text under a name that does not end in ".svg" is read as DXF.
    chosenFile = writeFile(QStringLiteral("plan.dxf.bak"), svg);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // Read as DXF, the text gives no outline but no reading error either, hence a different
    // message from the one in the loop below.
    EXPECT_EQ(dialog->errorLabel()->text(),
              QStringLiteral("Aucun contour fermé valide. Utilisez un contour sans "
                             "croisement, avec au plus 4 096 points."));

    // A file that is not a drawing and one that does not exist end in the same message.
    for (const QString& unreadable :
         {writeFile(QStringLiteral("broken.svg"), "<html><body/></html>"),
          dir.filePath(QStringLiteral("missing.dxf"))}) {
        chosenFile = unreadable;
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->errorLabel()->text(),
                  QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG."));
    }

    chosenFile = writeFile(QStringLiteral("two.svg"),
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\""
                           " height=\"200mm\" viewBox=\"0 0 200 200\">"
                           "<rect x=\"0\" y=\"0\" width=\"50\" height=\"40\"/>"
                           "<rect x=\"60\" y=\"0\" width=\"30\" height=\"20\"/></svg>");
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    // A single entry shows that the import with one outline did not ask, and neither did the
    // failed ones. Index 1 is the rectangle of 30 × 20.
    EXPECT_EQ(offered, std::vector<std::size_t>{2});
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("30.000"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("20.000"));
}

// A long drawing shows the import's progress over the dialog; Escape there
// leaves the stock as it was, with no error, as a file not picked.
TEST_F(FoamSetupDialogTest, ALongReadingShowsItsProgressAndEscapeChangesNothing) {
    QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" "
        "height=\"2000mm\" viewBox=\"0 0 2000 2000\">";
    // Lays out 200 columns and 100 rows of separate 5 mm squares, 10 mm apart: number 201 goes to
    // (10, 10). So many outlines keep the reading busy beyond the 40 ms set below.
    for (int i = 0; i < 20'000; ++i) {
        svg += QByteArray("<rect x=\"") + QByteArray::number(i % 200 * 10) + "\" y=\"" +
               QByteArray::number(i / 200 * 10) + "\" width=\"5\" height=\"5\"/>";
    }
    svg += "</svg>";
    open(std::nullopt, std::chrono::milliseconds(40));
    QTest::mouseClick(dialog->chip(FoamStockShape::path), Qt::LeftButton);
    int offered = 0;
    dialog->model().setContourChooser([&](const std::vector<FoamImportedContour>&) {
        ++offered;
        return std::optional<int>(0);
    });
    chosenFile = writeFile(QStringLiteral("many.svg"), svg);

    // Has to exist before the click, because the import runs inside it and the click does not
    // return until the reading has ended.
    const testing::EscapeOnceShown escape;
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    escape.noteHeard();

    EXPECT_TRUE(escape.label().startsWith(QStringLiteral("Import du dessin : ")))
        << escape.label().toStdString();
    // The reading stopped before the outlines were put to the user, so neither the fields nor the
    // points were written.
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420"));
    EXPECT_TRUE(dialog->model().points().empty());
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    // The button must come back after an interrupted reading, or no other file could be imported.
    EXPECT_TRUE(dialog->importButton()->isEnabled());
}

}  // namespace
}  // namespace quarv
