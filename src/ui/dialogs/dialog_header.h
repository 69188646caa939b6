#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;

namespace quarv {

// The header row of the camera dialogs: a pictogram, the title in large bold
// type and a close button "Fermer" that runs `close` on the dialog.
QHBoxLayout* buildDialogHeader(QDialog& dialog, const QString& pictogram, const QString& title,
                               void (QDialog::*close)());

}  // namespace quarv
