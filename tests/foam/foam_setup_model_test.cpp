/*
 * Drives the foam set-up form without a window: tests type texts, pick shapes, click in a preview
 * and import outlines, then compare messages and results. The fixture holds the switches of a fake
 * outline reader, and open() builds a model around it, so a test sets the switches before it calls
 * importOutline(). Input goes from raw text or clicks to confirm(), which either refuses and
 * yields no result or fills result() with stock, size and thickness. The last two tests act from
 * inside the reader, while an import is still running.
 */
#include "foam/foam_setup_model.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarv {
namespace {

const QString kNoOutline = QStringLiteral(
    "Aucun contour fermé valide. Utilisez un contour sans croisement, avec au plus 4 096 points.");
const QString kUnreadable =
    QStringLiteral("Impossible de lire ce contour. Vérifiez le fichier DXF/SVG.");

// The corner lies at (10, 20) instead of the origin, so an import that kept the file's offset
// would miss the unit square expected later. The bounds passed last must match the four corners.
FoamImportedContour rectangle(double w, double h) {
    return FoamImportedContour{QStringLiteral("Rectangle"),
                               {{10, 20}, {10 + w, 20}, {10 + w, 20 + h}, {10, 20 + h}},
                               QRectF(10, 20, w, h)};
}

struct FoamSetupModelTest : ::testing::Test {
    // What the next import reads: nothing (cancelled), outlines, or a throw.
    std::optional<std::vector<FoamImportedContour>> outlines;
    bool unreadable = false;
    std::function<void()> duringRead;
    int reads = 0;
    int changes = 0;
    // Declared last so that it is destroyed first: its callbacks capture the fixture and use the
    // members above.
    std::unique_ptr<FoamSetupModel> model;

    // Replaces an earlier model, so one test can open several. The reader captures the fixture,
    // not copies of its members, so outlines and unreadable may change between two imports of the
    // same model.
    void open(const std::optional<FoamSetupResult>& initial = std::nullopt) {
        model = std::make_unique<FoamSetupModel>(initial, [this] {
            ++reads;
            if (duringRead) {
                duringRead();
            }
            if (unreadable) {
                throw std::runtime_error("unreadable");
            }
            return outlines;
        });
        model->setOnChanged([this] { ++changes; });
    }

    // A click at a fraction of the frame of a 400 × 300 preview.
    void clickAt(QPointF fraction) {
        // The frame follows the size typed at that moment, so it is worked out for each click. A
        // 400 × 300 stock gives the frame (40, 24, 320, 240), where the fraction (0.2, 0.2) is the
        // point (40 + 64, 24 + 48) = (104, 72).
        const QSizeF area(400, 300);
        const QRectF frame = FoamSetupModel::frameFor(area, model->stockSize());
        model->clickPreview(area, QPointF(frame.left() + fraction.x() * frame.width(),
                                          frame.top() + fraction.y() * frame.height()));
    }
};

TEST_F(FoamSetupModelTest, CreatingStartsFromTheDefaultsAndConfirmsThem) {
    open();
    EXPECT_EQ(model->title(), QStringLiteral("Créer ma mousse"));
    EXPECT_EQ(model->confirmText(), QStringLiteral("Créer la mousse"));
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("420"));
    EXPECT_EQ(model->text(FoamField::height), QStringLiteral("650"));
    EXPECT_EQ(model->text(FoamField::thickness), QStringLiteral("18"));
    EXPECT_EQ(model->text(FoamField::topColor), QStringLiteral("#080808"));
    EXPECT_EQ(model->text(FoamField::coreColor), QStringLiteral("#B01820"));
    EXPECT_EQ(model->shape(), FoamStockShape::rectangle);
    EXPECT_FALSE(model->drawsPath());
    EXPECT_EQ(model->previewName(), QStringLiteral("Aperçu de la mousse"));

    ASSERT_TRUE(model->confirm());
    const FoamSetupResult expected{FoamStock(FoamStockShape::rectangle, {}, 0xFF080808, 0xFFB01820),
                                   QSizeF(420, 650), 18};
    EXPECT_EQ(model->result(), expected);
}

TEST_F(FoamSetupModelTest, ModifyingStartsFromTheStock) {
    // Sizes of an existing stock are shown with one decimal, 420 as 420.0, and colours drop their
    // alpha and turn to capitals, 0xFFabcdef becoming #ABCDEF.
    open(FoamSetupResult{FoamStock(FoamStockShape::round, {}, 0xFFabcdef, 0xFF2563EB),
                         QSizeF(420, 650), 12.5});
    EXPECT_EQ(model->title(), QStringLiteral("Modifier ma mousse"));
    EXPECT_EQ(model->confirmText(), QStringLiteral("Appliquer les modifications"));
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("420.0"));
    EXPECT_EQ(model->text(FoamField::height), QStringLiteral("650.0"));
    EXPECT_EQ(model->text(FoamField::thickness), QStringLiteral("12.5"));
    EXPECT_EQ(model->text(FoamField::topColor), QStringLiteral("#ABCDEF"));
    EXPECT_EQ(model->text(FoamField::coreColor), QStringLiteral("#2563EB"));
    EXPECT_EQ(model->shape(), FoamStockShape::round);
    EXPECT_FALSE(model->result());
}

