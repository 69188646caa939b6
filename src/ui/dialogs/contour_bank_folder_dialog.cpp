/*
 * Asks for a folder name in a small modal form. One test, that the trimmed text is not empty,
 * governs the button, the Enter key and acceptance, and ask() wraps the whole exchange into an
 * optional name.
 */
#include "ui/dialogs/contour_bank_folder_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarv {

ContourBankFolderDialog::ContourBankFolderDialog(QWidget* parent) : QDialog(parent) {
    setModal(true);
    setWindowTitle(QStringLiteral("Nouveau dossier"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = new QLineEdit(this);
    name_->setMinimumWidth(280);
    form->addRow(QStringLiteral("Nom"), name_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    create_ = buttons->addButton(QStringLiteral("Creer"), QDialogButtonBox::AcceptRole);
    // The field starts empty and textChanged fires only on a change, so the button has to start
    // disabled.
    create_->setEnabled(false);
    create_->setDefault(true);
    layout->addWidget(buttons);
    // Reads the field afresh at each call, so the three handlers below judge the current text.
    const auto canCreate = [this] { return !folderName().isEmpty(); };
    connect(name_, &QLineEdit::textChanged, this,
            [this, canCreate] { create_->setEnabled(canCreate()); });
    connect(name_, &QLineEdit::returnPressed, this, [this, canCreate] {
        if (canCreate()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this, canCreate] {
        if (canCreate()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    name_->setFocus();
}

QString ContourBankFolderDialog::folderName() const {
    return name_->text().trimmed();
}

std::optional<QString> ContourBankFolderDialog::ask(QWidget* parent) {
    ContourBankFolderDialog dialog(parent);
    // The dialog is still alive after exec(), so its field can be read; a blank name counts as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.folderName().isEmpty()) {
        return std::nullopt;
    }
    return dialog.folderName();
}

}  // namespace quarv
