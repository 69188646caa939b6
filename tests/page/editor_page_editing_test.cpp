/*
 * Checks the page's editing commands: adding, copying and pasting, grouping, the G-code switch,
 * the execution order, the toolpath preview and the keyboard shortcuts. A test calls the page or
 * sends it input, then reads the result from the controller, which holds the shapes, the selection
 * and the active plateau. Adding a shape selects it, and several tests depend on that when they
 * copy or read the selected shape next. Changes made directly to a shape or a list need a refresh
 * of the controller, or a switch of plateau, before the page reacts to them.
 */
#include <gtest/gtest.h>

#include "page/page_fixture.h"
#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "ui/board_canvas.h"
#include "ui/side_panel/side_panel_test_page.h"

#include <QApplication>
#include <algorithm>
#include <functional>
#include <QTest>

namespace quarv {
namespace {

using EditingFixture = PageFixture;

// Finds a shape of the active plateau by id, or returns null. Needed where a command swaps the
// object behind an id for another one.
ShapePtr byId(EditorController& c, const QString& id) {
    for (const ShapePtr& shape : c.shapes()) {
        if (shape->id() == id) {
            return shape;
        }
    }
    return nullptr;
}

TEST_F(EditingFixture, AddCommandsPlaceDefaultShapesAtTheViewCentre) {
    page->onCanvasResized(QSizeF(400, 300));  // centre (200, 150) px = (100, 75) mm
    // Set after the resize, so the view centre is (200 / 2, 150 / 2) mm whatever the resize did to
    // scale and pan.
    controller().view.ppm = 2;
    controller().view.pan = QPointF();
    page->addRect();
    auto rect = std::dynamic_pointer_cast<RectItem>(controller().selected());
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->position, QPointF(100, 75));
    EXPECT_EQ(rect->widthMm, 120);
    EXPECT_EQ(rect->heightMm, 80);
    EXPECT_EQ(rect->cornerRadiusMm, 4);
    EXPECT_TRUE(rect->id().startsWith(QStringLiteral("rect_")));
    EXPECT_EQ(rect->name, rect->id());

    page->addPath();
    auto path = std::dynamic_pointer_cast<PathItem>(controller().selected());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->closed());
    // The default path settles 5 mm lower than the rectangle did, at y 80 instead of 75, for the
    // same view centre.
    EXPECT_EQ(path->position, QPointF(100, 80));
    EXPECT_EQ(controller().shapes().size(), 2u);
}

TEST_F(EditingFixture, AddingIsOneUndoStep) {
    page->addCircle();
    ASSERT_EQ(controller().shapes().size(), 1u);
    page->history().undo();
    EXPECT_TRUE(controller().shapes().empty());
}

TEST_F(EditingFixture, PastesStepTenMillimetresAndRestartAfterACopy) {
    auto rect = std::make_shared<RectItem>(QStringLiteral("rect_0100"), QPointF(50, 50), 20, 10);
    rect->name = QStringLiteral("Pied");
    controller().addShape(rect);
    // Copies the rectangle that addShape has just selected.
    page->copySelectedShapes();
    page->pasteCopiedShapes();
    const ShapePtr first = controller().selected();
    page->pasteCopiedShapes();
    const ShapePtr second = controller().selected();
    // The nth paste after a copy lies n times 10 mm from the copied shape on both axes: (60, 60),
    // then (70, 70). Without the growing step, repeated pastes would hide one another.
    EXPECT_EQ(first->position, QPointF(60, 60));
    EXPECT_EQ(second->position, QPointF(70, 70));
    EXPECT_NE(first->id(), rect->id());
    EXPECT_TRUE(first->id().startsWith(QStringLiteral("rect_")));
    // A pasted shape gets a new id but keeps the name of its source.
    EXPECT_EQ(first->name, QStringLiteral("Pied"));

    // A copy with nothing selected keeps the clipboard and its count.
    controller().setSelection({});
    page->copySelectedShapes();
    page->pasteCopiedShapes();
    // The third paste of the same copy, 50 + 30 = 80. Had the empty copy reset the count it would
    // be 60, and had it emptied the clipboard nothing would be pasted.
    EXPECT_EQ(controller().selected()->position, QPointF(80, 80));

    // Selects the original again, so the new copy starts from (50, 50) and its first paste is back
    // at (60, 60).
    controller().select(rect);
    page->copySelectedShapes();
    page->pasteCopiedShapes();
    EXPECT_EQ(controller().selected()->position, QPointF(60, 60));
}

