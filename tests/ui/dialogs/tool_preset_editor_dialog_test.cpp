/*
 * Drives the tool preset editor as a user would and checks the ToolPreset that comes out. A test
 * builds its arguments with newOf or editing, opens the dialog, changes the type or a field, and
 * saves; result then holds the preset, or stays empty while message tells why. Two tables run many
 * typed values through that path, one by setText and save(), the other with real keys and a click
 * on the button. The remaining tests cover the switch of type, the precision of untouched values,
 * and deletion.
 */
#include "ui/dialogs/tool_preset_editor_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quarv {
namespace {

using F = ToolPresetEditorDialog;

// No initial preset is set, which makes the dialog add a tool instead of editing one. The fixed
// newId lets a test predict the id of the saved preset.
ToolPresetEditorArguments newOf(ToolType kind) {
    ToolPresetEditorArguments arguments;
    arguments.initialKind = kind;
    arguments.newId = [] { return QStringLiteral("tool_new"); };
    return arguments;
}

// newId is left unset here, since an edited preset keeps the id it came with; the tests check this
// with "tool_1".
ToolPresetEditorArguments editing(const ToolPreset& preset) {
    ToolPresetEditorArguments arguments;
    arguments.initial = preset;
    return arguments;
}

// Whether the label shows its whole text within the window: wrapped into
// its own height, or one line no wider than the label, and not past the
// window's edge.
bool shownWhole(QLabel* label, QWidget* window) {
    // A message that was just set may still wait for its layout. Activating it now makes the sizes
    // measured below the final ones.
    window->layout()->activate();
    // The label may sit inside nested widgets, so its corner is mapped to window coordinates
    // before the two rectangles are compared.
    const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
    if (!window->rect().contains(inWindow)) {
        return false;
    }
    // A wrapping label is cut in height and a single-line label in width, so each has its own
    // test. For the wrapped one, the height needed at the present width must fit the present
    // height.
    return label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                             : label->sizeHint().width() <= label->width();
}

// setCurrentIndex does not send activated, which Qt keeps for a choice made by the user. It is
// emitted by hand, so the dialog reacts as it would to a real choice. The text must match an entry
// exactly, or findText gives -1.
void chooseType(ToolPresetEditorDialog& dialog, const QString& text) {
    const int index = dialog.typeBox()->findText(text);
    dialog.typeBox()->setCurrentIndex(index);
    emit dialog.typeBox()->activated(index);
}

TEST(ToolPresetEditorTest, NewLaserPresetStartsWithLaserValues) {
    ToolPresetEditorDialog dialog(newOf(ToolType::laser));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ajouter un outil"));
    EXPECT_EQ(dialog.typeBox()->currentText(), QStringLiteral("Laser"));
    // The kind is settled by the arguments when a tool is added; the next test finds the same box
    // enabled for an existing tool.
    EXPECT_FALSE(dialog.typeBox()->isEnabled());
    EXPECT_EQ(dialog.field(F::name)->text(), QStringLiteral("Nouvel outil"));
    EXPECT_EQ(dialog.field(F::diameter)->text(), QStringLiteral("0.20"));
    EXPECT_EQ(dialog.field(F::speedOrPower)->text(), QStringLiteral("50"));
    EXPECT_EQ(dialog.field(F::overlap)->text(), QStringLiteral("70.0"));
    EXPECT_EQ(dialog.visibleLabel(F::diameter), QStringLiteral("Diametre faisceau (mm)"));
    EXPECT_EQ(dialog.visibleLabel(F::speedOrPower), QStringLiteral("Puissance laser (%)"));
    // visibleLabel gives an empty string for a field that the current kind does not show, which is
    // how the tests tell hidden fields from shown ones.
    EXPECT_TRUE(dialog.visibleLabel(F::plunge).isEmpty());
    EXPECT_TRUE(dialog.visibleLabel(F::vBitAngle).isEmpty());
    dialog.save();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->id, QStringLiteral("tool_new"));
    EXPECT_EQ(dialog.result()->kind, ToolType::laser);
    // Speed and power share one field. For a laser its 50 must land in laserPowerPercent, while
    // the spindle speed and plunge rate, which a laser has no use for, are saved as 0.
    EXPECT_EQ(dialog.result()->spindleRpm, 0);
    EXPECT_EQ(dialog.result()->plungeRateMmMin, 0);
    EXPECT_EQ(dialog.result()->laserPowerPercent, 50);
    EXPECT_EQ(dialog.result()->diameterMm, 0.2);
}

