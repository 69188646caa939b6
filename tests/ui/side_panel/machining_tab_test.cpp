/*
 * Drives the machining tab the way a user would, by typing into fields, choosing list entries and
 * clicking, and checks both the shape's machining settings and what the tab then shows. The
 * fixture's page joins document, panel, command handlers and undo history; shapes go in through
 * page.add, and a setting written directly to a shape reaches the widgets only after a controller
 * refresh. Fields are found by their visible label, so the labels follow the interface language
 * and a null result means that the tab does not show that field. Two helpers,
 * setMachiningOperation and commonDepthMm, are also checked directly on shapes.
 */
#include "ui/side_panel/machining_tab.h"

#include <gtest/gtest.h>

#include <QTest>

#include "document/shape_json.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "ui/side_panel/machining_edits.h"
#include "ui/side_panel/side_panel_test_page.h"

namespace quarv {
namespace {

using testing::checkBox;
using testing::chooseItem;
using testing::comboField;
using testing::hasText;
using testing::numberField;
using testing::pushButton;
using testing::typeAndSubmit;

// Leaves the machining settings at their defaults, which some tests rely on, such as the depth of
// 10 that stays on the unedited shape of a group.
std::shared_ptr<RectItem> makeRect(const QString& id) {
    return std::make_shared<RectItem>(id, QPointF(40, 50), 80, 40);
}

// Keeps the order of the list, so comparing with a QStringList checks the sorting and the absence
// of extra entries as well as the texts.
QStringList itemTexts(InspectorComboField* field) {
    QStringList texts;
    for (int i = 0; i < field->comboBox()->count(); ++i) {
        texts << field->comboBox()->itemText(i);
    }
    return texts;
}

// Each test gets its own page and tool library, as GoogleTest builds a new fixture object for
// every test.
class MachiningTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ToolPreset mill;
        mill.id = "tool_mill";
        mill.name = "Fraise 3 mm";
        mill.diameterMm = 3;
        ToolPreset laser;
        laser.id = "tool_laser";
        laser.name = "Diode";
        laser.kind = ToolType::laser;
        laser.diameterMm = 0.2;
        // Has no diameter set here, nor has the second milling preset; both appear in the tool
        // list as D6.00, the default.
        ToolPreset vbit;
        vbit.id = "tool_v";
        vbit.name = "V 60";
        vbit.kind = ToolType::vBit;
        ToolPreset mill2;
        mill2.id = "tool_mill2";
        mill2.name = "ebauche 6";
        // The position matters: addLinkedRect takes the milling preset by index 2. The order also
        // differs on purpose from the one the tool list shows, so that the list test can tell
        // sorting from mere copying.
        page.doc.controller.document.toolLibrary = {vbit, laser, mill, mill2};
    }

    // A rectangle linked to the milling preset, opened in the machining tab
    // with its advanced section unfolded.
    std::shared_ptr<RectItem> addLinkedRect(const QString& id = "rect_0001") {
        auto rect = makeRect(id);
        // Applied before the shape joins the page, so that the tab first shows it already linked.
        // Applying the preset sets toolPresetId along with the tool values.
        page.doc.controller.document.toolLibrary[2].applyTo(rect->machining);
        page.add(rect);
        openAdvanced();
        return rect;
    }

    // Reaches only the sections that exist at the time of the call, so it comes after a shape is
    // shown and is called again when a change of operation brings other content.
    void openAdvanced() {
        for (auto* section : tab()->findChildren<InspectorCollapsible*>()) {
            section->setOpen(true);
        }
    }

    QWidget* tab() const { return page.panel.machiningTab(); }
    testing::InspectorTestPage page;
};

