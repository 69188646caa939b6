/*
 * Runs the join, offset, trim and auto-merge commands on small shapes with known coordinates and
 * checks the resulting shapes, selection, messages and undo steps. Each test fills the document
 * through setUp, which also takes the baseline, and then calls a command directly. The command's
 * change reaches the undo history through the controller's listener. The final checks compare the
 * serialized shapes with the baseline. Messages and the count of point-editing exits pile up
 * within a test, so loops over several cases clear them where they matter.
 */
#include "page/contour_commands.h"

#include <gtest/gtest.h>

#include "document/project_fixture.h"
#include "document/shape_json.h"
#include "document/undo_history.h"
#include "page/fake_dialogs.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// The commands over a real controller and undo history wired as the page
// wires them: every notification records a step when the document changed.
class ContourCommandsTest : public ::testing::Test {
  protected:
    // The history works on whole snapshots: one callback takes them from the fixture, the other
    // loads one back into it. The message and translation callbacks read members of the test, so a
    // test can switch the language just before it runs a command.
    ContourCommandsTest()
        : history([this] { return fixture.snapshot(); },
                  [this](const Json& snapshot) { fixture.reader.loadProjectFromMap(snapshot); }),
          commands(PageContext{
                       fixture.controller,
                       history,
                       fixture.tools,
                       fixture.settings,
                       files,
                       questions,
                       [this](const QString& fr, const QString& en) { return english ? en : fr; },
                       [this](const QString& text) { messages.push_back(text); },
                       {}},
                   [this] { ++pointEditingLeft; }) {
        // Steps are recorded only through this listener. A command that changed shapes without
        // notifying the controller would leave the history empty and fail expectOneUndoStep.
        fixture.controller.addListener([this] { history.recordHistoryChangeIfNeeded(); });
    }

    // Returns the controller's own list by reference, so setUp can replace the document's shapes
    // by assigning to it.
    ShapeList& shapes() { return fixture.controller.shapes(); }

    // Puts the shapes into the document, selects some and starts the history.
    void setUp(const ShapeList& all, const ShapeList& selected) {
        // Assigned directly, without notifying the controller, so that filling the document is not
        // itself recorded as a step.
        shapes() = all;
        // New ids never repeat those of the document, as after a load.
        std::vector<QString> ids;
        for (const ShapePtr& s : all) {
            ids.push_back(s->id());
        }
        IdGenerator::ensureFromIds(ids);
        fixture.controller.view.selection = selected;
        // Has to follow the shapes and the selection, since the history starts from the state it
        // finds here. The baseline text is taken from that same state. Messages and
        // pointEditingLeft are not reset, so a test that calls setUp repeatedly must clear them
        // itself.
        history.resetHistory();
        before = shapesText();
    }

    // Nothing changed and no step was recorded.
    void expectUnchanged() {
        // Comparing text also catches a shape that was edited in place, which comparing pointers
        // would miss. The zero count below means this check only works while no earlier command of
        // the test has succeeded.
        EXPECT_EQ(shapesText(), before);
        EXPECT_FALSE(history.canUndo());
        EXPECT_EQ(pointEditingLeft, 0);
    }

    // Exactly one step, which undo takes back.
    void expectOneUndoStep() {
        // Call this last: undo loads a snapshot, so shape pointers the test still holds may no
        // longer be those in the document.
        EXPECT_EQ(history.undoSnapshots().size(), 1u);
        history.undo();
        EXPECT_EQ(shapesText(), before);
    }

    // The active shapes as the project file holds them.
    std::string shapesText() {
        // One line per shape in list order, so a changed stacking order shows up as well as a
        // changed value.
        std::string text;
        for (const ShapePtr& s : shapes()) {
            text += serializeShape(*s).dump() + "\n";
        }
        return text;
    }

    // Members are constructed in the order they are declared. The history's callbacks use the
    // fixture, and the commands are given the history and both dialog fakes, so these have to stay
    // above the commands.
    testing::DocumentFixture fixture;
    UndoHistory history;
    bool english = true;
    std::vector<QString> messages;
    int pointEditingLeft = 0;
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    ContourCommands commands;
    std::string before;
};