TEST(ToolPresetEditorTest, ChoosingVBitShowsAngleAndTipAndResetsTheSpeed) {
    ToolPreset preset;
    preset.id = QStringLiteral("tool_1");
    preset.name = QStringLiteral("Fraise 6");
    // 18000 differs from the 12000 that a change of type brings, so the reset below cannot pass by
    // chance.
    preset.spindleRpm = 18000;
    ToolPresetEditorDialog dialog(editing(preset));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Editer l'outil"));
    EXPECT_TRUE(dialog.typeBox()->isEnabled());
    EXPECT_EQ(dialog.field(F::speedOrPower)->text(), QStringLiteral("18000"));
    chooseType(dialog, QStringLiteral("Fraise en V"));
    EXPECT_EQ(dialog.kind(), ToolType::vBit);
    EXPECT_EQ(dialog.visibleLabel(F::vBitAngle), QStringLiteral("Angle total de la fraise (°)"));
    EXPECT_EQ(dialog.field(F::vBitAngle)->text(), QStringLiteral("90.0"));
    EXPECT_EQ(dialog.field(F::vBitTip)->text(), QStringLiteral("0.0"));
    // The speed is replaced even though both kinds use the field: 18000 becomes 12000 on the
    // switch to V-bit.
    EXPECT_EQ(dialog.field(F::speedOrPower)->text(), QStringLiteral("12000"));
    EXPECT_EQ(dialog.visibleLabel(F::plunge), QStringLiteral("Vitesse plongee (mm/min)"));
}

