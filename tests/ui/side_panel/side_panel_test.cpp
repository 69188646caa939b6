/*
 * Drives InspectorPanel through its own widgets and checks what reaches the commands and what the
 * panel then shows. Some tests feed a bare panel by hand with setInputs, so nothing changes until
 * the test passes new inputs. The others use InspectorTestPage, where an edit goes to a real
 * controller whose notification hands fresh inputs back to the same panel. Widgets are looked up
 * by their visible text, so a changed label or language makes a lookup return null.
 */
#include "ui/side_panel/side_panel.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "ui/side_panel/canvas_tab.h"
#include "ui/side_panel/machining_tab.h"
#include "ui/side_panel/side_panel_test_page.h"

namespace quarv {
namespace {

using testing::checkBox;
using testing::hasText;
using testing::numberField;
using testing::pushButton;
using testing::typeAndSubmit;

// No commands, active plateau or language are set here; tests add what they need. The two sides
// differ, so a swapped width and height would show in the results.
InspectorInputs canvasInputs() {
    InspectorInputs in;
    in.workAreaMm = QSizeF(420, 650);
    in.plateThicknessMm = 18;
    in.gridStepMm = 10;
    return in;
}

// The command takes the whole size, so the panel must fill in the side that was not typed from its
// inputs. The inputs are never refreshed here: after "12,5" gives 12.5 x 650, typing "1e3" still
// pairs with the old width and gives 420 x 1000.
TEST(InspectorPanelCanvasTab, WorkAreaFieldsPassTheTypedSideWithTheOther) {
    InspectorPanel panel;
    std::vector<QSizeF> areas;
    testing::FakeInspectorCommands commands;
    commands.onWorkAreaChanged = [&](QSizeF size) { areas.push_back(size); };
    InspectorInputs in = canvasInputs();
    in.commands = &commands;
    panel.setInputs(in);

    typeAndSubmit(numberField(&panel, "Largeur zone de travail (mm)"), "12,5");
    typeAndSubmit(numberField(&panel, "Hauteur zone de travail (mm)"), "1e3");
    typeAndSubmit(numberField(&panel, "Hauteur zone de travail (mm)"), "abc");
    // Two entries for three submissions: "abc" is not a number and must not reach the command.
    EXPECT_EQ(areas, (std::vector<QSizeF>{QSizeF(12.5, 650), QSizeF(420, 1000)}));
}

// Follows an edit all the way round: 500 is typed, the controller keeps 200, its notification
// rebuilds the inputs, and the field shows 200.00 instead of the typed text.
TEST(InspectorPanelCanvasTab, EditsGoThroughTheControllerAndShowItsClamp) {
    testing::InspectorTestPage page;
    InspectorNumberField* grid = numberField(&page.panel, "Pas de grille (mm)");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->lineEdit()->text(), "10.00");
    typeAndSubmit(grid, "500");
    EXPECT_EQ(page.doc.controller.view.gridStepMm, 200);
    // The same pointer must come back. A field rebuilt during its own edit would lose focus and
    // leave the pointers held by this test dangling.
    EXPECT_EQ(numberField(&page.panel, "Pas de grille (mm)"), grid) << "updated, not rebuilt";
    EXPECT_EQ(grid->lineEdit()->text(), "200.00");

