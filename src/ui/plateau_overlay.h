#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointF>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "foam/foam_plateau.h"

namespace quarv {

// What the plateau overlay shows: the plateaus in list order, the active
// one, and where the world origin lies on the canvas at which zoom.
struct PlateauOverlayView {
    PlateauList plateaus;
    std::optional<QString> activePlateauId;
    QPointF worldOriginPx;
    double ppm = 1;
};

// What the overlay's controls ask for.
struct PlateauOverlayActions {
    std::function<void(const PlateauPtr&)> activate;
    std::function<void()> add;
    std::function<void(const PlateauPtr&)> remove;
    std::function<void(const PlateauPtr&)> open3d;
};

// The control standing on a plateau's top-left corner: its name (activates
// it), a 3D button and a delete button on a small card. It is drawn at a
// scale that follows the plateau's width on screen, so narrow or far-zoomed
// plateaus get a smaller control, never under 30 % of full size.
class PlateauCornerControl : public QWidget {
  public:
    enum class Part { none, name, view3d, remove };

    static constexpr double kMinScale = 0.3;
    static constexpr double kMaxScale = 1.0;
    // The card's height at full scale; the control sits this far (scaled)
    // plus 5 px above the plateau's top edge.
    static constexpr int kHeight = 38;

    PlateauCornerControl(QWidget* parent, PlateauOverlayActions* actions);

    // (w + 100) × ppm / 180, clamped to 0.3 .. 1.0, for a plateau w mm wide.
    static double scaleFor(double widthMm, double ppm);

    void setPlateau(const PlateauPtr& plateau, bool active, double scale);
    // Places the control at the plateau's top-left corner on the canvas.
    void placeAt(QPointF cornerPx);

    const PlateauPtr& plateau() const { return plateau_; }
    bool isActivePlateau() const { return active_; }
    double scale() const { return scale_; }
    // A part's rectangle in widget pixels (after scaling).
    QRect partRect(Part part) const;
    QString toolTipFor(Part part) const;
    Part partAt(QPoint position) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QRectF naturalRect(Part part) const;
    QSizeF naturalSize() const;

    PlateauOverlayActions* actions_;
    PlateauPtr plateau_;
    bool active_ = false;
    double scale_ = 1;
    Part pressed_ = Part::none;
};

// The plateau controls laid over the canvas: one corner control per
// plateau, the panel at the top left (active-plateau drop-down, the count
// out of 25, the add button) and, while there is no plateau, the centred
// "Créer un plateau" button. It covers the whole canvas but takes pointer
// input only over its controls (its mask), so the canvas keeps the rest.
// French only.
class PlateauOverlay : public QWidget {
    Q_OBJECT

  public:
    explicit PlateauOverlay(QWidget* parent, PlateauOverlayActions actions);

    // Brings the controls up to date; safe to call from inside one of the
    // overlay's own actions.
    void setView(const PlateauOverlayView& view);

    QComboBox* plateauChoice() const { return choice_; }
    QLabel* counter() const { return counter_; }
    QToolButton* addButton() const { return add_; }
    QPushButton* createButton() const { return create_; }
    QWidget* panel() const { return panel_; }
    std::vector<PlateauCornerControl*> cornerControls() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void layoutControls();

    PlateauOverlayActions actions_;
    PlateauOverlayView view_;
    QWidget* panel_;
    QComboBox* choice_;
    QLabel* counter_;
    QToolButton* add_;
    QPushButton* create_;
    std::vector<PlateauCornerControl*> corners_;
};

}  // namespace quarv
