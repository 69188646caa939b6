#pragma once

#include <QWidget>

#include "ui/side_panel/panel_builder.h"

namespace quarv {

// The canvas tab: the active plateau's foam buttons, the work area, grid and
// display switches, and the contour fill colour.
class InspectorCanvasTab : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorCanvasTab(QWidget* parent = nullptr);
    void setInputs(const InspectorInputs& inputs);

  private:
    InspectorBuilder builder_;
};

}  // namespace quarv