TEST_F(EditingFixture, PastedGroupsGetNewSharedIds) {
    auto a = std::make_shared<RectItem>(QStringLiteral("rect_0101"), QPointF(10, 10), 5, 5);
    auto b = std::make_shared<CircleItem>(QStringLiteral("circle_0102"), QPointF(30, 10), 3);
    a->contourGroupId = QStringLiteral("grp_old");
    // The same group id with blanks around it. The paste treats both spellings as one group, so
    // the two copies must end up with one shared id.
    b->contourGroupId = QStringLiteral(" grp_old ");
    controller().addShape(a);
    controller().addShape(b);
    controller().setSelection({a, b});
    page->copySelectedShapes();
    page->pasteCopiedShapes();
    ASSERT_EQ(controller().view.selection.size(), 2u);
    const QString first = *controller().view.selection[0]->contourGroupId;
    EXPECT_EQ(*controller().view.selection[1]->contourGroupId, first);
    EXPECT_NE(first, QStringLiteral("grp_old"));
    // A second paste of the same clipboard makes a group of its own. Sharing the id of the first
    // paste would tie the two sets of copies together.
    page->pasteCopiedShapes();
    EXPECT_NE(*controller().view.selection[0]->contourGroupId, first);
}

TEST_F(EditingFixture, UngroupClearsEveryMemberOfTheActiveList) {
    auto a = std::make_shared<RectItem>(QStringLiteral("rect_0201"), QPointF(10, 10), 5, 5);
    auto b = std::make_shared<RectItem>(QStringLiteral("rect_0202"), QPointF(30, 10), 5, 5);
    auto c = std::make_shared<RectItem>(QStringLiteral("rect_0203"), QPointF(50, 10), 5, 5);
    for (const auto& s : {a, b, c}) {
        controller().addShape(s);
    }
    controller().setSelection({a, b});
    page->createGroupFromSelection();
    ASSERT_TRUE(a->contourGroupId);
    EXPECT_EQ(a->contourGroupId, b->contourGroupId);
    EXPECT_FALSE(c->contourGroupId);
    EXPECT_EQ(page->selectedContourGroupMemberCount(), 2);

    // A mixed selection of one grouped and one loose shape still reports the group of the grouped
    // one.
    controller().setSelection({a, c});
    EXPECT_EQ(page->selectedContourGroupId(), a->contourGroupId);
    // Only one member is selected, yet ungrouping frees b as well. Otherwise b would be left as a
    // group of one.
    controller().setSelection({a});
    page->ungroupSelection();
    EXPECT_FALSE(a->contourGroupId);
    EXPECT_FALSE(b->contourGroupId);
}

TEST_F(EditingFixture, GcodeSwitchIncludesAllThenExcludesAll) {
    auto a = std::make_shared<RectItem>(QStringLiteral("rect_0301"), QPointF(10, 10), 5, 5);
    auto b = std::make_shared<RectItem>(QStringLiteral("rect_0302"), QPointF(30, 10), 5, 5);
    controller().addShape(a);
    controller().addShape(b);
    // Makes the selection mixed. The first switch then includes both shapes instead of flipping
    // each one, and only a selection that is fully included gets excluded.
    b->isMachiningEnabled = false;
    controller().setSelection({a, b});
    page->toggleSelectedShapesGcodeInclusion();
    EXPECT_TRUE(a->isMachiningEnabled);
    EXPECT_TRUE(b->isMachiningEnabled);
    page->toggleSelectedShapesGcodeInclusion();
    EXPECT_FALSE(a->isMachiningEnabled);
    EXPECT_FALSE(b->isMachiningEnabled);
}