// Covers fields that correct an out-of-range number to the nearest end of the range, in contrast
// to the fields of the next test, which refuse it. The three stages, milling, laser and V-carve,
// use the same rectangle, each building on the state left by the one before.
TEST_F(MachiningTabTest, ClampedToolValuesAreStoredWithinTheirRanges) {
    struct Case {
        const char* label;
        const char* typed;
        // A pointer to member lets each row name the setting it checks, so one loop serves fields
        // that write to different doubles.
        double MachiningSettings::*field;
        double expected;
    };
    auto rect = addLinkedRect();
    const Case milling[] = {
        {"Recouvrement outil (%)", "120", &MachiningSettings::toolOverlapPercent, 95},
        {"Recouvrement outil (%)", "-3", &MachiningSettings::toolOverlapPercent, 0},
        {"Sur-epaisseur contour (mm, +/-)", "-0,5", &MachiningSettings::contourAllowanceMm, -0.5},
        {"Largeur onglet (mm)", "-2", &MachiningSettings::contourTabWidthMm, 0},
        {"Remontee Z onglet (mm)", "2,5", &MachiningSettings::contourTabLiftMm, 2.5},
    };
    // Some rows only need to be stored as typed: \"-0,5\" gives -0.5 and \"2,5\" gives 2.5, which
    // shows that a decimal comma is read and that the contour allowance may be negative.
    for (const Case& c : milling) {
        InspectorNumberField* field = numberField(tab(), c.label);
        ASSERT_NE(field, nullptr) << c.label;
        typeAndSubmit(field, c.typed);
        EXPECT_EQ(rect->machining.*c.field, c.expected) << c.label << " " << c.typed;
    }
    // The last number typed here was -3, so the field shows the corrected 0 with two decimals and
    // not the typed text.
    EXPECT_EQ(numberField(tab(), "Recouvrement outil (%)")->lineEdit()->text(), "0.00");

    // Written straight to the shape, so the refresh is what makes the tab swap its milling fields
    // for the laser ones.
    rect->machining.toolType = ToolType::laser;
    page.doc.controller.refresh();
    typeAndSubmit(numberField(tab(), "Puissance laser (%)"), "150");
    EXPECT_EQ(rect->machining.laserPowerPercent, 100);
    // A laser has no spindle and no plunge, so these two fields must be gone, while the pass count
    // stays and the diameter is labelled as that of the beam.
    EXPECT_EQ(numberField(tab(), "Vitesse broche (RPM)"), nullptr);
    EXPECT_EQ(numberField(tab(), "Vitesse plongee Z (mm/min)"), nullptr);
    EXPECT_NE(numberField(tab(), "Nombre de passes (optionnel)"), nullptr);
    EXPECT_NE(numberField(tab(), "Diametre faisceau (mm)"), nullptr);

    // The shape still carries the laser tool at this point. The refresh shows the V-carve fields,
    // and the advanced section is opened again for them.
    setMachiningOperation(*rect, CutArea::vCarve);
    page.doc.controller.refresh();
    openAdvanced();
    const Case vcarve[] = {
        {"Angle total fraise (°)", "2", &MachiningSettings::vBitAngleDeg, 5},
        {"Angle total fraise (°)", "180", &MachiningSettings::vBitAngleDeg, 170},
        {"Diamètre de pointe (mm)", "-1", &MachiningSettings::vBitTipDiameterMm, 0},
    };
    // The angle is held within 5 to 170 degrees, so 2 becomes 5 and 180 becomes 170; a tip of -1
    // becomes 0.
    for (const Case& c : vcarve) {
        typeAndSubmit(numberField(tab(), c.label), c.typed);
        EXPECT_EQ(rect->machining.*c.field, c.expected) << c.label << " " << c.typed;
    }
    // The V-bit rule: a tip below the diameter less 0.01, held there and
    // marked; a diameter that the tip would not fit is refused.
    typeAndSubmit(numberField(tab(), "Diametre outil (mm)"), "6");
    // With a diameter of 6 the tip has to stay below 5.99, and the next value down in steps of
    // 0.01 is 5.98, so the typed 7 ends there.
    typeAndSubmit(numberField(tab(), "Diamètre de pointe (mm)"), "7");
    EXPECT_EQ(rect->machining.vBitTipDiameterMm, 5.98);
    EXPECT_EQ(numberField(tab(), "Diamètre de pointe (mm)")->note(),
              "Valeur ramenee dans l'intervalle: 0 .. 5.98");
    // The rule now works in the other direction: with the tip at 5.98 the smallest diameter that
    // fits is 6, so 5 is refused and the stored 6 stays. The tip is not shrunk to make room.
    typeAndSubmit(numberField(tab(), "Diametre outil (mm)"), "5");
    EXPECT_EQ(rect->machining.toolDiameterMm, 6);
    EXPECT_EQ(numberField(tab(), "Diametre outil (mm)")->refusal(),
              "Valeur refusee. Intervalle: 6 .. 10000");
    EXPECT_EQ(numberField(tab(), "Recouvrement outil (%)"), nullptr);
    EXPECT_NE(numberField(tab(), "Profondeur maximale (mm)"), nullptr);
}

