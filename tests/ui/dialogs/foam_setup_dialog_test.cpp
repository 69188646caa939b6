#include "ui/dialogs/foam_setup_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace quarv {
namespace {

struct FoamSetupDialogTest : ::testing::Test {
    QTemporaryDir dir;
    std::optional<QString> chosenFile;
    int filesAsked = 0;
    std::unique_ptr<FoamSetupDialog> dialog;

    void open(const std::optional<FoamSetupResult>& initial = std::nullopt) {
        dialog = std::make_unique<FoamSetupDialog>(initial, [this] {
            ++filesAsked;
            return chosenFile;
        });
        dialog->resize(1040, 640);
        dialog->show();
        QCoreApplication::processEvents();
    }

    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A click at a fraction of the preview's frame.
    void clickAt(QPointF fraction) {
        const QRectF frame =
            FoamPreviewPainter::frameFor(dialog->preview()->size(), dialog->stockSize());
        const QPointF at(frame.left() + fraction.x() * frame.width(),
                         frame.top() + fraction.y() * frame.height());
        QTest::mouseClick(dialog->preview(), Qt::LeftButton, {}, at.toPoint());
        // Whole pixels may land a hair off the fraction; the dialog snaps to
        // hundredths, so the test places points that way too.
    }
};

TEST_F(FoamSetupDialogTest, CreateFormStartsFromTheDefaultsAndConfirmsThem) {
    open();
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Créer ma mousse"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Créer la mousse"));
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("650"));
    EXPECT_EQ(dialog->thicknessField()->text(), QStringLiteral("18"));
    EXPECT_EQ(dialog->topColorField()->text(), QStringLiteral("#080808"));
    EXPECT_EQ(dialog->coreColorField()->text(), QStringLiteral("#B01820"));
    EXPECT_TRUE(dialog->chip(FoamStockShape::rectangle)->isChecked());
    EXPECT_FALSE(dialog->importButton()->isVisible());

    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog->setupResult());
    const FoamSetupResult expected{FoamStock(FoamStockShape::rectangle, {}, 0xFF080808, 0xFFB01820),
                                   QSizeF(420, 650), 18};
    EXPECT_EQ(*dialog->setupResult(), expected);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(FoamSetupDialogTest, ModifyFormShowsTheStockItStartsFrom) {
    open(FoamSetupResult{FoamStock(FoamStockShape::round, {}, 0xFFabcdef, 0xFF2563EB),
                         QSizeF(420, 650), 12.5});
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Modifier ma mousse"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Appliquer les modifications"));
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420.0"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("650.0"));
    EXPECT_EQ(dialog->thicknessField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(dialog->topColorField()->text(), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(dialog->coreColorField()->text(), QStringLiteral("#2563EB"));
    EXPECT_TRUE(dialog->chip(FoamStockShape::round)->isChecked());

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->setupResult());
}

TEST_F(FoamSetupDialogTest, FieldsAreCheckedOnConfirm) {
    struct Case {
        QString width;
        QString thickness;
        QString topColor;
        std::optional<QString> widthMessage;
        std::optional<QString> thicknessMessage;
        std::optional<QString> colorMessage;
    };
    const QString sizeMessage = QStringLiteral("Entre 1 et 10000 mm");
    const QString colorMessage = QStringLiteral("Code couleur : #RRGGBB");
    const Case cases[] = {
        {"12,5", "18", "#abcdef", {}, {}, {}},
        {" 40 ", "1", "#080808", {}, {}, {}},
        {"0", "18", "#080808", sizeMessage, {}, {}},
        {"10001", "18", "#080808", sizeMessage, {}, {}},
        {"abc", "18", "#080808", sizeMessage, {}, {}},
        {"420", "250", "#080808", {}, QStringLiteral("Entre 1 et 200 mm"), {}},
        {"420", "18", "#ABC", {}, {}, colorMessage},
        {"420", "18", "abcdef", {}, {}, colorMessage},
        {"420", "18", "#ABCDEF12", {}, {}, colorMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width.toStdString() + " " + c.thickness.toStdString() + " " +
                     c.topColor.toStdString());
        open();
        type(dialog->widthField(), c.width);
        type(dialog->thicknessField(), c.thickness);
        type(dialog->topColorField(), c.topColor);
        dialog->confirm();
        const bool valid = !c.widthMessage && !c.thicknessMessage && !c.colorMessage;
        EXPECT_EQ(dialog->setupResult().has_value(), valid);
        auto shown = [&](QLineEdit* field) -> std::optional<QString> {
            QLabel* message = dialog->fieldMessage(field);
            return message->isVisible() ? std::optional<QString>(message->text()) : std::nullopt;
        };
        EXPECT_EQ(shown(dialog->widthField()), c.widthMessage);
        EXPECT_EQ(shown(dialog->thicknessField()), c.thicknessMessage);
        EXPECT_EQ(shown(dialog->topColorField()), c.colorMessage);
        if (valid && c.width == QStringLiteral("12,5")) {
            EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(12.5, 650));
            EXPECT_EQ(dialog->setupResult()->stock.topColor(), 0xFFABCDEFu);
        }
    }
}

