// The page's live toolpath preview keeps each shape's contours and Z-lift
// markers between edits and builds only what an edit changed. Whatever it
// keeps or reuses, the preview and the markers must be exactly those built
// from nothing for the document as it is.
#include <gtest/gtest.h>

#include <sstream>

#include "cam/every_kind_project.h"
#include "cam/gcode_exporter.h"
#include "document/qt_print.h"
#include "page/page_fixture.h"
#include "shapes/path_item.h"
#include "shapes/text_font_test_support.h"
#include "ui/side_panel/sequence_tab.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

// The preview and markers as the page shows them, or as built from nothing.
struct PreviewState {
    // Both lists are copies in execution order, so a state taken before an edit stays as it was
    // while the page rebuilds its own.
    std::vector<ToolpathPreviewContour> contours;
    std::vector<ToolpathZLiftMarker> markers;
};

// Every number exactly, so that any difference of a bit shows.
std::string describe(const PreviewState& state) {
    std::ostringstream text;
    // Seventeen significant digits tell any two different finite doubles apart; the default six
    // would print 1 and 1.0000001 alike and hide a small drift.
    text.precision(17);
    for (const ToolpathPreviewContour& entry : state.contours) {
        text << entry.shapeId.toStdString() << (entry.contour.closed ? " closed" : " open")
             << " d=" << entry.toolDiameterMm << " z=" << entry.depthMm
             << " p=" << entry.passDepthMm << "\n";
        for (std::size_t k = 0; k < entry.contour.points.size(); ++k) {
            text << "  " << entry.contour.points[k].x() << " " << entry.contour.points[k].y();
            // Depths per point are there only for some contours. They are read with the point's
            // own index, so the list must be at least as long as the points.
            if (entry.pointDepthsMm) {
                text << " " << (*entry.pointDepthsMm)[k];
            }
            text << "\n";
        }
    }
    for (const ToolpathZLiftMarker& marker : state.markers) {
        text << "lift " << marker.positionMm.x() << " " << marker.positionMm.y() << "\n";
    }
    return text.str();
}

// Brings one document to its preview in two ways: shown() reads what the page holds after its
// edits, fromNothing() plans it again without the page's kept contours. expectAsFromNothing()
// compares the two and is called after each step, so a stale contour is reported under the edit
// that left it.
class PagePreviewReuse : public PageFixture {
  protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // compares letters planned without their fonts.
        ASSERT_TRUE(test_support::loadBuildFonts());
        PageFixture::SetUp();
        testing::buildEveryKindProject(controller());
        controller().refresh();
        // The switch has to end up on: expectAsFromNothing() refuses to compare while the
        // toolpaths of all shapes are not shown.
        page->toggleAllToolpaths();
    }

    // Looks through the current list on each call, so an edit made after an undo or a removal
    // works on the shape the document holds then. An unknown id is recorded as a test failure and
    // gives null.
    ShapePtr shape(const char* id) {
        for (const ShapePtr& s : controller().shapes()) {
            if (s->id() == QLatin1String(id)) {
                return s;
            }
        }
        ADD_FAILURE() << "no shape " << id;
        return nullptr;
    }

    PreviewState shown() const {
        PreviewState state;
        for (const auto& contour : page->effectiveToolpaths()) {
            state.contours.push_back(*contour);
        }
        state.markers = page->toolpathZLiftMarkers();
        return state;
    }

    // A new planner over the document as it is: every milling shape in
    // execution order, its markers when its preview has no error.
    PreviewState fromNothing() {
        PreviewState state;
        // A planner made for this call alone can hold nothing from an earlier step, which is what
        // makes its result the reference.
        ToolpathPlanner planner;
        const ShapeList ordered = page->orderedShapesForExecution();
        // Each shape is planned alone, but with the whole order passed beside it, because a
        // neighbour can change its cut, as an island does in a pocket.
        for (const ShapePtr& s : ordered) {
            // Laser shapes have no place in the milling preview, so a shape switched to the laser
            // must lose its contours on the page too.
            if (s->machining.toolType == ToolType::laser) {
                continue;
            }
            // Set anew for each shape, so an error in one does not take away the markers of the
            // next.
            bool failed = false;
            const auto contours = planner.buildToolpathPreview(
                {s}, ordered, [&failed](const ShapeItem&, const QString&) { failed = true; });
            state.contours.insert(state.contours.end(), contours.begin(), contours.end());
            // After an error the contours already built stay in the preview; only the markers are
            // left out.
            if (!contours.empty() && !failed) {
                const auto markers =
                    buildZLiftPreview(planner, {s}, ordered, controller().gcodeOriginMm());
                state.markers.insert(state.markers.end(), markers.begin(), markers.end());
            }
        }
        return state;
    }

    void expectAsFromNothing(const std::string& step) {
        // Two empty previews would agree, so the switch is checked first. This ASSERT leaves only
        // this helper; the test goes on with its next step.
        ASSERT_TRUE(page->showAllToolpaths()) << step;
        const PreviewState expected = fromNothing();
        const PreviewState actual = shown();
        // Comparing text makes a failure readable: it prints the lines that differ. The markers
        // are compared once more through their own equality.
        EXPECT_EQ(describe(actual), describe(expected)) << "after " << step;
        EXPECT_EQ(actual.markers, expected.markers) << "after " << step;
    }
};