std::shared_ptr<LineItem> line(const char* id, QPointF a, QPointF b) {
    return LineItem::fromWorldPoints(id, a, b);
}

std::shared_ptr<PathItem> path(const char* id, const Points& points, bool closed = false) {
    return PathItem::fromWorldPoints(id, points, closed);
}

// --- Join ----------------------------------------------------------------------

TEST_F(ContourCommandsTest, JoinMakesOnePathWithTheFirstShapesIdentityAtTheLowestPlace) {
    const auto other = std::make_shared<RectItem>("rect_0001", QPointF(200, 200), 10, 10);
    // Starts 0.05 mm beyond the end of the line, a gap that the default tolerance bridges.
    const auto p = path("path_0001", {{10.05, 0}, {20, 0}, {20, 10}});
    const auto l = line("line_0001", {0, 0}, {10, 0});
    l->name = "Bord";
    l->machining.depthMm = 7;
    // The document order is p, other, l, while the selection order is l, p. This separates the two
    // rules: identity comes from the first selected shape, and the place comes from the lowest one
    // in the document.
    setUp({p, other, l}, {l, p});
    commands.joinSelectedEntitiesIntoContour();

    ASSERT_EQ(shapes().size(), 2u);
    const auto joined = std::dynamic_pointer_cast<PathItem>(shapes()[0]);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->id(), "line_0001");
    EXPECT_EQ(joined->name, "Bord");
    EXPECT_EQ(joined->machining.depthMm, 7);
    EXPECT_FALSE(joined->closed());
    // Two points of the line and three of the path, less one where they meet: 2 + 3 - 1 = 4.
    EXPECT_EQ(joined->pointCount(), 4);
    EXPECT_EQ(shapes()[1], other);
    EXPECT_EQ(fixture.controller.view.selection, ShapeList{joined});
    EXPECT_EQ(pointEditingLeft, 1);
    EXPECT_EQ(messages, std::vector<QString>{"Joined contour: 1 links."});
    expectOneUndoStep();
}

TEST_F(ContourCommandsTest, JoinOfFourSegmentsFormingALoopClosesIt) {
    // The third and fourth lines are drawn against the direction of the loop, so joining has to
    // reverse them. The fourth also starts 0.05 mm away from the first corner.
    const ShapeList lines = {
        line("line_0001", {0, 0}, {10, 0}), line("line_0002", {10, 0}, {10, 10}),
        line("line_0003", {0, 10}, {10, 10}), line("line_0004", {0, 0.05}, {0, 10})};
    setUp(lines, lines);
    commands.joinSelectedEntitiesIntoContour();
    ASSERT_EQ(shapes().size(), 1u);
    const auto joined = std::dynamic_pointer_cast<PathItem>(shapes()[0]);
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->closed());
    // Eight end points fall together in four corners. The link that closes the loop is not counted
    // in the message, which is why it says 3 and not 4.
    EXPECT_EQ(joined->pointCount(), 4);
    EXPECT_EQ(messages, std::vector<QString>{"Joined contour: 3 links."});
}

TEST_F(ContourCommandsTest, JoinIgnoresTextsAndNamesABlankResult) {
    const auto text = std::make_shared<TextItem>("text_0001", QPointF(50, 50), "A", 10);
    const auto a = line("line_0001", {0, 0}, {10, 0});
    const auto b = line("line_0002", {10, 0}, {10, 10});
    // A name made of spaces counts as blank, so the result takes the default name in the current
    // language.
    a->name = "  ";
    setUp({a, text, b}, {a, text, b});
    english = false;
    commands.joinSelectedEntitiesIntoContour();
    ASSERT_EQ(shapes().size(), 2u);
    // The ignored text stays in the document untouched but drops out of the selection, which then
    // holds only the joined contour.
    EXPECT_EQ(shapes()[1], text);
    EXPECT_EQ(shapes()[0]->name, "Contour reuni");
    EXPECT_EQ(fixture.controller.view.selection, ShapeList{shapes()[0]});
    EXPECT_EQ(messages, std::vector<QString>{"Contour reuni: 1 liaisons. Textes ignores: 1."});
}

