#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cam/toolpath_contours.h"
#include "cam/z_lift_output.h"
#include "foam/foam_plateau.h"
#include "foam/foam_stock.h"
#include "shapes/shape_item.h"

class QPainter;

namespace quarv {

using PreviewContourList = std::vector<std::shared_ptr<const ToolpathPreviewContour>>;

// What the canvas tools draw over the board: each gesture or mode fills its
// own part from its own state, in one pass over the tools.
struct CanvasOverlay {
    // The measuring tape.
    std::optional<QPointF> measureStartMm;
    std::optional<QPointF> measureEndMm;
    // The box selection.
    std::optional<QRectF> selectionBoxMm;
    // Point editing.
    bool editPathPointsMode = false;
    std::optional<int> hoverPointIndex;
    std::optional<int> hoverSegmentIndex;
    std::optional<int> selectedPointIndex;
    bool segmentLinkMode = false;
    std::optional<int> segmentLinkFirstIndex;
    bool pointMergeMode = false;
    std::optional<int> pointMergeFirstIndex;
    std::optional<QPointF> pointSnapTargetMm;
    // Label drag.
    std::optional<QPointF> annotationShapeCenterMm;
    std::optional<QPointF> annotationLabelCenterMm;
    // Tab editing.
    bool contourTabEditMode = false;
    std::vector<QPointF> contourTabPointsMm;
    std::optional<QPointF> hoverContourTabMm;
    bool hoverOnContourTab = false;
};

// Everything one frame of the board is drawn from; the canvas fills it from
// the document, the page's settings and its interaction state.
struct BoardPaintInput {
    ShapeList shapes;     // the active plateau's shapes, in drawing order
    ShapeList selection;  // ordered; the last one is the primary selection
    std::optional<FoamStock> foamStock;
    // All plateaus; empty optional while the page captures the board for PDF.
    std::optional<PlateauList> foamPlateaus;
    std::optional<QString> activePlateauId;
    QPointF activeOffset;
    double ppm = 2;
    QPointF pan;
    QSizeF workAreaMm{420, 650};
    QColor contourFillColor = QColor(0, 0, 0, 0);
    bool showPocketDepthFill = true;
    QColor pocketDepthFillColor = QColor::fromRgba(0xFFE8D7BC);
    double gridStepMm = 10;
    bool showGrid = true;
    double selectionTolerancePx = 12;
    bool showSelectionZone = false;
    bool showShapeNames = false;
    bool showShapeDepths = false;
    QPointF gcodeOriginMm;
    bool settingGcodeOrigin = false;
    PreviewContourList toolpaths;
    bool showToolpaths = false;
    std::vector<ToolpathZLiftMarker> zLiftMarkers;
    // What the canvas tools draw over the board.
    CanvasOverlay overlay;
    // The document's change count: a drawn scene of the same revision, view
    // and settings is still current.
    std::uint64_t documentRevision = 0;
};

// Draws the 2D workspace: background, work area, grid, the other plateaus,
// watermarks, hit zones, shapes with fills and labels, the selection box,
// point handles, the toolpath preview with arrows, tabs and Z-lift markers,
// the tab editor, the G-code origin and the measuring tape. Holds nothing
// between frames.
class BoardPainter {
  public:
    explicit BoardPainter(BoardPaintInput input);

    // The whole frame: the scene, then the overlay.
    void paint(QPainter& painter, const QSizeF& size) const;
    // Everything that changes only with the document, the view and the
    // settings: background, work area, grid, plateaus, shapes, labels,
    // toolpath preview and G-code origin. Painted into a cached image.
    void paintScene(QPainter& painter, const QSizeF& size) const;
    // What the canvas tools draw over the scene, every frame: label drag
    // link, selection box, point handles, tab editor, measuring tape.
    void paintOverlay(QPainter& painter, const QSizeF& size) const;

    // The shading of a pocket of `depth` on a plateau whose deepest pocket
    // gives `scale`.
    static QColor pocketDepthColor(const QColor& base, double depth, double scale);
    double pocketDepthScaleMm() const;
    bool shouldDrawPocketDepthFill(const ShapeItem& shape) const;
    // The step between drawn grid lines and whether a line is a major one.
    double effectiveGridStep() const;
    static bool isMajorGridLine(double position, double step);
    // The label boxes, in world millimetres, as the label hit test sees them.
    static QRectF nameLabelRect(const ShapeItem& shape, double ppm);
    static QRectF depthLabelRect(const ShapeItem& shape, double ppm);
    static QString nameLabelText(const ShapeItem& shape);
    static QString depthLabelText(const ShapeItem& shape);

  private:
    double px(double pixels) const { return pixels / in_.ppm; }
    QRectF visibleRect(const QSizeF& size) const;
    // Sets the world-to-canvas transform; false when the view has no scale.
    bool beginWorld(QPainter& p) const;
    bool isSelected(const ShapeItem& shape) const;

    void drawWorkArea(QPainter& p) const;
    void drawGrid(QPainter& p, const QSizeF& size) const;
    void drawInactivePlateaus(QPainter& p, const QSizeF& size) const;
    void drawWatermarks(QPainter& p) const;
    void drawSelectionZones(QPainter& p) const;
    void drawShapes(QPainter& p) const;
    void drawShapeNames(QPainter& p) const;
    void drawShapeDepths(QPainter& p) const;
    void drawAnnotationDragLink(QPainter& p) const;
    void drawSelectionRect(QPainter& p) const;
    void drawPathPoints(QPainter& p) const;
    void drawPointSnapTarget(QPainter& p) const;
    void drawToolpaths(QPainter& p, const QSizeF& size) const;
    void drawDirectionArrow(QPainter& p, QPointF a, QPointF b) const;
    void drawToolpathTabs(QPainter& p, const std::vector<QString>& previewed) const;
    void drawZLiftMarkers(QPainter& p, const QSizeF& size) const;
    void drawContourTabsEditor(QPainter& p) const;
    void drawGcodeOrigin(QPainter& p) const;
    void drawMeasurement(QPainter& p) const;
    void drawLabel(QPainter& p, const QRectF& textRect, const QString& text, double sizeMm,
                   double k, double fillOpacity, const QColor& border, double borderOpacity) const;

    BoardPaintInput in_;
};

}  // namespace quarv
