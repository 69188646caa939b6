// Every road of the window that places a shape or sets a tool value holds
// it to the bounds the project reader applies: driven with real mouse, key
// and drop events, then saved and opened again with every shape.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "cam/gcode_export_plan.h"
#include "cam/toolpath_planner.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_writer.h"
#include "document/shape_json.h"
#include "page/canvas_tools.h"
#include "page/contour_bank_flow.h"
#include "page/editor_page.h"
#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "ui/contour_bank_entry_tile.h"
#include "ui/dialogs/modal_driver.h"
#include "ui/dialogs/tool_library_dialog.h"
#include "ui/dialogs/tool_preset_editor_dialog.h"
#include "ui/selection_handles.h"
#include "ui/side_panel/side_panel.h"
#include "ui/side_panel/side_panel_test_page.h"
#include "ui/snack_bar.h"
#include "utils/import_limits.h"

namespace quarv {
namespace {

constexpr double kBound = import_limits::kMaxCoordinateMm;

struct ValueBoundsRoad : ShownPageFixture {
    EditorController& controller() { return page->controller(); }
    QString message() const { return page->snackBar()->currentMessage(); }

    std::string snapshot() {
        return encodeHistorySnapshot(controller().document, controller().view);
    }

    // A rectangle of the active plateau, selected alone, as the only undo
    // start.
    std::shared_ptr<RectItem> putRect(const char* name, QPointF centre, double width,
                                      double height) {
        auto rect = std::make_shared<RectItem>(IdGenerator::next(QStringLiteral("rect")), centre,
                                               width, height, 0);
        rect->name = QString::fromLatin1(name);
        controller().shapes().push_back(rect);
        controller().select(rect);
        page->history().resetHistory();
        return rect;
    }

    // Shows world point `world` at canvas pixel `atPx`, at `ppm` (before the
    // shapes are put: the view is no undo step of the test).
    void look(QPointF world, QPointF atPx, double ppm) {
        controller().view.ppm = ppm;
        controller().view.pan = atPx - world * ppm;
        controller().refresh();
    }
    QPoint pixel(QPointF world) {
        return (world * controller().view.ppm + controller().view.pan).toPoint();
    }
    // The pixel of a resize handle of the selected shape: where the canvas
    // draws it, the middle of its hit square.
    QPoint handlePixel(const ShapeItem& shape, ResizeHandle handle) {
        for (const auto& [which, world] : handlePositions(shape.worldBounds())) {
            if (which == handle) {
                return pixel(world);
            }
        }
        return {};
    }

    // Presses on the rotate handle of the selection and turns the pointer by
    // `degrees` about `pivot` in `steps` equal moves, then releases.
    void turnBy(QPointF pivot, double degrees, int steps = 8) {
        const QRectF bounds = controller().view.selection.size() == 1
                                  ? controller().view.selection.front()->worldBounds()
                                  : *page->canvasTools().selection().selectionBounds();
        const QPointF handle = rotateHandlePosition(bounds, controller().view.ppm);
        const QPointF arm = handle - pivot;
        const auto at = [&](double turned) {
            const double a = turned * M_PI / 180;
            return pixel(pivot + QPointF(arm.x() * std::cos(a) - arm.y() * std::sin(a),
                                         arm.x() * std::sin(a) + arm.y() * std::cos(a)));
        };
        QWidget* canvas = page->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(0));
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(canvas, at(degrees * i / steps));
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(degrees));
    }