TEST(ToolPresetEditorTest, ValidationRefusesTheWholeFormWithOneMessage) {
    // The upper bound depends on the preset: with the diameter of 6 set in the loop, 5.98 is taken
    // and 5.99 refused. The text has accents, which is why the loop compares it through fromUtf8.
    static const char* const kTipRange =
        "Diamètre de pointe (mm, 0 = pointe idéale) : Valeur invalide. Intervalle: 0.00 .. 5.98";
    static const char* const kAngleRange =
        "Angle total de la fraise (°) : Valeur invalide. Intervalle: 5 .. 170";
    struct Case {
        ToolType kind;
        F::Field field;
        const char* typed;
        bool accepted;
        // A number beyond its range names the field and the range.
        const char* message = "Valeurs outil invalides.";
    };
    // The bounds themselves are tried as well as values just outside them, such as 4, 5, 170 and
    // 171 for the angle. Accepted rows leave out the message, and the blank name relies on the
    // general default one.
    const Case cases[] = {
        // The V-bit rule: the refusal names the field and its range, the
        // tip's following the diameter of 6.
        {ToolType::vBit, F::vBitTip, "5.99", false, kTipRange},
        {ToolType::vBit, F::vBitTip, "7", false, kTipRange},
        {ToolType::vBit, F::vBitTip, "5.98", true},
        {ToolType::vBit, F::vBitAngle, "4", false, kAngleRange},
        {ToolType::vBit, F::vBitAngle, "171", false, kAngleRange},
        {ToolType::vBit, F::vBitAngle, "5", true},
        {ToolType::vBit, F::vBitAngle, "170", true},
        {ToolType::vBit, F::vBitTip, "-0.1", false, kTipRange},
        {ToolType::laser, F::speedOrPower, "0", true},
        {ToolType::laser, F::speedOrPower, "100.5", false,
         "Puissance laser (%) : Valeur invalide. Intervalle: 0 .. 100"},
        {ToolType::milling, F::speedOrPower, "0", false,
         "Vitesse (RPM) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::name, "   ", false},
        {ToolType::milling, F::diameter, "3,175", true},
        {ToolType::milling, F::overlap, "96", false,
         "Recouvrement (%) : Valeur invalide. Intervalle: 0.0 .. 95.0"},
        {ToolType::milling, F::plunge, "abc", false,
         "Vitesse plongee (mm/min) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::passDepth, "0", false,
         "Profondeur de passe (mm) : Valeur invalide. Intervalle: 0.01 .. 1000.00"},
        // The hidden V-bit tip does not count for a milling tool.
        {ToolType::milling, F::vBitTip, "50", true},
    };
    // Every case opens its own dialog, so neither a refused text nor an old message can affect the
    // next row.
    for (const Case& c : cases) {
        ToolPreset preset;
        preset.id = QStringLiteral("tool_1");
        preset.name = QStringLiteral("Outil");
        preset.kind = c.kind;
        // The tip's upper bound of 5.98 rests on this diameter; another value here would make the
        // V-bit messages in the table wrong.
        preset.diameterMm = 6;
        ToolPresetEditorDialog dialog(editing(preset));
        // setText reaches hidden fields too. That is what lets the milling row put 50 into the
        // V-bit tip, far above 5.98, and still expect a save.
        dialog.field(c.field)->setText(QString::fromLatin1(c.typed));
        dialog.save();
        EXPECT_EQ(dialog.result().has_value(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.result()->id, QStringLiteral("tool_1"));
        } else {
            EXPECT_EQ(dialog.message()->text(), QString::fromUtf8(c.message));
            // A refusal must leave the typed text in place, so that the user can correct it
            // instead of typing it again.
            EXPECT_EQ(dialog.field(c.field)->text(), QString::fromLatin1(c.typed));
        }
    }
    // The table shows only that "3,175" is accepted. This part checks the number read from it: the
    // comma is a decimal separator, giving 3.175 and not 3175.
    ToolPresetEditorDialog comma(editing(ToolPreset{QStringLiteral("t"), QStringLiteral("T")}));
    comma.field(F::diameter)->setText(QStringLiteral("3,175"));
    comma.save();
    EXPECT_EQ(comma.result()->diameterMm, 3.175);
}

// "Ajouter usinage" and "Editer l'outil" take a value only within the range
// its table cell takes, so that the library read back holds what was saved;
// the refusal names the field and the range, as the cell's dialog does.
TEST(ToolPresetEditorTest, TypedValuesBeyondTheCellRangesAreRefusedWithTheRange) {
    struct Case {
        std::optional<ToolType> newKind;  // "Ajouter ..." when set, else editing
        F::Field field;
        const char* typed;
        const char* message;  // empty: saved
    };
    // Both a new tool and an edited one are tried, since the ranges must hold on either path. The
    // bounds belong to the range: 300000 for the feed is saved, 300001 is refused.
    const Case cases[] = {
        {ToolType::milling, F::feed, "1e9",
         "Avance XY (mm/min) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::feed, "300001",
         "Avance XY (mm/min) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::feed, "300000", ""},
        {ToolType::milling, F::diameter, "50000",
         "Diametre (mm) : Valeur invalide. Intervalle: 0.01 .. 10000.00"},
        {ToolType::laser, F::diameter, "50000",
         "Diametre faisceau (mm) : Valeur invalide. Intervalle: 0.01 .. 10000.00"},
        {ToolType::milling, F::diameter, "0,005",
         "Diametre (mm) : Valeur invalide. Intervalle: 0.01 .. 10000.00"},
        {ToolType::milling, F::diameter, "10000", ""},
        {ToolType::milling, F::speedOrPower, "1e9",
         "Vitesse (RPM) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::plunge, "0.5",
         "Vitesse plongee (mm/min) : Valeur invalide. Intervalle: 1 .. 300000"},
        {ToolType::milling, F::passDepth, "1001",
         "Profondeur de passe (mm) : Valeur invalide. Intervalle: 0.01 .. 1000.00"},
        {std::nullopt, F::feed, "1e9",
         "Avance XY (mm/min) : Valeur invalide. Intervalle: 1 .. 300000"},
        {std::nullopt, F::passDepth, "1000", ""},
        {std::nullopt, F::passDepth, "0.001",
         "Profondeur de passe (mm) : Valeur invalide. Intervalle: 0.01 .. 1000.00"},
    };
    for (const Case& c : cases) {
        ToolPreset preset;
        preset.id = QStringLiteral("tool_1");
        preset.name = QStringLiteral("Fraise 6");
        ToolPresetEditorDialog dialog(c.newKind ? newOf(*c.newKind) : editing(preset));
        // The dialog has to be on show, because the test later reads from isVisible whether the
        // save closed it.
        dialog.show();
        QLineEdit* field = dialog.field(c.field);
        field->setFocus();
        // Typed keys are inserted at the cursor. Selecting the old text first makes them replace
        // it; otherwise "300000" would be joined to the value already there.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QPushButton* save = nullptr;
        // The button is looked up by its caption so that the click goes through the same path as
        // the user's. The assertion below stops the test before a null pointer is clicked.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Enregistrer")) {
                save = button;
            }
        }
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        const QString message = QString::fromLatin1(c.message);
        // An empty message in the table stands for a save, so the result must be there exactly
        // when the message is empty.
        EXPECT_EQ(dialog.result().has_value(), message.isEmpty()) << c.typed;
        // A save closes the dialog and a refusal keeps it open.
        EXPECT_EQ(dialog.isVisible(), !message.isEmpty()) << c.typed;
        if (!message.isEmpty()) {
            EXPECT_EQ(dialog.message()->text(), message) << c.typed;
            // The dialog's width is fixed: the message wraps, it is not cut.
            EXPECT_TRUE(shownWhole(dialog.message(), &dialog)) << c.typed;
            EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
        }
    }
}

