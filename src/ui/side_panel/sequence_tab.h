#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/side_panel/panel_builder.h"
#include "ui/side_panel/sequence_list.h"
#include "ui/side_panel/sequence_tile.h"

namespace quarv {

// The sequence tab: the active plateau's shapes in execution order, one
// tile each, reordered by dragging a tile's handle. The tiles are shown by
// a list that makes widgets for those in view only. While the tab is not
// open, its tiles wait: a pass keeps its inputs, and the list follows them
// once the tab opens.
class InspectorSequenceTab : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorSequenceTab(QWidget* parent = nullptr);
    void setInputs(const InspectorInputs& inputs);
    // Whether the tab is open; opening it brings the tiles up to date.
    void setOpen(bool open);

    // The list of tiles; none while there is no tile to show.
    InspectorSequenceList* list() const { return list_; }
    // Every tile the list holds, in order (those of the last pass shown).
    const ExecutionTiles& tiles() const;
    // The tile widgets in view, top to bottom.
    std::vector<InspectorExecutionTile*> shownTiles() const;

  private:
    InspectorBuilder builder_;
    QPointer<InspectorSequenceList> list_;
    bool open_ = true;
    // The last inputs while the tab is closed, their tiles not shown yet.
    std::optional<InspectorInputs> waiting_;
    // The shape selected alone at the last pass shown: a shape newly
    // selected brings its tile into view.
    QString selectedShown_;
};

}  // namespace quarv
