/*
 * Clicks the contour buttons of the inspector and checks what the page makes of the shapes: lines
 * joined, outlines offset and paths cut. A test puts its shapes and selection in place, finds a
 * button by its visible text and clicks it, then reads the list and the history. The selection has
 * to be set before the search, since it decides whether a button is there at all.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "page/page_fixture.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "ui/side_panel/side_panel.h"

namespace quarv {
namespace {

// The inspector's contour commands reach the page's contour commands, each
// as one undo step.
struct ContourButtonsFixture : PageFixture {
    // Matches the whole text exactly and searches nested children too. It returns null when no
    // button has the text, which one test uses to show that a command is not offered.
    QPushButton* button(const QString& text) {
        for (QPushButton* b : page->inspector()->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    // Replaces the scene, then selects, then resets the history. With the reset last, the undo
    // steps counted later belong to the clicked command.
    void put(const ShapeList& shapes, const ShapeList& selected) {
        controller().shapes() = shapes;
        controller().setSelection(selected);
        page->history().resetHistory();
    }
};

TEST_F(ContourButtonsFixture, JoinButtonJoinsTheSelectedLines) {
    const ShapePtr a = LineItem::fromWorldPoints(IdGenerator::next("line"), {0, 0}, {50, 0});
    // Starts at (50, 0), where the first line ends. The joined path takes over the id of the first
    // line.
    const ShapePtr b = LineItem::fromWorldPoints(IdGenerator::next("line"), {50, 0}, {50, 40});
    put({a, b}, {a, b});
    QPushButton* join = button(QStringLiteral("Reunir les entites"));
    ASSERT_TRUE(join);
    ASSERT_TRUE(join->isEnabled());
    join->click();
    ASSERT_EQ(controller().shapes().size(), 1u);
    EXPECT_EQ(controller().shapes()[0]->type(), ShapeType::path);
    EXPECT_EQ(controller().shapes()[0]->id(), a->id());
    page->history().undo();
    EXPECT_EQ(controller().shapes().size(), 2u);
}

TEST_F(ContourButtonsFixture, OffsetButtonsMakeNamedOffsets) {
    const auto rect =
        std::make_shared<RectItem>(IdGenerator::next("rect"), QPointF(100, 100), 100, 50);
    rect->name = QStringLiteral("Cadre");
    put({rect}, {rect});
    QPushButton* outward = button(QStringLiteral("Offset + »"));
    ASSERT_TRUE(outward);
    ASSERT_TRUE(outward->isEnabled());
    outward->click();
    ASSERT_EQ(controller().shapes().size(), 2u);
    EXPECT_EQ(controller().shapes()[1]->name, QStringLiteral("Cadre offset +2.00 mm"));
    // The offset is added behind the original, which stays, and the whole command is one undo
    // step.
    EXPECT_EQ(page->history().undoSnapshots().size(), 1u);
}

TEST_F(ContourButtonsFixture, TrimButtonOnlyForALineOrOpenPathWithCutters) {
    const ShapePtr cutter =
        LineItem::fromWorldPoints(IdGenerator::next("line"), {25, -10}, {25, 10});
    const ShapePtr target =
        PathItem::fromWorldPoints(IdGenerator::next("path"), {{0, 0}, {20, 0}, {40, 0}}, false);
    // The target comes last in the selection and is the shape that gets cut. It runs along y 0
    // from x 0 to 40 and the cutter crosses at x 25, so two pieces and the cutter make three
    // shapes.
    put({target, cutter}, {cutter, target});
    QPushButton* trim = button(QStringLiteral("Couper actif aux croisements"));
    ASSERT_TRUE(trim);
    trim->click();
    EXPECT_EQ(controller().shapes().size(), 3u);
    EXPECT_EQ(controller().view.selection.size(), 2u);

    const auto rect = std::make_shared<RectItem>(IdGenerator::next("rect"), QPointF(0, 0), 10, 10);
    put({cutter, rect}, {cutter, rect});
    // With a closed rectangle in the target's place the button is absent, not just disabled.
    EXPECT_FALSE(button(QStringLiteral("Couper actif aux croisements")));
}

}  // namespace
}  // namespace quarv