TEST_F(MachiningTabTest, ToolValuesBeyondTheirRangesAreRefused) {
    auto rect = addLinkedRect();
    // Taken once for all the rows: as no refused entry may change anything, every row must still
    // match this first state. Comparing the serialized settings also catches a side effect on a
    // setting other than the typed one.
    const Json before = serializeMachining(rect->machining);
    struct Case {
        const char* label;
        const char* typed;
        // The range the field names.
        const char* range;
    };
    // Each field names its own range, the one the tool library's field
    // takes, and the typed number lies outside it.
    const Case cases[] = {
        {"Vitesse avance (mm/min)", "1e308", "1 .. 300000"},
        {"Vitesse avance (mm/min)", "0.5", "1 .. 300000"},
        {"Vitesse avance (mm/min)", "-5", "1 .. 300000"},
        {"Vitesse plongee Z (mm/min)", "300001", "1 .. 300000"},
        {"Vitesse broche (RPM)", "1e6", "1 .. 300000"},
        {"Vitesse broche (RPM)", "0", "1 .. 300000"},
        {"Diametre outil (mm)", "0.001", "0.01 .. 10000"},
        {"Diametre outil (mm)", "20000", "0.01 .. 10000"},
        {"Profondeur de passe (mm)", "1001", "0.01 .. 1000"},
        {"Profondeur de passe (mm)", "0.001", "0.01 .. 1000"},
        {"Profondeur (mm)", "-20000", "-10000 .. 10000"},
        {"Sur-epaisseur stock (mm)", "1e8", "-10000000 .. 10000000"},
        {"Largeur onglet (mm)", "1e8", "0 .. 10000000"},
    };
    for (const Case& c : cases) {
        InspectorNumberField* field = numberField(tab(), c.label);
        ASSERT_NE(field, nullptr) << c.label;
        typeAndSubmit(field, c.typed);
        // Nothing changes, the tool preset link included; the field says why.
        EXPECT_EQ(serializeMachining(rect->machining), before) << c.label << " " << c.typed;
        // The refusal names the range of the field in question, so a field wired to another
        // field's limits fails here even though it refuses the number.
        EXPECT_EQ(field->refusal(),
                  QStringLiteral("Valeur refusee. Intervalle: ") + QString::fromUtf8(c.range))
            << c.label;
        // The refused text stays as typed, \"1e308\" included, so that the user can correct it; a
        // corrected field shows the new value instead.
        EXPECT_EQ(field->lineEdit()->text(), QString::fromUtf8(c.typed)) << c.label;
    }
    // The ends of the ranges are taken, and the mark goes.
    InspectorNumberField* feed = numberField(tab(), "Vitesse avance (mm/min)");
    // The upper end belongs to the range: 300000 is stored, while 300001 was refused for the
    // plunge speed above. The accepted entry also has to clear the refusal left by the loop.
    typeAndSubmit(feed, "300000");
    EXPECT_EQ(rect->machining.feedRateMmMin, 300000);
    EXPECT_TRUE(numberField(tab(), "Vitesse avance (mm/min)")->refusal().isEmpty());
}

