/*
 * Drives the edit tab through its widgets and checks what reaches the shapes, the undo history and
 * the page's callbacks. A test adds shapes to a page, the last one added being the selected one,
 * finds a field by its French label, types into it and submits; the number is then taken, brought
 * into a range or refused. The `adjust` hook overrides the inputs the tab is shown from and takes
 * effect when the page is next refreshed or its selection changes. Fields come and go with the
 * selection, so they are looked up again after changes that may replace them. The last two tests
 * show the panel in an active window, since they are about a field losing the focus.
 */
#include "ui/side_panel/edit_tab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "ui/side_panel/machining_tab.h"
#include "ui/side_panel/side_panel_test_page.h"
#include "utils/math.h"

namespace quarv {
namespace {

using testing::checkBox;
using testing::hasText;
using testing::numberField;
using testing::pushButton;
using testing::textField;
using testing::typeAndSubmit;

// The position is the centre: the rectangle covers 0 to 80 in x and 30 to 70 in y. The tests below
// count on these numbers, such as a contour tab at (80, 50) lying on the middle of its right edge.
std::shared_ptr<RectItem> makeRect(const QString& id = "rect_0001") {
    return std::make_shared<RectItem>(id, QPointF(40, 50), 80, 40);
}

// A closed triangle, so its point indexes run from 0 to 2.
std::shared_ptr<PathItem> makePath(const QString& id) {
    return PathItem::fromWorldPoints(id, {{0, 0}, {10, 0}, {10, 10}}, true);
}

// Each test gets a page of its own, so selection, history, callbacks and `adjust` do not carry
// over from one to the next.
class EditTabTest : public ::testing::Test {
  protected:
    QWidget* tab() const { return page.panel.editTab(); }
    testing::InspectorTestPage page;
};

TEST_F(EditTabTest, TypedWidthAppliesAsOneUndoStepAndUndoRestoresIt) {
    page.add(makeRect());
    // Drops the step that adding the shape may have left, so that the counts below are those of
    // the typed edits alone.
    page.history.resetHistory();
    InspectorNumberField* width = numberField(tab(), "Largeur (mm)");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->lineEdit()->text(), "80.00");

    // A decimal comma is read like a point, and the field then shows the stored value in its own
    // format, with two decimals and a point.
    typeAndSubmit(width, "12,5");
    auto rect = std::static_pointer_cast<RectItem>(page.shapeById("rect_0001"));
    EXPECT_EQ(rect->widthMm, 12.5);
    EXPECT_EQ(width->lineEdit()->text(), "12.50");
    EXPECT_EQ(page.history.undoSnapshots().size(), 1u);

    typeAndSubmit(numberField(tab(), "Hauteur (mm)"), "-7");
    EXPECT_EQ(rect->heightMm, -7) << "rectangle sizes take the typed value without a range";
    EXPECT_EQ(page.history.undoSnapshots().size(), 2u);

