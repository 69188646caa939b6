/*
 * Tests the panel's entry fields from the parsers up to real key presses. Text is parsed, then
 * checked against a range by the handler, and the outcome the handler returns decides whether the
 * field shows a note, a refusal or nothing. A field also has to tell typed text that is not yet
 * submitted from a value set by the panel, which several tests probe by calling setValue at
 * awkward moments.
 */
#include "ui/widgets/panel_fields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/side_panel/side_panel_test_page.h"

namespace quarv {
namespace {

// Surrounding spaces are ignored, but the rest must be one finite number. "1.000.5" fails because
// there is no grouping of thousands, "12,5mm" because units are not stripped, and "inf" and "nan"
// although floating point could hold them.
TEST(InspectorNumberText, ReadsCommaOrPointAndIgnoresWhatIsNotANumber) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12,5", 12.5}, {" 7 ", 7.0},    {"1e3", 1000.0}, {"-3,25", -3.25}, {"abc", {}},
        {"", {}},       {"1.000.5", {}}, {"12,5mm", {}},  {"inf", {}},      {"nan", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInspectorNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

// Six digits get an opaque alpha, so FF0000 becomes 0xFFFF0000, while eight digits bring their
// own. One prefix is removed at most, and each remaining character must be a hex digit: "#+F0000"
// has the right length, but its sign is refused.
TEST(InspectorHexColor, AcceptsSixOrEightDigitsWithOptionalPrefix) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> color;
    };
    const Case cases[] = {
        {"#FF0000", 0xFFFF0000u},
        {"0xff0000", 0xFFFF0000u},
        {"80FF0000", 0x80FF0000u},
        {" #00ff00 ", 0xFF00FF00u},
        {"#00000000", 0x00000000u},
        {"#FFF", {}},
        {"", {}},
        {"#GG0000", {}},
        {"##FF0000", {}},
        {"#+F0000", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHexColor(QString::fromUtf8(c.text)), c.color) << c.text;
    }
    // The text has eight digits even for 0, so alpha is always visible and the result can be
    // parsed back to the same colour.
    EXPECT_EQ(argbHexText(0), "#00000000");
    EXPECT_EQ(argbHexText(0xFF20917F), "#FF20917F");
}

// The handler returns nothing, so these tests cover fields without a range. What it was given is
// collected in order.
class NumberFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        field.setLabel("Largeur (mm)");
        field.setHandler([this](double v) { applied.push_back(v); });
    }
    InspectorNumberField field;
    std::vector<double> applied;
};

TEST_F(NumberFieldTest, ShowsTwoDecimals) {
    field.setValue(420);
    EXPECT_EQ(field.lineEdit()->text(), "420.00");
    field.setValue(0.1);
    EXPECT_EQ(field.lineEdit()->text(), "0.10");
}

// Parsing happens on Return, not per key, so half-typed numbers never reach the handler. Text that
// cannot be read is left for the user to correct.
TEST_F(NumberFieldTest, AppliesOnReturnOnlyAndIgnoresUnreadableText) {
    field.setValue(10);
    QLineEdit* edit = field.lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "12,5");
    EXPECT_TRUE(applied.empty()) << "nothing is applied while typing";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(applied, std::vector<double>{12.5});

    edit->selectAll();
    QTest::keyClicks(edit, "abc");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(edit->text(), "abc") << "the typed text stays";
}

// setValue compares with the value it was last given, not with the text on show. A repeated 10 is
// a mere refresh and leaves "33" alone, while 11 is news and replaces it, without calling the
// handler.
TEST_F(NumberFieldTest, KeepsTypedTextWhileTheValueStaysAndResetsWhenItChanges) {
    field.setValue(10);
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "33");
    field.setValue(10);
    EXPECT_EQ(field.lineEdit()->text(), "33");
    field.setValue(11);
    EXPECT_EQ(field.lineEdit()->text(), "11.00");
    EXPECT_TRUE(applied.empty());

    // The same value of another object resets the text too.
    field.setValue(11, "0/plateau_1/rect_1");
    field.lineEdit()->selectAll();
    QTest::keyClicks(field.lineEdit(), "33");
    field.setValue(11, "0/plateau_1/rect_1");
    EXPECT_EQ(field.lineEdit()->text(), "33");
    // The second argument says whose value it is. The number is still 11, but the object differs,
    // so text typed for the rectangle must not remain for the circle.
    field.setValue(11, "0/plateau_1/circle_1");
    EXPECT_EQ(field.lineEdit()->text(), "11.00");
}

