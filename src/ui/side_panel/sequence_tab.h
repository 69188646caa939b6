#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/side_panel/panel_builder.h"

namespace quarv {

// The grip at the end of a sequence tile; dragging starts only here.
class InspectorDragHandle : public QLabel {
    Q_OBJECT
  public:
    explicit InspectorDragHandle(QWidget* parent = nullptr);

    std::function<void()> onPress;
    std::function<void(QPoint globalPos)> onMove;
    std::function<void(QPoint globalPos)> onRelease;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool pressed_ = false;
};

// One tile of the execution sequence: its number, title, kind and status,
// tool diameter and depth, and the drag handle.
class InspectorExecutionTile : public QFrame {
    Q_OBJECT
  public:
    explicit InspectorExecutionTile(QWidget* parent = nullptr);

    void setup(int index, const ExecutionTrajectoryTileData& data, bool english,
               std::function<void()> onTap);

    QLabel* numberLabel() const { return number_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    InspectorDragHandle* handle() const { return handle_; }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* number_;
    QLabel* title_;
    QLabel* subtitle_;
    InspectorDragHandle* handle_;
    std::function<void()> onTap_;
};

// The sequence tab: the active plateau's shapes in execution order, one
// tile each, reordered by dragging a tile's handle. The tab keeps its tiles
// itself: a pass sets up only the tiles whose values changed, and lays the
// list out again only when the shapes or their order changed. While the tab
// is not open, its tiles wait: a pass keeps its inputs, and the tiles follow
// them once the tab opens (thousands of tiles are a lot of widgets to keep
// up to date behind another tab).
class InspectorSequenceTab : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorSequenceTab(QWidget* parent = nullptr);
    void setInputs(const InspectorInputs& inputs);
    // Whether the tab is open; opening it brings the tiles up to date.
    void setOpen(bool open);

    const std::vector<InspectorExecutionTile*>& tiles() const { return tiles_; }

  private:
    // What the handlers of the tiles depend on besides their own values.
    struct TileContext {
        const InspectorCommands* commands = nullptr;
        bool offersFocus = false;
        bool offersReorder = false;
        bool english = false;
        bool operator==(const TileContext&) const = default;
    };

    void showTiles(const InspectorInputs& inputs);
    void layOutTiles(const ExecutionTiles& wanted);
    // Insertion position for a drop at `globalPos`, counting the dragged
    // tile's own slot: 0 before the first tile ... n after the last.
    int insertionIndex(QPoint globalPos) const;
    void showDropIndicator(int index);

    InspectorBuilder builder_;
    InspectorBox* list_ = nullptr;
    QPointer<QFrame> dropIndicator_;
    std::vector<InspectorExecutionTile*> tiles_;
    // What the tiles show, one entry per tile; the context they were set up in.
    ExecutionTiles shownTiles_;
    // The list those came in: the same list again changes no tile.
    ExecutionTileList shownList_;
    TileContext shownContext_;
    std::optional<int> dragFrom_;
    std::function<void(int, int)> onReorder_;
    bool open_ = true;
    // The last inputs while the tab is closed, their tiles not shown yet.
    std::optional<InspectorInputs> waiting_;
};

}  // namespace quarv