TEST_F(FoamSetupModelTest, FieldsAreCheckedOnConfirm) {
    struct Case {
        QString width;
        QString thickness;
        QString topColor;
        std::optional<QString> widthMessage;
        std::optional<QString> thicknessMessage;
        std::optional<QString> colorMessage;
    };
    // The bounds of a plateau wherever one is set (settings, inspector,
    // project reader): a side of 1 .. 100000 mm, a thickness of
    // 0.1 .. 10000 mm.
    const QString sizeMessage = QStringLiteral("Entre 1 et 100000 mm");
    const QString thicknessMessage = QStringLiteral("Entre 0,1 et 10000 mm");
    const QString colorMessage = QStringLiteral("Code couleur : #RRGGBB");
    // Rows sit on both sides of the limits. 10001 passes as a width but not as a thickness, which
    // catches one bound being used for both. A comma works as decimal separator, outer spaces are
    // dropped, and inf is refused although it parses as a number. A colour needs the # and exactly
    // six digits.
    const Case cases[] = {
        {"12,5", "18", "#abcdef", {}, {}, {}},
        {" 40 ", "1", "#080808", {}, {}, {}},
        {"0", "18", "#080808", sizeMessage, {}, {}},
        {"10001", "18", "#080808", {}, {}, {}},
        {"100000", "18", "#080808", {}, {}, {}},
        {"100001", "18", "#080808", sizeMessage, {}, {}},
        {"abc", "18", "#080808", sizeMessage, {}, {}},
        {"inf", "18", "#080808", sizeMessage, {}, {}},
        {"420", "250", "#080808", {}, {}, {}},
        {"420", "0,1", "#080808", {}, {}, {}},
        {"420", "10000", "#080808", {}, {}, {}},
        {"420", "0,09", "#080808", {}, thicknessMessage, {}},
        {"420", "10001", "#080808", {}, thicknessMessage, {}},
        {"420", "18", "#ABC", {}, {}, colorMessage},
        {"420", "18", "abcdef", {}, {}, colorMessage},
        {"420", "18", "#ABCDEF12", {}, {}, colorMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width.toStdString() + " " + c.thickness.toStdString() + " " +
                     c.topColor.toStdString());
        open();
        model->setText(FoamField::width, c.width);
        model->setText(FoamField::thickness, c.thickness);
        model->setText(FoamField::topColor, c.topColor);
        // Messages appear on confirmation only.
        EXPECT_FALSE(model->fieldMessage(FoamField::width));
        const bool valid = !c.widthMessage && !c.thicknessMessage && !c.colorMessage;
        EXPECT_EQ(model->confirm(), valid);
        EXPECT_EQ(model->result().has_value(), valid);
        EXPECT_EQ(model->fieldMessage(FoamField::width), c.widthMessage);
        EXPECT_EQ(model->fieldMessage(FoamField::thickness), c.thicknessMessage);
        EXPECT_EQ(model->fieldMessage(FoamField::topColor), c.colorMessage);
        if (valid && c.width == QStringLiteral("12,5")) {
            EXPECT_EQ(model->result()->sizeMm, QSizeF(12.5, 650));
            EXPECT_EQ(model->result()->stock.topColor(), 0xFFABCDEFu);
        }
    }
}

// The preview needs a size while text is half typed, so stockSize() works without confirm().
// Unreadable text falls back to the starting value: nan gives 650, not the 200000 typed before it.
// Numbers out of range are clamped, 0,5 to 1.
TEST_F(FoamSetupModelTest, PreviewSizeFallsBackAndClamps) {
    open();
    model->setText(FoamField::width, QStringLiteral("abc"));
    model->setText(FoamField::height, QStringLiteral("200000"));
    EXPECT_EQ(model->stockSize(), QSizeF(420, 100000));
    model->setText(FoamField::width, QStringLiteral("0,5"));
    model->setText(FoamField::height, QStringLiteral("nan"));
    EXPECT_EQ(model->stockSize(), QSizeF(1, 650));
}

TEST_F(FoamSetupModelTest, RoundSlabTakesTheDiameterBothWays) {
    open();
    model->setShape(FoamStockShape::round);
    EXPECT_FALSE(model->heightShown());
    EXPECT_EQ(model->widthCaption(), QStringLiteral("Diamètre"));
    model->setText(FoamField::width, QStringLiteral("300"));
    // The hidden height takes no part in the check, or this text would make confirm() fail; the
    // width of 300 serves for both sides.
    model->setText(FoamField::height, QStringLiteral("nonsense"));
    ASSERT_TRUE(model->confirm());
    EXPECT_EQ(model->result()->sizeMm, QSizeF(300, 300));
    EXPECT_EQ(model->result()->stock.shape(), FoamStockShape::round);
}