TEST(InspectorNumberFieldTest, ARefusedNumberIsMarkedUntilTheTextChanges) {
    InspectorNumberField field;
    std::vector<double> taken;
    // The signature is spelled out so that the returned mark is used; the handlers in other tests
    // return nothing.
    field.setHandler(std::function<NumberOutcome(double)>([&](double v) -> NumberOutcome {
        // No clamping flags are given, so 150 against 0 .. 100 yields a mark and no value, and
        // nothing is stored.
        const RangedNumber ranged = applyFieldRange({0, 100}, v, false);
        if (ranged.value) {
            taken.push_back(*ranged.value);
        }
        return ranged.mark;
    }));
    field.setValue(10);
    QLineEdit* edit = field.lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "150");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(field.refusal(), "Valeur refusee. Intervalle: 0 .. 100");
    EXPECT_EQ(edit->text(), "150");
    EXPECT_TRUE(edit->property("refused").toBool());

    // Any edit removes the mark, even before the new text is submitted: "150" is now "15".
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(field.refusal().isEmpty());
    EXPECT_FALSE(edit->property("refused").toBool());

    // The digit is appended to "15", so 155 is submitted and refused again.
    QTest::keyClicks(edit, "5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(field.refusal(), "Valeur refusee. Intervalle: 0 .. 100");
    // A value from outside clears the mark with the text.
    field.setValue(20);
    EXPECT_TRUE(field.refusal().isEmpty());
    EXPECT_EQ(edit->text(), "20.00");
    // Large bounds are written out in full, not as 1e+07.
    EXPECT_EQ(outOfRangeText(true, -1e7, 1e7), "Value refused. Range: -10000000 .. 10000000");
}

// A range refuses a number beyond a bound, or brings it to the bound on a
// side it clamps, and names itself whole either way.
TEST(FieldRangeTest, RefusesOrClampsAndNamesTheRange) {
    // The last two members of the range, when given, say whether the lower and the upper side
    // clamp. Without them both sides refuse.
    struct Case {
        FieldRange range;
        double typed;
        std::optional<double> taken;
        const char* mark;  // empty: taken as typed
        bool refused;
    };
    // Bounds belong to the range: 0.01 and -1e4 are taken unmarked. With only the lower side
    // clamping, -2 becomes 0 while 1e8 is refused, though both messages name the same range.
    const Case cases[] = {
        {{0.01, 10000}, 0.001, std::nullopt, "Valeur refusee. Intervalle: 0.01 .. 10000", true},
        {{0.01, 10000}, 0.01, 0.01, "", false},
        {{1, 300000}, -5, std::nullopt, "Valeur refusee. Intervalle: 1 .. 300000", true},
        {{0, 95, true, true}, 99, 95, "Valeur ramenee dans l'intervalle: 0 .. 95", false},
        {{0, 95, true, true}, -3, 0, "Valeur ramenee dans l'intervalle: 0 .. 95", false},
        {{0, 1e7, true, false}, -2, 0, "Valeur ramenee dans l'intervalle: 0 .. 10000000", false},
        {{0, 1e7, true, false},
         1e8,
         std::nullopt,
         "Valeur refusee. Intervalle: 0 .. 10000000",
         true},
        {{-1e4, 1e4}, -1e4, -1e4, "", false},
    };
    for (const Case& c : cases) {
        const RangedNumber ranged = applyFieldRange(c.range, c.typed, false);
        EXPECT_EQ(ranged.value, c.taken) << c.typed;
        const QString mark = QString::fromUtf8(c.mark);
        // A mark must be present exactly when the row names a text, so a needless mark fails as
        // much as a missing one.
        EXPECT_EQ(ranged.mark.has_value(), !mark.isEmpty()) << c.typed;
        if (ranged.mark) {
            EXPECT_EQ(ranged.mark->text, mark) << c.typed;
            EXPECT_EQ(ranged.mark->refused, c.refused) << c.typed;
        }
    }
    EXPECT_EQ(applyFieldRange({0, 95, true, true}, 120, true).mark->text,
              "Value brought into range: 0 .. 95");
}

// A number brought into range is taken and the field says so, without the
// mark of a refusal.
TEST(InspectorNumberFieldTest, AClampedNumberIsNotedNotRefused) {
    InspectorNumberField field;
    double stored = 10;
    field.setHandler(std::function<NumberOutcome(double)>([&](double v) -> NumberOutcome {
        const RangedNumber ranged = applyFieldRange({0, 95, true, true}, v, false);
        // Both sides clamp, so there is a value for any number typed here.
        stored = *ranged.value;
        // The panel shows the stored value before the handler returns.
        field.setValue(stored);
        // The mark arrives after setValue has already reset the text to 95.00, so the note must
        // survive that reset.
        return ranged.mark;
    }));
    field.setValue(stored);
    QLineEdit* edit = field.lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "99");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(stored, 95);
    EXPECT_EQ(edit->text(), "95.00");
    EXPECT_EQ(field.note(), "Valeur ramenee dans l'intervalle: 0 .. 95");
    EXPECT_TRUE(field.refusal().isEmpty());
    EXPECT_FALSE(edit->property("refused").toBool());
}

