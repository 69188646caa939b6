/*
 * Feeds key presses straight to the page's key handler, with no window shown or focused. The tests
 * check its answer, true when the key was consumed, and what the key did to the shapes, the point
 * editing mode and the undo history. They first lay out shapes and a selection through the
 * fixture, which also empties the history, so that later undo counts come from the keys alone.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "page/gestures/point_edit_gesture.h"
#include "page/page_fixture.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// The canvas keys: the fixed editing keys and the four configured
// single-key commands, with the default keys a, r, e, g.
struct KeyboardFixture : PageFixture {
    void put(const ShapeList& shapes, const ShapeList& selected) {
        controller().shapes() = shapes;
        controller().setSelection(selected);
        // The reset comes last so that the shapes just put in are the state undo returns to.
        page->history().resetHistory();
    }
    bool key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString()) {
        return page->onKeyDown(qtKey, modifiers, text);
    }
    // A page started again over a shortcut file holding `json`.
    void restartWithShortcutFile(const char* json) {
        // The page reads this file from the folder of its preference file, so it must be complete
        // and closed before SetUp builds the new page.
        QFile file(dir.filePath(QStringLiteral("keyboard_shortcuts.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        // Dropped first: SetUp constructs the new page before it assigns the pointer, so otherwise
        // two pages would be alive over the same settings.
        page.reset();
        SetUp();
    }
    // An open path crossed by a line: the trim command cuts it in two.
    void putTrimmable() {
        // The cutter stands at x = 25, inside the segment from 20 to 40 and not on a point of the
        // path. Trimming leaves two pieces and the cutter, hence three shapes.
        const ShapePtr cutter =
            LineItem::fromWorldPoints(IdGenerator::next("line"), {25, -10}, {25, 10});
        const ShapePtr target =
            PathItem::fromWorldPoints(IdGenerator::next("path"), {{0, 0}, {20, 0}, {40, 0}}, false);
        put({target, cutter}, {cutter, target});
    }
};

TEST_F(KeyboardFixture, TrimRunsOnShiftAButNotWithAltOrControl) {
    putTrimmable();
    EXPECT_FALSE(key(Qt::Key_A, Qt::AltModifier));
    EXPECT_FALSE(key(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(controller().shapes().size(), 2u);
    // Shift gives the text A while the default key is a lower-case a; the command still runs.
    EXPECT_TRUE(key(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")));
    EXPECT_EQ(controller().shapes().size(), 3u);
    page->history().undo();
    EXPECT_EQ(controller().shapes().size(), 2u);
}

TEST_F(KeyboardFixture, CommandKeysAreConsumedEvenWhenTheSelectionDoesNotAllowThem) {
    const auto rect = std::make_shared<RectItem>(IdGenerator::next("rect"), QPointF(0, 0), 10, 10);
    put({rect}, {rect});
    // A lone rectangle can be neither trimmed nor joined nor point-edited, yet these keys report
    // themselves handled; Q, bound to nothing, does not.
    for (int qtKey : {Qt::Key_A, Qt::Key_R, Qt::Key_E}) {
        EXPECT_TRUE(key(qtKey));
    }
    EXPECT_EQ(controller().shapes().size(), 1u);
    EXPECT_FALSE(page->canvasTools().pointEditing().editPathPointsMode);
    EXPECT_FALSE(key(Qt::Key_Q));
}

TEST_F(KeyboardFixture, JoinAndMachiningSwitchRunOnTheirKeys) {
    const ShapePtr a = LineItem::fromWorldPoints(IdGenerator::next("line"), {0, 0}, {50, 0});
    const ShapePtr b = LineItem::fromWorldPoints(IdGenerator::next("line"), {50, 0}, {50, 40});
    put({a, b}, {a, b});
    EXPECT_TRUE(key(Qt::Key_R));
    ASSERT_EQ(controller().shapes().size(), 1u);
    const ShapePtr joined = controller().shapes()[0];
    controller().setSelection({joined});
    ASSERT_TRUE(joined->isMachiningEnabled);
    EXPECT_TRUE(key(Qt::Key_G));
    EXPECT_FALSE(joined->isMachiningEnabled);
    EXPECT_TRUE(key(Qt::Key_G));
    EXPECT_TRUE(joined->isMachiningEnabled);
}

TEST_F(KeyboardFixture, WordKeysNeverRunCommandsAndDeleteKeepsItsMeaning) {
    // Keys bound to the first letters of word keys: Arrow, Delete, Enter
    // and Escape, F-keys.
    restartWithShortcutFile(R"({"shortcuts": {"trim": "a", "joinEntities": "d", "editPoints": "e",)"
                            R"( "includeInGcode": "f"}})");
    const std::pair<int, const char*> words[] = {
        {Qt::Key_Left, ""},       {Qt::Key_Right, ""},    {Qt::Key_Up, ""},
        {Qt::Key_Down, ""},       {Qt::Key_Return, "\r"}, {Qt::Key_Enter, "\r"},
        {Qt::Key_Escape, "\x1b"}, {Qt::Key_F1, ""},       {Qt::Key_Tab, "\t"},
        {Qt::Key_Home, ""},       {Qt::Key_PageUp, ""},   {Qt::Key_Space, " "},
    };
    const auto path =
        PathItem::fromWorldPoints(IdGenerator::next("path"), {{0, 0}, {20, 0}, {40, 0}}, false);
    put({path}, {path});
    // The mode starts on and the path is machined, so a stray e or f would show as a flag turned
    // off.
    page->canvasTools().gesture<PointEditGesture>().setEditPathPointsMode(true);
    for (const auto& [qtKey, text] : words) {
        EXPECT_FALSE(key(qtKey, Qt::NoModifier, QString::fromLatin1(text))) << qtKey;
    }
    EXPECT_TRUE(page->canvasTools().pointEditing().editPathPointsMode);
    EXPECT_TRUE(path->isMachiningEnabled);
    // Out of point mode Delete acts on the selected path itself, even though d is bound to joining
    // here.
    page->canvasTools().gesture<PointEditGesture>().setEditPathPointsMode(false);
    EXPECT_TRUE(key(Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f")));
    EXPECT_TRUE(controller().shapes().empty());
}

TEST_F(KeyboardFixture, EditPointsKeyTogglesPointEditingOfOnePathOrLine) {
    const ShapePtr line = LineItem::fromWorldPoints(IdGenerator::next("line"), {0, 0}, {50, 0});
    put({line}, {line});
    PointEditingState& points = page->canvasTools().pointEditing();
    EXPECT_TRUE(key(Qt::Key_E));
    EXPECT_TRUE(points.editPathPointsMode);
    EXPECT_TRUE(key(Qt::Key_E));
    EXPECT_FALSE(points.editPathPointsMode);
}

TEST_F(KeyboardFixture, DeleteRemovesThePickedPointOnlyWhenThePathKeepsEnough) {
    struct Case {
        std::vector<QPointF> points;
        bool closed;
        int picked;
        int expectedCount;
        std::optional<int> expectedPick;
    };
    // Row two: four closed points, the last one picked; removing it leaves three, and pick 3 would
    // lie past the end, so it becomes 2. Row three may drop to two points because the path is
    // open, and pick 0 stays valid.
    const Case cases[] = {
        {{{0, 0}, {40, 0}, {20, 30}}, true, 1, 3, 1},           // closed: keeps three
        {{{0, 0}, {40, 0}, {40, 30}, {0, 30}}, true, 3, 3, 2},  // last point: pick moves back
        {{{0, 0}, {40, 0}, {40, 30}}, false, 0, 2, 0},
    };
    for (const Case& c : cases) {
        const auto path = PathItem::fromWorldPoints(IdGenerator::next("path"), c.points, c.closed);
        put({path}, {path});
        page->canvasTools().gesture<PointEditGesture>().setEditPathPointsMode(true);
        PointEditingState& points = page->canvasTools().pointEditing();
        points.selectedPointIndex = c.picked;
        // Handled even for the triangle, where nothing is removed; the shape itself is not deleted
        // instead.
        EXPECT_TRUE(key(Qt::Key_Delete));
        ASSERT_EQ(controller().shapes().size(), 1u);
        EXPECT_EQ(path->pointCount(), c.expectedCount);
        EXPECT_EQ(points.selectedPointIndex, c.expectedPick);
        // From four points to three is one undo step; the triangle, three before and after, must
        // leave none.
        const bool removed = c.expectedCount < static_cast<int>(c.points.size());
        EXPECT_EQ(page->history().undoSnapshots().size(), removed ? 1u : 0u);
    }
}

TEST_F(KeyboardFixture, DeleteWithNothingSelectedIsHandledAndChangesNothing) {
    const auto rect = std::make_shared<RectItem>(IdGenerator::next("rect"), QPointF(0, 0), 10, 10);
    put({rect}, {});
    // The key is consumed but leaves no undo step.
    EXPECT_TRUE(key(Qt::Key_Delete));
    EXPECT_EQ(controller().shapes().size(), 1u);
    EXPECT_TRUE(page->history().undoSnapshots().empty());
}

}  // namespace
}  // namespace quarv