    // Presses at `from`, moves in `steps` equal moves by `byPx`, releases.
    void dragBy(QPoint from, QPoint byPx, int steps = 4) {
        QWidget* canvas = page->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(canvas, from + byPx * i / steps);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + byPx);
    }

    // Saves the project, starts a new one and opens the file again: the
    // document comes back whole, shape for shape.
    void saveAndReopenKeepsTheDocument() {
        const std::string before = snapshot();
        const std::size_t shapeCount = controller().allShapes().size();
        const QString path = dir.filePath(QStringLiteral("bounds.quarv"));
        files.answers.push_back(path);
        ASSERT_TRUE(page->projectFlows().saveProjectToFile());
        page->projectFlows().newProject();
        ASSERT_TRUE(controller().allShapes().empty());
        files.answers.push_back(path);
        page->projectFlows().openProjectFromFile();
        EXPECT_FALSE(message().contains(QStringLiteral("failed")) ||
                     message().contains(QStringLiteral("echec")))
            << message().toStdString();
        EXPECT_EQ(controller().allShapes().size(), shapeCount);
        EXPECT_EQ(snapshot(), before);
    }
};

// A 100 m wide rectangle at x = 9 850 000 mm dragged 650 px right at
// 0.005 px/mm: it stops with its right edge on the 10 km bound.
TEST_F(ValueBoundsRoad, ADragStopsAtTheCoordinateBound) {
    look({9'850'000, 0}, {500, 400}, 0.005);
    const auto rect = putRect("Large", {9'850'000, 0}, 100'000, 50'000);
    dragBy(pixel(rect->position), {650, 0});

    EXPECT_LE(rect->worldBounds().right(), kBound);
    EXPECT_NEAR(rect->worldBounds().right(), kBound, 1e-3);
    EXPECT_NEAR(rect->position.y(), 0, 1e-9);
    // Back the other way, it follows the pointer from where it stopped.
    dragBy(pixel(rect->position), {-100, 0});
    EXPECT_NEAR(rect->worldBounds().right(), kBound - 20'000, 1e-3);

    page->history().undo();
    page->history().undo();
    EXPECT_EQ(std::dynamic_pointer_cast<RectItem>(controller().shapes().back())->position,
              QPointF(9'850'000, 0));
    page->history().redo();
    EXPECT_NEAR(controller().shapes().back()->worldBounds().right(), kBound, 1e-3);
    saveAndReopenKeepsTheDocument();
}

// A 40 m wide rectangle at x = 9 930 000 mm widened by its right handle,
// dragged 500 px right at 0.005 px/mm: its right edge stops on the bound,
// its left edge stays. (A rectangle grows up to 100 m: one already that wide
// only slides by half the drag, which the bound alone would not show.)
TEST_F(ValueBoundsRoad, AHandleResizeStopsAtTheCoordinateBound) {
    look({9'930'000, 0}, {400, 400}, 0.005);
    const auto rect = putRect("Large", {9'930'000, 0}, 40'000, 50'000);
    dragBy(handlePixel(*rect, ResizeHandle::right), {500, 0});

    EXPECT_LE(rect->worldBounds().right(), kBound);
    EXPECT_NEAR(rect->worldBounds().right(), kBound, 1e-3);
    EXPECT_NEAR(rect->worldBounds().left(), 9'910'000, 1e-3);
    EXPECT_EQ(rect->heightMm, 50'000);
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);

    page->history().undo();
    const auto restored = std::dynamic_pointer_cast<RectItem>(controller().shapes().back());
    EXPECT_EQ(restored->position, QPointF(9'930'000, 0));
    EXPECT_EQ(restored->widthMm, 40'000);
    page->history().redo();
    EXPECT_NEAR(controller().shapes().back()->worldBounds().right(), kBound, 1e-3);
    saveAndReopenKeepsTheDocument();
}

// A rectangle 1 m wide and 80 m tall whose right edge is 9.5 m from the
// bound: a quarter turn would take it 30 m past. Turned by the rotate handle,
// alone about its centre or with a circle beside it about the centre of
// both, it stops where its corner touches the bound and the message bar
// names it; 90 degrees typed in the inspector is refused on its field, with
// the range.
TEST_F(ValueBoundsRoad, ARotationStopsAtTheCoordinateBound) {
    look({9'990'000, 0}, {600, 450}, 0.005);
    for (const bool withCircle : {false, true}) {
        controller().shapes().clear();
        page->snackBar()->closeMessage(page->snackBar()->showOnlyMessage(QString(), 1));
        const auto rect = putRect("Haut", {9'990'000, 0}, 1'000, 80'000);
        QPointF pivot = rect->position;
        if (withCircle) {
            const auto circle = std::make_shared<CircleItem>(
                IdGenerator::next(QStringLiteral("circle")), QPointF(9'970'000, 0), 1'000);
            controller().shapes().push_back(circle);
            controller().setSelection({rect, circle});
            page->history().resetHistory();
            pivot = QPointF((9'969'000 + 9'990'500) / 2.0, 0);
        }
        turnBy(pivot, 90);

        EXPECT_GT(rect->rotationDeg, 5) << withCircle;
        EXPECT_LT(rect->rotationDeg, 30) << withCircle;
        EXPECT_LE(rect->worldBounds().right(), kBound) << withCircle;
        EXPECT_NEAR(rect->worldBounds().right(), kBound, 1e-3) << withCircle;
        EXPECT_EQ(message(), QStringLiteral("Rotation arretee, hors limites : Haut (Taille)"));
        EXPECT_EQ(page->history().undoSnapshots().size(), 1u) << withCircle;
        const double stopped = rect->rotationDeg;
        const QPointF stoppedAt = rect->position;

        if (!withCircle) {
            InspectorNumberField* angle =
                testing::numberField(page->inspector(), QStringLiteral("Rotation (deg)"));
            ASSERT_NE(angle, nullptr);
            testing::typeAndSubmit(angle, QStringLiteral("90"));
            EXPECT_EQ(angle->refusal(), QStringLiteral("Valeur refusee: la forme sortirait de "
                                                       "l'intervalle -10000000 .. 10000000 mm"));
            EXPECT_EQ(rect->rotationDeg, stopped);
            EXPECT_EQ(page->history().undoSnapshots().size(), 1u);
        }

        page->history().undo();
        const ShapePtr restored = controller().shapes().front();
        EXPECT_EQ(restored->rotationDeg, 0) << withCircle;
        EXPECT_EQ(restored->position, QPointF(9'990'000, 0)) << withCircle;
        page->history().redo();
        EXPECT_EQ(controller().shapes().front()->rotationDeg, stopped) << withCircle;
        EXPECT_EQ(controller().shapes().front()->position, stoppedAt) << withCircle;
    }
    saveAndReopenKeepsTheDocument();
}

// A 10 km rectangle of a second plateau whose right edge lies 100 mm inside
// the bound, dragged 150 mm left with a small square onto the first plateau,
// 100 mm beyond the second's left edge in the layout: in that plateau's
// frame the rectangle would end past the bound, so both stay in the second
// plateau where they were dropped and the message bar names it. The square
// alone moves over.
TEST_F(ValueBoundsRoad, AMoveToAnotherPlateauBeyondTheBoundIsRefusedAndSaid) {
    const PlateauPtr first = controller().activePlateau();
    ASSERT_NE(first, nullptr);
    const PlateauPtr second = controller().addPlateau(QSizeF(300, 200), std::nullopt, 10);
    ASSERT_EQ(controller().activePlateau(), second);
    const QPointF offset = second->offset;
    ASSERT_EQ(offset, QPointF(first->size.width() + 100, 0));
    controller().view.snapToGrid = false;
    look({0, 0}, {600, 400}, 0.5);

    const auto square = putRect("Petit", {-60, 100}, 20, 20);
    const auto rect = putRect("Long", {4'999'900, 100}, 10'000'000, 50);
    controller().setSelection({rect, square});
    page->history().resetHistory();
    // Pressed in the gap between the plateaus, inside the long rectangle.
    dragBy(pixel(QPointF(-50, 100)), {-75, 0});

    EXPECT_EQ(controller().activePlateau(), second);
    EXPECT_EQ(second->shapes, (ShapeList{square, rect}));
    EXPECT_TRUE(first->shapes.empty());
    EXPECT_EQ(rect->position, QPointF(4'999'750, 100));
    EXPECT_EQ(square->position, QPointF(-210, 100));
    EXPECT_EQ(message(),
              QStringLiteral("Non deplace vers Plateau 1, hors limites : Long (Taille)"));
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);

    // Undo gives the plateaus and shapes back as new objects.
    page->history().undo();
    const PlateauList& plateaus = controller().document.foamPlateaus;
    ASSERT_EQ(plateaus.size(), 2u);
    ASSERT_EQ(controller().activePlateau(), plateaus[1]);
    const ShapePtr petit = plateaus[1]->shapes.front();
    ASSERT_EQ(petit->name, QStringLiteral("Petit"));
    EXPECT_EQ(petit->position, QPointF(-60, 100));
    controller().select(petit);
    dragBy(pixel(petit->position), {-75, 0});
    EXPECT_EQ(controller().activePlateau(), plateaus[0]);
    EXPECT_EQ(plateaus[0]->shapes, ShapeList{petit});
    EXPECT_EQ(plateaus[1]->shapes.size(), 1u);
    EXPECT_EQ(petit->position, offset + QPointF(-210, 100));

    page->history().undo();
    EXPECT_TRUE(controller().document.foamPlateaus[0]->shapes.empty());
    page->history().redo();
    saveAndReopenKeepsTheDocument();
}

// Ctrl+V four times on a shape whose right edge is at 9 999 980 mm: the
// copies at 10 and 20 mm fit (the second touches the bound), the next two
// would not and are refused, by name, in the message bar.
TEST_F(ValueBoundsRoad, APasteBeyondTheBoundIsRefusedAndSaid) {
    look({9'999'930, 0}, {600, 400}, 2);
    putRect("Bord", {9'999'930, 0}, 100, 40);
    page->canvas()->setFocus();
    QTest::keyClick(page->canvas(), Qt::Key_C, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(page->canvas(), Qt::Key_V, Qt::ControlModifier);
    }
    ASSERT_EQ(controller().shapes().size(), 3u);
    EXPECT_EQ(controller().shapes().back()->worldBounds().right(), kBound);
    EXPECT_EQ(message(), QStringLiteral("Non colle, hors limites : Bord (Taille)"));
    EXPECT_EQ(page->history().undoSnapshots().size(), 2u);

    page->history().undo();
    EXPECT_EQ(controller().shapes().size(), 2u);
    page->history().redo();
    saveAndReopenKeepsTheDocument();
}

// Bank entries dropped on the canvas: a stored shape beyond the bound, or one
// that would lie beyond it once placed, is left out and named.
TEST_F(ValueBoundsRoad, BankShapesBeyondTheBoundAreRefusedAndSaid) {
    const auto rectMap = [](const char* name, QPointF at, double width) {
        RectItem rect(QStringLiteral("stored"), at, width, 10, 0);
        rect.name = QString::fromLatin1(name);
        return serializeShape(rect);
    };
    struct Case {
        std::vector<Json> shapes;
        QPointF dropMm;
        std::size_t inserted;
        const char* message;
    };
    const Case cases[] = {
        {{rectMap("Loin", {1e308, 0}, 20)},
         {100, 100},
         0,
         "Trace non insere, hors limites : Loin (Position)"},
        {{rectMap("Immense", {0, 0}, 3e8)},
         {100, 100},
         0,
         "Trace non insere, hors limites : Immense (Taille)"},
        // Placed on the drop point, a 100 m rectangle would pass the bound.
        {{rectMap("Large", {0, 0}, 100'000)},
         {9'990'000, 0},
         0,
         "Trace non insere, hors limites : Large (Taille)"},
        {{rectMap("Bon", {0, 0}, 20), rectMap("Loin", {1e308, 0}, 20)},
         {100, 100},
         1,
         "Trace insere en partie: Gabarit. Non insere, hors limites : Loin (Position)"},
        {{rectMap("Bon", {0, 0}, 20)}, {9'999'000, 0}, 1, "Trace insere: Gabarit"},
    };
    controller().view.snapToGrid = false;
    for (const Case& c : cases) {
        ContourBankEntry entry;
        entry.id = QStringLiteral("bank_1_1");
        entry.name = QStringLiteral("Gabarit");
        entry.shapes = c.shapes;
        look(c.dropMm, {600, 400}, 0.5);
        const std::size_t before = controller().shapes().size();
        const std::size_t steps = page->history().undoSnapshots().size();

        // The bar shows messages in turn: only this drop's is wanted.
        page->snackBar()->closeMessage(page->snackBar()->showOnlyMessage(QString(), 1));
        QWidget* canvas = page->canvas();
        const QPoint at = pixel(c.dropMm);
        std::unique_ptr<QMimeData> mime(contourBankEntryMimeData(entry));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &drop);

        EXPECT_EQ(controller().shapes().size(), before + c.inserted) << c.message;
        EXPECT_EQ(message().toStdString(), std::string(c.message));
        EXPECT_EQ(page->history().undoSnapshots().size(), steps + (c.inserted > 0 ? 1 : 0))
            << c.message;
    }
    page->history().undo();
    EXPECT_EQ(controller().shapes().size(), 1u);
    page->history().redo();
    saveAndReopenKeepsTheDocument();
}

// "Offset +" at 10000 mm on a rectangle whose right edge is 950 mm inside
// the bound would reach 9 km past it: the offset is not made and the message
// bar names it. At 2 mm it is made, and undo and redo go over that one only.
TEST_F(ValueBoundsRoad, AnOffsetBeyondTheBoundIsRefusedAndSaid) {
    look({9'999'000, 0}, {600, 400}, 2);
    const auto rect = putRect("Cadre", {9'999'000, 0}, 100, 50);
    const auto offsetBy = [this](const char* distance) {
        InspectorNumberField* field =
            testing::numberField(page->inspector(), QStringLiteral("Distance offset (mm)"));
        QPushButton* outward = testing::pushButton(page->inspector(), QStringLiteral("Offset + »"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(outward, nullptr);
        testing::typeAndSubmit(field, QString::fromLatin1(distance));
        page->snackBar()->closeMessage(page->snackBar()->showOnlyMessage(QString(), 1));
        QTest::mouseClick(outward, Qt::LeftButton);
    };
    offsetBy("10000");
    EXPECT_EQ(controller().shapes().size(), 1u);
    EXPECT_EQ(message(), QStringLiteral("Offset non cree, hors limites : Cadre offset +10000.00 mm "
                                        "(Taille)"));
    EXPECT_TRUE(page->history().undoSnapshots().empty());

    offsetBy("2");
    ASSERT_EQ(controller().shapes().size(), 2u);
    EXPECT_EQ(message(), QStringLiteral("Offset cree."));
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);
    page->history().undo();
    ASSERT_EQ(controller().shapes().size(), 1u);
    EXPECT_EQ(controller().shapes().front()->worldBounds(), rect->worldBounds());
    page->history().redo();
    EXPECT_EQ(controller().shapes().size(), 2u);
    saveAndReopenKeepsTheDocument();
}

// A text 10 m high whose centre is 70 m from the bound: 8 characters fit,
// 28 would pass the bound and are refused on the field, naming the shape.
TEST_F(ValueBoundsRoad, ALongerTextBeyondTheBoundIsRefusedOnItsField) {
    look({9'930'000, 0}, {600, 400}, 0.005);
    auto text = std::make_shared<TextItem>(IdGenerator::next(QStringLiteral("text")),
                                           QPointF(9'930'000, 0), QStringLiteral("QUARV"), 10'000);
    text->name = QStringLiteral("Titre");
    controller().shapes().push_back(text);
    controller().select(text);
    page->history().resetHistory();
    InspectorTextField* field = testing::textField(page->inspector(), QStringLiteral("Texte"));
    ASSERT_NE(field, nullptr);

    testing::typeAndSubmit(field, QStringLiteral("QUARV FOAM"));
    EXPECT_EQ(text->text, QStringLiteral("QUARV FOAM"));
    EXPECT_LE(text->worldBounds().right(), kBound);
    const QRectF taken = text->worldBounds();

    const QString longer = QStringLiteral("QUARV FOAM CUTTING MACHINE 1");
    ASSERT_EQ(longer.size(), 28);
    testing::typeAndSubmit(field, longer);
    EXPECT_EQ(field->refusal(), QStringLiteral("Texte refuse, hors limites : Titre (Taille)"));
    EXPECT_EQ(text->text, QStringLiteral("QUARV FOAM"));
    EXPECT_EQ(text->worldBounds(), taken);
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);

    page->history().undo();
    const auto restored = std::dynamic_pointer_cast<TextItem>(controller().shapes().front());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->text, QStringLiteral("QUARV"));
    EXPECT_EQ(restored->position, QPointF(9'930'000, 0));
    page->history().redo();
    EXPECT_EQ(std::dynamic_pointer_cast<TextItem>(controller().shapes().front())->text,
              QStringLiteral("QUARV FOAM"));
    saveAndReopenKeepsTheDocument();
}

// Picks the item with that text from a drop-down's list with the keyboard:
// the list opened with F4, the arrows, Return.
void chooseWithKeys(QComboBox* combo, const QString& text) {
    const int target = combo->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView* list = combo->view();
    for (int i = combo->currentIndex(); i < target; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    for (int i = combo->currentIndex(); i > target; --i) {
        QTest::keyClick(list, Qt::Key_Up);
    }
    QTest::keyClick(list, Qt::Key_Return);
}

// Seventeen "M" 10 m high whose right edge lies half a metre from the bound:
// a bold font widens the text past it, and so do italics. Each is refused on
// its control, naming the shape, and undo and redo leave the text where it
// was.
TEST_F(ValueBoundsRoad, AFontOrItalicsWideningATextBeyondTheBoundIsRefused) {
    look({9'938'500, 0}, {600, 400}, 0.005);
    auto text =
        std::make_shared<TextItem>(IdGenerator::next(QStringLiteral("text")), QPointF(9'938'500, 0),
                                   QString(17, QLatin1Char('M')), 10'000);
    text->name = QStringLiteral("Titre");
    controller().shapes().push_back(text);
    controller().select(text);
    page->history().resetHistory();
    ASSERT_LE(text->worldBounds().right(), kBound);
    // Either change alone passes the bound.
    for (const auto& change : std::vector<std::function<void(TextItem&)>>{
             [](TextItem& t) { t.updateFontFamily(TextVectorFont::robotoBold); },
             [](TextItem& t) { t.updateItalic(true); }}) {
        const ShapePtr copy = documentCopyOfShape(*text);
        change(static_cast<TextItem&>(*copy));
        ASSERT_GT(copy->worldBounds().right(), kBound);
    }
    const QRectF before = text->worldBounds();
    const std::string start = snapshot();

    InspectorComboField* font =
        testing::comboField(page->inspector(), QStringLiteral("Police vectorielle"));
    ASSERT_NE(font, nullptr);
    chooseWithKeys(font->comboBox(), QStringLiteral("Roboto Bold"));
    const QString refusal = QStringLiteral("Changement refuse, hors limites : Titre (Taille)");
    const QLabel* fontSays = testing::labelWithText(font, refusal);
    EXPECT_TRUE(fontSays && !fontSays->isHidden());
    EXPECT_EQ(font->comboBox()->currentText(), QStringLiteral("Mono-line"));
    EXPECT_EQ(text->fontFamily, TextVectorFont::monoLine);

    QCheckBox* italic = testing::checkBox(page->inspector(), QStringLiteral("Italique"));
    ASSERT_NE(italic, nullptr);
    QTest::mouseClick(italic, Qt::LeftButton);
    const QLabel* italicSays = testing::labelWithText(italic->parentWidget(), refusal);
    EXPECT_TRUE(italicSays && !italicSays->isHidden());
    EXPECT_FALSE(italic->isChecked());
    EXPECT_FALSE(text->italic);

    EXPECT_EQ(text->worldBounds(), before);
    EXPECT_EQ(snapshot(), start);
    EXPECT_TRUE(page->history().undoSnapshots().empty());
    page->history().undo();
    page->history().redo();
    EXPECT_EQ(controller().shapes().front()->position, QPointF(9'938'500, 0));
    EXPECT_EQ(snapshot(), start);
    saveAndReopenKeepsTheDocument();
}

// "Ajouter usinage" from the page's tool library: a feed of 1e9 is refused
// with the range and the form stays; 300000 is taken, stored and read back.
TEST_F(ValueBoundsRoad, TheToolLibraryAddDialogRefusesAFeedBeyondItsRange) {
    QString refusal;
    bool stayedOpen = false;
    whenModal<ToolLibraryDialog>([&](ToolLibraryDialog* library) {
        whenModal<ToolPresetEditorDialog>([&](ToolPresetEditorDialog* editor) {
            QLineEdit* feed = editor->field(ToolPresetEditorDialog::feed);
            QLineEdit* name = editor->field(ToolPresetEditorDialog::name);
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Rapide"));
            feed->selectAll();
            QTest::keyClicks(feed, QStringLiteral("1e9"));
            QTest::keyClick(feed, Qt::Key_Return);
            refusal = editor->message()->text();
            stayedOpen = editor->isVisible();
            feed->selectAll();
            QTest::keyClicks(feed, QStringLiteral("300000"));
            QTest::keyClick(feed, Qt::Key_Return);
        });
        for (QPushButton* button : library->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Ajouter usinage")) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
        library->accept();
    });
    QTest::mouseClick(page->commandButton("tools.library"), Qt::LeftButton);

    EXPECT_EQ(refusal, QStringLiteral("Avance XY (mm/min) : Valeur invalide. Intervalle: 1 .. "
                                      "300000"));
    EXPECT_TRUE(stayedOpen);
    const std::vector<ToolPreset>& library = controller().document.toolLibrary;
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(library.back().name, QStringLiteral("Rapide"));
    EXPECT_EQ(library.back().feedRateMmMin, 300000);

    // A shape cut with it saves and opens again.
    const auto rect = putRect("Piece", {100, 100}, 50, 30);
    library.back().applyTo(rect->machining);
    controller().refresh();
    EXPECT_EQ(rect->machining.feedRateMmMin, 300000);
    saveAndReopenKeepsTheDocument();
}

// A page started over preferences whose stored tool library is `kLibrary`
// (written before the dialogs held the bounds, or by hand).
template <const char* kLibrary>
struct StartedWithStoredTools : PageFixture {
    void SetUp() override {
        settings.setValue(QStringLiteral("quarv_tool_library_v1"), QString::fromUtf8(kLibrary));
        PageFixture::SetUp();
    }
};

// A stored preset beyond its range is used clamped, stored so, and the user
// is told.
constexpr char kFastTool[] =
    R"([{"id":"tool_fast","name":"Rapide","kind":"milling","diameterMm":50000,)"
    R"("feedRateMmMin":1e9}])";
using StoredToolBeyondItsRange = StartedWithStoredTools<kFastTool>;

TEST_F(StoredToolBeyondItsRange, IsClampedStoredSoAndNamed) {
    const std::vector<ToolPreset>& library = controller().document.toolLibrary;
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].feedRateMmMin, 300000);
    EXPECT_EQ(library[0].diameterMm, 10000);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Valeurs d'outils hors limites ramenees a leurs bornes et "
                             "enregistrees ainsi : Rapide (Diametre outil 50000 -> 10000), Rapide "
                             "(Vitesse avance 1000000000 -> 300000)"));
    // What the table shows is what is stored.
    const Json stored = Json::parse(
        settings.value(QStringLiteral("quarv_tool_library_v1")).toString().toStdString());
    EXPECT_EQ(stored[0]["feedRateMmMin"].get<double>(), 300000);
    EXPECT_EQ(stored[0]["diameterMm"].get<double>(), 10000);
}

// A stored V-bit preset whose angle and tip lie beyond their fields'
// ranges (5 .. 170 degrees, a tip of 0 or more) is held to them as a
// project's library is, and named; a shape cut with it keeps those values
// through undo and redo.
constexpr char kEngraver[] =
    R"([{"id":"tool_v","name":"Graveur","kind":"vBit","diameterMm":6,"vBitAngleDeg":500,)"
    R"("vBitTipDiameterMm":-3}])";
using StoredVBitBeyondItsRange = StartedWithStoredTools<kEngraver>;

TEST_F(StoredVBitBeyondItsRange, IsHeldToItsFieldsRangesAndNamed) {
    const std::vector<ToolPreset>& library = controller().document.toolLibrary;
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].vBitAngleDeg, 170);
    EXPECT_EQ(library[0].vBitTipDiameterMm, 0);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Valeurs d'outils hors limites ramenees a leurs bornes et "
                             "enregistrees ainsi : Graveur (Angle total fraise 500 -> 170), "
                             "Graveur (Diamètre de pointe -3 -> 0)"));

    auto rect = std::make_shared<RectItem>(QStringLiteral("r"), QPointF(50, 50), 40, 20, 0);
    controller().shapes().push_back(rect);
    controller().refresh();
    library[0].applyTo(rect->machining);
    controller().refresh();
    page->history().undo();
    page->history().redo();
    const ShapePtr back = controller().shapes().front();
    EXPECT_EQ(back->machining.vBitAngleDeg, 170);
    EXPECT_EQ(back->machining.vBitTipDiameterMm, 0);
}

