// Inserting bank entries onto the page's canvas: ids and groups, placement
// at the view centre and at a drop point, and the one undo step.
#include <gtest/gtest.h>

#include <set>

#include "document/shape_json.h"
#include "page/contour_bank_flow.h"
#include "page/page_fixture.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

// Entries are built in memory from serialized rectangles, so no bank file is needed and each test
// starts at the step that turns stored shapes back into live ones. The page and its controller
// come from the base fixture, and the results are read from the document itself.
struct ContourBankInsertionTest : PageFixture {
    ContourBankFlow& bank() { return page->contourBank(); }

    // A rectangle in the project form, centred on `at`, in `group` when given.
    static Json rectMap(const char* id, QPointF at, const char* group = nullptr) {
        RectItem rect(QString::fromLatin1(id), at, 20, 10, 0);
        if (group) {
            rect.contourGroupId = QString::fromLatin1(group);
        }
        return serializeShape(rect);
    }

    static ContourBankEntry entryOf(std::vector<Json> shapes) {
        ContourBankEntry entry;
        entry.id = QStringLiteral("bank_1_1");
        entry.name = QStringLiteral("Gabarit");
        entry.shapes = std::move(shapes);
        return entry;
    }

    std::vector<std::optional<QString>> groupsOf(const ShapeList& shapes) const {
        std::vector<std::optional<QString>> groups;
        for (const ShapePtr& s : shapes) {
            groups.push_back(s->contourGroupId);
        }
        return groups;
    }

    static QPointF centreOf(const ShapeList& shapes) {
        // Starts from a null rectangle, which the first shape's bounds replace. Two 20 x 10
        // rectangles centred on (0, 0) and (40, 0) span x from -10 to 50, which gives the centre
        // (20, 0). An empty list gives (0, 0).
        QRectF bounds;
        for (const ShapePtr& s : shapes) {
            bounds = bounds.isNull() ? s->worldBounds() : bounds.united(s->worldBounds());
        }
        return bounds.center();
    }
};

