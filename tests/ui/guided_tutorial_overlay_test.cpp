/*
 * Feeds texts holding tags to a guide panel and a completion dialog, then checks that their labels
 * keep the exact string in plain text format.
 */
#include "ui/guided_tutorial_overlay.h"

#include <gtest/gtest.h>

#include "ui/dialogs/guided_completion_dialog.h"

namespace quarv {
namespace {

// Returns its first argument, so the dialog's sentence is expected in French.
const Translate french = [](const QString& fr, const QString&) { return fr; };

// Texts of a played tutorial come from its library file; a "<" in them is
// shown, never read as markup.
TEST(GuidePanel, TextsWithTagsAreShownAsTyped) {
    const GuidedTutorialSequence sequence{
        "Cours <b>gras</b>",
        {GuidedTutorialStep{"Etape <u>", "Corps<br>suite", GuidedTutorialTarget::importFile,
                            "Barre <i> du haut"}}};
    // Declared before the panel so that it outlives it: a parent destroyed first would delete a
    // child living on the stack.
    QWidget host;
    GuidePanel panel(french, &host);
    panel.showStep(
        sequence, 0, [] {}, {}, [] {});
    for (const QString& text : {QString("Cours <b>gras</b>"), QString("Etape <u>"),
                                QString("Corps<br>suite"), QString("Barre <i> du haut")}) {
        QLabel* shown = nullptr;
        for (QLabel* label : panel.findChildren<QLabel*>()) {
            if (label->text() == text) {
                shown = label;
            }
        }
        ASSERT_TRUE(shown) << text.toStdString();
        // text() returns the raw string even from a label rendering rich text, so the match above
        // is not enough; QLabel's default AutoText could read the tags.
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << text.toStdString();
    }

    GuidedCompletionDialog done(french, QString("Cours <b>gras</b>"));
    EXPECT_EQ(done.textLabel()->text(), "Tu as termine le didacticiel \"Cours <b>gras</b>\".");
    EXPECT_EQ(done.textLabel()->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace quarv