// A stored V-bit whose tip is wider than its cutter takes the one V-bit
// rule: held below the diameter less 0.01 and named at start-up, so that a
// shape it is applied to is carved, and the editor saves it unchanged.
constexpr char kWideTip[] =
    R"([{"id":"tool_w","name":"Pointe","kind":"vBit","diameterMm":6,"vBitTipDiameterMm":7}])";
using StoredVBitTipWiderThanItsCutter = StartedWithStoredTools<kWideTip>;

TEST_F(StoredVBitTipWiderThanItsCutter, IsHeldBelowItsDiameterNamedAndCarves) {
    const std::vector<ToolPreset>& library = controller().document.toolLibrary;
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(library[0].vBitTipDiameterMm, 5.98);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Valeurs d'outils hors limites ramenees a leurs bornes et "
                             "enregistrees ainsi : Pointe (Diamètre de pointe 7 -> 5.98)"));

    auto rect = std::make_shared<RectItem>(QStringLiteral("r"), QPointF(50, 50), 40, 20, 0);
    library[0].applyTo(rect->machining);
    EXPECT_EQ(rect->machining.vBitTipDiameterMm, 5.98);
    EXPECT_EQ(firstVCarvePlanError(ToolpathPlanner(), {rect}), std::nullopt);

    ToolPresetEditorArguments editing;
    editing.initial = library[0];
    ToolPresetEditorDialog editor(editing);
    editor.save();
    ASSERT_TRUE(editor.result()) << editor.message()->text().toStdString();
    EXPECT_EQ(editor.result()->vBitTipDiameterMm, 5.98);
}

}  // namespace
}  // namespace quarv
