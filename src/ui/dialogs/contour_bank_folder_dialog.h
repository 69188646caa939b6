#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace quarv {

// The modal "Nouveau dossier" dialog of the bank panel: one name field,
// focused at once. "Creer" (or Enter) is taken only while the trimmed name
// is not empty. French only.
class ContourBankFolderDialog : public QDialog {
  public:
    explicit ContourBankFolderDialog(QWidget* parent = nullptr);

    // The trimmed name; nothing when cancelled.
    static std::optional<QString> ask(QWidget* parent);

    QString folderName() const;
    QLineEdit* nameField() const { return name_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    QLineEdit* name_ = nullptr;
    QPushButton* create_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quarv