TEST_F(EditingFixture, OpenTwoPointPathBecomesALineWithItsIdentity) {
    auto path = PathItem::fromWorldPoints(QStringLiteral("path_0401"),
                                          {QPointF(0, 0), QPointF(40, 0), QPointF(40, 30)}, false);
    path->name = QStringLiteral("Trait");
    path->machining.depthMm = 3;
    controller().addShape(path);
    // Removes the third point, as indices start at 0. The path is open and has two points left,
    // but it is still a PathItem until the refresh.
    path->removePointAt(2);
    controller().refresh();
    // The line is a new object under the old id, so it is found by id. The name, the machining
    // values and the selection have to be carried over to it, or the user would lose them without
    // having asked for a change.
    auto line =
        std::dynamic_pointer_cast<LineItem>(byId(controller(), QStringLiteral("path_0401")));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->name, QStringLiteral("Trait"));
    EXPECT_EQ(line->machining.depthMm, 3);
    EXPECT_EQ(controller().selected(), line);
}

// A plateau switched back to after its list or its paths changed while it
// was left: its open paths of two points become lines, and the board's
// frame holds its list as it is.
TEST_F(EditingFixture, APlateauSwitchedBackToIsLookedAtAfterWhatChangedWhileItWasLeft) {
    // Makes an open path, the kind that turns into a line once it has just two points.
    const auto path = [](const QString& id, std::vector<QPointF> points) {
        return PathItem::fromWorldPoints(id, points, false);
    };
    const std::vector<QPointF> three = {QPointF(0, 0), QPointF(40, 0), QPointF(40, 30)};
    const std::vector<QPointF> two = {QPointF(10, 10), QPointF(50, 10)};
    struct Case {
        const char* name;
        // Changes the list of the plateau left, and notifies or not.
        std::function<void(ShapeList& left)> change;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](ShapeList&) {}},
        {"a path of its list cut to two points",
         [&](ShapeList& left) {
             std::static_pointer_cast<PathItem>(left[1])->removePointAt(2);
             controller().refresh();
         }},
        {"a path of two points put in its list",
         [&](ShapeList& left) {
             left.push_back(path(QStringLiteral("path_0903"), two));
             controller().refresh();
         }},
        {"a path of two points in the place of one of its shapes",
         [&](ShapeList& left) {
             left[0] = path(QStringLiteral("path_0904"), two);
             controller().refresh();
         }},
        {"a shape taken out of its list",
         [&](ShapeList& left) {
             left.erase(left.begin());
             controller().refresh();
         }},
        {"its list reversed, without a notification",
         [](ShapeList& left) { std::reverse(left.begin(), left.end()); }},
    };
    for (const Case& test : cases) {
        // Run again for each case so that no case sees the changes of the one before. The
        // controller and the plateaus are therefore fetched after it and not kept across rounds.
        SetUp();
        EditorController& c = controller();
        const PlateauPtr first = c.activePlateau();
        c.addShape(std::make_shared<RectItem>(QStringLiteral("rect_0901"), QPointF(5, 5), 20, 10));
        c.addShape(path(QStringLiteral("path_0902"), three));
        // The new plateau becomes the active one, so the path added next goes to it and not to the
        // first.
        const PlateauPtr second = c.addPlateau(QSizeF(300, 300), std::nullopt, 18);
        c.addShape(path(QStringLiteral("path_0905"), three));
        // Goes to the first plateau and back, so that both have been shown and left once before
        // the change.
        page->plateauControls().activatePlateau(first);
        page->plateauControls().activatePlateau(second);
        // Changes the first plateau's list while the second is active. A refresh inside the change
        // therefore reaches the page with the other plateau on the board.
        test.change(first->shapes);
        page->plateauControls().activatePlateau(first);
        ASSERT_EQ(c.activePlateau(), first) << test.name;
        for (const ShapePtr& shape : c.shapes()) {
            const auto* open = dynamic_cast<const PathItem*>(shape.get());
            // An open path of two points must be gone from the list by now, replaced by a line.
            EXPECT_FALSE(open && !open->closed() && open->pointCount() == 2)
                << test.name << ": " << shape->id().toStdString();
        }
        // Compares the shape pointers in order, so the same shapes in another sequence would fail.
        // That matters for the reversed list, which nobody was notified of.
        EXPECT_EQ(page->canvas()->board().shapes, c.shapes()) << test.name;
        // Switching away once more checks that the board does not go on showing the first
        // plateau's list.
        page->plateauControls().activatePlateau(second);
        EXPECT_EQ(page->canvas()->board().shapes, c.shapes()) << test.name << ", left again";
    }
}

