#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace quarv {

// One entry of a dialog's file type list: a label and extensions without dot.
struct FileTypeGroup {
    QString label;
    QStringList extensions;
};

// The platform's open and save dialogs, behind a narrow interface so that the
// file flows can be driven by tests. Each returns the chosen path, nothing
// when the user cancels.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> openFile(const std::vector<FileTypeGroup>& types) = 0;
    virtual std::optional<QString> chooseSaveLocation(const std::vector<FileTypeGroup>& types,
                                                      const QString& suggestedName) = 0;
};

// The name filter text of a type list: "QUARV Project (*.quarv *.qrv)", groups
// separated by ";;".
QString fileDialogNameFilter(const std::vector<FileTypeGroup>& types);

// The native dialogs of QFileDialog, parented to `parent`.
class QtFileDialogs : public FileDialogs {
  public:
    explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<QString> openFile(const std::vector<FileTypeGroup>& types) override;
    std::optional<QString> chooseSaveLocation(const std::vector<FileTypeGroup>& types,
                                              const QString& suggestedName) override;

  private:
    QWidget* parent_;
};

// The platform's folder dialog, parented to `parent` and opened on `start`.
// Gives the chosen folder, nothing when the user cancels.
std::optional<QString> chooseFolderWithDialog(QWidget* parent, const QString& start);

}  // namespace quarv