    page.history.undo();
    page.history.undo();
    // The shape is fetched again because undo may put another object in the document than the one
    // edited; the old pointer would not show what was restored.
    rect = std::static_pointer_cast<RectItem>(page.shapeById("rect_0001"));
    EXPECT_EQ(rect->widthMm, 80);
    EXPECT_EQ(rect->heightMm, 40);
}

// Unlike the label sizes and text heights further down, which are brought into their range, a
// number past this bound of 1e7 mm is refused outright: the shape keeps its values and no undo
// step is made.
TEST_F(EditTabTest, PlacesAndSizesBeyondTenKilometresAreRefused) {
    auto rect = makeRect();
    page.add(rect);
    page.history.resetHistory();
    struct Case {
        const char* label;
        const char* typed;
    };
    // A place within the bound is refused too when it takes the outline past
    // it: the rectangle is 80 x 40 mm.
    const Case cases[] = {{"X (mm)", "1e308"},           {"Y (mm)", "-10000001"},
                          {"X (mm)", "10000000"},        {"Y (mm)", "-9999990"},
                          {"Largeur (mm)", "300000000"}, {"Hauteur (mm)", "2e7"},
                          {"Rayon coin (mm)", "1e9"}};
    for (const Case& c : cases) {
        typeAndSubmit(numberField(tab(), c.label), c.typed);
        EXPECT_EQ(rect->position, QPointF(40, 50)) << c.label;
        EXPECT_EQ(rect->widthMm, 80) << c.label;
        EXPECT_EQ(rect->heightMm, 40) << c.label;
        EXPECT_EQ(rect->cornerRadiusMm, 0) << c.label;
    }
    EXPECT_TRUE(page.history.undoSnapshots().empty());
    // Ten kilometres itself is taken.
    typeAndSubmit(numberField(tab(), "Largeur (mm)"), "10000000");
    // This width passes because the bound is on the outline's place as well as its size: centred
    // at x = 40, the rectangle ends near 5000040, well within it.
    EXPECT_EQ(rect->widthMm, 1e7);
}

// The typed angle is stored within [0, 360): 370 becomes 10 and -90 becomes 270. The turn applied
// to the contour tabs is the short one, so going from 350 to 10 is +20 degrees rather than -340.
TEST_F(EditTabTest, RotationTakesTheShortWayToTheNormalisedAngle) {
    struct Case {
        double start;
        const char* typed;
        double expected;
    };
    const Case cases[] = {{0, "370", 10}, {10, "350", 350}, {0, "-90", 270}, {350, "10", 10}};
    for (const Case& c : cases) {
        // The typed text makes the id unique for each case, which also lets the last shape be
        // found as rect_10 after the loop.
        auto rect = makeRect(QStringLiteral("rect_%1").arg(c.typed));
        rect->rotationDeg = c.start;
        rect->machining.contourTabsMm = {QPointF(80, 50)};
        page.add(rect);
        typeAndSubmit(numberField(tab(), "Rotation (deg)"), c.typed);
        EXPECT_NEAR(rect->rotationDeg, c.expected, 1e-9) << c.typed;
    }
    // The tab of the last case turned with it by +20 degrees about (40, 50).
    auto last = page.shapeById("rect_10");
    // The tab starts 40 mm to the right of the centre, so after 20 degrees its x is 40 + 40 cos
    // 20°, about 77.59.
    EXPECT_NEAR(last->machining.contourTabsMm[0].x(), 40 + 40 * std::cos(20 * M_PI / 180), 1e-9);
}

// An angle has no range: any number is turned into [0, 360), however large.
TEST_F(EditTabTest, RotationTakesAnyAngle) {
    auto rect = makeRect();
    page.add(rect);
    for (const char* typed : {"1e308", "-1e300", "720.5"}) {
        typeAndSubmit(numberField(tab(), "Rotation (deg)"), typed);
        InspectorNumberField* field = numberField(tab(), "Rotation (deg)");
        // Even 1e308, which a place field refuses, must leave no refusal on the angle field.
        EXPECT_TRUE(field->refusal().isEmpty()) << typed << " " << field->refusal().toStdString();
        EXPECT_NEAR(rect->rotationDeg, normalizeDegrees(QString(typed).toDouble()), 1e-9) << typed;
    }
    // The loop compares with normalizeDegrees itself; this checks its last case against a number
    // worked out by hand, 720.5 - 2 x 360 = 0.5.
    EXPECT_NEAR(rect->rotationDeg, 0.5, 1e-9);
}

// Spaces around a name are dropped, and a name of spaces only falls back to the shape's id, so
// that a shape is not left without a name. The text of a text shape, tested below, keeps its
// spaces.
TEST_F(EditTabTest, NameIsTrimmedAndABlankNameBecomesTheId) {
    auto rect = makeRect();
    page.add(rect);
    typeAndSubmit(textField(tab(), "Nom"), "  Poche  ");
    EXPECT_EQ(rect->name, "Poche");
    InspectorTextField* name = textField(tab(), "Nom");
    name->lineEdit()->clear();
    typeAndSubmit(name, "   ");
    EXPECT_EQ(rect->name, "rect_0001");
    EXPECT_TRUE(hasText(tab(), "ID: rect_0001"));
}

// The move is the difference between the typed and the old centre, here 100 - 40 = 60, and the
// tabs, held in world coordinates, must shift by as much: 80 becomes 140. Otherwise they would
// stay behind, off the contour.
TEST_F(EditTabTest, TypingXMovesTheShapeWithItsContourTabs) {
    auto rect = makeRect();
    rect->machining.contourTabsMm = {QPointF(80, 50)};
    page.add(rect);
    typeAndSubmit(numberField(tab(), "X (mm)"), "100");
    EXPECT_EQ(rect->position, QPointF(100, 50));
    EXPECT_EQ(rect->machining.contourTabsMm[0], QPointF(140, 50));
}

// The readers capture the shapes by reference and run after each submit, so they see what was
// stored and not what the field shows. The three shapes are added one after the other because the
// tab shows the selected one, and a label such as "Hauteur (mm)" means another field, with other
// rules, on a rectangle than on a text.
TEST_F(EditTabTest, ClampedValuesAreStoredWithinTheirRanges) {
    struct Case {
        const char* label;
        const char* typed;
        std::function<double()> read;
        double expected;
    };
    auto rect = makeRect();
    auto text = std::make_shared<TextItem>("text_0001", QPointF(10, 10), "Quarv", 10);
    auto line = std::make_shared<LineItem>("line_0001", QPointF(10, 10), 100, true);
    const Case rectCases[] = {
        {"Taille texte nom (mm)", "100", [&] { return rect->nameLabelTextSizeMm; }, 40},
        {"Taille texte nom (mm)", "1", [&] { return rect->nameLabelTextSizeMm; }, 2},
        {"Taille texte profondeur (mm)", "41", [&] { return rect->depthLabelTextSizeMm; }, 40},
        {"Taille texte profondeur (mm)", "1e8", [&] { return rect->depthLabelTextSizeMm; }, 40},
    };
    page.add(rect);
    for (const Case& c : rectCases) {
        typeAndSubmit(numberField(tab(), c.label), c.typed);
        EXPECT_EQ(c.read(), c.expected) << c.label << " " << c.typed;
        // The field says the number was brought into its range, and which.
        EXPECT_EQ(numberField(tab(), c.label)->note(), "Valeur ramenee dans l'intervalle: 2 .. 40")
            << c.label << " " << c.typed;
    }
    const Case textCases[] = {
        {"Hauteur (mm)", "0", [&] { return text->heightMm; }, 1},
        {"Hauteur (mm)", "20000", [&] { return text->heightMm; }, 10000},
    };
    page.add(text);
    for (const Case& c : textCases) {
        typeAndSubmit(numberField(tab(), c.label), c.typed);
        EXPECT_EQ(c.read(), c.expected) << c.label << " " << c.typed;
    }
    // A length loses its sign before the lower bound of 0.5 applies: -30 gives 30 and 0.1 gives
    // 0.5. The line is locked from its creation, and typing a length changes it without releasing
    // the lock.
    const Case lineCases[] = {
        {"Longueur (mm)", "-30", [&] { return line->lengthMm(); }, 30},
        {"Longueur (mm)", "0,1", [&] { return line->lengthMm(); }, 0.5},
    };
    page.add(line);
    for (const Case& c : lineCases) {
        typeAndSubmit(numberField(tab(), c.label), c.typed);
        EXPECT_NEAR(c.read(), c.expected, 1e-9) << c.label << " " << c.typed << " while locked";
    }
    EXPECT_TRUE(line->lengthLocked);
    EXPECT_TRUE(hasText(tab(), "Longueur verrouillee"));
}

// The point tools are greyed until point editing is on, and the corner radius field exists only
// while a valid point is picked. The mode and the pick are page state, not the path's, so they
// come in through `adjust`.
TEST_F(EditTabTest, PathPointToolsNeedPointEditingAndTheCornerRadiusFollowsThePick) {
    auto path = makePath("path_0001");
    page.add(path);
    EXPECT_TRUE(hasText(tab(), "Points: 3"));
    EXPECT_FALSE(checkBox(tab(), "Ajouter un trait (2 points)")->isEnabled());
    EXPECT_FALSE(checkBox(tab(), "Fusionner 2 points")->isEnabled());
    EXPECT_EQ(numberField(tab(), "Rayon angle (mm)"), nullptr);

    bool editing = false;
    page.commands.onPathPointEditingChanged = [&](bool on) { editing = on; };
    page.commands.onSegmentLinkModeChanged = [](bool) {};
    page.commands.onPointMergeModeChanged = [](bool) {};
    // The index counts from 0 while the label counts from 1: index 1 is shown as #2 and is the
    // corner whose radius is changed below.
    page.adjust = [](InspectorInputs& in) {
        in.editPathPointsMode = true;
        in.selectedPointIndex = 1;
    };
    page.doc.controller.refresh();
    EXPECT_TRUE(checkBox(tab(), "Ajouter un trait (2 points)")->isEnabled());
    EXPECT_TRUE(hasText(tab(), "Point selectionne: #2"));
    // A negative radius is brought to 0, not turned into its absolute value as a line's length is.
    typeAndSubmit(numberField(tab(), "Rayon angle (mm)"), "-4");
    EXPECT_EQ(path->cornerRadiiMm()[1], 0);
    typeAndSubmit(numberField(tab(), "Rayon angle (mm)"), "2,5");
    EXPECT_EQ(path->cornerRadiiMm()[1], 2.5);
    QTest::mouseClick(checkBox(tab(), "Editer points sur canevas"), Qt::LeftButton);
    EXPECT_FALSE(editing);

    // The path has three points, so index 3 is one past the last. A pick can outlive the points it
    // was made on, and must then show no field rather than read outside the radii.
    page.adjust = [](InspectorInputs& in) { in.selectedPointIndex = 3; };
    page.doc.controller.refresh();
    EXPECT_EQ(numberField(tab(), "Rayon angle (mm)"), nullptr) << "index outside the points";
}

// The tangent limit has a meaning only with Bezier interpolation, so its box appears when that is
// switched on. The simplification section must be the same widget after a refresh: its open state
// lives in the widget and would be lost if the tab were rebuilt.
TEST_F(EditTabTest, PathSwitchesAndSimplificationSection) {
    auto path = makePath("path_0001");
    page.add(path);
    QCheckBox* closed = checkBox(tab(), "Ferme");
    ASSERT_NE(closed, nullptr);
    QTest::mouseClick(closed, Qt::LeftButton);
    EXPECT_FALSE(path->closed());
    EXPECT_EQ(checkBox(tab(), "Limiter tangentes Bezier"), nullptr);
    QTest::mouseClick(checkBox(tab(), "Interpolation spline Bezier"), Qt::LeftButton);
    EXPECT_TRUE(path->useBezierInterpolation);
    ASSERT_NE(checkBox(tab(), "Limiter tangentes Bezier"), nullptr);

    auto* simplification = tab()->findChild<InspectorCollapsible*>();
    ASSERT_NE(simplification, nullptr);
    EXPECT_FALSE(simplification->isOpen());
    QTest::mouseClick(simplification->header(), Qt::LeftButton);
    page.doc.controller.refresh();
    EXPECT_EQ(tab()->findChild<InspectorCollapsible*>(), simplification);
    EXPECT_TRUE(simplification->isOpen()) << "open state survives updates";
    EXPECT_FALSE(pushButton(tab(), "Supprimer la simplification")->isEnabled());
}

// For a single text the tab leads with the text fields and moves the common ones, name and delete
// among them, into a section closed at first. They exist while it is closed, so lookups by label
// find them, and isAncestorOf tells where they sit.
TEST_F(EditTabTest, OneTextShowsTheTextTabWithItsShapeFieldsInTheAdvancedSection) {
    auto text = std::make_shared<TextItem>("text_0001", QPointF(10, 10), "Quarv", 10);
    page.add(text);
    InspectorTextField* field = textField(tab(), "Texte");
    ASSERT_NE(field, nullptr);
    typeAndSubmit(field, "Bonjour ");
    EXPECT_EQ(text->text, "Bonjour ") << "the text is taken unchanged";
    testing::chooseItem(testing::comboField(tab(), "Police vectorielle"), "Roboto Bold");
    EXPECT_EQ(text->fontFamily, TextVectorFont::robotoBold);
    QTest::mouseClick(checkBox(tab(), "Italique"), Qt::LeftButton);
    EXPECT_TRUE(text->italic);

    auto* advanced = tab()->findChild<InspectorCollapsible*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_FALSE(advanced->isOpen());
    InspectorTextField* name = textField(tab(), "Nom");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(advanced->isAncestorOf(name));
    EXPECT_TRUE(advanced->isAncestorOf(pushButton(tab(), "Supprimer")));

    // Index 1 is the edit tab. Being sent to it by the inputs opens the section, so that a step
    // pointing at one of the common fields does not point at something hidden.
    page.adjust = [](InspectorInputs& in) { in.inspectorTabIndex = 1; };
    page.doc.controller.refresh();
    advanced = tab()->findChild<InspectorCollapsible*>();
    EXPECT_TRUE(advanced->isOpen()) << "a guided step on the edit tab opens it";
}

// Adding the second rectangle leaves it alone selected, hence no block at first. The group's id
// and member count come from the inputs, while the count of selected shapes follows the selection;
// a command whose callback is not set stays visible but disabled.
TEST_F(EditTabTest, GroupBlockAppearsForSeveralShapesOrAGroupedOne) {
    auto a = makeRect("rect_a");
    auto b = makeRect("rect_b");
    page.add(a);
    page.add(b);
    EXPECT_FALSE(hasText(tab(), "Groupes de contours")) << "one shape without a group";

    page.adjust = [](InspectorInputs& in) {
        in.selectedContourGroupId = "grp_1";
        in.selectedContourGroupMemberCount = 2;
    };
    page.selectOnly({a, b});
    EXPECT_TRUE(hasText(tab(), "Groupes de contours"));
    EXPECT_TRUE(hasText(tab(), "Groupe actif: grp_1 (2 contours)"));
    EXPECT_TRUE(hasText(tab(), "Formes selectionnees: 2"));
    EXPECT_FALSE(pushButton(tab(), "Creer groupe")->isEnabled()) << "no create callback";
}

// The joining and merging blocks depend on the counts in the inputs, not on the selection itself:
// at the end both paths are still selected, yet the blocks go once the joinable count is 1.
TEST_F(EditTabTest, MultiSelectionCommandsFollowTheirCounts) {
    auto a = makePath("path_a");
    auto b = makePath("path_b");
    page.add(a);
    page.add(b);
    std::vector<double> distances;
    std::vector<double> tolerances;
    page.commands.onContourJoinToleranceChanged = [&](double v) { tolerances.push_back(v); };
    page.commands.onAutoMergeDistanceChanged = [&](double v) { distances.push_back(v); };
    page.adjust = [](InspectorInputs& in) {
        in.joinableEntityCount = 2;
        in.selectedPathCount = 2;
        in.contourJoinToleranceMm = 0.1;
    };
    page.selectOnly({a, b});
    EXPECT_TRUE(hasText(tab(), "Tolerance liaison: 0.10 mm"));
    EXPECT_FALSE(pushButton(tab(), "Reunir les entites")->isEnabled());
    EXPECT_FALSE(hasText(tab(), "Ajuster"));
    typeAndSubmit(numberField(tab(), "Distance max fusion (mm)"), "0,01");
    EXPECT_EQ(numberField(tab(), "Distance max fusion (mm)")->note(),
              "Valeur ramenee dans l'intervalle: 0.05 .. 1000");
    typeAndSubmit(numberField(tab(), "Distance max fusion (mm)"), "5000");
    // The callback gets the numbers already brought into 0.05 .. 1000, one call for each submit.
    EXPECT_EQ(distances, (std::vector<double>{0.05, 1000}));
    EXPECT_EQ(numberField(tab(), "Distance max fusion (mm)")->lineEdit()->text(), "1000.00");
    auto* slider = tab()->findChild<InspectorSlider*>();
    ASSERT_NE(slider, nullptr);
    // A slider step is a hundredth of a millimetre, so 25 gives 0.25. The single recorded call
    // also shows that displaying the initial 0.10 did not report a change.
    slider->slider()->setValue(25);
    ASSERT_EQ(tolerances.size(), 1u);
    EXPECT_NEAR(tolerances[0], 0.25, 1e-12);

    page.adjust = [](InspectorInputs& in) { in.joinableEntityCount = 1; };
    page.doc.controller.refresh();
    EXPECT_FALSE(hasText(tab(), "Reunir en un contour"));
    EXPECT_FALSE(hasText(tab(), "Fusion auto des points"));
}

// The distance's size is taken within 0.01 .. 10000; a number changed on
// the way (its sign dropped, or brought to a bound) is marked as such and
// the field shows what was taken.
TEST_F(EditTabTest, OffsetBlockPassesTheAbsoluteClampedDistanceAndMarksAChange) {
    // Without an offset callback the block is absent, so setting one and refreshing makes it
    // appear. With the inward callback null, its button is shown but disabled.
    page.add(makeRect());
    EXPECT_FALSE(hasText(tab(), "Offset de contour"));
    std::vector<double> distances;
    int outward = 0;
    page.commands.onOffsetOutward = [&] { ++outward; };
    page.commands.onOffsetInward = nullptr;
    page.commands.onContourOffsetDistanceChanged = [&](double v) { distances.push_back(v); };
    page.doc.controller.refresh();
    struct Case {
        const char* typed;
        double taken;
        const char* shown;
        bool marked;
    };
    // Dropping a sign counts as a change even when the size is in range: -5 is taken as 5,
    // rewritten and marked. A number taken as it is, 7,5, keeps its typed form, comma included.
    for (const Case& c : {Case{"-5", 5, "5.00", true}, Case{"0", 0.01, "0.01", true},
                          Case{"1e8", 10000, "10000.00", true}, Case{"7,5", 7.5, "7,5", false}}) {
        InspectorNumberField* field = numberField(tab(), "Distance offset (mm)");
        typeAndSubmit(field, c.typed);
        EXPECT_EQ(distances.back(), c.taken) << c.typed;
        EXPECT_EQ(field->lineEdit()->text(), c.shown) << c.typed;
        EXPECT_EQ(field->note(),
                  c.marked ? "Valeur ramenee dans l'intervalle: 0.01 .. 10000" : QString())
            << c.typed;
    }
    EXPECT_FALSE(pushButton(tab(), "« Offset -")->isEnabled());
    QTest::mouseClick(pushButton(tab(), "Offset + »"), Qt::LeftButton);
    EXPECT_EQ(outward, 1);
}

// The size is rounded to one decimal for display, 120.25 showing as 120.3. The slider works in
// percent and the shape stores a fraction, so 80 becomes 0.8 and the label follows.
TEST_F(EditTabTest, WatermarkShowsSizeAndOpacity) {
    auto mark = std::make_shared<WatermarkItem>(QByteArray(), "watermark_0001", QSizeF(100, 50),
                                                QPointF(50, 50), 120.25, 60, 0.5);
    page.add(mark);
    EXPECT_TRUE(hasText(tab(), "Taille: 120.3 x 60.0 mm"));
    EXPECT_TRUE(hasText(tab(), "Opacite: 50%"));
    tab()->findChild<InspectorSlider*>()->slider()->setValue(80);
    EXPECT_DOUBLE_EQ(mark->opacity, 0.8);
    EXPECT_TRUE(hasText(tab(), "Opacite: 80%"));
}

// The hint and the shape fields exclude each other, both before anything is selected and after the
// selection is emptied.
TEST_F(EditTabTest, NothingSelectedShowsTheHint) {
    EXPECT_TRUE(hasText(tab(), "Selectionnez une forme pour modifier ses proprietes."));
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 5);
    page.add(circle);
    typeAndSubmit(numberField(tab(), "Rayon (mm)"), "7,5");
    EXPECT_EQ(circle->radiusMm, 7.5);
    page.selectOnly({});
    EXPECT_TRUE(hasText(tab(), "Selectionnez une forme pour modifier ses proprietes."));
    EXPECT_EQ(numberField(tab(), "Rayon (mm)"), nullptr);
}

}  // namespace
}  // namespace quarv