// A value brought into its range is marked on its field with that range, in
// the interface's language; the mark goes with the next typing.
TEST_F(MachiningTabTest, AClampedValueIsMarkedWithItsRange) {
    auto rect = addLinkedRect();
    // 99 lies above the limit of 95, so 95 is stored and the field shows \"95.00\" with a note. A
    // note and a refusal exclude each other here: the value was taken, so the refusal stays empty.
    typeAndSubmit(numberField(tab(), "Recouvrement outil (%)"), "99");
    InspectorNumberField* overlap = numberField(tab(), "Recouvrement outil (%)");
    EXPECT_EQ(rect->machining.toolOverlapPercent, 95);
    EXPECT_EQ(overlap->lineEdit()->text(), "95.00");
    EXPECT_EQ(overlap->note(), "Valeur ramenee dans l'intervalle: 0 .. 95");
    EXPECT_TRUE(overlap->refusal().isEmpty());
    // One key press is enough to clear the note; the new text need not be submitted.
    QTest::keyClick(overlap->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(overlap->note().isEmpty());

    // The hook alters the inputs handed to the panel and shows its effect at the next refresh.
    // From then on the fields have to be looked up by their English labels.
    page.adjust = [](InspectorInputs& in) { in.isEnglish = true; };
    page.doc.controller.refresh();
    typeAndSubmit(numberField(tab(), "Tab width (mm)"), "-2");
    EXPECT_EQ(rect->machining.contourTabWidthMm, 0);
    EXPECT_EQ(numberField(tab(), "Tab width (mm)")->note(),
              "Value brought into range: 0 .. 10000000");
    typeAndSubmit(numberField(tab(), "Tool diameter (mm)"), "0.001");
    EXPECT_EQ(numberField(tab(), "Tool diameter (mm)")->refusal(),
              "Value refused. Range: 0.01 .. 10000");
}

// Separates the values that belong to the tool from those that belong to the shape. Typing a
// depth, a stock or contour allowance or a tab width keeps the preset link, whereas a diameter,
// overlap, pass depth, spindle speed, feed or plunge speed typed by hand no longer matches what
// the preset stands for and drops it.
TEST_F(MachiningTabTest, HandTypedToolValuesUnlinkThePresetWhileOthersKeepIt) {
    struct Case {
        const char* label;
        bool unlinks;
    };
    const Case cases[] = {
        {"Profondeur (mm)", false},
        {"Sur-epaisseur stock (mm)", false},
        {"Sur-epaisseur contour (mm, +/-)", false},
        {"Largeur onglet (mm)", false},
        {"Diametre outil (mm)", true},
        {"Recouvrement outil (%)", true},
        {"Profondeur de passe (mm)", true},
        {"Vitesse broche (RPM)", true},
        {"Vitesse avance (mm/min)", true},
        {"Vitesse plongee Z (mm/min)", true},
    };
    for (const Case& c : cases) {
        // A new linked rectangle for each row, because a link dropped by one row would otherwise
        // still be missing in the next. The label in the id keeps the ids distinct.
        auto rect = addLinkedRect(QStringLiteral("rect_%1").arg(c.label));
        InspectorNumberField* field = numberField(tab(), c.label);
        ASSERT_NE(field, nullptr) << c.label;
        // 4.5 lies within the range of each listed field, so no row fails to unlink merely because
        // its value was refused.
        typeAndSubmit(field, "4,5");
        EXPECT_EQ(rect->machining.toolPresetId.has_value(), !c.unlinks) << c.label;
    }
}

TEST_F(MachiningTabTest, TypedDiameterClearsTheLinkAndTheToolListShowsCustom) {
    auto rect = addLinkedRect();
    InspectorComboField* tool = comboField(tab(), "Outil de reference");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->comboBox()->currentText(), "[USINAGE] Fraise 3 mm - D3.00");
    // The entry for no preset comes first, then milling, laser and V-bit tools in turn. Within
    // milling the names sort without regard to case: \"ebauche 6\" precedes \"Fraise 3 mm\",
    // though a plain character comparison would put the capital F first.
    EXPECT_EQ(itemTexts(tool),
              (QStringList{"Personnalise (sans preset)", "[USINAGE] ebauche 6 - D6.00",
                           "[USINAGE] Fraise 3 mm - D3.00", "[LASER] Diode - D0.20",
                           "[USINAGE] V 60 - D6.00"}));

    typeAndSubmit(numberField(tab(), "Diametre outil (mm)"), "4");
    EXPECT_EQ(rect->machining.toolDiameterMm, 4);
    EXPECT_FALSE(rect->machining.toolPresetId);
    EXPECT_EQ(tool->comboBox()->currentText(), "Personnalise (sans preset)");

    // Choosing the preset again restores more than the link: the typed diameter of 4 gives way to
    // the preset's 3.
    chooseItem(tool, "[USINAGE] Fraise 3 mm - D3.00");
    EXPECT_EQ(rect->machining.toolPresetId, "tool_mill");
    EXPECT_EQ(rect->machining.toolDiameterMm, 3);

    // An id that matches no preset in the library, as after a preset was deleted, has to show as
    // custom and not leave the former tool's name standing.
    rect->machining.toolPresetId = "tool_gone";
    page.doc.controller.refresh();
    EXPECT_EQ(tool->comboBox()->currentText(), "Personnalise (sans preset)");
}

