/*
 * Opens the general settings page with chosen settings, works its fields and buttons, and reads
 * back result(), the snack bar's message and the labels. Submitting valid values sets the result;
 * a refusal leaves it empty and says why in the snack bar. Leaving the page with changes opens a
 * modal question, which blocks the click or key that caused it, so its answer has to be arranged
 * beforehand. The messages follow the language chosen on the page, even before it is applied.
 */
#include "ui/dialogs/general_settings_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "ui/dialogs/modal_driver.h"
#include "ui/snack_bar.h"

namespace quarv {
namespace {

using C = AppShortcutCommand;

// The profile and the area are set apart from each other, so a preset can be paired with a size
// that is not its own. The other settings keep their defaults.
InterfaceSettings withMachine(MachineProfile profile, QSizeF area, double speed = 4000) {
    InterfaceSettings values;
    values.machineProfile = profile;
    values.workAreaMm = area;
    values.maxTravelSpeedMmMin = speed;
    return values;
}

// Answers a question with its confirming button.
void confirm(QMessageBox* question) {
    // The button is found by its role and not by its label, so this works in whichever language
    // the question is asked.
    for (QAbstractButton* button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole) {
            button->click();
        }
    }
}

// Builds a page with a fixed shortcut file path, which one test expects to see in a label. The
// page is not shown yet: tests that check its visibility call show() themselves.
struct Page {
    explicit Page(const InterfaceSettings& values = InterfaceSettings())
        : page(values, QStringLiteral("/home/x/.config/Quarv/keyboard_shortcuts.json")) {
        page.resize(900, 700);
    }
    QString message() const { return page.snackBar()->currentMessage(); }
    GeneralSettingsPage page;
};

TEST(GeneralSettingsPageTest, MachineFieldsFollowTheModel) {
    // The fields show whole numbers; a value left as shown is given back
    // as it was, not rounded.
    Page custom(withMachine(MachineProfile::custom, {420.4, 650}));
    // The field shows 420 for 420.4, and the result below must still be 420.4, so the shown text
    // cannot be the source of an untouched value.
    EXPECT_EQ(custom.page.widthField()->text(), QStringLiteral("420"));
    EXPECT_EQ(custom.page.heightField()->text(), QStringLiteral("650"));
    EXPECT_TRUE(custom.page.widthField()->isEnabled());
    custom.page.submit();
    ASSERT_TRUE(custom.page.result());
    EXPECT_EQ(custom.page.result()->workAreaMm, QSizeF(420.4, 650));

    Page xl(withMachine(MachineProfile::k31xl, {830, 1230}));
    EXPECT_EQ(xl.page.widthField()->text(), QStringLiteral("830"));
    EXPECT_EQ(xl.page.heightField()->text(), QStringLiteral("1230"));
    EXPECT_EQ(xl.page.speedField()->text(), QStringLiteral("4000"));
    // A preset locks the size fields; the custom profile leaves them open.
    EXPECT_FALSE(xl.page.widthField()->isEnabled());
    xl.page.submit();
    ASSERT_TRUE(xl.page.result());
    EXPECT_EQ(xl.page.result()->machineProfile, MachineProfile::k31xl);
    EXPECT_EQ(xl.page.result()->workAreaMm, QSizeF(830, 1230));
    EXPECT_EQ(xl.page.result()->maxTravelSpeedMmMin, 4000);

    // With a plateau active the page is given the plateau's size: the
    // fields show it under the preset, and applying returns it unchanged.
    Page plateau(withMachine(MachineProfile::k31, {370, 220}));
    EXPECT_EQ(plateau.page.widthField()->text(), QStringLiteral("370"));
    EXPECT_EQ(plateau.page.heightField()->text(), QStringLiteral("220"));
    // The preset locks the fields here too, although 370 × 220 is not its own size.
    EXPECT_FALSE(plateau.page.widthField()->isEnabled());
    plateau.page.submit();
    ASSERT_TRUE(plateau.page.result());
    EXPECT_EQ(plateau.page.result()->machineProfile, MachineProfile::k31);
    EXPECT_EQ(plateau.page.result()->workAreaMm, QSizeF(370, 220));

    Page k31(withMachine(MachineProfile::k31, {420, 650}));
    // Going to custom keeps the values in place and unlocks the fields, so the user starts from
    // the preset's numbers.
    k31.page.machineButton(MachineProfile::custom)->click();
    EXPECT_EQ(k31.page.widthField()->text(), QStringLiteral("420"));
    EXPECT_EQ(k31.page.speedField()->text(), QStringLiteral("4000"));
    EXPECT_TRUE(k31.page.widthField()->isEnabled());
    k31.page.machineButton(MachineProfile::k31xl)->click();
    // Going to a preset overwrites the width with its own.
    EXPECT_EQ(k31.page.widthField()->text(), QStringLiteral("830"));
}

// Typing a new width leaves the height and speed the user did not touch
// as they were, while the field showing "759" typed again is taken as 759.
TEST(GeneralSettingsPageTest, UntouchedMachineValuesStayAsTheyWere) {
    // Height and speed have fractions the fields do not show, so an accidental rounding would be
    // visible in the result.
    Page page(withMachine(MachineProfile::custom, {612.5, 759.35}, 3999.6));
    page.page.show();
    EXPECT_EQ(page.page.heightField()->text(), QStringLiteral("759"));
    QLineEdit* width = page.page.widthField();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("700"));
    page.page.submit();
    ASSERT_TRUE(page.page.result());
    // Only the width was typed. The height field shows 759, yet 759.35 comes back, and the speed
    // stays 3999.6.
    EXPECT_EQ(page.page.result()->workAreaMm, QSizeF(700, 759.35));
    EXPECT_EQ(page.page.result()->maxTravelSpeedMmMin, 3999.6);