TEST_F(FoamSetupModelTest, SwatchWritesItsColourCode) {
    open();
    EXPECT_EQ(FoamSetupModel::swatches().size(), 6u);
    EXPECT_EQ(model->color(true), 0xFF080808u);
    const int before = changes;
    // The first argument selects the top colour when true, the core colour when false. A pick
    // rewrites the field's text, so text and colour agree, and notifies exactly once.
    model->pickSwatch(true, 0xFF2563EB);
    EXPECT_EQ(model->text(FoamField::topColor), QStringLiteral("#2563EB"));
    EXPECT_EQ(model->color(true), 0xFF2563EBu);
    EXPECT_EQ(changes, before + 1);
    model->setText(FoamField::coreColor, QStringLiteral("#12"));
    EXPECT_EQ(model->color(false), std::nullopt);
}

// These functions need no model, hence a plain TEST. The suite has its own name because GoogleTest
// does not allow TEST and TEST_F in one suite.
TEST(FoamSetupModelGeometry, PreviewFrameKeepsTheStockProportions) {
    // The expected numbers fit a margin of 24 with 12 more left free at the bottom: 300 − 48 − 12
    // = 240 high, 240 × 400 / 300 = 320 wide, centred at x = 40. In the small area the margin is
    // 10, and a square of 60 centred in the remaining height of 80 starts at 10 + 10 = 20.
    EXPECT_EQ(FoamSetupModel::frameFor(QSizeF(400, 300), QSizeF(400, 300)),
              QRectF(40, 24, 320, 240));
    // A small area: the margin is an eighth of its shorter side.
    EXPECT_EQ(FoamSetupModel::frameFor(QSizeF(80, 112), QSizeF(100, 100)), QRectF(10, 20, 60, 60));

    const QRectF frame(10, 20, 100, 50);
    EXPECT_EQ(FoamSetupModel::framePoint(frame, QPointF(10, 20)), QPointF(0, 0));
    // (109.6 − 10) / 100 is 0.996 and comes back as 1.0, so fractions are rounded. The left and
    // top edges belong to the frame; the right and bottom ones, x = 110 and y = 70, do not.
    EXPECT_EQ(FoamSetupModel::framePoint(frame, QPointF(109.6, 45)), QPointF(1.0, 0.5));
    EXPECT_EQ(FoamSetupModel::framePoint(frame, QPointF(110, 45)), std::nullopt);
    EXPECT_EQ(FoamSetupModel::framePoint(frame, QPointF(50, 70)), std::nullopt);
    EXPECT_EQ(FoamSetupModel::framePoint(frame, QPointF(9.9, 30)), std::nullopt);
}