TEST_F(EditingFixture, BoundsOfNothingIsTheZeroRectangle) {
    EXPECT_EQ(CanvasSelection::boundsForShapes({}), QRectF(0, 0, 0, 0));
}

// A number typed into the inspector and left for the canvas is not applied:
// it stays in its field until Return submits it.
TEST_F(ShownPageFixture, InspectorNumberLeftForTheCanvasWaitsForReturn) {
    // Keyboard focus exists only in the active window. Without this the checks of the field's
    // focus would mean nothing.
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const double before = page->controller().plateThicknessMm();
    // If the thickness were 33 already, the test could not tell an applied number from one that
    // was left waiting.
    ASSERT_NE(before, 33);
    InspectorNumberField* thickness =
        testing::numberField(page->inspector(), QStringLiteral("Epaisseur plateau (mm)"));
    ASSERT_NE(thickness, nullptr);
    QLineEdit* edit = thickness->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selects the old text so that the typed digits replace it instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "33");

    QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(page->controller().plateThicknessMm(), before);
    // Looks the field up again, because the inspector may have rebuilt its fields in the meantime.
    // The typed text has to be there either way.
    thickness = testing::numberField(page->inspector(), QStringLiteral("Epaisseur plateau (mm)"));
    ASSERT_NE(thickness, nullptr);
    EXPECT_EQ(thickness->lineEdit()->text(), QStringLiteral("33"));

    QTest::mouseClick(thickness->lineEdit(), Qt::LeftButton);
    QTest::keyClick(thickness->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(page->controller().plateThicknessMm(), 33);
    // Once applied, the number is shown with two decimals, so the text goes from 33 as typed to
    // 33.00.
    EXPECT_EQ(testing::numberField(page->inspector(), QStringLiteral("Epaisseur plateau (mm)"))
                  ->lineEdit()
                  ->text(),
              QStringLiteral("33.00"));
}

// Three rectangles in a row, 70 mm from centre to centre and 40 mm wide, with an empty execution
// order to start from.
struct OrderFixture : PageFixture {
    std::shared_ptr<RectItem> a, b, c;
    void SetUp() override {
        PageFixture::SetUp();
        a = std::make_shared<RectItem>(QStringLiteral("a"), QPointF(30, 30), 40, 20);
        b = std::make_shared<RectItem>(QStringLiteral("b"), QPointF(100, 30), 40, 20);
        c = std::make_shared<RectItem>(QStringLiteral("c"), QPointF(170, 30), 40, 20);
        for (const auto& s : {a, b, c}) {
            // Goes into the list directly and not through addShape, so nothing is selected.
            controller().shapes().push_back(s);
        }
        page->controller().document.executionOrderShapeIds.clear();
    }
    // The ids in the order in which the page would machine the shapes, which lets a test compare
    // them with a plain list.
    std::vector<QString> order() {
        std::vector<QString> ids;
        for (const ShapePtr& s : page->orderedShapesForExecution()) {
            ids.push_back(s->id());
        }
        return ids;
    }
};

TEST_F(OrderFixture, OrderListComesFirstThenTheRest) {
    page->controller().document.executionOrderShapeIds = {QStringLiteral("c"), QStringLiteral("a")};
    // b is missing from the stored order, so it follows the listed shapes instead of being
    // dropped.
    EXPECT_EQ(order(), (std::vector<QString>{"c", "a", "b"}));
}