// Calls setMachiningOperation on bare shapes, without a page. V-carving needs a V-bit, and leaving
// it with a V-bit turns the tool to milling; whenever the tool type changes, the preset link goes,
// as it names a tool of the former type. If the type stays the same, the link stays, as for a
// laser going from contour to pocket.
TEST(MachiningOperation, SwitchesToolTypeAndLinkAsTheOperationRequires) {
    struct Case {
        const char* name;
        ToolType startTool;
        CutArea startArea;
        // std::nullopt stands for \"do not machine\": it only switches machining off and leaves
        // area, tool and link as they were.
        std::optional<CutArea> chosen;
        bool enabled;
        CutArea area;
        ToolType tool;
        bool linked;
    };
    const Case cases[] = {
        {"do not machine keeps the area", ToolType::milling, CutArea::pocket, std::nullopt, false,
         CutArea::pocket, ToolType::milling, true},
        {"milling to V-carve", ToolType::milling, CutArea::contour, CutArea::vCarve, true,
         CutArea::vCarve, ToolType::vBit, false},
        {"V-carve back to pocket", ToolType::vBit, CutArea::vCarve, CutArea::pocket, true,
         CutArea::pocket, ToolType::milling, false},
        {"V-bit stays V-bit", ToolType::vBit, CutArea::vCarve, CutArea::vCarve, true,
         CutArea::vCarve, ToolType::vBit, true},
        {"laser contour to pocket", ToolType::laser, CutArea::contour, CutArea::pocket, true,
         CutArea::pocket, ToolType::laser, true},
    };
    for (const Case& c : cases) {
        RectItem rect("rect_0001", QPointF(0, 0), 10, 10);
        rect.machining.toolType = c.startTool;
        rect.machining.area = c.startArea;
        // The id need not exist in a library; the rows look only at whether a link is still
        // present afterwards.
        rect.machining.toolPresetId = "tool_a";
        setMachiningOperation(rect, c.chosen);
        EXPECT_EQ(rect.isMachiningEnabled, c.enabled) << c.name;
        EXPECT_EQ(rect.machining.area, c.area) << c.name;
        EXPECT_EQ(rect.machining.toolType, c.tool) << c.name;
        EXPECT_EQ(rect.machining.toolPresetId.has_value(), c.linked) << c.name;
    }
}

TEST_F(MachiningTabTest, OperationListDependsOnTheToolAndDoNotMachineRestores) {
    auto rect = addLinkedRect();
    InspectorComboField* operation = comboField(tab(), "Opération d’usinage");
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(itemTexts(operation),
              (QStringList{"Ne pas usiner", "Contour interieur", "Contour exterieur",
                           "Poche (complete)", "Gravure en V (creux)"}));
    // Pocket is chosen before machining is switched off, so that the area has a known value to be
    // checked for survival. Choosing it again finds the preset link intact, because the tool type
    // never changed.
    chooseItem(operation, "Poche (complete)");
    chooseItem(operation, "Ne pas usiner");
    EXPECT_FALSE(rect->isMachiningEnabled);
    EXPECT_EQ(rect->machining.area, CutArea::pocket);
    EXPECT_TRUE(hasText(tab(), "Cette forme ne sera pas usinée."));
    // With machining off, the tab replaces its tool settings with the message, so the tool list
    // cannot be found at all.
    EXPECT_EQ(comboField(tab(), "Outil de reference"), nullptr);
    chooseItem(operation, "Poche (complete)");
    EXPECT_TRUE(rect->isMachiningEnabled);
    EXPECT_EQ(rect->machining.toolPresetId, "tool_mill");

    rect->machining.toolType = ToolType::laser;
    page.doc.controller.refresh();
    // The laser list drops the outer contour and the V-carve entry. The combo found at the start
    // is still the one in use, so refreshes refill it and do not replace it.
    EXPECT_EQ(itemTexts(operation),
              (QStringList{"Ne pas usiner", "Contour interieur", "Poche (complete)"}));
}