    QCheckBox* showGrid = checkBox(&page.panel, "Afficher la grille");
    ASSERT_NE(showGrid, nullptr);
    QTest::mouseClick(showGrid, Qt::LeftButton);
    EXPECT_FALSE(page.doc.controller.view.showGrid);
    EXPECT_FALSE(showGrid->isChecked());
}

// A canvas value beyond its range is taken at the bound, and the field says
// so, as the machining fields do.
TEST(InspectorPanelCanvasTab, ValuesBroughtToTheirBoundAreMarked) {
    testing::InspectorTestPage page;
    // One row is one submission. The value column is a plain function pointer, which the lambdas
    // convert to because they capture nothing; an empty note means the number is within range and
    // taken as typed.
    const struct {
        const char* label;
        const char* typed;
        double (*value)(const EditorController&);
        double kept;
        const char* note;
    } cases[] = {
        {"Largeur zone de travail (mm)", "150000",
         [](const EditorController& c) { return c.workAreaMm().width(); }, 100000,
         "Valeur ramenee dans l'intervalle: 1 .. 100000"},
        {"Hauteur zone de travail (mm)", "0,5",
         [](const EditorController& c) { return c.workAreaMm().height(); }, 1,
         "Valeur ramenee dans l'intervalle: 1 .. 100000"},
        {"Epaisseur plateau (mm)", "50000",
         [](const EditorController& c) { return c.plateThicknessMm(); }, 10000,
         "Valeur ramenee dans l'intervalle: 0.1 .. 10000"},
        {"Pas de grille (mm)", "5000", [](const EditorController& c) { return c.view.gridStepMm; },
         200, "Valeur ramenee dans l'intervalle: 1 .. 200"},
        {"Pas de grille (mm)", "50", [](const EditorController& c) { return c.view.gridStepMm; },
         50, ""},
    };
    // The rows share one page, so their order matters: the grid step is first held at 200 with a
    // note, then 50 is accepted in the same field and the earlier note must be gone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.typed);
        InspectorNumberField* field = numberField(&page.panel, c.label);
        ASSERT_NE(field, nullptr);
        typeAndSubmit(field, c.typed);
        EXPECT_EQ(c.value(page.doc.controller), c.kept);
        EXPECT_EQ(field->note(), QString::fromUtf8(c.note));
        // A number held at its bound still counts as accepted, so the refusal stays empty even
        // where a note is shown.
        EXPECT_EQ(field->refusal(), QString());
    }
}

// The name of the active plateau decides whether the foam buttons exist, and the callbacks decide
// whether they are enabled. Only onFoamSetup is given, so its button works while the outline
// button is present but disabled.
TEST(InspectorPanelCanvasTab, PlateauBlockOnlyWithAnActivePlateauAndAbsentCallbacksDisable) {
    InspectorPanel panel;
    InspectorInputs in = canvasInputs();
    panel.setInputs(in);
    EXPECT_EQ(pushButton(&panel, "Modifier la mousse"), nullptr);
    EXPECT_EQ(pushButton(&panel, "Éditer la forme de la mousse"), nullptr);

    int foamSetups = 0;
    // Language, plateau and commands change in one update of a panel that is already built, so
    // setInputs has to relabel existing fields as well as add the block.
    in.isEnglish = true;
    in.activePlateauName = "Plateau 1";
    testing::FakeInspectorCommands commands;
    commands.onFoamSetup = [&] { ++foamSetups; };
    in.commands = &commands;
    panel.setInputs(in);
    EXPECT_TRUE(hasText(&panel, "Plateau 1"));
    QPushButton* foam = pushButton(&panel, "Modifier la mousse");
    QPushButton* outline = pushButton(&panel, "Éditer la forme de la mousse");
    ASSERT_NE(foam, nullptr) << "French in both languages";
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(foam->isEnabled());
    EXPECT_FALSE(outline->isEnabled());
    QTest::mouseClick(foam, Qt::LeftButton);
    EXPECT_EQ(foamSetups, 1);
    EXPECT_EQ(numberField(&panel, "Plate thickness (mm)")->lineEdit()->isEnabled(), false)
        << "no thickness callback given";
}

// Colours are ARGB with alpha in the top byte, so the transparent preset is the value 0. Zero must
// be treated as a real colour, shown as #00000000 and highlighted, not as a missing one.
TEST(InspectorPanelCanvasTab, TransparentPresetShowsAndHighlights) {
    testing::InspectorTestPage page;
    // This is the colour of preset 9, so that button starts out highlighted and the later check
    // proves that the highlight moved.
    page.doc.controller.setContourFillColor(0xFF22C55E);
    auto* editor = page.panel.findChild<InspectorColorEditor*>();
    ASSERT_NE(editor, nullptr);
    auto* section = page.panel.canvasTab()->findChild<InspectorCollapsible*>();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->isOpen()) << "closed at first";
    // The section is still closed and the page was never shown; QTest delivers the click straight
    // to the button, so neither matters.
    QTest::mouseClick(editor->presetButtons()[0], Qt::LeftButton);
    EXPECT_EQ(page.doc.controller.document.contourFillColor, 0u);
    EXPECT_EQ(editor->hexLabel()->text(), "#00000000");
    EXPECT_EQ(editor->hexField()->lineEdit()->text(), "#00000000");
    EXPECT_TRUE(editor->presetButtons()[0]->property("current").toBool());
    EXPECT_FALSE(editor->presetButtons()[9]->property("current").toBool());

    // Eight digits carry their own alpha: 80 is the alpha byte and FF0000 the red, with no prefix
    // needed.
    testing::typeAndSubmit(editor->hexField(), "80FF0000");
    EXPECT_EQ(page.doc.controller.document.contourFillColor, 0x80FF0000u);
}

