/*
 * Asks for a four-digit code and closes with success only when the verifier accepts it. The
 * constructor lays out the texts, the masked field, a hidden error line and the buttons, and
 * connects the unlock button and Enter in the field to submit(). That method tests the format
 * first and the code second; a refusal fills the error line and leaves the dialog open for another
 * try.
 */
#include "ui/dialogs/tutorial_admin_code_dialog.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "ui/material_icon.h"
#include "ui/theme.h"

namespace quarv {
TutorialAdminCodeDialog::TutorialAdminCodeDialog(const Translate& tr,
                                                 TutorialAdminCodeVerifier verifier,
                                                 QWidget* parent)
    : QDialog(parent), tr_(tr), verifier_(std::move(verifier)) {
    setModal(true);
    setWindowTitle(tr_(QStringLiteral("Code administrateur requis"),
                       QStringLiteral("Administrator code required")));

    auto* layout = new QVBoxLayout(this);
    // The window takes the size its texts ask for, the height of the wrapped
    // lines at its width included, also when the error line comes or goes; a
    // window only kept to its layout's minimum height squeezes wrapped lines.
    // Wrapped, the texts keep it within 360 pixels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    // Reads the window title back so that both show the same text, which means setWindowTitle()
    // has to come first.
    auto* title = new QLabel(windowTitle(), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    layout->addWidget(title);
    auto* text =
        new QLabel(tr_(QStringLiteral("Cette action modifie les didacticiels ou leur "
                                      "fichier .qtuto."),
                       QStringLiteral("This action changes tutorials or their .qtuto file.")),
                   this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* label =
        new QLabel(tr_(QStringLiteral("Code a 4 chiffres"), QStringLiteral("4-digit code")), this);
    layout->addWidget(label);
    code_ = new QLineEdit(this);
    // Digits only, at most four; further input is refused.
    code_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), code_));
    // The limit cuts a pasted "12345" down to "1234", where the validator alone would refuse the
    // whole paste. The pattern accepts fewer than four digits on purpose: QLineEdit emits no
    // returnPressed while its text is unacceptable, and submit() is what explains a short code.
    code_->setMaxLength(4);
    code_->setEchoMode(QLineEdit::Password);
    code_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    label->setBuddy(code_);
    layout->addWidget(code_);
    error_ = new QLabel(this);
    error_->setStyleSheet(QStringLiteral("color: #B3261E;"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(tr_(QStringLiteral("Annuler"), QStringLiteral("Cancel")), this);
    // Push buttons in a dialog are auto-default, so without this Cancel would take over Enter as
    // soon as it had the focus.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    unlock_ = new QPushButton(materialIcon(QStringLiteral("lock_open"), Qt::white),
                              tr_(QStringLiteral("Deverrouiller"), QStringLiteral("Unlock")), this);
    unlock_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 6px; padding: 6px 14px; }")
            .arg(theme::css(theme::kAccent)));
    unlock_->setDefault(true);
    connect(unlock_, &QPushButton::clicked, this, &TutorialAdminCodeDialog::submit);
    connect(code_, &QLineEdit::returnPressed, this, &TutorialAdminCodeDialog::submit);
    buttons->addWidget(cancel_);
    buttons->addWidget(unlock_);
    layout->addLayout(buttons);
    code_->setFocus();
}

void TutorialAdminCodeDialog::submit() {
    const QString code = code_->text().trimmed();
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    QString message;
    // Keeps anything but four digits away from the verifier: "123" gets the length message, "1234"
    // goes on to accepts().
    if (!fourDigits.match(code).hasMatch()) {
        message = tr_(QStringLiteral("Le code doit contenir exactement 4 chiffres."),
                      QStringLiteral("The code must contain exactly 4 digits."));
    } else if (verifier_.accepts(code)) {
        accept();
        return;
    } else {
        message = tr_(QStringLiteral("Code incorrect."), QStringLiteral("Incorrect code."));
    }
    // The typed code stays in the field, and the error line stays visible from the first refusal
    // on; a later refusal replaces its text.
    error_->setText(message);
    error_->show();
}

}  // namespace quarv
