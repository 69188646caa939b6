/*
 * Checks the step that turns the document and the page's own state into the plain values that the
 * board painter and the inspector read. The fixture sets up the document and its view; the tests
 * then fill a page state by hand, call the builder function and compare the result, with no page
 * widget created. Only the page state changes between the calls of a test, which shows where a
 * field comes from.
 */
#include "page/page_inputs.h"

#include <gtest/gtest.h>

#include "cam/toolpath_contours.h"
#include "document/project_fixture.h"
#include "document/undo_history.h"
#include "page/contour_commands.h"
#include "page/fake_dialogs.h"
#include "page/gestures/editing_states.h"
#include "shapes/line_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// Two plateaus, a selected rectangle on the active one, names shown.
struct PageInputsTest : ::testing::Test {
    PageInputsTest() {
        // The document starts with one plateau, so this makes the two that the board test counts.
        c.addPlateau(QSizeF(200, 100), std::nullopt, 30);
        c.addShape(rect);
        c.view.selection = {rect};
        c.view.showShapeNames = true;
    }

    // One contour with nothing set but its shape id, which is enough to tell whether a result list
    // came from the preview or from the capture.
    static PreviewContourList toolpaths(const char* shapeId) {
        auto contour = std::make_shared<ToolpathPreviewContour>();
        contour->shapeId = QString::fromLatin1(shapeId);
        return {contour};
    }

    testing::DocumentFixture doc;
    EditorController& c = doc.controller;
    ShapePtr rect = std::make_shared<RectItem>("rect_1", QPointF(50, 40), 30, 20);
};

// The page's preview, its Z-lift markers during and outside shape gestures,
// and the PDF capture, which keeps the active plateau alone with the labels
// and toolpaths the export asks for and no markers.
TEST_F(PageInputsTest, BoardFrameTakesThePreviewAndTheCapture) {
    struct Case {
        const char* name;
        bool shapeGesture;
        std::optional<BoardPageState::Capture> capture;
        bool plateaus;
        std::size_t markers;
        const char* toolpathShape;  // nothing when no toolpath is shown
        bool names;
        bool depths;
    };
    // The fixture's view shows names and not depths. The capture case asks for the reverse,
    // {false, true}, and expects names off and depths on, so a capture's flags replace the view's.
    // The last case has an empty toolpath list, for which showToolpaths must be false as well.
    const std::vector<Case> cases = {
        {"screen", false, std::nullopt, true, 1, "preview", true, false},
        {"shape gesture", true, std::nullopt, true, 0, "preview", true, false},
        {"capture", false, BoardPageState::Capture{false, true, toolpaths("capture")}, false, 0,
         "capture", false, true},
        {"capture without toolpaths", false, BoardPageState::Capture{true, false, {}}, false, 0,
         nullptr, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BoardPageState page;
        page.toolpaths = toolpaths("preview");
        page.zLiftMarkers = {ToolpathZLiftMarker{QPointF(5, 5)}};
        page.shapeGesture = k.shapeGesture;
        page.capture = k.capture;
        const BoardPaintInput in = makeBoardPaintInput(c, page);
        EXPECT_EQ(in.shapes, c.shapes());
        EXPECT_EQ(in.selection, ShapeList{rect});
        EXPECT_EQ(in.foamPlateaus.has_value(), k.plateaus);
        if (k.plateaus) {
            EXPECT_EQ(in.foamPlateaus->size(), 2u);
        }
        EXPECT_EQ(in.zLiftMarkers.size(), k.markers);
        EXPECT_EQ(in.showToolpaths, k.toolpathShape != nullptr);
        ASSERT_EQ(in.toolpaths.size(), k.toolpathShape ? 1u : 0u);
        if (k.toolpathShape) {
            EXPECT_EQ(in.toolpaths.front()->shapeId, k.toolpathShape);
        }
        EXPECT_EQ(in.showShapeNames, k.names);
        EXPECT_EQ(in.showShapeDepths, k.depths);
    }
}

// Without the page's parts the inspector shows the document with the
// inputs' defaults and offers no command; the page's modes and the contour
// commands' counts come in when given.
TEST_F(PageInputsTest, InspectorShowsTheDocumentAndWhatThePageGives) {
    const ShapePtr line = LineItem::fromWorldPoints("line_1", QPointF(0, 0), QPointF(10, 0));
    c.addShape(line);
    c.view.selection = {rect, line};
    // The execution order is the reverse of the selection, so the expectations below show that the
    // tiles follow the ordered list and selectedShapes the selection.
    const ShapeList ordered = {line, rect};

    const InspectorInputs bare = makeInspectorInputs(c, ordered, {});
    EXPECT_EQ(bare.selectedShapes, (ShapeList{rect, line}));
    ASSERT_EQ(bare.tiles().size(), 2u);
    EXPECT_EQ(bare.tiles()[0].shapeId, "line_1");
    EXPECT_FALSE(bare.offers(InspectorCommand::deleteSelected));
    EXPECT_FALSE(bare.editPathPointsMode);
    EXPECT_EQ(bare.joinableEntityCount, 0);
    EXPECT_EQ(bare.contourOffsetDistanceMm, 2);
    EXPECT_FALSE(bare.inspectorTabIndex);

    // The contour commands need a history to be built; this one takes empty snapshots and restores
    // nothing, as the test runs no command that changes shapes.
    UndoHistory history([] { return HistorySnapshot(); }, [](const Json&) {});
    testing::FakeFileDialogs files;
    testing::FakeFlowDialogs questions;
    ContourCommands contours({c, history, doc.tools, doc.settings, files, questions, {}, {}, {}},
                             {});
    // A negative distance comes out as its magnitude: -7 here is read back as 7 below, which also
    // differs from the default 2.
    contours.setContourOffsetDistanceMm(-7);
    PointEditingState points;
    points.editPathPointsMode = true;
    points.selectedPointIndex = 1;
    TabEditingState tabs;
    tabs.contourTabEditMode = true;
    // Holds pointers to the locals above, so they must outlive the makeInspectorInputs call.
    InspectorPageState state;
    state.isEnglish = true;
    state.points = &points;
    state.tabs = &tabs;
    state.toolpathPreviewError = QStringLiteral("no path");
    state.contours = &contours;
    const InspectorInputs in = makeInspectorInputs(c, ordered, state);
    EXPECT_TRUE(in.isEnglish);
    EXPECT_TRUE(in.editPathPointsMode);
    EXPECT_EQ(in.selectedPointIndex, 1);
    EXPECT_TRUE(in.contourTabEditMode);
    EXPECT_EQ(in.toolpathPreviewError, QStringLiteral("no path"));
    // Rectangle and line both count as joinable; neither is a path.
    EXPECT_EQ(in.joinableEntityCount, 2);
    EXPECT_EQ(in.selectedPathCount, 0);
    EXPECT_EQ(in.contourOffsetDistanceMm, 7);
}

}  // namespace
}  // namespace quarv
