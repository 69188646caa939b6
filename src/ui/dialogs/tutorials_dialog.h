#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "tutorials/tutorial_admin_code.h"
#include "tutorials/tutorial_library.h"

class QSettings;
class QVBoxLayout;
class QScrollArea;

namespace quarv {

class TutorialEditorDialog;

// What the tutorials dialog works with.
struct TutorialsDialogServices {
    Translate tr;
    // The active library's path is remembered here.
    QSettings* settings = nullptr;
    // Checks the administrator code; the dialog never sees the code itself.
    TutorialAdminCodeVerifier verifier{QString()};
    // The library file that seeds a missing active file.
    QString resourcePath;
    // The platform's file dialogs; nothing when the user cancels.
    std::function<std::optional<QString>()> chooseOpenFile;
    std::function<std::optional<QString>(const QString& suggestedName)> chooseSaveFile;
};

// The tutorial library: browse the tutorials, read their steps and start the
// guided version of one. Its toolbar changes the library (new, open, save,
// save as) and its tutorials (add, edit, delete), each behind the
// administrator code, asked once per opening. Closes with the sequence to
// play, or with nothing.
class TutorialsDialog : public QDialog {
    Q_OBJECT
  public:
    TutorialsDialog(TutorialsDialogServices services, QWidget* parent = nullptr);

    const std::optional<GuidedTutorialSequence>& result() const { return result_; }

    // The first load of the active library file; the dialog runs it once
    // it is shown. It yields to any change the user made first.
    void loadInitialLibrary();

    // The toolbar and the start button.
    void newLibrary();
    void openLibrary();
    void saveLibrary(bool saveAs);
    void addTutorial();
    void editSelectedTutorial();
    void deleteSelectedTutorial();
    void startSelectedTutorial();
    // The close button; like Escape, it asks first when there are unsaved
    // changes.
    void closeDialog();
    void reject() override;
    void select(int index);

    // Whether changes to the library are allowed, asking for the code once.
    bool ensureAdminUnlocked();
    // True without changes, else when the user agrees to drop them.
    bool confirmDiscardDirty();

    const std::vector<Tutorial>& tutorials() const { return tutorials_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::optional<QString>& libraryPath() const { return libraryPath_; }
    bool isDirty() const { return dirty_; }
    bool isAdminUnlocked() const { return adminUnlocked_; }

    QLabel* libraryLabel() const { return libraryLabel_; }
    QLabel* lockIcon() const { return lock_; }
    QLabel* messageBar() const { return message_; }
    QPushButton* button(const QString& name) const;
    QWidget* listArea() const { return list_; }
    QWidget* contentArea() const { return content_; }

  private:
    void refresh();
    void rebuildList();
    void rebuildContent();
    void notify(const QString& message);
    void setLibrary(std::vector<Tutorial> tutorials, std::optional<QString> path, bool dirty,
                    int selected = 0);
    const Tutorial* selected() const;
    std::optional<GuidedTutorialSequence> startSequence() const;

    TutorialsDialogServices services_;
    Translate tr_;
    std::vector<Tutorial> tutorials_;
    int selectedIndex_ = 0;
    std::optional<QString> libraryPath_;
    bool dirty_ = false;
    bool adminUnlocked_ = false;
    bool initialLoadStarted_ = false;
    std::optional<GuidedTutorialSequence> result_;

    QLabel* lock_;
    QLabel* libraryLabel_;
    std::vector<std::pair<QString, QPushButton*>> buttons_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QLabel* message_;
    QTimer messageTimer_;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace quarv
