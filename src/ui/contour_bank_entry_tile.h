#pragma once

#include <QFrame>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "contour_bank/contour_bank.h"

class QLabel;
class QMenu;
class QToolButton;

namespace quarv {

// A dragged bank entry travels as its JSON document under this type.
inline constexpr const char* kContourBankEntryMimeType = "application/x-quarv-contour-bank-entry";
QMimeData* contourBankEntryMimeData(const ContourBankEntry& entry);
// The entry a drag carries; nothing when it carries none.
std::optional<ContourBankEntry> contourBankEntryFromMimeData(const QMimeData* mime);

// The mapping from the preview's world millimetres to a box of `size`
// pixels: centred, uniform, at least 8 pixels of margin. Nothing when the box
// or the joint bounds of the points have no area.
std::optional<QTransform> contourBankPreviewTransform(
    const std::vector<ContourBankPreviewContour>& contours, QSizeF size);

// The white box that draws an entry's preview polylines in teal, or a faint
// chart icon when the entry has none.
class ContourBankPreview : public QWidget {
  public:
    static constexpr int kHeight = 86;

    explicit ContourBankPreview(const ContourBankEntry* entry, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const ContourBankEntry* entry_;
};

// The card of one entry in the bank panel: preview, name with the insert
// button and the "Organiser" menu, reference, shape count and size, folder,
// custom field chips and description. A double click inserts the entry; a
// drag carries it to the canvas. The tile refers to the entry it is given,
// which must outlive it (the panel keeps the bank alive).
class ContourBankEntryTile : public QFrame {
  public:
    struct Actions {
        std::function<void(const ContourBankEntry&)> insert;
        std::function<void(const ContourBankEntry&)> edit;
        std::function<void(const ContourBankEntry&)> remove;
        std::function<void(const ContourBankEntry&, const QString&)> move;
    };

    ContourBankEntryTile(const ContourBankEntry& entry,
                         const std::vector<ContourBankFolder>& folders, Actions actions,
                         QWidget* parent = nullptr);

    const ContourBankEntry& entry() const { return entry_; }
    // Keeps the owner of the entry (the bank) alive as long as the tile.
    void keepAlive(std::shared_ptr<const void> owner) { owner_ = std::move(owner); }
    QToolButton* insertButton() const { return insert_; }
    QToolButton* organiseButton() const { return organise_; }
    QMenu* organiseMenu() const { return menu_; }
    // The size line ("120 x 36 mm"), empty when not shown.
    QString sizeText() const;
    // The texts of the custom field chips, in order.
    QStringList chipTexts() const;

    // The "Organiser" menu's folder targets: the bank's folders other than
    // the entry's own, sorted by lower-cased path (the root is always offered
    // besides).
    static std::vector<QString> moveTargets(const ContourBankEntry& entry,
                                            const std::vector<ContourBankFolder>& folders);
    // The picture shown under the pointer while the entry is dragged.
    static QPixmap dragFeedback(const ContourBankEntry& entry);
    // Runs the action of a menu value: "__edit__", "__delete__" or a folder.
    void choose(const QString& value);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void startDrag();

    std::shared_ptr<const void> owner_;
    const ContourBankEntry& entry_;
    Actions actions_;
    QToolButton* insert_ = nullptr;
    QToolButton* organise_ = nullptr;
    QMenu* menu_ = nullptr;
    QLabel* size_ = nullptr;
    std::vector<QLabel*> chips_;
    std::optional<QPoint> pressAt_;
};

}  // namespace quarv
