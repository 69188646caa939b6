#pragma once

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/side_panel/sequence_tile.h"

namespace quarv {

// The tiles of the sequence tab in a list that scrolls on its own and makes
// widgets for the tiles in view only: a plateau of thousands of shapes costs
// the dozen tiles on screen. The list knows where every tile lies without
// its widget: a title that holds on one line gives the common tile height,
// only a longer one is measured, and the heights are kept per run of tiles
// (the runs a new list shares with the one before, or with the two lists
// before it, keep theirs). As the list
// scrolls or changes, the widgets are handed to the tiles in view; a widget
// that showed a shape still in view keeps showing it.
//
// Dragging a tile's handle reorders the tiles: the drop reports the dragged
// tile's index and the insertion index counted before that tile is taken
// out (moving the first of three tiles to the end reports 0 and 3).
class InspectorSequenceList : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit InspectorSequenceList(QWidget* parent = nullptr);
    // How many titles were laid out whole, to measure a tile that a title
    // of one line does not give the height of, since the list was made.
    std::size_t titlesMeasured() const { return titlesMeasured_; }

    // What the tiles report a tap and a drop to; without a reorder handler
    // the handles are disabled.
    struct Handlers {
        std::function<void(const QString& shapeId)> focus;
        std::function<void(int oldIndex, int newIndex)> reorder;
    };
    // Shows `tiles`. The same list again, in the same language and with the
    // handles enabled as before, changes no widget.
    void setTiles(ExecutionTileList tiles, bool english, Handlers handlers);

    // Every tile of the list, in order.
    const ExecutionTiles& tiles() const;
    // The tile widgets in view, top to bottom.
    const std::vector<InspectorExecutionTile*>& shownTiles() const { return shown_; }
    // Scrolls the least that brings tile `index` whole into view and returns
    // its widget; nothing while the list is not on screen.
    InspectorExecutionTile* showTile(std::size_t index);
    // Where tile `index` lies in the viewport; it may lie outside.
    QRect tileRect(std::size_t index) const;
    // Scrolls the least that brings the tile of the shape `shapeId` whole
    // into view, now or, while the list is not on screen with its own
    // size, once it is.
    void showShape(const QString& shapeId);

  protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The heights of a run's tiles: from the run's top, where the slot of
    // each tile (the tile and the space below it) ends. When each title of
    // the run held on one line, the advance of the widest: the heights hold
    // at another width where it still does.
    struct RunEnds {
        std::vector<int> ends;
        std::optional<int> widestTitle;
    };

    // Places the widgets of the tiles in view; only while on screen.
    void refresh();
    void placeTiles();
    // Scrolls the least that brings tile `index` whole into view; false
    // when it was.
    bool scrollToTile(std::size_t index);
    // Scrolls to the tile of the shape showShape waits to show, if any;
    // false when that changed nothing.
    bool scrollToShapeWaiting();
    // Brings the tiles' heights up to date with the list and the width.
    void ensureLayout() const;
    void measureTileShape(int width) const;
    // The height of the tile of `data`; `oneLine` is the advance of its
    // title when that holds on one line.
    int tileHeight(const ExecutionTrajectoryTileData& data, std::optional<int>& oneLine) const;
    int contentHeight() const;
    int tileTop(std::size_t index) const;
    int tileSlot(std::size_t index) const;
    // The tile whose slot holds the content height `y`, clamped to the list.
    std::size_t tileAt(int y) const;
    // Insertion position for a drop at `globalPos`, counting the dragged
    // tile's own slot: 0 before the first tile ... n after the last.
    int insertionIndex(QPoint globalPos) const;
    void showDropIndicator(int index);
    InspectorExecutionTile* makeTile();
    void endDrag();

    ExecutionTileList tiles_;
    bool english_ = false;
    bool reorderEnabled_ = false;
    Handlers handlers_;

    // The layout of the tiles, made when asked for.
    mutable bool layoutDirty_ = true;
    // The list the run heights were made for: it keeps those runs alive, so
    // that a run of the next list at the same address is the same run.
    mutable ExecutionTileList laidOut_;
    // The lists laid out before it, the latest first, kept alive with their
    // runs' heights: a list shown again (a plateau switched to and back)
    // finds them.
    mutable std::vector<ExecutionTileList> laidOutBefore_;
    static constexpr std::size_t kListsKeptBefore = 2;
    mutable std::unordered_map<const ExecutionTiles::Run*, RunEnds> runEnds_;
    // Where each run starts, and the end of the last.
    mutable std::vector<int> runTops_;
    // The width the tiles were measured at, the height of a tile whose
    // title holds on one line, and the room of such a title.
    mutable int measuredWidth_ = -1;
    mutable int plainHeight_ = 0;
    mutable int titleRoom_ = 0;
    // The digits of the largest number of the list: its badges hold it.
    mutable int numberDigits_ = 1;
    mutable std::optional<QFontMetrics> titleMetrics_;
    // The heights of the tiles measured whole, by title, and how many were.
    mutable QHash<QString, int> measuredHeights_;
    mutable std::size_t titlesMeasured_ = 0;
    // A tile never shown, laid out to measure the others.
    mutable InspectorExecutionTile* measure_ = nullptr;

    // Every tile widget made, and those in view, top to bottom.
    std::vector<InspectorExecutionTile*> pool_;
    std::vector<InspectorExecutionTile*> shown_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    // The shape whose tile showShape brings into view at the next placing.
    QString shapeWaiting_;

    std::optional<int> dragFrom_;
    // The tile whose handle is held: it stays its widget while the drag
    // lasts, even scrolled out of view.
    QPointer<InspectorExecutionTile> dragged_;
    QFrame* dropIndicator_;
};

}  // namespace quarv
