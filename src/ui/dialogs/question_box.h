#pragma once

#include <QString>

#include "tutorials/guided_tutorial_target.h"

class QMessageBox;
class QWidget;

namespace quarv {

// The texts of a yes-or-no question: its title, its text (shown as plain
// text, so a name in it is never read as markup), the cancelling button and
// the filled confirming one with its pictogram (none when empty).
struct QuestionTexts {
    QString title;
    QString text;
    QString cancel;
    QString confirm;
    QString confirmIcon;
};

// Room for a window's whole title in its title bar: the box is made at
// least as wide as the title in the title bar's font with the bar's icon and
// buttons. Call it once the box holds its texts and buttons, before showing
// it.
void keepTitleWhole(QMessageBox& box);
// The width `keepTitleWhole` leaves a box with the title `title`.
int widthForWholeTitle(const QString& title);

// Asks the question modally. Cancel is the default button and the one
// Escape presses, so Enter and Escape both keep things as they are. True
// only when the confirming button was clicked.
bool askQuestion(QWidget* parent, const QuestionTexts& texts);

// The unsaved-changes question: "Modifications non sauvegardees" /
// "Unsaved changes" with `text`, "Annuler" / "Cancel" and "Continuer" /
// "Continue". True only on "Continuer".
bool confirmDiscardChanges(QWidget* parent, const Translate& tr, const QString& text);

}  // namespace quarv
