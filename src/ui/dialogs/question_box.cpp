#include "ui/dialogs/question_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "ui/dialogs/tutorial_dialog_parts.h"

namespace quarv {

namespace {

// What a title bar holds besides the title: the window's icon and its
// buttons, with their margins.
constexpr int kTitleBarRoomPx = 140;

}  // namespace

int widthForWholeTitle(const QString& title) {
    // The application keeps the title bar's font under this class name.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    return metrics.horizontalAdvance(title) + kTitleBarRoomPx;
}

void keepTitleWhole(QMessageBox& box) {
    // A message box sizes itself from its layout when shown: a spacer across
    // its last row holds it open.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        box.setMinimumWidth(widthForWholeTitle(box.windowTitle()));
        return;
    }
    grid->addItem(new QSpacerItem(widthForWholeTitle(box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

bool askQuestion(QWidget* parent, const QuestionTexts& texts) {
    QMessageBox box(QMessageBox::NoIcon, texts.title, texts.text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* cancel = box.addButton(texts.cancel, QMessageBox::RejectRole);
    QPushButton* confirm = filledButton(texts.confirmIcon, texts.confirm, &box);
    box.addButton(confirm, QMessageBox::AcceptRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    keepTitleWhole(box);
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