namespace quarv {
namespace {

// Text that was typed but not submitted belongs to the shape shown at that time. When the
// selection moves to the circle, the width field goes away with 55 still in it; applying it then
// would change a shape the user has left.
TEST(EditTabFocus, TextTypedForAShapeThatIsNoLongerShownIsDropped) {
    testing::InspectorTestPage page;
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(40, 50), 80, 40);
    auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(0, 0), 5);
    page.add(circle);
    page.add(rect);
    page.panel.tabs()->setCurrentIndex(1);
    page.panel.show();
    // The order matters: the panel must be shown and active before a field can really take the
    // focus, and without the focus there would be no loss of it to test.
    QApplication::setActiveWindow(&page.panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.panel));
    InspectorNumberField* width = testing::numberField(page.panel.editTab(), "Largeur (mm)");
    width->lineEdit()->setFocus();
    width->lineEdit()->selectAll();
    QTest::keyClicks(width->lineEdit(), "55");

    page.selectOnly({circle});
    // Lets posted events run, so that a late submit caused by the loss of focus would show in the
    // checks.
    QApplication::processEvents();
    EXPECT_EQ(rect->widthMm, 80);
    EXPECT_EQ(testing::numberField(page.panel.editTab(), "Largeur (mm)"), nullptr);
    EXPECT_NE(testing::numberField(page.panel.editTab(), "Rayon (mm)"), nullptr);
}

