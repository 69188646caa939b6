#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "ui/side_panel/panel_builder.h"

namespace quarv {

// A square toggle button with a caption under it (the machining actions).
class InspectorToggleTile : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorToggleTile(QWidget* parent = nullptr);

    void setup(const QString& glyph, int glyphPx, const QString& caption, const QString& tooltip,
               std::uint32_t color, bool active, std::function<void()> handler);
    // A small error badge over the button's top-right corner.
    void setBadge(bool on);

    QToolButton* button() const { return button_; }
    QLabel* badge() const { return badge_; }

  private:
    QToolButton* button_;
    QLabel* caption_;
    QLabel* badge_;
    std::function<void()> handler_;
};

// The machining tab: the origin and toolpath toggles, then the operation,
// tool and cutting values of the selection.
class InspectorMachiningTab : public QWidget {
    Q_OBJECT
  public:
    explicit InspectorMachiningTab(QWidget* parent = nullptr);
    void setInputs(const InspectorInputs& inputs);

    InspectorToggleTile* originTile() const { return origin_; }
    InspectorToggleTile* toolpathsTile() const { return toolpaths_; }

  private:
    InspectorToggleTile* origin_;
    InspectorToggleTile* toolpaths_;
    QFrame* divider_;
    QWidget* scroll_;
    QWidget* content_;
    InspectorBuilder body_;
};

// The machining section of one shape; shared with the edit tab's layout
// conventions (`keyPrefix` keeps the keys of two sections apart).
void buildShapeMachiningSection(InspectorBuilder& b, const ShapePtr& shape,
                                const QString& keyPrefix);
void buildMultiSelectionMachiningSection(InspectorBuilder& b);

}  // namespace quarv