TEST_F(ContourCommandsTest, JoinRefusalsChangeNothing) {
    struct Case {
        const char* name;
        ShapeList shapes;
        double tolerance;
        QString message;
    };
    const auto text = std::make_shared<TextItem>("text_0001", QPointF(50, 50), "A", 10);
    // Each case fails for a different reason: texts do not count towards the two entities needed,
    // a rectangle is already closed, a gap of 0.2 mm exceeds the tolerance of 0.1, and paths whose
    // points coincide have no extent to join.
    const Case cases[] = {
        {"one line and a text",
         {line("line_0001", {0, 0}, {10, 0}), text},
         0.1,
         "Select at least 2 non-text entities."},
        {"a rectangle",
         {std::make_shared<RectItem>("rect_0001", QPointF(0, 0), 10, 10),
          line("line_0002", {0, 0}, {10, 0})},
         0.1,
         "Closed contours cannot be joined with other entities."},
        {"too far apart",
         {line("line_0003", {0, 0}, {10, 0}), line("line_0004", {10.2, 0}, {20, 0})},
         0.1,
         "Cannot join everything with this threshold: 2 contours remain separate."},
        {"no chain",
         {path("path_0001", {{3, 3}, {3, 3}}), path("path_0002", {{5, 5}, {5, 5}})},
         0.1,
         "No compatible entity to join."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Called for every case so that the baseline and the history belong to the shapes of that
        // case.
        setUp(c.shapes, c.shapes);
        commands.setContourJoinToleranceMm(c.tolerance);
        commands.joinSelectedEntitiesIntoContour();
        expectUnchanged();
        EXPECT_EQ(messages, std::vector<QString>{c.message});
    }
}

TEST_F(ContourCommandsTest, JoinToleranceIsKeptWithinItsRange) {
    // Values outside the range are moved to its nearest bound: 3 becomes 0.5 and -1 becomes 0.
    commands.setContourJoinToleranceMm(3);
    EXPECT_EQ(commands.contourJoinToleranceMm(), 0.5);
    commands.setContourJoinToleranceMm(-1);
    EXPECT_EQ(commands.contourJoinToleranceMm(), 0);
    // The offset distance is kept as a magnitude, so -5 becomes 5 and not the lower bound. The
    // direction is given by the sign passed to createContourOffset. Afterwards 0 is raised to 0.01
    // and 1e9 lowered to 10000.
    commands.setContourOffsetDistanceMm(-5);
    EXPECT_EQ(commands.contourOffsetDistanceMm(), 5);
    commands.setContourOffsetDistanceMm(0);
    EXPECT_EQ(commands.contourOffsetDistanceMm(), 0.01);
    commands.setContourOffsetDistanceMm(1e9);
    EXPECT_EQ(commands.contourOffsetDistanceMm(), 10000);
}

// --- Offset --------------------------------------------------------------------

TEST_F(ContourCommandsTest, OffsetOfANamedRectangleIsANewPathAboveIt) {
    struct Case {
        double distance;
        QSizeF size;
        QString name;
    };
    // The distance applies on both sides of the 100 x 50 rectangle: 100 + 2 * 2 = 104 and 50 + 2 *
    // 2 = 54 outwards, 96 and 46 inwards. The name carries the sign and two decimals.
    const Case cases[] = {{2, {104, 54}, "Cadre offset +2.00 mm"},
                          {-2, {96, 46}, "Cadre offset -2.00 mm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        messages.clear();
        pointEditingLeft = 0;
        const auto below = std::make_shared<RectItem>("rect_0009", QPointF(0, 0), 10, 10);
        const auto rect = std::make_shared<RectItem>("rect_0001", QPointF(100, 100), 100, 50);
        const auto above = std::make_shared<RectItem>("rect_0010", QPointF(0, 0), 10, 10);
        rect->name = "Cadre";
        rect->contourGroupId = "grp_1";
        // The tab is a point on the source's outline, here its corner at (50, 75). It would not
        // lie on the moved outline, so the copy keeps the depth but drops the tabs.
        rect->machining.contourTabsMm = {QPointF(50, 75)};
        rect->machining.depthMm = 4;
        setUp({below, rect, above}, {rect});
        commands.createContourOffset(c.distance);

        ASSERT_EQ(shapes().size(), 4u);
        EXPECT_EQ(shapes()[1], rect);
        // The copy goes directly above its source, which puts it below the shape that was already
        // on top.
        const auto offset = std::dynamic_pointer_cast<PathItem>(shapes()[2]);
        ASSERT_TRUE(offset);
        EXPECT_TRUE(offset->id().startsWith("offset_"));
        EXPECT_EQ(offset->name, c.name);
        EXPECT_TRUE(offset->closed());
        EXPECT_FALSE(offset->contourGroupId);
        EXPECT_TRUE(offset->machining.contourTabsMm.empty());
        EXPECT_EQ(offset->machining.depthMm, 4);
        EXPECT_NEAR(offset->worldBounds().width(), c.size.width(), 0.01);
        EXPECT_NEAR(offset->worldBounds().height(), c.size.height(), 0.01);
        EXPECT_EQ(fixture.controller.view.selection, ShapeList{offset});
        EXPECT_EQ(pointEditingLeft, 1);
        EXPECT_EQ(messages, std::vector<QString>{"Offset created."});
        // The source is never changed.
        EXPECT_EQ(rect->name, "Cadre");
        EXPECT_EQ(rect->machining.contourTabsMm.size(), 1u);
        expectOneUndoStep();
    }
}

// Slanted edges whose lengths no sampling step divides: each corner of the
// source gives one mitred corner of the copy, nothing beside it.
TEST_F(ContourCommandsTest, OffsetKeepsOneCornerForEachCornerOfTheSource) {
    const auto hexagon = path(
        "path_0001", {{0, 110}, {80, 0}, {290, 0}, {370, 110}, {290, 220}, {80, 220}}, true);
    for (const double distance : {2.0, -2.0, 20.0}) {
        SCOPED_TRACE(distance);
        // Replaces the whole document on each pass, so the copy from the previous distance is
        // gone. The hexagon can be reused because an offset leaves its source alone.
        setUp({hexagon}, {hexagon});
        commands.createContourOffset(distance);
        ASSERT_EQ(shapes().size(), 2u);
        const auto offset = std::dynamic_pointer_cast<PathItem>(shapes()[1]);
        ASSERT_TRUE(offset);
        EXPECT_EQ(offset->worldPoints().size(), 6u);
        // The top edge lies at y = 0 and the bottom edge at 220. With 20 the top moves to -20 and
        // the height becomes 260; with -2 they are 2 and 216.
        EXPECT_NEAR(offset->worldBounds().top(), -distance, 1e-9);
        EXPECT_NEAR(offset->worldBounds().height(), 220 + 2 * distance, 1e-9);
    }
}

TEST_F(ContourCommandsTest, OffsetNamesABlankShapeByItsId) {
    const auto l = line("line_0001", {0, 0}, {30, 0});
    // A blank name would leave only the suffix, so the id takes its place.
    l->name = " ";
    setUp({l}, {l});
    commands.createContourOffset(-1.5);
    ASSERT_EQ(shapes().size(), 2u);
    EXPECT_EQ(shapes()[1]->name, "line_0001 offset -1.50 mm");
    // An open source gives an open copy, even though its distance is negative.
    EXPECT_FALSE(std::dynamic_pointer_cast<PathItem>(shapes()[1])->closed());
}

TEST_F(ContourCommandsTest, OffsetOfATextMakesOnePath) {
    const auto text = std::make_shared<TextItem>("text_0001", QPointF(50, 50), "HI", 20);
    setUp({text}, {text});
    commands.createContourOffset(1);
    // Two letters have separate outlines, yet the result has to be one new shape beside the text,
    // not one for each letter.
    EXPECT_EQ(shapes().size(), 2u);
    EXPECT_EQ(shapes()[1]->type(), ShapeType::path);
}

TEST_F(ContourCommandsTest, OffsetWithoutAUsableSourceOrResult) {
    // With nothing selected the command returns without a message. The second part does have a
    // source, but one without a result, and that is reported.
    setUp({}, {});
    commands.createContourOffset(2);
    expectUnchanged();
    EXPECT_TRUE(messages.empty());

    // A closed path that encloses nothing has no offset.
    const auto flat = path("path_0001", {{0, 0}, {5, 0}, {10, 0}}, true);
    // All three points lie on y = 0, so the closed path has no area to shrink. No step may be
    // recorded for the failed attempt.
    setUp({flat}, {flat});
    commands.createContourOffset(-2);
    expectUnchanged();
    EXPECT_EQ(messages, std::vector<QString>{"Unable to create an offset for this contour."});
}

// --- Trim ----------------------------------------------------------------------

TEST_F(ContourCommandsTest, TrimSplitsAPathCrossedTwiceIntoThreeNamedPieces) {
    const auto target = path("path_0001", {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    target->name = "Bord";
    target->useBezierInterpolation = true;
    target->machining.contourTabsMm = {QPointF(5, 0)};
    // Only the upright sides at x = 5 and x = 35 cross the target. The connecting side at y = 5
    // runs parallel to it, which leaves exactly two crossings.
    const auto cutter = path("path_0002", {{5, -5}, {5, 5}, {35, 5}, {35, -5}});
    const auto below = line("line_0009", {0, 50}, {10, 50});
    // The last shape of the selection is the active one and gets cut; the ones before it only cut.
    // Trim tests therefore list the cutter first.
    setUp({below, target, cutter}, {cutter, target});
    commands.trimActiveSelectionAtIntersections();

    ASSERT_EQ(shapes().size(), 5u);
    EXPECT_EQ(shapes()[0], below);
    EXPECT_EQ(shapes()[4], cutter);
    // The pieces take the target's place at index 1, which moves the cutter from index 2 to index
    // 4.
    const ShapeList pieces(shapes().begin() + 1, shapes().begin() + 4);
    EXPECT_EQ(pieces[0]->id(), "path_0001");
    EXPECT_EQ(pieces[0]->name, "Bord");
    EXPECT_EQ(pieces[1]->name, "Bord 2");
    EXPECT_EQ(pieces[2]->name, "Bord 3");
    EXPECT_NE(pieces[1]->id(), pieces[2]->id());
    // Two-point pieces become lines; the longer middle one stays a path with
    // the target's curve settings.
    EXPECT_EQ(pieces[0]->type(), ShapeType::line);
    // The first piece keeps the target's id although it is now a line, so an id prefix does not
    // reliably tell the type. The other pieces get new ids with the prefix of their own type.
    EXPECT_TRUE(pieces[0]->id() == "path_0001");
    EXPECT_TRUE(pieces[2]->id().startsWith("line_"));
    const auto middle = std::dynamic_pointer_cast<PathItem>(pieces[1]);
    ASSERT_TRUE(middle);
    EXPECT_TRUE(middle->id().startsWith("path_"));
    EXPECT_TRUE(middle->useBezierInterpolation);
    // The two cuts and the three original points between them: x = 5, 10, 20, 30 and 35.
    EXPECT_EQ(middle->pointCount(), 5);
    EXPECT_EQ(middle->machining.contourTabsMm.size(), 1u);
    EXPECT_EQ(fixture.controller.view.selection, pieces);
    // The last piece becomes the active shape.
    EXPECT_EQ(fixture.controller.selected(), pieces[2]);
    EXPECT_EQ(pointEditingLeft, 1);
    EXPECT_EQ(messages, std::vector<QString>{"Shape trimmed: 2 crossing(s), 3 pieces."});
    expectOneUndoStep();
}

TEST_F(ContourCommandsTest, PiecesOfALengthLockedLineKeepTheLock) {
    const auto target = line("line_0001", {0, 0}, {20, 0});
    // The lock has to be copied to both pieces, while the length it holds becomes that of the
    // piece: the cut at x = 10 splits 20 mm into 10 and 10.
    target->lengthLocked = true;
    const auto cutter = line("line_0002", {10, -5}, {10, 5});
    setUp({target, cutter}, {cutter, target});
    english = false;
    commands.trimActiveSelectionAtIntersections();
    ASSERT_EQ(shapes().size(), 3u);
    for (int k : {0, 1}) {
        const auto piece = std::dynamic_pointer_cast<LineItem>(shapes()[k]);
        ASSERT_TRUE(piece);
        EXPECT_TRUE(piece->lengthLocked);
        EXPECT_NEAR(piece->lengthMm(), 10, 1e-9);
    }
    EXPECT_EQ(messages, std::vector<QString>{"Forme ajustee: 1 croisement(s), 2 morceaux."});
}

TEST_F(ContourCommandsTest, TrimRefusalsChangeNothing) {
    struct Case {
        const char* name;
        ShapePtr target;
        ShapePtr cutter;
        QString message;
    };
    const auto crossing = line("line_0001", {5, -50}, {5, 50});
    // This line runs through both the closed path and the rectangle, so those two cases are
    // refused because of the target's type and not for want of a crossing. In the third case a
    // text placed on the line does not act as a cutter.
    const Case cases[] = {
        {"closed path", path("path_0001", {{0, 0}, {10, 0}, {10, 10}}, true), crossing,
         "A closed contour cannot be trimmed with this tool yet."},
        {"rectangle", std::make_shared<RectItem>("rect_0001", QPointF(5, 0), 20, 10), crossing,
         "The active shape must be a line or an open path."},
        {"text cutter", line("line_0002", {0, 0}, {20, 0}),
         std::make_shared<TextItem>("text_0001", QPointF(10, 0), "I", 10),
         "No crossing found with the active shape."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Target last, so that it is the active shape.
        setUp({c.target, c.cutter}, {c.cutter, c.target});
        commands.trimActiveSelectionAtIntersections();
        expectUnchanged();
        EXPECT_EQ(messages, std::vector<QString>{c.message});
    }
    // A single selected shape: nothing at all.
    messages.clear();
    // Trimming needs a cutter besides the active shape. With one shape the command stops before
    // any message.
    setUp({crossing}, {crossing});
    commands.trimActiveSelectionAtIntersections();
    expectUnchanged();
    EXPECT_TRUE(messages.empty());
}

// --- Auto-merge ------------------------------------------------------------------

TEST_F(ContourCommandsTest, EndsWithinTheDistanceMergeAndJoin) {
    const auto a = path("path_0001", {{0, 0}, {10, 0}, {20, 5}});
    // Starts 0.8 mm from the end of the first path, close enough to merge. Both ends move to their
    // mean, x = (20 + 20.8) / 2 = 20.4.
    const auto b = path("path_0002", {{20.8, 5}, {30, 0}, {40, 0}});
    a->name = "Gauche";
    a->machining.depthMm = 6;
    const auto other = line("line_0001", {0, 50}, {10, 50});
    setUp({other, a, b}, {a, b});
    commands.autoMergeSelectedPathPoints();

    ASSERT_EQ(shapes().size(), 2u);
    EXPECT_EQ(shapes()[0], other);
    const auto joined = std::dynamic_pointer_cast<PathItem>(shapes()[1]);
    ASSERT_TRUE(joined);
    // Name, id, depth and place come from the first path. The merged end counts once, so 3 + 3
    // points give 5.
    EXPECT_EQ(joined->id(), "path_0001");
    EXPECT_EQ(joined->name, "Gauche");
    EXPECT_EQ(joined->machining.depthMm, 6);
    EXPECT_FALSE(joined->closed());
    ASSERT_EQ(joined->pointCount(), 5);
    EXPECT_NEAR(joined->worldPointAt(2).x(), 20.4, 1e-9);
    EXPECT_EQ(fixture.controller.view.selection, ShapeList{joined});
    EXPECT_EQ(messages, std::vector<QString>{"1 point clusters merged."});
    expectOneUndoStep();
}

TEST_F(ContourCommandsTest, EndsBeyondTheDistanceAreLeftAlone) {
    const auto a = path("path_0001", {{0, 0}, {10, 0}, {20, 5}});
    // A gap of 1.2 mm, against 0.8 in the test above: the merge distance lies between the two.
    const auto b = path("path_0002", {{21.2, 5}, {30, 0}, {40, 0}});
    setUp({a, b}, {a, b});
    commands.autoMergeSelectedPathPoints();
    expectUnchanged();
    EXPECT_EQ(messages, std::vector<QString>{"No points to merge within this tolerance."});

    english = false;
    messages.clear();
    setUp({a, line("line_0001", {0, 0}, {1, 1})}, {a, shapes()[1]});
    commands.autoMergeSelectedPathPoints();
    expectUnchanged();
    EXPECT_EQ(messages, std::vector<QString>{"Selectionnez au moins 2 paths."});
}

TEST_F(ContourCommandsTest, EndsMeetingPairwiseCloseIntoOneLoop) {
    const auto a = path("path_0001", {{0, 0}, {10, -5}, {20, 0}});
    // Both ends lie about 0.71 mm from an end of the first path, so each end pair forms a cluster
    // of its own.
    const auto b = path("path_0002", {{20.5, 0.5}, {30, 10}, {20, 20}, {-0.5, 0.5}});
    setUp({a, b}, {a, b});
    commands.autoMergeSelectedPathPoints();
    ASSERT_EQ(shapes().size(), 1u);
    const auto loop = std::dynamic_pointer_cast<PathItem>(shapes()[0]);
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->closed());
    // Two shared ends are each counted once, which leaves five points. No closing point is
    // repeated at the end.
    EXPECT_EQ(loop->pointCount(), 3 + 4 - 2);
    EXPECT_EQ(messages, std::vector<QString>{"2 point clusters merged."});
}

TEST_F(ContourCommandsTest, InteriorPointsMoveToTheirMeanAndPathsStaySeparate) {
    const auto a = path("path_0001", {{0, 0}, {10, 10}, {0, 20}});
    const auto b = path("path_0002", {{30, 0}, {10.6, 10}, {30, 20}});
    const auto c = path("path_0003", {{20, 40}, {10.3, 10.6}, {20, 60}});
    setUp({a, b, c}, {a, b, c});
    commands.autoMergeSelectedPathPoints();
    ASSERT_EQ(shapes().size(), 3u);
    // The mean of the three middle points: x = (10 + 10.6 + 10.3) / 3 = 10.3 and y = (10 + 10 +
    // 10.6) / 3 = 10.2. No ends meet, so the paths are moved but not joined.
    const QPointF mean(10.3, 10.2);
    // The points are read through the original pointers, which works because merging edits these
    // paths in place.
    for (const auto& p : {a, b, c}) {
        EXPECT_NEAR(p->worldPointAt(1).x(), mean.x(), 1e-9);
        EXPECT_NEAR(p->worldPointAt(1).y(), mean.y(), 1e-9);
    }
    EXPECT_EQ(messages, std::vector<QString>{"1 point clusters merged."});
}

TEST_F(ContourCommandsTest, OnlyThePointNearestTheClusterMeanMovesPerPath) {
    // Two close points of a closed path A and one point of B form one cluster
    // through B's point.
    const auto a = path("path_0001", {{0, 0}, {10, 0}, {10.6, 0}, {10, 20}}, true);
    const auto b = path("path_0002", {{10.4, 0.5}, {30, 30}, {40, 30}}, true);
    setUp({a, b}, {a, b});
    commands.autoMergeSelectedPathPoints();
    // The cluster's mean is (10.33, 0.17): A's (10, 0) lies 0.37 from it,
    // (10.6, 0) 0.31, so only the latter moves.
    const QPointF target((10.6 + 10.4) / 2, 0.25);
    EXPECT_NEAR(a->worldPointAt(1).x(), 10, 1e-9);
    // The target is the mean of the chosen points alone, A's (10.6, 0) and B's (10.4, 0.5), which
    // gives (10.5, 0.25). The first mean, over all three points, only decides which point of A is
    // chosen.
    EXPECT_NEAR(a->worldPointAt(2).x(), target.x(), 1e-9);
    EXPECT_NEAR(a->worldPointAt(2).y(), target.y(), 1e-9);
    EXPECT_NEAR(b->worldPointAt(0).x(), target.x(), 1e-9);
    // Closed paths are merged but never joined.
    EXPECT_EQ(shapes().size(), 2u);
}

TEST_F(ContourCommandsTest, CollapsedPointsGoUnlessThePathIsAtItsMinimum) {
    // B's points 1 and 2 lie on each other: once B has a moved point, one of
    // them goes before A and B are joined.
    const auto a = path("path_0001", {{0, 0}, {10, 0}, {20, 0}});
    const auto b = path("path_0002", {{20.5, 0}, {30, 0}, {30.0005, 0}, {40, 0}});
    setUp({a, b}, {a, b});
    commands.autoMergeSelectedPathPoints();
    ASSERT_EQ(shapes().size(), 1u);
    // B drops from four points to three, and the merged end is shared: 3 + 3 - 1 = 5.
    EXPECT_EQ(std::dynamic_pointer_cast<PathItem>(shapes()[0])->pointCount(), 3 + 3 - 1);

    // A two-point open path keeps a point that collapses onto its neighbour.
    const auto c = path("path_0003", {{0, 5}, {0.0005, 5}});
    // Its first point forms a cluster with both points of the short path. The cluster's mean is x
    // = 0.0005, exactly where the second point of that path lies, so that point is the one to
    // move.
    const auto d = path("path_0004", {{0.001, 5}, {10, 20}, {-10, 20}}, true);
    setUp({c, d}, {c, d});
    messages.clear();
    commands.autoMergeSelectedPathPoints();
    EXPECT_EQ(c->pointCount(), 2);
    // The mean of 0.0005 and 0.001. The path's two points are now only 0.00075 mm apart, but
    // removing one would leave an open path with a single point.
    EXPECT_NEAR(c->worldPointAt(1).x(), 0.00075, 1e-12);
    EXPECT_EQ(messages, std::vector<QString>{"1 point clusters merged."});
}

TEST_F(ContourCommandsTest, JoiningReversesChainsAndShiftsRadiiAndLinks) {
    PathItemOptions options;
    // One radius per point, and the linked indices also count points: 0 and 2 are the two ends of
    // this path.
    options.cornerRadiiMm = std::vector<double>{0, 1, 2};
    options.linkedSegments = std::vector<std::vector<int>>{{0, 2}};
    const auto a = std::make_shared<PathItem>("path_0001", QPointF(0, 0),
                                              Points{{0, 0}, {10, 5}, {20, 0}}, false, options);
    options.cornerRadiiMm = std::vector<double>{3, 4, 0};
    options.linkedSegments = std::vector<std::vector<int>>{{0, 1}};
    // Drawn from its far end back towards a's end.
    const auto b = std::make_shared<PathItem>("path_0002", QPointF(0, 0),
                                              Points{{40, 0}, {30, 5}, {20.5, 0}}, false, options);
    // The selection order is the reverse of the document order, yet the expected result runs in
    // a's direction. So b is the path that has to be turned round.
    setUp({a, b}, {b, a});
    commands.autoMergeSelectedPathPoints();
    ASSERT_EQ(shapes().size(), 1u);
    const auto joined = std::dynamic_pointer_cast<PathItem>(shapes()[0]);
    ASSERT_TRUE(joined);
    // The ends at x = 20 and 20.5 meet at 20.25. After them come b's remaining points in reverse
    // order.
    const Points expected = {{0, 0}, {10, 5}, {20.25, 0}, {30, 5}, {40, 0}};
    ASSERT_EQ(joined->pointCount(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(joined->worldPointAt(k).x(), expected[k].x(), 1e-9) << k;
        EXPECT_NEAR(joined->worldPointAt(k).y(), expected[k].y(), 1e-9) << k;
    }
    // Turned round, b's radii 3, 4, 0 become 0, 4, 3. The shared point keeps a's radius of 2, so
    // b's 0 is dropped and 4, 3 follow.
    EXPECT_EQ(joined->cornerRadiiMm(), (std::vector<double>{0, 1, 2, 4, 3}));
    // Reversing three points maps index i to 2 - i, so b's link {0, 1} becomes {2, 1}. Its first
    // point is now a's point 2, which shifts the indices by 2 and gives {3, 4} in ascending order.
    EXPECT_EQ(joined->linkedSegments(), (std::vector<std::vector<int>>{{0, 2}, {3, 4}}));
}

}  // namespace
}  // namespace quarv