TEST_F(PagePreviewReuse, EveryEditShowsThePreviewAndMarkersBuiltFromNothing) {
    EditorController& c = controller();
    // The fixture is worth its name: contours and markers of many kinds.
    const PreviewState first = shown();
    // More than five markers must be there at the start, or the comparisons of markers below could
    // pass on next to nothing.
    ASSERT_GT(first.markers.size(), 5u);
    expectAsFromNothing("the first build");

    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    // The steps add up: each one edits the document the steps before it left. The lambdas look
    // their shapes up only when they run.
    const std::vector<Step> steps = {
        {"moving a pocket with an island",
         [&] { shape("rect_0001")->translate(QPointF(1.5, -2)); }},
        {"moving its island", [&] { shape("circle_0002")->translate(QPointF(-3, 1)); }},
        {"moving a tabbed profile", [&] { shape("circle_0006")->translate(QPointF(0.25, 0)); }},
        {"deepening the letters", [&] { shape("text_0011")->machining.depthMm = 4.5; }},
        {"a wider tool in the spiral", [&] { shape("circle_0003")->machining.toolDiameterMm = 6; }},
        {"a finer pass in the V-carve", [&] { shape("rect_0013")->machining.passDepthMm = 0.5; }},
        {"a new G-code origin", [&] { c.assignGcodeOriginMm(QPointF(0, 600)); }},
        {"a continuous pocket cut climb",
         [&] { shape("rect_0004")->machining.direction = CutDirection::climb; }},
    };
    for (const Step& step : steps) {
        step.edit();
        // Most of these edits write straight into a shape's fields, so the page has to be told to
        // look again before it is compared.
        c.refresh();
        expectAsFromNothing(step.name);
    }

    // The reorder and the new circle go through the page's own commands. No refresh() follows, so
    // the page must bring its preview up to date by itself.
    page->reorderExecution(0, 6);
    expectAsFromNothing("a reorder");

    page->addCircle();
    expectAsFromNothing("adding a circle");

    // The line is taken straight out of the controller's list, past any command of the page, hence
    // the refresh() after it.
    std::erase_if(c.shapes(),
                  [](const ShapePtr& s) { return s->id() == QLatin1String("line_0007"); });
    c.refresh();
    expectAsFromNothing("removing the line");

    page->history().undo();
    // The undo may leave the toolpaths of all shapes switched off. They are toggled only in that
    // case, since a blind toggle would hide them when they are still on.
    if (!page->showAllToolpaths()) {
        page->toggleAllToolpaths();
    }
    expectAsFromNothing("an undo");

    // An edit on the restored document: nothing kept from before the undo may stand in for the
    // moved circle.
    shape("circle_0006")->translate(QPointF(4, 4));
    c.refresh();
    expectAsFromNothing("a move after the undo");
}

