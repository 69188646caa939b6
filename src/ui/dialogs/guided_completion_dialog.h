#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <optional>

#include "tutorials/guided_tutorial_target.h"

namespace quarv {

// "Bravo !": tells the user a guided tutorial is done. Untitled tutorials
// are named "ce didacticiel" / "this tutorial".
class GuidedCompletionDialog : public QDialog {
    Q_OBJECT
  public:
    GuidedCompletionDialog(const Translate& tr, const std::optional<QString>& title,
                           QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }
    QPushButton* continueButton() const { return continue_; }

    // The sentence, without the dialog.
    static QString message(const Translate& tr, const std::optional<QString>& title);

  private:
    QLabel* text_;
    QPushButton* continue_;
};

}  // namespace quarv