TEST_F(MachiningTabTest, ContinuousPocketForcesKeepToolDown) {
    auto rect = addLinkedRect();
    rect->machining.area = CutArea::pocket;
    // Starts from false so that the true seen below can only come from choosing the continuous
    // pocket type.
    rect->machining.keepToolDownInPocket = false;
    page.doc.controller.refresh();
    EXPECT_NE(comboField(tab(), "Sens evidement interieur"), nullptr);
    chooseItem(comboField(tab(), "Type de poche"), "Continu optimisé");
    // The continuous type both writes the setting and locks the box, so the user sees the value in
    // force but cannot undo it while that type is chosen.
    QCheckBox* keepDown = checkBox(tab(), "Laisser l'outil en bas");
    EXPECT_TRUE(rect->machining.keepToolDownInPocket);
    EXPECT_TRUE(keepDown->isChecked());
    EXPECT_FALSE(keepDown->isEnabled());
    EXPECT_TRUE(rect->machining.toolPresetId) << "pocket options keep the link";

    // The spiral type has no back-and-forth sweep, so the option for a two-way sweep disappears.
    chooseItem(comboField(tab(), "Type de poche"), "Escargot centre -> exterieur");
    EXPECT_EQ(checkBox(tab(), "Balayage poche bidirectionnel"), nullptr);
    // Leaving the continuous type unlocks the box but does not bring back the earlier false: the
    // forced value was written to the shape and stays until the user changes it.
    chooseItem(comboField(tab(), "Type de poche"), "Balayage optimisé");
    EXPECT_TRUE(keepDown->isChecked());
    EXPECT_TRUE(keepDown->isEnabled());

    EXPECT_EQ(numberField(tab(), "Epaisseur finition radiale (mm)"), nullptr);
    // The finishing fields appear only once the finishing pass is ticked, which is why the
    // thickness field is looked for, and not found, just before.
    QTest::mouseClick(checkBox(tab(), "Passe de finition radiale"), Qt::LeftButton);
    EXPECT_TRUE(rect->machining.pocketFinishEnabled);
    InspectorComboField* finish = comboField(tab(), "Sens finition radiale");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->comboBox()->currentText(), "Opposition (Conventional)");
    chooseItem(finish, "Avalant (Climb)");
    EXPECT_EQ(rect->machining.pocketFinishDirection, CutDirection::climb);
}

TEST_F(MachiningTabTest, ContourTabsCanBeCleared) {
    auto rect = addLinkedRect();
    // With no tabs placed there is nothing to remove, so the button is disabled; the two tabs set
    // below enable it after the refresh.
    EXPECT_FALSE(pushButton(tab(), "Supprimer tous les onglets")->isEnabled());
    rect->machining.contourTabsMm = {QPointF(1, 2), QPointF(3, 4)};
    page.doc.controller.refresh();
    EXPECT_TRUE(hasText(tab(), "Onglets: 2"));
    QTest::mouseClick(pushButton(tab(), "Supprimer tous les onglets"), Qt::LeftButton);
    EXPECT_TRUE(rect->machining.contourTabsMm.empty());
    EXPECT_TRUE(hasText(tab(), "Onglets: 0"));
}

TEST_F(MachiningTabTest, CommonDepthWithinATolerance) {
    auto a = makeRect("rect_a");
    auto b = makeRect("rect_b");
    auto c = makeRect("rect_c");
    a->machining.depthMm = 3;
    b->machining.depthMm = 3;
    // Brackets the tolerance from both sides: a difference of 1e-10 still counts as the same depth
    // and gives exactly 3, while 1e-8 gives no common depth. The exact limit between the two is
    // left open.
    c->machining.depthMm = 3 + 1e-10;
    EXPECT_EQ(commonDepthMm({a, b, c}), 3);
    c->machining.depthMm = 3 + 1e-8;
    EXPECT_EQ(commonDepthMm({a, b, c}), std::nullopt);
}