    Page retyped(withMachine(MachineProfile::custom, {612.5, 759.35}));
    retyped.page.show();
    QLineEdit* height = retyped.page.heightField();
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("758"));
    QTest::keyClick(height, Qt::Key_Backspace);
    // The text goes from 758 to 75 and then to 759.0. That is the number shown at first, but now
    // it was typed, so the result is 759 and no longer 759.35, while the untouched width keeps its
    // half.
    QTest::keyClicks(height, QStringLiteral("9.0"));
    retyped.page.submit();
    ASSERT_TRUE(retyped.page.result());
    EXPECT_EQ(retyped.page.result()->workAreaMm, QSizeF(612.5, 759));
}

TEST(GeneralSettingsPageTest, MachineValuesMustBePositiveNumbers) {
    // Zero, a negative number, a word and an empty field share one message, unlike numbers outside
    // the range, which get the range itself.
    for (const char* width : {"0", "-5", "abc", ""}) {
        Page page;
        page.page.widthField()->setText(QString::fromLatin1(width));
        page.page.submit();
        EXPECT_FALSE(page.page.result()) << width;
        EXPECT_EQ(page.message(), QStringLiteral("Parametres machine invalides.")) << width;
    }
    Page comma;
    comma.page.widthField()->setText(QStringLiteral("1250,5"));
    comma.page.submit();
    ASSERT_TRUE(comma.page.result());
    // The comma is read as a decimal sign, so 1250,5 becomes 1250.5.
    EXPECT_EQ(comma.page.result()->workAreaMm.width(), 1250.5);
    // No preset has this width, so the profile comes back as custom.
    EXPECT_EQ(comma.page.result()->machineProfile, MachineProfile::custom);
}

