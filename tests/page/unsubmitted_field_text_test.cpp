// Text typed into an inspector field and not submitted belongs to the object
// the field showed: another shape, another plateau or another document
// brings the field back to that object's value. A refused number says why
// on its field. Driven with real key and mouse events on the shown page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "document/editor_controller.h"
#include "page/page_fixture.h"
#include "page/project_file_flows.h"
#include "shapes/circle_item.h"
#include "shapes/rect_item.h"
#include "ui/app_window_close_guard.h"
#include "ui/app_window_close_guard_io.h"
#include "ui/board_canvas.h"
#include "ui/plateau_overlay.h"
#include "ui/side_panel/side_panel.h"
#include "ui/side_panel/side_panel_test_page.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

struct TypedTextFixture : ShownPageFixture {
    void SetUp() override {
        ShownPageFixture::SetUp();
        QApplication::setActiveWindow(page.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        EditorController& c = page->controller();
        c.view.ppm = 2;
        c.view.pan = QPointF(0, 0);
        c.view.cameraInitialized = true;
    }

    EditorController& controller() { return page->controller(); }

    InspectorNumberField* field(const char* label) {
        return testing::numberField(page->inspector(), QString::fromUtf8(label));
    }

    // Types into the field with real keys and leaves it without Return.
    void typeWithoutReturn(const char* label, const char* text) {
        InspectorNumberField* typed = field(label);
        ASSERT_NE(typed, nullptr) << label;
        QTest::mouseClick(typed->lineEdit(), Qt::LeftButton);
        typed->lineEdit()->selectAll();
        QTest::keyClicks(typed->lineEdit(), QString::fromUtf8(text));
        ASSERT_EQ(typed->lineEdit()->text(), QString::fromUtf8(text));
    }

    QString shown(const char* label) {
        InspectorNumberField* shownField = field(label);
        return shownField ? shownField->lineEdit()->text() : QStringLiteral("(no field)");
    }

    // A click on the canvas at a point of the active plateau.
    void clickCanvas(QPointF worldMm) {
        const EditorController& c = page->controller();
        const QPointF px = (worldMm + c.activeOffset()) * c.view.ppm + c.view.pan;
        QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, px.toPoint());
        QApplication::processEvents();
    }
};

TEST_F(TypedTextFixture, AnotherShapeWithTheSameValueShowsItsOwnValue) {
    auto circle = std::make_shared<CircleItem>(QStringLiteral("circle_1"), QPointF(60, 60), 20);
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(60, 200), 80, 40);
    controller().addShape(rect);
    controller().addShape(circle);
    ASSERT_EQ(controller().selected(), circle);
    QApplication::processEvents();
    ASSERT_EQ(shown("X (mm)"), QStringLiteral("60.00"));

    typeWithoutReturn("X (mm)", "100");
    clickCanvas(QPointF(100, 200));  // the rectangle's right edge
    ASSERT_EQ(controller().selected(), rect);
    EXPECT_EQ(shown("X (mm)"), QStringLiteral("60.00"));

    // Return now submits the rectangle's own value: it stays where it is.
    InspectorNumberField* x = field("X (mm)");
    QTest::mouseClick(x->lineEdit(), Qt::LeftButton);
    QTest::keyClick(x->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(rect->position, QPointF(60, 200));
    EXPECT_EQ(circle->position, QPointF(60, 60));
}

TEST_F(TypedTextFixture, AnotherPlateauWithTheSameThicknessShowsItsOwn) {
    ASSERT_NE(controller().activePlateau(), nullptr);
    auto second = std::make_shared<FoamPlateau>(
        QStringLiteral("plateau_2"), QStringLiteral("Plateau 2"), QSizeF(300, 200),
        controller().plateThicknessMm(), EditorController::defaultStock());
    controller().document.foamPlateaus.push_back(second);
    controller().arrangePlateaus();
    controller().activatePlateau(second);
    QApplication::processEvents();
    const QString thickness = shown("Epaisseur plateau (mm)");

    typeWithoutReturn("Epaisseur plateau (mm)", "25");
    PlateauCornerControl* first = nullptr;
    for (PlateauCornerControl* corner : page->plateauOverlay()->cornerControls()) {
        if (corner->plateau()->name == QStringLiteral("Plateau 1")) {
            first = corner;
        }
    }
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first, Qt::LeftButton, {},
                      first->partRect(PlateauCornerControl::Part::name).center());
    QApplication::processEvents();
    ASSERT_EQ(controller().activePlateau()->name, QStringLiteral("Plateau 1"));
    EXPECT_EQ(shown("Epaisseur plateau (mm)"), thickness);
    EXPECT_EQ(second->thickness, controller().plateThicknessMm());
}

