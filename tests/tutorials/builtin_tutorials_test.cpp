/*
 * Runs buildTutorials with choosers that each take a French and an English text and return one of
 * them, then checks the resulting list. One test pins the number, order and shape of the tutorials
 * in a table, one marks each chosen text to prove that no language leaks into the other, and one
 * samples exact wordings and guided targets. The last test picks tutorials by position, so it
 * depends on the order the table fixes.
 */
#include "tutorials/builtin_tutorials.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

namespace quarv {
namespace {

using T = GuidedTutorialTarget;

// Marks the language it chose, so a mixed list shows.
QString markedEnglish(const QString& /*french*/, const QString& english) {
    // The chooser itself adds the prefix, so a text that buildTutorials sets without asking the
    // chooser arrives unmarked and fails the startsWith check.
    return "[en]" + english;
}
QString markedFrench(const QString& french, const QString& /*english*/) {
    return "[fr]" + french;
}

// Every text of a list, in order.
QStringList textsOf(const std::vector<Tutorial>& tutorials) {
    // Ids and icon names stay out: they are keys, the same in both languages, and would carry no
    // mark.
    QStringList texts;
    for (const Tutorial& t : tutorials) {
        texts << t.title << t.summary;
        for (const TutorialStep& step : t.steps) {
            texts << step.title << step.body << step.points;
            // The note is optional, so only a step that has one adds an entry.
            if (step.note) {
                texts << *step.note;
            }
        }
        for (const GuidedTutorialStep& step : t.guidedSteps) {
            texts << step.title << step.body << step.location;
        }
    }
    return texts;
}

// Rows stand in the order buildTutorials returns the tutorials, because both lists are walked with
// the same index.
TEST(BuiltinTutorialsTest, EightTutorialsWithTheirShape) {
    const std::vector<Tutorial> tutorials = buildTutorials(identityTr);
    struct Row {
        const char* id;
        const char* icon;
        // The length of this list is also the expected number of course steps: "basic" has 15
        // entries, so 15 steps, with notes on steps 0, 7 and 14. Keep notes as long as points,
        // since both are read with the same step index.
        std::vector<int> points;  // per course step
        std::vector<bool> notes;
        int guided;
    };
    const Row rows[] = {
        {"getting_started", "rocket", {3, 0}, {false, true}, 4},
        {"basic",
         "route",
         {3, 4, 3, 3, 3, 4, 3, 3, 3, 2, 4, 5, 5, 4, 4},
         {true, false, false, false, false, false, false, true, false, false, false, false, false,
          false, true},
         3},
        {"create_contour", "polyline", {3, 0}, {false, true}, 4},
        {"inspector", "tune", {0, 0, 0}, {false, false, false}, 4},
        {"machining", "machining", {3, 2}, {false, true}, 2},
        {"camera_detection", "camera", {2, 0}, {false, false}, 3},
        {"contour_bank", "bank", {0, 0}, {false, false}, 1},
        {"foam_3d", "foam3d", {0, 0}, {false, false}, 0},
    };
    // Fatal, because the loop reads rows[i] for each tutorial and must not run past the table.
    ASSERT_EQ(tutorials.size(), std::size(rows));
    for (std::size_t i = 0; i < tutorials.size(); ++i) {
        const Tutorial& t = tutorials[i];
        const Row& row = rows[i];
        EXPECT_EQ(t.id, row.id);
        EXPECT_EQ(t.iconName, row.icon) << row.id;
        EXPECT_EQ(t.icon, iconForName(row.icon)) << row.id;
        // Fatal for the same reason: points[s] and notes[s] are read for each step of the
        // tutorial.
        ASSERT_EQ(t.steps.size(), row.points.size()) << row.id;
        for (std::size_t s = 0; s < t.steps.size(); ++s) {
            EXPECT_EQ(t.steps[s].points.size(), row.points[s]) << row.id << " step " << s;
            EXPECT_EQ(t.steps[s].note.has_value(), row.notes[s]) << row.id << " step " << s;
            // With no target on a course step, effectiveGuidedSteps() has nothing to use in place
            // of the stored guided steps, which is why it must equal them below.
            EXPECT_FALSE(t.steps[s].guideTarget.has_value());
            EXPECT_FALSE(t.steps[s].body.isEmpty());
        }
        EXPECT_EQ(static_cast<int>(t.guidedSteps.size()), row.guided) << row.id;
        EXPECT_EQ(t.effectiveGuidedSteps(), t.guidedSteps);
    }
}

TEST(BuiltinTutorialsTest, OneLanguageThroughout) {
    for (const QString& text : textsOf(buildTutorials(markedEnglish))) {
        EXPECT_TRUE(text.startsWith("[en]")) << text.toStdString();
    }
    for (const QString& text : textsOf(buildTutorials(markedFrench))) {
        EXPECT_TRUE(text.startsWith("[fr]")) << text.toStdString();
    }
}

TEST(BuiltinTutorialsTest, GivenTextsAndStartingPoints) {
    const std::vector<Tutorial> french = buildTutorials(identityTr);
    // Index 1 is "basic" in the table above; adding or moving a tutorial shifts this index and the
    // 3, 5 and 7 used further down.
    const Tutorial& basic = french[1];
    EXPECT_EQ(basic.title, "Le basic");
    EXPECT_TRUE(basic.steps[0].body.startsWith(
        "Ce didacticiel suit le flux de travail le plus courant: partir d'un fichier DXF"));
    EXPECT_EQ(basic.steps[0].note,
              "Le G-code doit toujours etre controle par l'utilisateur avant execution sur "
              "machine.");
    EXPECT_EQ(basic.steps[9].title, QString::fromUtf8("9. Activer ou désactiver l’usinage"));
    // "basic" starts on the import button; "foam_3d" cannot start.
    ASSERT_FALSE(basic.effectiveGuidedSteps().empty());
    EXPECT_EQ(basic.effectiveGuidedSteps()[0].title, "Importer le DXF");
    EXPECT_EQ(basic.effectiveGuidedSteps()[0].target, T::importFile);
    EXPECT_TRUE(french[7].effectiveGuidedSteps().empty());
    // The inspector tour walks the four tabs in order.
    std::vector<T> tabs;
    for (const GuidedTutorialStep& step : french[3].guidedSteps) {
        tabs.push_back(step.target);
    }
    EXPECT_EQ(tabs, (std::vector<T>{T::inspectorCanvasTab, T::inspectorEditTab,
                                    T::inspectorMachiningTab, T::inspectorSequenceTab}));

    const auto english = [](const QString&, const QString& e) { return e; };
    const std::vector<Tutorial> inEnglish = buildTutorials(english);
    EXPECT_EQ(inEnglish[0].guidedSteps[0].body,
              "This button is in the top bar, far left. It starts from an empty workspace.");
    EXPECT_EQ(inEnglish[0].guidedSteps[0].location, "Top bar > first button, document-plus icon.");
    // The two languages share this word, so the lists are compared with each other instead of with
    // a literal.
    EXPECT_EQ(inEnglish[5].steps[1].title, french[5].steps[1].title);  // "Calibration"
}

}  // namespace
}  // namespace quarv