// The work area is the active plateau's size: the page takes no side the
// plateau cannot take, and says the range, in the page's language.
TEST(GeneralSettingsPageTest, MachineSizeIsHeldToThePlateauRange) {
    struct Case {
        // A pointer to the getter, so one table can cover the width, the height and the speed.
        QLineEdit* (GeneralSettingsPage::*field)() const;
        const char* typed;
        AppLanguage language;
        const char* message;  // empty: the value is taken
    };
    // Both ends of the range are accepted: 100000 and 1 pass, 150000 and 0,5 do not. 1e8 is read
    // as a number, 100,000,000, and refused for its size and not for its form.
    const Case cases[] = {
        {&GeneralSettingsPage::widthField, "150000", AppLanguage::francais,
         "Largeur : Valeur refusee. Intervalle: 1 .. 100000"},
        {&GeneralSettingsPage::widthField, "200000", AppLanguage::english,
         "Width: Value refused. Range: 1 .. 100000"},
        {&GeneralSettingsPage::widthField, "1e8", AppLanguage::francais,
         "Largeur : Valeur refusee. Intervalle: 1 .. 100000"},
        {&GeneralSettingsPage::heightField, "0,5", AppLanguage::francais,
         "Hauteur : Valeur refusee. Intervalle: 1 .. 100000"},
        {&GeneralSettingsPage::speedField, "300001", AppLanguage::francais,
         "Vitesse de deplacement max : Valeur refusee. Intervalle: 1 .. 300000"},
        {&GeneralSettingsPage::widthField, "100000", AppLanguage::francais, ""},
        {&GeneralSettingsPage::heightField, "1", AppLanguage::francais, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        InterfaceSettings values = withMachine(MachineProfile::custom, {420, 650});
        values.language = c.language;
        Page page(values);
        page.page.show();
        // The size fields are on the second tab, which must be in front for the field to take the
        // focus and for its Apply button to be clicked.
        page.page.tabs()->setCurrentIndex(1);
        QLineEdit* field = (page.page.*c.field)();
        field->setFocus();
        // Selects the old number so that the typed one replaces it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::mouseClick(page.page.applyButtons()[1], Qt::LeftButton);
        // An accepted value has no message to compare, so the case ends once the result is there.
        if (*c.message == 0) {
            EXPECT_TRUE(page.page.result());
            continue;
        }
        EXPECT_FALSE(page.page.result());
        EXPECT_TRUE(page.page.isVisible());
        EXPECT_EQ(page.message(), QString::fromLatin1(c.message));
        // The refused text stays as it was typed, so the user can correct it.
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
    }
}

TEST(GeneralSettingsPageTest, ShortcutFieldsKeepOneLowerCaseLetterOrDigit) {
    Page page;
    QLineEdit* trim = page.page.shortcutField(C::trim);
    EXPECT_EQ(trim->text(), QStringLiteral("a"));
    trim->clear();
    // The # is dropped because it is neither a letter nor a digit, and Q is stored in lower case.
    QTest::keyClicks(trim, QStringLiteral("#Q"));
    EXPECT_EQ(trim->text(), QStringLiteral("q"));
    // The defaults return to the field at once, without submitting the page.
    page.page.restoreDefaultsButton()->click();
    EXPECT_EQ(trim->text(), QStringLiteral("a"));
    EXPECT_EQ(page.page.shortcutFileLabel()->text(),
              QStringLiteral("Fichier: /home/x/.config/Quarv/keyboard_shortcuts.json"));
}

TEST(GeneralSettingsPageTest, ShortcutMessages) {
    struct Case {
        const char* trim;
        const char* editPoints;
        const char* message;
    };
    // The message names the key that is used twice. An empty field has a message of its own, as a
    // command needs one letter or digit.
    const Case cases[] = {
        {"a", "a", "Le raccourci \"a\" est utilise deux fois."},
        {"e", "e", "Le raccourci \"e\" est utilise deux fois."},
        {"", "e", "Chaque raccourci doit contenir une lettre ou un chiffre."},
    };
    for (const Case& c : cases) {
        Page page;
        page.page.shortcutField(C::trim)->setText(QString::fromLatin1(c.trim));
        page.page.shortcutField(C::editPoints)->setText(QString::fromLatin1(c.editPoints));
        page.page.submit();
        EXPECT_FALSE(page.page.result());
        EXPECT_EQ(page.message(), QString::fromLatin1(c.message));
    }
    Page swapped;
    // Duplicates are judged when the page is submitted, not while typing, so the default key of
    // trim can go to another command once trim has a new one.
    swapped.page.shortcutField(C::trim)->setText(QStringLiteral("r"));
    swapped.page.shortcutField(C::joinEntities)->setText(QStringLiteral("a"));
    swapped.page.submit();
    ASSERT_TRUE(swapped.page.result());
    EXPECT_EQ(swapped.page.result()->shortcuts.keyFor(C::trim), QStringLiteral("r"));
    EXPECT_EQ(swapped.page.result()->shortcuts.keyFor(C::joinEntities), QStringLiteral("a"));
}

TEST(GeneralSettingsPageTest, ColourCodesAndSwatches) {
    struct Case {
        const char* code;
        std::optional<std::uint32_t> color;
        int swatch;  // the marked swatch, -1 for none
    };
    // Six digits get full opacity, FF, while eight bring their own, so #80FF0000 stays half
    // transparent. The prefix 0x and spaces around the code are accepted. A wrong code keeps the
    // starting colour 0xFFE8D7BC, which is swatch 0.
    const Case cases[] = {
        {"#C8DFF2", 0xFFC8DFF2, 2},  {"#80FF0000", 0x80FF0000, -1}, {" 0xFFD6E4C5 ", 0xFFD6E4C5, 1},
        {"#12345", std::nullopt, 0}, {"#GG0000", std::nullopt, 0},  {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Page page;
        EXPECT_EQ(page.page.colorCodeLabel()->text(), QStringLiteral("#FFE8D7BC"));
        QLineEdit* field = page.page.colorCodeField();
        field->setText(QString::fromLatin1(c.code));
        // The code is taken when Return is pressed in the field.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(page.page.pocketDepthFillColor(), c.color.value_or(0xFFE8D7BC)) << c.code;
        if (!c.color) {
            EXPECT_EQ(page.message(), QStringLiteral("Code couleur invalide."));
        }
        for (int i = 0; i < 6; ++i) {
            // The mark is an icon, so exactly the swatch whose index equals c.swatch may have one.
            // With -1 the comparison is false for all six, and none may be marked.
            EXPECT_EQ(!page.page.swatches()[i]->icon().isNull(), i == c.swatch) << c.code << i;
        }
    }
    Page page;
    page.page.swatches()[4]->click();
    EXPECT_EQ(page.page.pocketDepthFillColor(), 0xFFD8D2F0u);
    // A click on a swatch writes its colour back into the field with all eight digits.
    EXPECT_EQ(page.page.colorCodeField()->text(), QStringLiteral("#FFD8D2F0"));
    EXPECT_EQ(page.page.swatches()[4]->toolTip(), QStringLiteral("Violet doux"));
}

TEST(GeneralSettingsPageTest, LanguageRelabelsAtOnceAndTheBackArrowReturnsNothing) {
    Page page;
    EXPECT_EQ(page.page.tabs()->tabText(2), QStringLiteral("Raccourcis"));
    page.page.languageButton(AppLanguage::english)->click();
    // The tabs change language right at the click, while nothing has been applied yet.
    EXPECT_EQ(page.page.tabs()->tabText(2), QStringLiteral("Shortcuts"));
    EXPECT_EQ(page.page.windowTitle(), QStringLiteral("General settings"));
    EXPECT_EQ(page.page.applyButtons()[0]->text(), QStringLiteral("Apply"));
    EXPECT_EQ(page.page.swatches()[5]->toolTip(), QStringLiteral("Blue gray"));
    // A width that is not a number makes submit() fail, which brings up a message to read in the
    // new language.
    page.page.widthField()->setText(QStringLiteral("x"));
    page.page.submit();
    EXPECT_EQ(page.message(), QStringLiteral("Invalid machine parameters."));
    QString asked;
    // Arranged before the click on the back arrow, since that click does not return until the
    // question is answered.
    whenModal<QMessageBox>([&asked](QMessageBox* question) {
        asked = question->text();
        confirm(question);
    });
    page.page.backButton()->click();
    EXPECT_EQ(asked, QStringLiteral("The settings have been changed. Continue without applying?"))
        << "the question speaks the page's language";
    // Leaving this way gives up the language change as well: the caller gets no result at all.
    EXPECT_FALSE(page.page.result());
}

TEST(GeneralSettingsPageTest, LeavingWithChangesAsksAndEnterKeepsThem) {
    Page page;
    page.page.show();
    QCheckBox* foam = page.page.foamDefaultsBox();
    // Aims at the check mark near the left edge, because a click in the middle of a wide check box
    // can miss the part that reacts.
    QTest::mouseClick(foam, Qt::LeftButton, {}, QPoint(8, foam->height() / 2));
    ASSERT_TRUE(page.page.hasChanges());

    // Escape and the back arrow ask; Enter (the default button) and Escape
    // in the question keep the page open with its changes.
    const std::function<void()> leave[] = {
        [&] { QTest::keyClick(&page.page, Qt::Key_Escape); },
        [&] { QTest::mouseClick(page.page.backButton(), Qt::LeftButton); },
    };
    for (const auto& attempt : leave) {
        // Both answers are tried on the same page, so it has to stay open with the box checked for
        // the next round.
        for (Qt::Key answer : {Qt::Key_Return, Qt::Key_Escape}) {
            EXPECT_EQ(
                keyInQuestion(attempt, answer),
                QStringLiteral("Les parametres ont ete modifies. Continuer sans appliquer ?"));
            EXPECT_TRUE(page.page.isVisible()) << "answered with key " << answer;
            EXPECT_TRUE(foam->isChecked());
        }
    }
    // This time the question is accepted, which closes the page and drops the changes.
    whenModal<QMessageBox>(confirm);
    QTest::mouseClick(page.page.backButton(), Qt::LeftButton);
    EXPECT_FALSE(page.page.isVisible()) << "\"Continuer\" leaves without the changes";
    EXPECT_FALSE(page.page.result());
}

TEST(GeneralSettingsPageTest, LeavingWithoutChangesAsksNothing) {
    Page page;
    page.page.show();
    // A key typed and typed back again is no change.
    QLineEdit* trim = page.page.shortcutField(C::trim);
    // Selecting the text first makes the new key replace the old one in a field that holds a
    // single character.
    trim->selectAll();
    QTest::keyClicks(trim, QStringLiteral("z"));
    EXPECT_TRUE(page.page.hasChanges());
    trim->selectAll();
    // A is stored as a, the default, so the page again equals the settings it was opened with.
    // Changes are found by comparing values, not by noting that a key was pressed.
    QTest::keyClicks(trim, QStringLiteral("A"));
    EXPECT_FALSE(page.page.hasChanges());
    EXPECT_FALSE(keyOpensAModal(&page.page, Qt::Key_Escape));
    EXPECT_FALSE(page.page.isVisible());
    // The page closed without a question, but closing is not applying, so there is still no
    // result.
    EXPECT_FALSE(page.page.result());
}

TEST(GeneralSettingsPageTest, ApplyReturnsEverySetting) {
    InterfaceSettings values;
    // Starts with the fill on, so the click below turns it off and the result has to differ from
    // what was passed in.
    values.showPocketDepthFill = true;
    Page page(values);
    page.page.pocketFillBox()->click();
    page.page.foamDefaultsBox()->click();
    // The button of the third tab is used although the changes were made through other controls:
    // an Apply button returns the whole page, not just its own tab.
    page.page.applyButtons()[2]->click();
    ASSERT_TRUE(page.page.result());
    const GeneralSettingsResult& result = *page.page.result();
    // The remaining values were not touched and must come back as the defaults.
    EXPECT_EQ(result.language, AppLanguage::francais);
    EXPECT_FALSE(result.showPocketDepthFill);
    EXPECT_TRUE(result.useFoamMachiningDefaults);
    EXPECT_EQ(result.pocketDepthFillColor, 0xFFE8D7BCu);
    EXPECT_TRUE(sameKeyboardShortcuts(result.shortcuts, KeyboardShortcutConfig::defaults()));
}

TEST(DetectMachineProfileTest, PresetsMatchWithinAThousandth) {
    // 4000.0005 is off by 0.0005, under the limit of 0.001, and still counts as the preset's
    // speed. 4000.01 is off by ten times the limit, so the same area becomes custom.
    EXPECT_EQ(detectMachineProfile({830, 1230}, 4000.0005), MachineProfile::k31xl);
    EXPECT_EQ(detectMachineProfile({830, 1230}, 4000.01), MachineProfile::custom);
    EXPECT_EQ(detectMachineProfile({420, 650}, 4000), MachineProfile::k31);
}

}  // namespace
}  // namespace quarv