// The same rule on the machining tab, index 2, when the selection is emptied instead of moved to
// another shape: neither the depth nor the undo history may change.
TEST(EditTabFocus, HidingTheFocusedFieldAppliesNothing) {
    testing::InspectorTestPage page;
    auto rect = std::make_shared<RectItem>("rect_0001", QPointF(40, 50), 80, 40);
    page.add(rect);
    page.panel.tabs()->setCurrentIndex(2);
    page.panel.show();
    QApplication::setActiveWindow(&page.panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.panel));
    const double depthBefore = rect->machining.depthMm;
    // If the depth were 4 already, applying the typed 4 would leave no trace and the test would
    // prove nothing.
    ASSERT_NE(depthBefore, 4);
    // Adding the shape may itself have left undo steps, so the count is compared with this one and
    // not with zero.
    const std::size_t stepsBefore = page.history.undoSnapshots().size();
    InspectorNumberField* depth =
        testing::numberField(page.panel.machiningTab(), "Profondeur (mm)");
    depth->lineEdit()->setFocus();
    depth->lineEdit()->selectAll();
    QTest::keyClicks(depth->lineEdit(), "4");

    // Clearing the selection hides the focused field's scroll area: the
    // field loses the focus without being submitted.
    page.selectOnly({});
    QApplication::processEvents();
    EXPECT_EQ(rect->machining.depthMm, depthBefore);
    EXPECT_EQ(page.history.undoSnapshots().size(), stepsBefore);
    EXPECT_EQ(testing::numberField(page.panel.machiningTab(), "Profondeur (mm)"), nullptr);
}

}  // namespace
}  // namespace quarv