TEST_F(MachiningTabTest, MixedDepthsShowTheReferenceAndTheNextEditSetsAll) {
    auto a = makeRect("rect_a");
    auto b = makeRect("rect_b");
    a->machining.depthMm = 3;
    b->machining.depthMm = 4;
    page.add(a);
    page.add(b);
    // The last shape in the list is the primary one, so a with its depth of 3 supplies the number
    // shown, although b was added later.
    page.selectOnly({b, a});
    // Clears the steps recorded while the shapes were added, so that the count at the end covers
    // the edit alone.
    page.history.resetHistory();
    InspectorNumberField* depth = numberField(tab(), "Profondeur commune (mm, mixte)");
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->lineEdit()->text(), "3.00") << "the primary selection is the reference";
    EXPECT_TRUE(hasText(tab(),
                        "La selection contient des valeurs mixtes. La prochaine saisie appliquera "
                        "une valeur commune."));
    EXPECT_TRUE(hasText(tab(), "Contours modifies: 2/2"));
    typeAndSubmit(depth, "5");
    EXPECT_EQ(a->machining.depthMm, 5);
    EXPECT_EQ(b->machining.depthMm, 5);
    // Once both depths are 5 the label loses its \"mixte\", so the field has to be looked up under
    // its new name.
    EXPECT_NE(numberField(tab(), "Profondeur commune (mm)"), nullptr);
    EXPECT_EQ(page.history.undoSnapshots().size(), 1u) << "one undo step for the batch";
}

// A watermark can be selected but not machined. Alone it gets its own message; beside a path it is
// skipped and counted, so one usable contour out of two selected shapes reads \"1/2\".
TEST_F(MachiningTabTest, WatermarksAreLeftOutOfBatchMachining) {
    auto path = PathItem::fromWorldPoints("path_0001", {{0, 0}, {10, 0}, {10, 10}}, true);
    auto mark = std::make_shared<WatermarkItem>(QByteArray(), "watermark_0001", QSizeF(10, 10),
                                                QPointF(5, 5), 10, 10, 0.5);
    page.add(path);
    page.add(mark);
    EXPECT_TRUE(hasText(tab(), "Ce filigrane est exclu du GCode."));
    page.selectOnly({path, mark});
    EXPECT_TRUE(hasText(tab(), "Contours modifies: 1/2"));
    EXPECT_TRUE(hasText(tab(), "Les filigranes selectionnes sont ignores."));
    // Listing the same watermark twice makes a multiple selection without any machinable shape,
    // which brings up the batch message and not the one for a single watermark.
    page.selectOnly({mark, mark});
    EXPECT_TRUE(hasText(tab(), "Aucun contour usinable dans la selection."));
}

TEST_F(MachiningTabTest, MixedOperationsOfferAPlaceholderAndAChoiceAppliesToAll) {
    auto a = makeRect("rect_a");
    auto b = makeRect("rect_b");
    // Makes b differ from a in three ways, namely switched off, V-carve and V-bit, so that the
    // later checks show the common choice settling each of them.
    b->isMachiningEnabled = false;
    b->machining.area = CutArea::vCarve;
    b->machining.toolType = ToolType::vBit;
    page.add(a);
    page.add(b);
    page.selectOnly({a, b});
    page.history.resetHistory();
    InspectorComboField* operation = comboField(tab(), "Opération commune");
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->comboBox()->currentText(), "Opérations différentes");
    // One choice switches b on, moves it to pocket and, since a pocket is not cut with the V-bit,
    // turns its tool to milling. Both shapes change in a single undo step.
    chooseItem(operation, "Poche (complete)");
    for (const auto& shape : {a, b}) {
        EXPECT_TRUE(shape->isMachiningEnabled);
        EXPECT_EQ(shape->machining.area, CutArea::pocket);
    }
    EXPECT_EQ(b->machining.toolType, ToolType::milling);
    EXPECT_EQ(page.history.undoSnapshots().size(), 1u);

    // Applies the preset to the whole selection: a is checked for the link and b for the tool type
    // taken from the preset's kind.
    chooseItem(comboField(tab(), "Outil de reference"), "[LASER] Diode - D0.20");
    EXPECT_EQ(a->machining.toolPresetId, "tool_laser");
    EXPECT_EQ(b->machining.toolType, ToolType::laser);
}

// With a contour group selected, the tab edits the active shape alone and not the whole selection:
// b, last in the list, takes the 7 while a keeps its default 10.
TEST_F(MachiningTabTest, GroupedSelectionAlsoEditsTheActiveShape) {
    auto a = makeRect("rect_a");
    auto b = makeRect("rect_b");
    page.add(a);
    page.add(b);
    // Set before the selection changes, so that the tab already knows of the group when it shows
    // the two shapes.
    page.adjust = [](InspectorInputs& in) { in.selectedContourGroupId = "grp_1"; };
    page.selectOnly({a, b});
    EXPECT_TRUE(hasText(tab(), "Edition de la forme active dans le groupe selectionne."));
    typeAndSubmit(numberField(tab(), "Profondeur (mm)"), "7");
    EXPECT_EQ(b->machining.depthMm, 7);
    EXPECT_EQ(a->machining.depthMm, 10);
}