TEST(ToolPresetEditorTest, RenamingKeepsEveryUntouchedValueWhole) {
    ToolPreset preset;
    preset.id = QStringLiteral("tool_3175");
    preset.name = QStringLiteral("Fraise 1/8");
    // These values need more decimals than the usual display, or have more than the four it can
    // show, so any rounding on the way through the form would change them.
    preset.diameterMm = 3.175;
    preset.passDepthMm = 0.125;
    preset.overlapPercent = 33.3333;
    preset.feedRateMmMin = 812.5;
    preset.spindleRpm = 3.14159;
    ToolPresetEditorDialog dialog(editing(preset));
    dialog.show();
    // As many decimals as the value needs, at least the usual ones, at most four.
    EXPECT_EQ(dialog.field(F::diameter)->text(), QStringLiteral("3.175"));
    EXPECT_EQ(dialog.field(F::passDepth)->text(), QStringLiteral("0.125"));
    EXPECT_EQ(dialog.field(F::overlap)->text(), QStringLiteral("33.3333"));
    EXPECT_EQ(dialog.field(F::feed)->text(), QStringLiteral("812.5"));
    // 3.14159 is cut to four decimals for display and rounds to 3.1416. The stored number and the
    // shown text now differ, which the checks after the save depend on.
    EXPECT_EQ(dialog.field(F::speedOrPower)->text(), QStringLiteral("3.1416"));
    EXPECT_EQ(dialog.field(F::plunge)->text(), QStringLiteral("250"));

    QLineEdit* nameField = dialog.field(F::name);
    nameField->selectAll();
    QTest::keyClicks(nameField, QStringLiteral("Fraise 3.175"));
    // Return in a field saves the form, without a click on the button.
    QTest::keyClick(nameField, Qt::Key_Return);
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->name, QStringLiteral("Fraise 3.175"));
    EXPECT_EQ(dialog.result()->diameterMm, 3.175);
    EXPECT_EQ(dialog.result()->passDepthMm, 0.125);
    EXPECT_EQ(dialog.result()->spindleRpm, 3.14159)
        << "untouched, the value beyond the four shown decimals stays";

    // A value the user types is read as typed.
    ToolPresetEditorDialog typed(editing(preset));
    typed.show();
    // The same number as the shown one is typed, but with a comma. Since the field was edited, the
    // result must be 3.1416 and no longer the stored 3.14159.
    QLineEdit* rpm = typed.field(F::speedOrPower);
    rpm->selectAll();
    QTest::keyClicks(rpm, QStringLiteral("3,1416"));
    typed.save();
    ASSERT_TRUE(typed.result());
    EXPECT_EQ(typed.result()->spindleRpm, 3.1416);
}

