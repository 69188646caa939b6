/*
 * Builds the small modal box that congratulates the user at the end of a tutorial. The constructor
 * takes its sentence from message() and lays out a heading, that text and one button, with each
 * wording passed to the caller's tr as a French and English pair.
 */
#include "ui/dialogs/guided_completion_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/dialogs/tutorial_dialog_parts.h"

namespace quarv {

// A missing title and an empty one are treated alike: both fall back to the generic wording, so
// the quotes are not left empty.
QString GuidedCompletionDialog::message(const Translate& tr, const std::optional<QString>& title) {
    const QString name = title && !title->isEmpty() ? *title
                                                    : tr(QStringLiteral("ce didacticiel"),
                                                         QStringLiteral("this tutorial"));
    return tr(QStringLiteral("Tu as termine le didacticiel \"%1\".").arg(name),
              QStringLiteral("You have completed the \"%1\" tutorial.").arg(name));
}

GuidedCompletionDialog::GuidedCompletionDialog(const Translate& tr,
                                               const std::optional<QString>& title, QWidget* parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(tr(QStringLiteral("Bravo !"), QStringLiteral("Well done!")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 16);
    // Reads back the window title, so setWindowTitle() must run first or the heading would be
    // blank.
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px;"));
    layout->addWidget(heading);
    text_ = plainLabel(message(tr, title), this);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width and keeps the button at the trailing edge.
    buttons->addStretch(1);
    continue_ = filledButton(QStringLiteral("check"),
                             tr(QStringLiteral("Continuer"), QStringLiteral("Continue")), this);
    // Ends the dialog with QDialog::Accepted, whereas Escape goes through reject().
    connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
}

}  // namespace quarv