// A forced index acts when it differs from the one in the previous inputs, not on each update.
// Otherwise any refresh would pull the user back to the forced tab.
TEST(InspectorPanelTabs, ForcedTabOpensAndUserChoiceSurvivesOtherwise) {
    InspectorPanel panel;
    InspectorInputs in = canvasInputs();
    in.isEnglish = true;
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 0);
    // The names pin the tab order that the numeric indexes below rely on, such as 2 for Machining.
    const QStringList names{panel.tabs()->tabText(0), panel.tabs()->tabText(1),
                            panel.tabs()->tabText(2), panel.tabs()->tabText(3)};
    EXPECT_EQ(names, (QStringList{"Canvas", "Edit", "Machining", "Sequence"}));

    panel.tabs()->setCurrentIndex(3);
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 3) << "the user's choice survives updates";

    in.inspectorTabIndex = 2;
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 2);
    panel.tabs()->setCurrentIndex(1);
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 1) << "the same forced tab does not reset";

    // With four tabs the last index is 3, so 9 opens the Sequence tab.
    in.inspectorTabIndex = 9;
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 3) << "clamped";

    // Going from a forced tab to none returns to tab 0, whereas staying without one, as at the
    // start of this test, leaves the current tab alone.
    in.inspectorTabIndex.reset();
    panel.setInputs(in);
    EXPECT_EQ(panel.tabs()->currentIndex(), 0) << "back on the canvas tab after the tutorial";
}

// Checks both halves of the guided keys: which control carries a key, and which rectangle is
// reported for it. A carrier can exist without a rectangle, as the origin tile does while its tab
// is hidden.
TEST(InspectorPanelTabs, GuidedKeysMarkTheirControls) {
    InspectorPanel panel;
    const GuidedTutorialKeys keys;
    InspectorInputs in = canvasInputs();
    in.guidedKeys = &keys;
    // A tab is not a widget of its own, so its key travels in a separate input and ends up as the
    // tab bar's data for index 2.
    in.machiningTabKey = keys.key(GuidedTutorialTarget::inspectorMachiningTab);
    panel.setInputs(in);
    // Rectangles depend on visibility and layout, so the panel needs a size, must be shown and
    // must have its events processed before they are read.
    panel.resize(InspectorPanel::kWidth, 700);
    panel.show();
    QCoreApplication::processEvents();
    auto* area = qobject_cast<InspectorNumberField*>(
        guidedKeyCarrier(&panel, keys.key(GuidedTutorialTarget::inspectorCanvasWorkArea)));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->label()->text(), "Largeur zone de travail (mm)");
    EXPECT_TRUE(guidedKeysOf(panel.machiningTab()->originTile())
                    .contains(keys.key(GuidedTutorialTarget::inspectorMachiningOrigin)));
    EXPECT_EQ(panel.tabs()->tabBar()->tabData(2).toString(),
              keys.key(GuidedTutorialTarget::inspectorMachiningTab));
    // The origin tile sits on the machining tab, which is not on show.
    EXPECT_FALSE(guidedKeyBox(&panel, keys.key(GuidedTutorialTarget::inspectorMachiningOrigin)));
    const auto tab = guidedKeyBox(&panel, keys.key(GuidedTutorialTarget::inspectorMachiningTab));
    ASSERT_TRUE(tab);
    // tabRect is relative to the tab bar while the reported box is relative to the panel, hence
    // the shift by the bar's own position.
    EXPECT_EQ(*tab, QRect(panel.tabs()->tabBar()->mapTo(&panel, QPoint(0, 0)) +
                              panel.tabs()->tabBar()->tabRect(2).topLeft(),
                          panel.tabs()->tabBar()->tabRect(2).size()));
}

}  // namespace
}  // namespace quarv