TEST_F(FoamSetupDialogTest, RoundSlabTakesTheDiameterBothWays) {
    open();
    QTest::mouseClick(dialog->chip(FoamStockShape::round), Qt::LeftButton);
    EXPECT_FALSE(dialog->heightField()->isVisible());
    type(dialog->widthField(), QStringLiteral("300"));
    type(dialog->heightField(), QStringLiteral("nonsense"));
    dialog->confirm();
    ASSERT_TRUE(dialog->setupResult());
    EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(300, 300));
    EXPECT_EQ(dialog->setupResult()->stock.shape(), FoamStockShape::round);
}

TEST_F(FoamSetupDialogTest, SwatchesWriteAndMarkTheirColour) {
    open();
    const std::vector<QToolButton*> swatches = dialog->swatchButtons(true);
    ASSERT_EQ(swatches.size(), 6u);
    EXPECT_EQ(swatches[2]->toolTip(), QStringLiteral("Couleur du dessus (rendu 3D) #2563EB"));
    EXPECT_EQ(swatches[0]->text(), QStringLiteral("✓"));  // #080808 is the current colour
    QTest::mouseClick(swatches[2], Qt::LeftButton);
    EXPECT_EQ(dialog->topColorField()->text(), QStringLiteral("#2563EB"));
    EXPECT_EQ(swatches[2]->text(), QStringLiteral("✓"));
    EXPECT_TRUE(swatches[0]->text().isEmpty());
    EXPECT_EQ(dialog->swatchButtons(false)[1]->text(), QStringLiteral("✓"));
}

TEST_F(FoamSetupDialogTest, PreviewFrameKeepsTheStockProportions) {
    EXPECT_EQ(FoamPreviewPainter::frameFor(QSizeF(400, 300), QSizeF(400, 300)),
              QRectF(40, 24, 320, 240));
    // A small area: the margin is an eighth of its shorter side.
    EXPECT_EQ(FoamPreviewPainter::frameFor(QSizeF(80, 112), QSizeF(100, 100)),
              QRectF(10, 20, 60, 60));

    const QRectF frame(10, 20, 100, 50);
    EXPECT_EQ(FoamSetupDialog::framePoint(frame, QPointF(10, 20)), QPointF(0, 0));
    EXPECT_EQ(FoamSetupDialog::framePoint(frame, QPointF(109.6, 45)), QPointF(1.0, 0.5));
    EXPECT_EQ(FoamSetupDialog::framePoint(frame, QPointF(110, 45)), std::nullopt);
    EXPECT_EQ(FoamSetupDialog::framePoint(frame, QPointF(50, 70)), std::nullopt);
    EXPECT_EQ(FoamSetupDialog::framePoint(frame, QPointF(9.9, 30)), std::nullopt);
}

