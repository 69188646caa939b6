#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tutorials/guided_tutorial_target.h"
#include "tutorials/tutorial_admin_code.h"

namespace quarv {

// Asks for the four-digit administrator code before the tutorial library may
// be changed. It is given a verifier, never the code. Accepted when the code
// is right; rejected on Cancel. Every submission is checked at once: the
// code is a convenience gate, so attempts are neither counted nor slowed.
class TutorialAdminCodeDialog : public QDialog {
    Q_OBJECT
  public:
    TutorialAdminCodeDialog(const Translate& tr, TutorialAdminCodeVerifier verifier,
                            QWidget* parent = nullptr);

    // Checks the typed code: the dialog closes with success, or shows why not.
    void submit();

    QLineEdit* codeField() const { return code_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    Translate tr_;
    TutorialAdminCodeVerifier verifier_;
    QLineEdit* code_;
    QLabel* error_;
    QPushButton* unlock_;
    QPushButton* cancel_;
};

}  // namespace quarv