TEST_F(OrderFixture, ReorderUsesListInsertIndices) {
    struct Case {
        int from;
        int to;
        std::vector<QString> expected;
    };
    // The target index is a gap counted before the shape is taken out. Moving 0 to 2 puts a in
    // front of c, which gives b, a, c; 3 is the gap behind the last shape. 4 is past the end and
    // changes nothing.
    for (const Case& k :
         {Case{0, 2, {"b", "a", "c"}}, Case{0, 3, {"b", "c", "a"}}, Case{0, 4, {"a", "b", "c"}}}) {
        page->controller().document.executionOrderShapeIds = {
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        page->reorderExecution(k.from, k.to);
        EXPECT_EQ(order(), k.expected) << k.from << " -> " << k.to;
    }
}

TEST_F(OrderFixture, ReorderKeepsOtherPlateausInPlace) {
    controller().shapes().erase(controller().shapes().begin() + 2);  // drop c
    const PlateauPtr other = controller().addPlateau(QSizeF(200, 200), std::nullopt, 10);
    ASSERT_TRUE(other);
    other->shapes.push_back(
        std::make_shared<RectItem>(QStringLiteral("p2x"), QPointF(50, 50), 20, 20));
    other->shapes.push_back(
        std::make_shared<RectItem>(QStringLiteral("p2y"), QPointF(90, 50), 20, 20));
    // Makes the first plateau active again after addPlateau has switched to the new one, so the
    // indices given below count a and b only.
    controller().activatePlateau(controller().document.foamPlateaus.front());
    page->controller().document.executionOrderShapeIds = {
        QStringLiteral("p2x"), QStringLiteral("a"), QStringLiteral("p2y"), QStringLiteral("b")};
    // The active plateau's entries are a and b, in slots 1 and 3 of the shared order. Moving b in
    // front of a fills these two slots anew and leaves p2x and p2y in slots 0 and 2.
    page->reorderExecution(1, 0);
    EXPECT_EQ(page->controller().document.executionOrderShapeIds,
              (std::vector<QString>{"p2x", "b", "p2y", "a"}));
}

TEST_F(OrderFixture, WatermarksNeverEnterTheOrder) {
    auto mark = std::make_shared<WatermarkItem>(QByteArray(), QStringLiteral("wm"), QSizeF(10, 10),
                                                QPointF(5, 5), 10, 10, 0.5);
    controller().addShape(mark);
    const auto& ids = page->controller().document.executionOrderShapeIds;
    EXPECT_EQ(std::find(ids.begin(), ids.end(), QStringLiteral("wm")), ids.end());
    // The order read from the page still holds only the three rectangles, although the watermark
    // is now in the scene.
    EXPECT_EQ(order().size(), 3u);
}

TEST_F(OrderFixture, PreviewFollowsTheSwitchAndHidesDuringADrag) {
    page->toggleAllToolpaths();
    EXPECT_TRUE(page->showAllToolpaths());
    EXPECT_FALSE(page->effectiveToolpaths().empty());
    // Grab the rectangle a by its left edge and drag it.
    press(QPointF(10, 30));
    moveTo(QPointF(20, 20));
    // The switch is still on, but no preview is given while the shape is being dragged. It is back
    // after the release without a second toggle.
    EXPECT_TRUE(page->effectiveToolpaths().empty());
    release(QPointF(20, 20));
    EXPECT_FALSE(page->effectiveToolpaths().empty());
}

TEST_F(OrderFixture, OnlyLaserShapesGiveNoPreviewAndNoError) {
    for (const auto& s : {a, b, c}) {
        // With each of the three shapes set to the laser there is nothing to preview. That is an
        // ordinary empty result, so no error may be reported.
        s->machining.toolType = ToolType::laser;
    }
    page->toggleAllToolpaths();
    EXPECT_TRUE(page->effectiveToolpaths().empty());
    EXPECT_FALSE(page->toolpathPreviewError().has_value());
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

TEST_F(EditingFixture, KeysUndoRedoCopyPasteAndDelete) {
    page->addRect();
    ASSERT_EQ(controller().shapes().size(), 1u);
    // Copies the rectangle that addRect selected. The paste then selects its copy, which is the
    // shape Delete removes below.
    EXPECT_TRUE(page->onKeyDown(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(page->onKeyDown(Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(controller().shapes().size(), 2u);
    EXPECT_TRUE(page->onKeyDown(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(controller().shapes().size(), 1u);
    // Takes back the deletion, so the count goes from 1 to 2. Shift with the same keys deletes the
    // copy again.
    EXPECT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(controller().shapes().size(), 2u);
    EXPECT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(controller().shapes().size(), 1u);
    // The Meta key works as the primary key too. This undo brings the count to 2 and Ctrl+Y redoes
    // the deletion, which is why 1 is expected after the pair.
    EXPECT_TRUE(page->onKeyDown(Qt::Key_Z, Qt::MetaModifier));
    EXPECT_TRUE(page->onKeyDown(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(controller().shapes().size(), 1u);
    // False means that the page did not take the key: Backspace does not act as a second Delete
    // here.
    EXPECT_FALSE(page->onKeyDown(Qt::Key_Backspace, Qt::NoModifier));
}

}  // namespace
}  // namespace quarv