// Adds the shape without addLinkedRect, which would open the section; this test needs to see it
// closed first.
TEST_F(MachiningTabTest, AdvancedSectionKeepsItsStateAndOpensForAGuidedStep) {
    auto rect = makeRect("rect_0001");
    page.add(rect);
    auto* advanced = tab()->findChild<InspectorCollapsible*>();
    ASSERT_NE(advanced, nullptr);
    EXPECT_FALSE(advanced->isOpen());
    QTest::mouseClick(advanced->header(), Qt::LeftButton);
    typeAndSubmit(numberField(tab(), "Vitesse avance (mm/min)"), "900");
    // Comparing the pointers shows that the edit left the section widget in place, so its open
    // state was kept and not rebuilt.
    EXPECT_EQ(tab()->findChild<InspectorCollapsible*>(), advanced);
    EXPECT_TRUE(advanced->isOpen());

    // The tab index arrives through the inputs, and the refresh makes the tab widget follow it.
    page.adjust = [](InspectorInputs& in) { in.inspectorTabIndex = 2; };
    page.doc.controller.refresh();
    EXPECT_EQ(page.panel.tabs()->currentIndex(), 2);
    EXPECT_TRUE(tab()->findChild<InspectorCollapsible*>()->isOpen());
}

// The text starts with the Mono-line font, whose strokes enclose no area for V-carving to fill,
// hence the warning. Changing to Arial removes it at the next refresh.
TEST_F(MachiningTabTest, MonoLineTextInVCarveWarnsAboutTheFont) {
    auto text = std::make_shared<TextItem>("text_0001", QPointF(0, 0), "A", 10);
    setMachiningOperation(*text, CutArea::vCarve);
    page.add(text);
    openAdvanced();
    const QString warning =
        "Choisir une police à contours (Roboto, Arial...) dans Edition. La police Mono-line ne "
        "définit pas une surface à graver.";
    EXPECT_TRUE(hasText(tab(), warning));
    text->updateFontFamily(TextVectorFont::arial);
    page.doc.controller.refresh();
    EXPECT_FALSE(hasText(tab(), warning));
}

TEST_F(MachiningTabTest, ActionRowTogglesAndShowsPreviewErrors) {
    bool origin = false;
    int toggles = 0;
    // Closes the loop a real owner would provide: the click calls the handler, which sets the
    // local flag, and the adjust hook feeds that flag back into the inputs at a later refresh.
    page.commands.onChoosingGcodeOriginChanged = [&](bool on) { origin = on; };
    page.commands.onToggleToolpaths = [&] { ++toggles; };
    page.adjust = [&](InspectorInputs& in) {
        in.isEnglish = true;
        in.choosingGcodeOrigin = origin;
        in.toolpathPreviewError = QStringLiteral("Poche: tool too large");
    };
    // Needed because the handlers and the hook were set after the page was built; the refresh lets
    // the panel take in the English labels and the preview error.
    page.doc.controller.refresh();
    auto* machining = page.panel.machiningTab();
    QTest::mouseClick(machining->originTile()->button(), Qt::LeftButton);
    EXPECT_TRUE(origin);
    QTest::mouseClick(machining->toolpathsTile()->button(), Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    // The error is added on a second line below the tile's normal tooltip, so it can be read even
    // with no shape selected.
    EXPECT_EQ(machining->toolpathsTile()->button()->toolTip(),
              "Show toolpaths\nPoche: tool too large");
    // isHidden() asks about the badge's own state; isVisible() would also be false whenever a
    // parent window is not shown.
    EXPECT_FALSE(machining->toolpathsTile()->badge()->isHidden());
    EXPECT_FALSE(hasText(tab(), "Some toolpaths could not be calculated:"))
        << "nothing selected: only the action row";
    // The added shape becomes the selection, which fills the tab below the action row and so
    // brings up the full error message.
    page.add(makeRect("rect_0001"));
    EXPECT_TRUE(hasText(tab(), "Some toolpaths could not be calculated:"));
}

}  // namespace
}  // namespace quarv