TEST_F(FoamSetupModelTest, ClickedOutlineIsStretchedToItsBoundingBox) {
    open();
    model->setText(FoamField::width, QStringLiteral("400"));
    model->setText(FoamField::height, QStringLiteral("300"));
    clickAt(QPointF(0.2, 0.2));  // not drawing a path: ignored
    EXPECT_TRUE(model->points().empty());

    model->setShape(FoamStockShape::path);
    EXPECT_TRUE(model->drawsPath());
    EXPECT_EQ(model->previewName(), QStringLiteral("Zone de dessin du contour de la mousse"));
    EXPECT_FALSE(model->canEditPoints());
    clickAt(QPointF(0.2, 0.2));
    clickAt(QPointF(0.5, 0.2));
    clickAt(QPointF(1.5, 0.2));  // outside the frame
    EXPECT_FALSE(model->confirm());
    EXPECT_EQ(model->error(), QStringLiteral("Placez au moins trois points."));
    EXPECT_FALSE(model->result());

    clickAt(QPointF(0.5, 0.6));
    EXPECT_FALSE(model->hasError());
    EXPECT_EQ(model->pointCountText(), QStringLiteral("3 points"));
    // The model keeps the points as clicked; the result holds the stretched ones. With x over 0.2
    // .. 0.5 and y over 0.2 .. 0.6, (0.5, 0.2) becomes (1, 0). The size stays 400 × 300, so the
    // outline fills the stock, not just the part drawn on.
    EXPECT_EQ(model->points(), (std::vector<QPointF>{{0.2, 0.2}, {0.5, 0.2}, {0.5, 0.6}}));
    ASSERT_TRUE(model->confirm());
    EXPECT_EQ(model->result()->stock.points(), (std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(model->result()->sizeMm, QSizeF(400, 300));
}

TEST_F(FoamSetupModelTest, RepeatedPointsAreRefusedAndPointsCanBeTakenBack) {
    open();
    model->setShape(FoamStockShape::path);
    // The fourth click repeats the first. The outline closes from its last point to its first, so
    // these two count as consecutive.
    for (QPointF p : {QPointF(0.1, 0.1), QPointF(0.8, 0.1), QPointF(0.8, 0.8), QPointF(0.1, 0.1)}) {
        clickAt(p);
    }
    EXPECT_FALSE(model->confirm());
    EXPECT_EQ(model->error(), QStringLiteral("Deux points consécutifs sont confondus."));
    model->undoPoint();
    EXPECT_FALSE(model->hasError());
    EXPECT_EQ(model->points().size(), 3u);
    model->clearPoints();
    EXPECT_TRUE(model->points().empty());
    EXPECT_FALSE(model->canEditPoints());
}

TEST_F(FoamSetupModelTest, ImportedOutlineReplacesTheDrawing) {
    open();
    int chooserCalls = 0;
    std::optional<int> choice;
    model->setContourChooser([&](const std::vector<FoamImportedContour>& contours) {
        ++chooserCalls;
        EXPECT_EQ(contours.size(), 2u);
        return choice;
    });
    outlines = std::vector{rectangle(123.4567, 80)};
    model->importOutline();  // only while drawing a path
    EXPECT_EQ(reads, 0);

    model->setShape(FoamStockShape::path);
    outlines.reset();  // no file chosen: nothing changes
    model->importOutline();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("420"));

    outlines = std::vector{rectangle(123.4567, 80)};  // one outline, no chooser
    model->importOutline();
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("123.457"));
    EXPECT_EQ(model->text(FoamField::height), QStringLiteral("80.000"));
    EXPECT_EQ(model->points(), (std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(model->hasError());
    EXPECT_FALSE(model->importing());

    // An empty list is not the same as no list: a file was read but held no outline, which earns a
    // message, while a cancelled read stays silent.
    outlines = std::vector<FoamImportedContour>{};
    model->importOutline();
    EXPECT_EQ(model->error(), kNoOutline);
    unreadable = true;
    model->importOutline();
    EXPECT_EQ(model->error(), kUnreadable);
    unreadable = false;

    // Several outlines: the chooser decides; cancelling it changes nothing.
    outlines = std::vector{rectangle(50, 40), rectangle(30, 20)};
    model->importOutline();
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_FALSE(model->hasError());
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("123.457"));
    choice = 1;
    model->importOutline();
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("30.000"));
    EXPECT_EQ(model->text(FoamField::height), QStringLiteral("20.000"));
    // Choices count from 0, so with two outlines this one is past the end and must not be used as
    // an index.
    choice = 2;  // out of range
    model->importOutline();
    EXPECT_EQ(model->text(FoamField::width), QStringLiteral("30.000"));
}

TEST_F(FoamSetupModelTest, WhileReadingTheFormWaits) {
    open();
    model->setShape(FoamStockShape::path);
    for (QPointF p : {QPointF(0.1, 0.1), QPointF(0.8, 0.1), QPointF(0.8, 0.8)}) {
        clickAt(p);
    }
    EXPECT_TRUE(model->canEditPoints());
    // Runs within importOutline(), so these calls reach the model in the middle of an import. Even
    // confirm() is refused, although the three points form a valid outline.
    duringRead = [this] {
        EXPECT_TRUE(model->importing());
        EXPECT_EQ(model->importText(), QStringLiteral("Lecture…"));
        EXPECT_FALSE(model->canEditPoints());
        model->undoPoint();
        model->clickPreview(QSizeF(400, 300), QPointF(200, 150));
        // If this call reached the reader, duringRead would run again and the calls would nest
        // without end.
        model->importOutline();  // not twice at once
        EXPECT_FALSE(model->confirm());
    };
    model->importOutline();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(model->points().size(), 3u);
    EXPECT_FALSE(model->importing());
    EXPECT_EQ(model->importText(), QStringLiteral("Importer DXF/SVG"));
    EXPECT_FALSE(model->result());
}

TEST_F(FoamSetupModelTest, SessionClosedWhileReadingIsLeftAlone) {
    auto* owner = new QObject;
    // A bare pointer, because owner deletes the session as its QObject parent; a unique_ptr like
    // the fixture's would delete it a second time.
    auto* session = new FoamSetupModel(
        std::nullopt,
        [owner] {
            // Destroys the session during its own import. The capture is not used after this
            // point, and an outline is still returned, so a session that failed to notice would
            // try to apply it.
            delete owner;
            return std::optional(std::vector{rectangle(50, 40)});
        },
        owner);
    session->setShape(FoamStockShape::path);
    session->importOutline();  // returns without touching the deleted session
    SUCCEED();
}

}  // namespace
}  // namespace quarv