// A number brought to the bound that the field shows already changes
// nothing, so the panel does not show it again: the field shows the bound
// kept, not the number typed, and says why.
TEST(InspectorNumberFieldTest, ANumberHeldToTheValueShownShowsThatValue) {
    InspectorNumberField field;
    double stored = 10;
    field.setHandler(std::function<NumberOutcome(double)>([&](double v) -> NumberOutcome {
        const RangedNumber ranged = applyFieldRange({0, 95, true, true}, v, false);
        // Typing 99 moves the stored value from 10 to 95 and shows it. Typing 150 gives 95 again,
        // so setValue is skipped and the field itself has to replace the typed text.
        if (*ranged.value != stored) {
            stored = *ranged.value;
            field.setValue(stored);
        }
        return ranged.mark;
    }));
    field.setValue(stored);
    QLineEdit* edit = field.lineEdit();
    for (const char* typed : {"99", "150"}) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(stored, 95) << typed;
        EXPECT_EQ(edit->text(), "95.00") << typed;
        EXPECT_EQ(field.note(), "Valeur ramenee dans l'intervalle: 0 .. 95") << typed;
        // If the text still counted as unsubmitted, the field would seem to hold an edit that has
        // in fact been dealt with.
        EXPECT_FALSE(field.hasUnsubmittedText()) << typed;
    }
}

// Leaving a field for another control applies nothing: the typed text stays
// in the field, unsubmitted, until Return.
TEST(InspectorFields, LeavingAFieldKeepsItsTextUnsubmitted) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* number = new InspectorNumberField(&window);
    auto* text = new InspectorTextField(&window);
    auto* other = new QPushButton(QStringLiteral("ailleurs"), &window);
    layout->addWidget(number);
    layout->addWidget(text);
    layout->addWidget(other);
    std::vector<double> numbers;
    std::vector<QString> texts;
    number->setHandler([&](double v) { numbers.push_back(v); });
    text->setHandler([&](const QString& t) { texts.push_back(t); });
    number->setValue(10);
    text->setText(QStringLiteral("rect_0001"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Widgets get keyboard focus only in an active window; without this wait the focus changes
    // below would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        QLineEdit* edit;
        const char* typed;
    };
    const Case cases[] = {{number->lineEdit(), "7,25"}, {text->lineEdit(), "Poche"}};
    for (const Case& c : cases) {
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClicks(c.edit, c.typed);
        // QLineEdit emits editingFinished on losing focus as well as on Return, so a field that
        // listened to that signal would apply its text here.
        other->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(c.edit->hasFocus());
        EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.typed)) << "the typed text stays";
    }
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(texts.empty());

    // Coming back and pressing Return submits the text left behind, exactly once for each field.
    for (const Case& c : cases) {
        c.edit->setFocus();
        QTest::keyClick(c.edit, Qt::Key_Return);
    }
    EXPECT_EQ(numbers, std::vector<double>{7.25});
    EXPECT_EQ(texts, std::vector<QString>{"Poche"});
}

// Names keep their spaces, unlike numbers, whose surrounding spaces are ignored.
TEST(InspectorTextFieldTest, SubmitsTheTextUnchanged) {
    InspectorTextField field;
    std::vector<QString> submitted;
    field.setHandler([&](const QString& text) { submitted.push_back(text); });
    field.setText("rect_0001");
    testing::typeAndSubmit(&field, "  Poche ");
    EXPECT_EQ(submitted, std::vector<QString>{"  Poche "});
}

// Both ways of choosing a colour, typing and presets, report to one handler. Setting the colour
// through setup does not, as the chosen list holds just the two user choices at the end.
TEST(InspectorColorEditorTest, HexFieldAndPresetsReportColours) {
    InspectorColorEditor editor;
    std::vector<std::uint32_t> chosen;
    editor.setHandler([&](std::uint32_t c) { chosen.push_back(c); });
    editor.setup("Couleur", 0xFF22C55E);
    EXPECT_EQ(editor.hexLabel()->text(), "#FF22C55E");
    EXPECT_EQ(editor.hexField()->lineEdit()->text(), "#FF22C55E");
    EXPECT_TRUE(editor.presetButtons()[9]->property("current").toBool());

    for (const char* bad : {"#FFF", "", "#GG0000"}) {
        // An empty text types nothing, so without clearing first the previous content would be
        // submitted in its place.
        editor.hexField()->lineEdit()->clear();
        testing::typeAndSubmit(editor.hexField(), bad);
    }
    EXPECT_TRUE(chosen.empty());
    testing::typeAndSubmit(editor.hexField(), "0xff0000");
    QTest::mouseClick(editor.presetButtons()[0], Qt::LeftButton);
    // The typed six digits gain alpha FF, and the first preset reports 0, which is a valid choice.
    EXPECT_EQ(chosen, (std::vector<std::uint32_t>{0xFFFF0000u, 0x00000000u}));
    ASSERT_EQ(editor.presetButtons().size(), 20u);
}

}  // namespace
}  // namespace quarv