TEST_F(TypedTextFixture, AnotherProjectShowsItsOwnValues) {
    const QString path = dir.filePath(QStringLiteral("same.quarv"));
    ASSERT_TRUE(page->projectFlows().saveProjectTo(path));
    const QString thickness = shown("Epaisseur plateau (mm)");

    typeWithoutReturn("Epaisseur plateau (mm)", "33");
    files.answers.push_back(path);
    QTest::mouseClick(page->commandButton("project.open"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(files.openRequests.size(), 1u);
    EXPECT_EQ(shown("Epaisseur plateau (mm)"), thickness);
}

// A number beyond its range is not taken: its field says so with the range,
// and the mark goes once the text is typed again.
TEST_F(TypedTextFixture, ARefusedNumberIsMarkedWithItsRange) {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(60, 200), 80, 40);
    controller().addShape(rect);
    QApplication::processEvents();
    struct Case {
        const char* label;
        const char* typed;
        const char* reason;
    };
    const Case cases[] = {
        {"X (mm)", "1e9", "Valeur refusee. Intervalle: -10000000 .. 10000000"},
        {"X (mm)", "9999990",
         "Valeur refusee: la forme sortirait de l'intervalle -10000000 .. 10000000 mm"},
    };
    for (const Case& c : cases) {
        typeWithoutReturn(c.label, c.typed);
        InspectorNumberField* typed = field(c.label);
        QTest::keyClick(typed->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(rect->position, QPointF(60, 200)) << c.typed;
        EXPECT_EQ(typed->refusal(), QString::fromUtf8(c.reason)) << c.typed;
        EXPECT_EQ(typed->lineEdit()->text(), QString::fromUtf8(c.typed));
        QTest::keyClick(typed->lineEdit(), Qt::Key_Backspace);
        EXPECT_TRUE(typed->refusal().isEmpty()) << c.typed;
    }
}

// Values typed without Return, then the save button: they are applied as
// Return would apply them, so the file holds what the fields show and the
// project counts as saved. A value that is refused is named in the message
// bar before the save's own message, and its field keeps it with the
// refusal.
TEST_F(TypedTextFixture, SaveAppliesTypedTextOrNamesTheFieldNotApplied) {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(60, 200), 80, 40);
    controller().addShape(rect);
    QApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("typed.quarv"));
    const auto save = [&] {
        page->snackBar()->closeMessage(page->snackBar()->showOnlyMessage(QString(), 1));
        files.answers.push_back(path);
        QTest::mouseClick(page->commandButton("project.save"), Qt::LeftButton);
        QApplication::processEvents();
    };

    typeWithoutReturn("X (mm)", "100");
    typeWithoutReturn("Y (mm)", "250");
    save();
    EXPECT_EQ(rect->position, QPointF(100, 250));
    EXPECT_EQ(shown("X (mm)"), QStringLiteral("100.00"));
    EXPECT_EQ(page->snackBar()->currentMessage(), QStringLiteral("Project saved: ") + path);
    EXPECT_FALSE(page->history().hasUnsavedProjectChanges());

    typeWithoutReturn("X (mm)", "1e9");
    typeWithoutReturn("Y (mm)", "300");
    save();
    EXPECT_EQ(rect->position, QPointF(100, 300));
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Champ(s) non applique(s) : X (mm)"));
    EXPECT_EQ(page->snackBar()->pendingCount(), 1);
    EXPECT_EQ(shown("X (mm)"), QStringLiteral("1e9"));
    EXPECT_FALSE(field("X (mm)")->refusal().isEmpty());

    // What was saved is what opens again.
    page->projectFlows().newProject();
    files.answers.push_back(path);
    page->projectFlows().openProjectFromFile();
    ASSERT_EQ(controller().shapes().size(), 1u);
    EXPECT_EQ(controller().shapes().front()->position, QPointF(100, 300));
}

// Every export applies typed text first, the selection's DXF export from
// the inspector included (each one cancelled or stopped after that).
TEST_F(TypedTextFixture, ExportsApplyTypedTextFirst) {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(60, 200), 80, 40);
    controller().addShape(rect);
    QApplication::processEvents();
    const std::function<void()> exports[] = {
        [&] { QTest::mouseClick(page->commandButton("export.dxf"), Qt::LeftButton); },
        [&] { QTest::mouseClick(page->commandButton("export.pdf"), Qt::LeftButton); },
        [&] { QTest::mouseClick(page->commandButton("export.gcode"), Qt::LeftButton); },
        [&] {
            QPushButton* button =
                testing::pushButton(page->inspector(), QStringLiteral("Exporter DXF (selection)"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        },
    };
    double x = 100;
    for (const auto& run : exports) {
        const QString typed = QString::number(x);
        typeWithoutReturn("X (mm)", typed.toUtf8().constData());
        files.answers.assign(4, std::nullopt);
        run();
        QApplication::processEvents();
        EXPECT_EQ(rect->position.x(), x);
        x += 10;
    }
}

// Typed text counts among the changes the window close asks about.
TEST_F(TypedTextFixture, TheCloseRequestAppliesTypedTextFirst) {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_1"), QPointF(60, 200), 80, 40);
    controller().addShape(rect);
    QApplication::processEvents();
    ASSERT_TRUE(page->projectFlows().saveProjectTo(dir.filePath(QStringLiteral("close.quarv"))));
    installAppWindowCloseGuard(std::make_unique<QtWindowControl>(page.get()));
    struct Uninstall {
        ~Uninstall() { removeAppWindowCloseGuard(); }
    } uninstall;
    initializeAppWindowCloseGuard();
    page->registerCloseHandler();

    typeWithoutReturn("X (mm)", "120");
    questions.closeAnswer = ProjectCloseAction::cancel;
    page->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return questions.closeAskedUnsaved.size() == 1; }));
    EXPECT_EQ(questions.closeAskedUnsaved, std::vector<bool>{true});
    EXPECT_EQ(rect->position.x(), 120);
    EXPECT_TRUE(page->isVisible());
}

}  // namespace
}  // namespace quarv