TEST_F(ContourBankInsertionTest, GroupsAreRenewedOnEveryInsertion) {
    using Groups = std::vector<std::optional<QString>>;
    // One shape without group stays without group.
    ShapeList one = bank().deserializeContourBankEntry(entryOf({rectMap("a", {0, 0})}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(groupsOf(one), Groups{std::nullopt});
    // The stored id must not come back, or inserting the same entry twice would put two shapes
    // with one id into the document.
    EXPECT_NE(one[0]->id(), QStringLiteral("a"));

    // A single grouped shape gets a fresh group.
    one = bank().deserializeContourBankEntry(entryOf({rectMap("a", {0, 0}, "g")}));
    ASSERT_TRUE(one[0]->contourGroupId);
    EXPECT_NE(*one[0]->contourGroupId, QStringLiteral("g"));

    // Two of group g share a new id; the ungrouped third gets the shared one.
    const ContourBankEntry three =
        entryOf({rectMap("a", {0, 0}, "g"), rectMap("b", {30, 0}, "g"), rectMap("c", {60, 0})});
    const ShapeList first = bank().deserializeContourBankEntry(three);
    const ShapeList second = bank().deserializeContourBankEntry(three);
    // A set of two ids means that the ungrouped third shape was not put into the renewed group of
    // the first two.
    const std::set<QString> firstIds{*first[0]->contourGroupId, *first[2]->contourGroupId};
    EXPECT_EQ(first[0]->contourGroupId, first[1]->contourGroupId);
    EXPECT_EQ(firstIds.size(), 2u);
    // The same entry read twice must give unrelated groups; otherwise a second copy on the canvas
    // would belong together with the first.
    EXPECT_FALSE(firstIds.count(*second[0]->contourGroupId));
    EXPECT_FALSE(firstIds.count(*second[2]->contourGroupId));

    // Two ungrouped shapes become one new group.
    const ShapeList pair =
        bank().deserializeContourBankEntry(entryOf({rectMap("a", {0, 0}), rectMap("b", {30, 0})}));
    // Two empty optionals compare equal, so the comparison below would also pass without any
    // group. This check rules that out.
    ASSERT_TRUE(pair[0]->contourGroupId);
    EXPECT_EQ(pair[0]->contourGroupId, pair[1]->contourGroupId);
}

TEST_F(ContourBankInsertionTest, CentreInsertIsOneUndoStepWithoutSnap) {
    controller().view.snapToGrid = true;
    // Clears earlier steps so that the count at the end covers the insertion alone.
    page->history().resetHistory();
    const std::size_t before = controller().shapes().size();
    bank().insertContourBankEntryAtCenter(entryOf({rectMap("a", {0, 0}), rectMap("b", {40, 0})}));

    const ShapeList& shapes = controller().shapes();
    ASSERT_EQ(shapes.size(), before + 2);
    // New shapes go to the end of the list, so the last two are the inserted ones. The selection
    // has to hold these same objects in the same order.
    const ShapeList added(shapes.end() - 2, shapes.end());
    EXPECT_EQ(controller().view.selection, added);
    const QPointF centre = page->viewportCenterWorld();
    EXPECT_NEAR(centreOf(added).x(), centre.x(), 1e-9);
    EXPECT_NEAR(centreOf(added).y(), centre.y(), 1e-9);
    EXPECT_EQ(page->snackBar()->currentMessage(), QStringLiteral("Trace insere: Gabarit"));

    ASSERT_EQ(page->history().undoSnapshots().size(), 1u);
    page->history().undo();
    // The list is fetched again from the controller because undo reloads the document, and the
    // reference taken before it may no longer be valid.
    EXPECT_EQ(controller().shapes().size(), before);
}

TEST_F(ContourBankInsertionTest, DropSnapsTheCentreToTheGrid) {
    controller().view.snapToGrid = true;
    controller().view.gridStepMm = 10;
    // Each coordinate of the centre goes to the nearest multiple of 10: 13.2 becomes 10 and 47.9
    // becomes 50.
    bank().insertContourBankEntryFromDrop(entryOf({rectMap("a", {0, 0})}), px(QPointF(13.2, 47.9)));
    const ShapeList added{controller().shapes().back()};
    EXPECT_EQ(centreOf(added), QPointF(10, 50));
}

TEST_F(ContourBankInsertionTest, DropOnAnotherPlateauActivatesIt) {
    const PlateauPtr first = controller().activePlateau();
    const PlateauPtr second = controller().addPlateau(QSizeF(200, 200), std::nullopt, 10);
    ASSERT_TRUE(second);
    // With the first plateau active, the switch checked below has to come from the drop.
    controller().activatePlateau(first);
    // A point 50 mm into the second plateau, seen from the first.
    const QPointF inSecond = second->offset - first->offset + QPointF(50, 60);
    bank().insertContourBankEntryFromDrop(entryOf({rectMap("a", {0, 0})}), px(inSecond));
    EXPECT_EQ(controller().activePlateau(), second);
    ASSERT_EQ(second->shapes.size(), 1u);
    // Shapes are stored relative to their own plateau, so the offsets used to aim the drop no
    // longer appear here.
    EXPECT_EQ(second->shapes[0]->worldBounds().center(), QPointF(50, 60));
    EXPECT_TRUE(first->shapes.empty());
}

TEST_F(ContourBankInsertionTest, FlatEntryKeepsItsStoredPlace) {
    auto flat =
        PathItem::fromWorldPoints("p", {QPointF(5, 7), QPointF(15, 7), QPointF(25, 7)}, false);
    // The path has a width of 20 and no height. The target lies far from (5, 7), so a shape that
    // was moved there would fail the check.
    bank().insertContourBankEntry(entryOf({serializeShape(*flat)}), QPointF(200, 200));
    ASSERT_FALSE(controller().shapes().empty());
    EXPECT_EQ(controller().shapes().back()->worldBounds().topLeft(), QPointF(5, 7));
}

TEST_F(ContourBankInsertionTest, UnreadableShapesAreReported) {
    const std::size_t before = controller().shapes().size();
    // One map has an unknown type and the other no type at all. Neither gives a shape, so nothing
    // is left to insert and the user is told.
    bank().insertContourBankEntryAtCenter(entryOf({Json{{"type", "hexagon"}}, Json::object()}));
    EXPECT_EQ(controller().shapes().size(), before);
    EXPECT_EQ(page->snackBar()->currentMessage(),
              QStringLiteral("Ce trace ne contient aucun contour valide."));
}

TEST_F(ContourBankInsertionTest, NothingHappensWithoutAnActivePlateau) {
    controller().view.activePlateauId.reset();
    bank().insertContourBankEntryAtCenter(entryOf({rectMap("a", {0, 0})}));
    // No message at all, neither success nor error: the command ends silently here.
    EXPECT_TRUE(page->snackBar()->currentMessage().isEmpty());
}

}  // namespace
}  // namespace quarv
