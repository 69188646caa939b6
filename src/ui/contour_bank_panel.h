#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "contour_bank/contour_bank.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quarv {

class ContourBankEntryTile;

// What the bank panel asks the page to do.
struct ContourBankPanelCallbacks {
    std::function<void()> onHide;
    std::function<void()> onOpenBank;
    std::function<void()> onCreateBank;
    std::function<void()> onReloadBank;
    std::function<void(const QString& folderPath)> onSavePlate;
    std::function<void(const QString& folderPath)> onSaveSelection;
    std::function<void(const ContourBankEntry&)> onInsertAtCenter;
    std::function<void(const ContourBankEntry&)> onModifyEntry;
    std::function<void(const ContourBankEntry&)> onDeleteEntry;
    std::function<void(const QString& folderPath)> onSelectFolder;
    std::function<void(const QString& name)> onCreateFolder;
    std::function<void(const QString& folderPath)> onDeleteFolder;
    std::function<void(const ContourBankEntry&, const QString& folderPath)> onMoveEntry;
    // The name of a new folder; the "Nouveau dossier" dialog when empty.
    std::function<std::optional<QString>()> askFolderName;
};

// The bank file line: "Aucun fichier .bqv selectionne" for no (or a blank) path, the path
// itself when it has fewer than three parts, else ".../" + its last two.
QString contourBankCompactPath(const std::optional<QString>& path);

// The side panel of the contour bank, 320 pixels wide, between the tool
// column and the canvas: header, bank file, toolbar, folder bar, search and
// the list of folder and entry tiles. It owns no bank data: the page hands
// it the bank and the current folder, and every action is a callback. Its
// own state is the search text, which survives hiding. French only.
class ContourBankPanel : public QWidget {
  public:
    static constexpr int kWidth = 320;
    // Entry tiles made at a time; more follow as the list nears its end.
    static constexpr std::size_t kTileBatch = 30;

    explicit ContourBankPanel(QWidget* parent = nullptr);

    void setCallbacks(ContourBankPanelCallbacks callbacks);
    // Shows the bank; the list is rebuilt only when the bank value, the
    // folder, the path or its state changed (or the search text does). A
    // bank that is not `open` (its file could not be read) is said to be so,
    // and offers nothing to save into it.
    void setState(bool visible, std::shared_ptr<const ContourBankFile> bank,
                  const QString& currentFolder, const std::optional<QString>& bankPath,
                  bool open = true);

    // Test access.
    QLineEdit* searchField() const { return search_; }
    QLabel* pathLabel() const { return path_; }
    QLabel* folderLabel() const { return folderLabel_; }
    // The empty-list message; hidden while tiles are listed.
    QLabel* emptyMessage() const { return empty_; }
    QToolButton* button(const QString& toolTip) const;
    QToolButton* parentButton() const { return parent_; }
    QToolButton* deleteFolderButton() const { return deleteFolder_; }
    const std::vector<QToolButton*>& folderTiles() const { return folderTiles_; }
    // The entry tiles made so far, in list order.
    const std::vector<ContourBankEntryTile*>& entryTiles() const { return entryTiles_; }
    // Every entry the list shows, made into tiles or not yet.
    const std::vector<const ContourBankEntry*>& listedEntries() const { return pendingEntries_; }

  private:
    void rebuildList();
    void appendEntryTiles();
    void buildMoreWhenNearTheEnd();
    QString folder() const;

    ContourBankPanelCallbacks callbacks_;
    std::shared_ptr<const ContourBankFile> bank_;
    QString currentFolder_;
    std::optional<QString> bankPath_;
    bool open_ = true;
    QLabel* path_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QToolButton* parent_ = nullptr;
    QToolButton* deleteFolder_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<QToolButton*> toolButtons_;
    // The buttons that add to the bank: new folder, save plate, save selection.
    std::vector<QToolButton*> addButtons_;
    std::vector<QToolButton*> folderTiles_;
    std::vector<ContourBankEntryTile*> entryTiles_;
    std::vector<const ContourBankEntry*> pendingEntries_;
    std::size_t builtEntries_ = 0;
};

}  // namespace quarv