TEST_F(FoamSetupDialogTest, ClickedOutlineIsStretchedToItsBoundingBox) {
    open();
    type(dialog->widthField(), QStringLiteral("400"));
    type(dialog->heightField(), QStringLiteral("300"));
    QTest::mouseClick(dialog->chip(FoamStockShape::path), Qt::LeftButton);
    EXPECT_TRUE(dialog->importButton()->isVisible());
    EXPECT_FALSE(dialog->undoPointButton()->isEnabled());

    clickAt(QPointF(0.2, 0.2));
    clickAt(QPointF(0.5, 0.2));
    dialog->confirm();
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Placez au moins trois points."));
    EXPECT_FALSE(dialog->setupResult());

    clickAt(QPointF(0.5, 0.6));
    EXPECT_TRUE(dialog->error().isEmpty());
    EXPECT_EQ(dialog->pointCount()->text(), QStringLiteral("3 points"));
    EXPECT_EQ(dialog->points(), (std::vector<QPointF>{{0.2, 0.2}, {0.5, 0.2}, {0.5, 0.6}}));
    dialog->confirm();
    ASSERT_TRUE(dialog->setupResult());
    EXPECT_EQ(dialog->setupResult()->stock.points(),
              (std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(dialog->setupResult()->sizeMm, QSizeF(400, 300));
}

TEST_F(FoamSetupDialogTest, RepeatedPointsAreRefusedAndPointsCanBeTakenBack) {
    open();
    dialog->setShape(FoamStockShape::path);
    for (QPointF p : {QPointF(0.1, 0.1), QPointF(0.8, 0.1), QPointF(0.8, 0.8), QPointF(0.1, 0.1)}) {
        clickAt(p);
    }
    dialog->confirm();
    EXPECT_EQ(dialog->errorLabel()->text(),
              QStringLiteral("Deux points consécutifs sont confondus."));
    QTest::mouseClick(dialog->undoPointButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->error().isEmpty());
    EXPECT_EQ(dialog->points().size(), 3u);
    QTest::mouseClick(dialog->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->points().empty());
    EXPECT_FALSE(dialog->clearButton()->isEnabled());
}

TEST_F(FoamSetupDialogTest, ImportedOutlineReplacesTheDrawing) {
    const QByteArray svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\" height=\"200mm\""
        " viewBox=\"0 0 200 200\"><rect x=\"10\" y=\"20\" width=\"123.4567\" height=\"80\"/>"
        "</svg>";
    open();
    dialog->setShape(FoamStockShape::path);
    int chooserCalls = 0;
    dialog->setContourChooser([&](const std::vector<FoamImportedContour>&) {
        ++chooserCalls;
        return std::optional<int>();
    });

    // No file chosen: nothing changes.
    dialog->importOutline();
    EXPECT_EQ(filesAsked, 1);
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("420"));

    // Upper-case extension: read as SVG, one outline, no chooser.
    chosenFile = writeFile(QStringLiteral("PLAN.SVG"), svg);
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("123.457"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("80.000"));
    EXPECT_GE(dialog->points().size(), 4u);
    EXPECT_EQ(FoamStock::boundsOf(dialog->points()), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(dialog->error().isEmpty());
    EXPECT_TRUE(dialog->importButton()->isEnabled());

    // The same text under a name that does not end in ".svg" is read as DXF.
    chosenFile = writeFile(QStringLiteral("plan.dxf.bak"), svg);
    dialog->importOutline();
    EXPECT_EQ(dialog->error(),
              QStringLiteral("Aucun contour fermé valide. Utilisez un contour sans "
                             "croisement, avec au plus 4 096 points."));

    chosenFile = writeFile(QStringLiteral("broken.svg"), "<html><body/></html>");
    dialog->importOutline();
    EXPECT_EQ(dialog->error(),
              QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG."));
    chosenFile = dir.filePath(QStringLiteral("missing.dxf"));
    dialog->importOutline();
    EXPECT_EQ(dialog->error(),
              QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG."));

    // Several outlines: the chooser decides; cancelling it changes nothing.
    chosenFile = writeFile(QStringLiteral("two.svg"),
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200mm\""
                           " height=\"200mm\" viewBox=\"0 0 200 200\">"
                           "<rect x=\"0\" y=\"0\" width=\"50\" height=\"40\"/>"
                           "<rect x=\"60\" y=\"0\" width=\"30\" height=\"20\"/></svg>");
    dialog->importOutline();
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("123.457"));
    dialog->setContourChooser([](const std::vector<FoamImportedContour>& contours) {
        EXPECT_EQ(contours.size(), 2u);
        return std::optional<int>(1);
    });
    dialog->importOutline();
    EXPECT_EQ(dialog->widthField()->text(), QStringLiteral("30.000"));
    EXPECT_EQ(dialog->heightField()->text(), QStringLiteral("20.000"));
}

}  // namespace
}  // namespace quarv
