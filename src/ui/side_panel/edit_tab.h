#pragma once

#include <QWidget>

#include "ui/side_panel/panel_builder.h"

namespace quarv {

// The edit tab: name, position, rotation, labels and the geometry of the
// selection, the text settings of a text, and the selection commands
// (offset, join, trim, point auto-merge, groups, DXF export, delete).
class InspectorEditTab : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorEditTab(QWidget* parent = nullptr);
    void setInputs(const InspectorInputs& inputs);

  private:
    InspectorBuilder builder_;
};

// Whether the contour group block is shown: several shapes, or a selection
// inside a group.
bool showGroupControls(const InspectorInputs& inputs);

}  // namespace quarv
