/*
 * Assembles a header row of pictogram, bold title, stretch and close button. The row has no
 * parent, so the caller must add it to a layout, which then takes ownership. With the dialog as
 * receiver, the click connection ends when the dialog is destroyed.
 */
#include "ui/dialogs/dialog_header.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quarv {

QHBoxLayout* buildDialogHeader(QDialog& dialog, const QString& pictogram, const QString& title,
                               void (QDialog::*close)()) {
    auto* header = new QHBoxLayout;
    auto* titleLabel = new QLabel(title);
    QFont font = titleLabel->font();
    font.setPixelSize(20);
    font.setBold(true);
    titleLabel->setFont(font);
    auto* closeButton = new QToolButton;
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setToolTip(QStringLiteral("Fermer"));
    QObject::connect(closeButton, &QToolButton::clicked, &dialog, close);
    header->addWidget(new QLabel(pictogram));
    header->addWidget(titleLabel);
    header->addStretch();
    header->addWidget(closeButton);
    return header;
}

}  // namespace quarv