TEST(ToolPresetEditorTest, LaserSwitchedToMillingNeedsAPlungeAboveZero) {
    ToolPreset laser;
    laser.id = QStringLiteral("tool_laser");
    laser.name = QStringLiteral("Laser");
    laser.kind = ToolType::laser;
    laser.spindleRpm = 0;
    // A plunge rate of 0 is normal for a laser but lies below the 1 that milling requires, so the
    // value becomes invalid through the switch alone.
    laser.plungeRateMmMin = 0;
    laser.laserPowerPercent = 80;
    ToolPresetEditorDialog dialog(editing(laser));
    chooseType(dialog, QStringLiteral("Usinage"));
    // The switch brings a usable speed but does not invent a plunge rate: the stored 0 appears in
    // the field, now on show.
    EXPECT_EQ(dialog.field(F::plunge)->text(), QStringLiteral("0"));
    dialog.save();
    // The 0 blocks this first save. The dialog stays usable, and the second save goes through once
    // the field holds 300.
    EXPECT_FALSE(dialog.result());
    dialog.field(F::plunge)->setText(QStringLiteral("300"));
    dialog.save();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->kind, ToolType::milling);
    // The laser's 80 percent must not survive in a milling preset, and the spindle speed goes from
    // 0 to 12000.
    EXPECT_EQ(dialog.result()->laserPowerPercent, 0);
    EXPECT_EQ(dialog.result()->spindleRpm, 12000);
    EXPECT_EQ(dialog.result()->plungeRateMmMin, 300);
}

TEST(ToolPresetEditorTest, DeleteRunsTheActionOnlyAfterConfirmation) {
    ToolPreset preset;
    preset.id = QStringLiteral("tool_1");
    preset.name = QStringLiteral("Fraise 6");
    int deletes = 0;
    QString asked;
    bool confirm = false;
    // The callbacks capture the locals by reference, so those are declared before the dialog and
    // outlive it. It also lets the test change the answer later, as confirm is read at each call.
    ToolPresetEditorArguments arguments = editing(preset);
    arguments.onDelete = [&] { ++deletes; };
    arguments.confirmDelete = [&](const QString& name) {
        asked = name;
        return confirm;
    };
    ToolPresetEditorDialog dialog(arguments);
    ASSERT_TRUE(dialog.deleteButton());
    dialog.remove();
    EXPECT_EQ(asked, QStringLiteral("Fraise 6"));
    EXPECT_EQ(deletes, 0);
    confirm = true;
    dialog.remove();
    EXPECT_EQ(deletes, 1);
    // A deletion is reported through onDelete alone; the result stays empty, so a caller cannot
    // take it for a saved preset.
    EXPECT_EQ(dialog.result(), std::nullopt);

    // A tool that is only being added has nothing to delete, so the dialog offers no button.
    EXPECT_FALSE(ToolPresetEditorDialog(newOf(ToolType::milling)).deleteButton());
}

}  // namespace
}  // namespace quarv