// Edits that name the shapes they changed, as a drag of the selection and
// the inspector's fields report them: the page looks at those shapes alone,
// and still shows what it would show after looking at everything: the
// preview, the undo snapshot and the sequence tiles.
TEST_F(PagePreviewReuse, EditsThatNameTheirShapesShowWhatAFullLookShows) {
    EditorController& c = controller();
    InspectorSequenceTab* sequence = page->inspector()->sequenceTab();
    sequence->setOpen(true);
    struct Step {
        const char* name;
        // Returns the shapes it changed; that list is all refreshShapes() is told about the edit.
        std::function<ShapeList()> edit;
    };
    const std::vector<Step> steps = {
        {"dragging a profile",
         [&] {
             shape("circle_0006")->translate(QPointF(0.25, 0));
             return ShapeList{shape("circle_0006")};
         }},
        {"dragging two shapes",
         [&] {
             shape("rect_0005")->translate(QPointF(-1, 2));
             shape("line_0007")->translate(QPointF(-1, 2));
             return ShapeList{shape("rect_0005"), shape("line_0007")};
         }},
        {"dragging a group member",
         [&] {
             shape("circle_0002")->translate(QPointF(1, 0));
             return ShapeList{shape("circle_0002")};
         }},
        {"deepening the letters",
         [&] {
             shape("text_0011")->machining.depthMm = 4.5;
             return ShapeList{shape("text_0011")};
         }},
        {"renaming a shape",
         [&] {
             // A name moves no contour, yet it must reach the undo snapshot.
             shape("path_0008")->name = QStringLiteral("Outline");
             return ShapeList{shape("path_0008")};
         }},
        {"a laser for a profile",
         [&] {
             // A laser cuts on the line.
             shape("circle_0006")->machining.toolType = ToolType::laser;
             shape("circle_0006")->machining.area = CutArea::contour;
             return ShapeList{shape("circle_0006")};
         }},
        {"the profile milled again",
         [&] {
             // Only the tool goes back: the area stays on the line, as the step before left it.
             shape("circle_0006")->machining.toolType = ToolType::milling;
             return ShapeList{shape("circle_0006")};
         }},
        {"an open path down to two points",
         [&] {
             auto path = std::static_pointer_cast<PathItem>(shape("path_0009"));
             // Removing index 1 twice takes out two neighbours, since the next point moves into
             // the freed place: of a, b, c, d only a and d stay.
             path->removePointAt(1);
             path->removePointAt(1);
             return ShapeList{path};
         }},
        {"nothing changed", [&] { return ShapeList{shape("rect_0005")}; }},
    };
    // Holds the document before the first step, then one entry for each step that changed it. The
    // undo loop at the end walks this list backwards.
    std::vector<std::string> states = {encodeHistorySnapshot(c.document, c.view)};
    for (const Step& step : steps) {
        c.refreshShapes(step.edit());
        if (encodeHistorySnapshot(c.document, c.view) != states.back()) {
            states.push_back(encodeHistorySnapshot(c.document, c.view));
        }
        expectAsFromNothing(step.name);
        EXPECT_EQ(page->history().currentSnapshot().text(),
                  encodeHistorySnapshot(c.document, c.view))
            << step.name;
        const ShapeList ordered = page->orderedShapesForExecution();
        // A fatal check, because the loop below reads the tiles by the indices of the shapes.
        ASSERT_EQ(sequence->tiles().size(), ordered.size()) << step.name;
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            EXPECT_TRUE(sequence->tiles()[i] == executionTile(*ordered[i]))
                << step.name << ", tile " << i;
        }
    }
    // With two points left, the shape found under the path's id has become a line.
    EXPECT_EQ(shape("path_0009")->type(), ShapeType::line);
    // Undo goes back through every step, exactly.
    ASSERT_EQ(states.size(), steps.size());
    // Nine steps, one of which changes nothing, give eight new states and the first one: nine
    // entries. Eight undos therefore lead from states[8] back to states[0], and a step recorded
    // twice or not at all would put them out of step.
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        page->history().undo();
        EXPECT_EQ(encodeHistorySnapshot(c.document, c.view), states[i - 1]) << i;
    }
}

}  // namespace
}  // namespace quarv
