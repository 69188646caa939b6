#include "ui/dialogs/question_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/dialogs/tutorial_dialog_parts.h"

namespace quarv {

bool askQuestion(QWidget* parent, const QuestionTexts& texts) {
    QMessageBox box(QMessageBox::NoIcon, texts.title, texts.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* cancel = box.addButton(texts.cancel, QMessageBox::RejectRole);
    QPushButton* confirm = filledButton(texts.confirmIcon, texts.confirm, &box);
    box.addButton(confirm, QMessageBox::AcceptRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

bool confirmDiscardChanges(QWidget* parent, const Translate& tr, const QString& text) {
    return askQuestion(
        parent,
        {tr(QStringLiteral("Modifications non sauvegardees"), QStringLiteral("Unsaved changes")),
         text, tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")),
         tr(QStringLiteral("Continuer"), QStringLiteral("Continue")), QString()});
}

}  // namespace quarv
