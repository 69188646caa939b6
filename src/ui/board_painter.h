#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cam/toolpath_contours.h"
#include "cam/z_lift_output.h"
#include "foam/foam_plateau.h"
#include "foam/foam_stock.h"
#include "shapes/shape_item.h"

class QPainter;
class QTransform;

namespace quarv {

struct ToolpathRenderGeometry;
struct KeptLabelPicture;
class KeptLabelText;

// Pictures of the shapes' labels kept from scene to scene by the one that
// paints them (a board's scene cache). A label's picture is painted for
// one placement of the world on the device's pixels and laid down again by
// scenes of that placement: the label's pixels at the same view, or at a
// view moved by whole pixels. A label is known by its text, size, kind and
// box, so a label that changes in any way is painted anew.
class LabelPictures {
  public:
    LabelPictures();
    ~LabelPictures();
    LabelPictures(const LabelPictures&) = delete;
    LabelPictures& operator=(const LabelPictures&) = delete;
    // How many label pictures are kept.
    std::size_t size() const;

  private:
    friend class BoardPainter;
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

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
// between frames but what the toolpath contours keep of their drawing.
// Copies of a painter share its input.
class BoardPainter {
  public:
    explicit BoardPainter(BoardPaintInput input);
    // A painter of `input` without a copy of it: `input` must outlive the
    // painter and its copies.
    static BoardPainter borrowing(const BoardPaintInput& input);

    // The whole frame: the scene, then the overlay.
    void paint(QPainter& painter, const QSizeF& size) const;
    // Everything that changes only with the document, the view and the
    // settings: background, work area, grid, plateaus, shapes, labels,
    // toolpath preview and G-code origin. Painted into a cached image.
    void paintScene(QPainter& painter, const QSizeF& size) const;
    // What the canvas tools draw over the scene, every frame: label drag
    // link, selection box, point handles, tab editor, measuring tape.
    void paintOverlay(QPainter& painter, const QSizeF& size) const;
    // Builds ahead of painting what drawing the scene of `size` would build
    // and keep on first use (toolpath outlines, the shapes' cached paths),
    // and notes the shapes' bounds and label boxes. After it, painters for
    // parts of the canvas (forPart) may paint the scene on several threads
    // at once. The scene is to be painted into an image of
    // `devicePixelRatio` whose top-left corner shows the canvas point
    // `origin`: at a whole ratio, each visible toolpath contour's layers are
    // kept as pictures for that placement, which the painters then lay down
    // instead of filling the layers again.
    // With `labels`, the visible labels are laid down the same way from
    // the pictures kept there, and pictures are kept there for the labels
    // seen at the same placement a second time.
    // `parallelFor(n, job)` runs job(0) .. job(n - 1), possibly at once;
    // what those runs may touch is written in board_scene_preparation.cpp,
    // where they are. Thread rule of the painters of the parts: they read
    // what the preparation made and write only their own images, but for
    // what is kept under its own lock (kept outlines, coverages, a text's
    // glyphs per thread); the input and its shapes are not changed until
    // they have all ended.
    // `kept`, what the painter of a scene before found of the toolpath
    // contours (foundToolpaths), is used again when this frame has the
    // same contours at the same zoom: none of them is looked up again, and
    // those it laid down from pictures at the same placement need nothing.
    using ParallelFor = std::function<void(int, const std::function<void(int)>&)>;
    struct FoundToolpaths;
    void prepareScene(const QSizeF& size, const ParallelFor& parallelFor,
                      qreal devicePixelRatio = 1, QPointF origin = QPointF(),
                      LabelPictures* labels = nullptr,
                      std::shared_ptr<const FoundToolpaths> kept = nullptr);
    // What prepareScene found of the toolpath contours; null before it, or
    // when toolpaths are not shown.
    std::shared_ptr<const FoundToolpaths> foundToolpaths() const;
    // What prepareScene measured of the shape in `slot` (its place among the
    // shapes this painter draws): its world bounds and the boxes of the
    // labels the frame shows (empty for those it does not); none before it.
    struct Measure {
        QRectF bounds;
        QRectF nameLabel;
        QRectF depthLabel;
    };
    std::optional<Measure> preparedMeasure(std::size_t slot) const;
    // What prepareScene measured of the shapes of the plateau at `index` of
    // the input's plateaus, one not active: their world bounds, in its
    // shapes' order; null before it, or when it measured none there.
    const std::vector<QRectF>* preparedPlateauBounds(std::size_t index) const;
    // The geometry prepareScene found for the toolpath contour at `index`
    // of the input's toolpaths; null before it, or when toolpaths are not
    // shown.
    const ToolpathRenderGeometry* preparedToolpath(std::size_t index) const;
    // A painter of the same frame that paints only what reaches `part` (in
    // canvas pixels) and skips the shapes, labels and toolpaths that cannot.
    BoardPainter forPart(const QRectF& part) const;
    // A painter of the same frame that draws, of the frame's shapes, only
    // those at `indices` (ascending), for areas that no other shape
    // reaches; pockets are shaded as in the whole frame, whose deepest
    // pocket gives `pocketDepthScaleMm`.
    BoardPainter onlyShapes(std::vector<std::size_t> indices, double pocketDepthScaleMm) const;
    // The layers of the scene, from the background to the G-code origin:
    // those through the shapes (background, work area, grid, other
    // plateaus, watermarks, hit zones, shapes with their fills and the
    // selection's frames), and those from the shapes on (shapes, selection
    // frames, labels, toolpaths, G-code origin).
    enum class SceneLayers { all, throughShapes, fromShapes };
    // A painter of the same frame whose paintScene paints only `layers`.
    // Over a scene painted through the shapes, a painter of the shapes left
    // out of it painted from the shapes on gives the scene of all shapes
    // when those are the last ones drawn, no other is selected, and no
    // label, hit zone or toolpath is shown (these are drawn for all shapes
    // at once, under or over every shape).
    BoardPainter withLayers(SceneLayers layers) const;
    // A painter of the same frame whose scene is painted on the calling
    // thread alone, after prepareScene: that leaves the bounds of the other
    // plateaus' shapes to the paint, which asks for them as it draws.
    BoardPainter onCallingThread() const;
    // A painter of the same frame whose detailed outlines (free paths and
    // texts) are stroked from points simplified within `tolerancePx` device
    // pixels (ScreenOutline); at 0 or less, every outline is stroked exactly
    // as the shape paints itself.
    BoardPainter withOutlineTolerance(double tolerancePx) const;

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
    explicit BoardPainter(std::shared_ptr<const BoardPaintInput> input);
    double px(double pixels) const { return pixels / in_.ppm; }
    QRectF visibleRect(const QSizeF& size) const;
    // The part of the world this painter draws: the visible rectangle, cut
    // to its part of the canvas when it has one.
    QRectF drawnRect(const QSizeF& size) const;
    // Sets the world-to-canvas transform; false when the view has no scale.
    bool beginWorld(QPainter& p) const;
    bool hasScale() const;
    // Whether each shape this painter draws, by slot, is selected.
    std::vector<bool> selectedSlots() const;
    // The slot of each shape this painter draws.
    std::unordered_map<const ShapeItem*, std::size_t> drawnSlots() const;
    // The edges of the world a contour's drawing reaches to, and whether
    // it cannot reach `area` (world millimetres).
    struct ContourReach {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        bool isOff(const QRectF& area) const {
            return right <= area.left() || left >= area.right() || bottom <= area.top() ||
                   top >= area.bottom();
        }
    };
    ContourReach contourReach(const ToolpathRenderGeometry& geometry, double toolDiameter) const;

    // The layers of the scene between the background and the shapes.
    void drawUnderShapes(QPainter& p, const QSizeF& size) const;
    void drawWorkArea(QPainter& p) const;
    void drawGrid(QPainter& p, const QSizeF& size) const;
    void drawInactivePlateaus(QPainter& p, const QSizeF& size) const;
    void drawWatermarks(QPainter& p) const;
    void drawSelectionZones(QPainter& p) const;
    void drawShapes(QPainter& p, const QSizeF& size) const;
    // Strokes a shape's outline, `outline` being its world outline path
    // when the caller made it already.
    void strokeOutline(QPainter& p, const ShapeItem& shape, const std::optional<Path2D>& outline,
                       const ShapePaint& stroke) const;
    // Strokes a shape the painter strokes itself (a rectangle, a circle),
    // `key` naming what it paints where it lies, on `p` of `devicePerWorld`
    // device pixels per world unit.
    static void strokePainted(QPainter& p, const ShapeItem& shape, std::uint64_t key,
                              const ShapePaint& stroke, double devicePerWorld);
    void drawAnnotationDragLink(QPainter& p) const;
    void drawSelectionRect(QPainter& p) const;
    void drawPathPoints(QPainter& p) const;
    void drawPointSnapTarget(QPainter& p) const;
    void drawToolpaths(QPainter& p, const QSizeF& size) const;
    void drawDirectionArrow(QPainter& p, QPointF a, QPointF b) const;
    // The layers of a toolpath contour of tool diameter `d`: 0 the tool's
    // band, 1 the centre line, 2 the direction arrow.
    static constexpr int kContourLayers = 3;
    void drawContourLayer(QPainter& p, const ToolpathRenderGeometry& geometry, double d,
                          int layer) const;
    QRectF contourLayerBounds(const ToolpathRenderGeometry& geometry, double d, int layer) const;
    // Paints the layers of a contour into pictures for the world-to-device
    // transform `device`, unless they are kept for its placement already or
    // the contour is too large on the device to be worth a picture.
    void keepContourPictures(const ToolpathRenderGeometry& geometry, double d,
                             const QTransform& device) const;
    // Lays the contour's kept pictures down on `p`, whose world-to-device
    // transform is `device`, with the world transform `pixels` that maps
    // straight onto device pixels; false, painting nothing, when none are
    // kept for the placement.
    bool drawContourPictures(QPainter& p, const ToolpathRenderGeometry& geometry, double d,
                             const QTransform& device, const QTransform& pixels) const;
    // Tabs are drawn on the shapes whose ids are `previewed`.
    void drawToolpathTabs(QPainter& p, const std::vector<const QString*>& previewed) const;
    void drawZLiftMarkers(QPainter& p, const QSizeF& size) const;
    void drawContourTabsEditor(QPainter& p) const;
    void drawGcodeOrigin(QPainter& p) const;
    void drawMeasurement(QPainter& p) const;
    // A label is its rounded box and its text over it.
    void drawLabelBox(QPainter& p, const QRectF& box, const QColor& border, double borderOpacity,
                      double fillOpacity, bool withFill, bool withBorder) const;
    void drawLabelText(QPainter& p, const QRectF& box, const KeptLabelText& text, double k) const;
    // The two kinds of label: a shape's name and its depth.
    enum class LabelKind { name, depth };
    // The size of a label's text, and its box for a text of `textSizeMm`.
    static double labelTextSize(LabelKind kind, const ShapeItem& shape);
    static QRectF labelRect(LabelKind kind, const ShapeItem& shape, double ppm,
                            const QSizeF& textSizeMm);
    // Draws a label, its text from `text` when the painter found it ahead.
    void drawLabelOf(QPainter& p, LabelKind kind, const ShapeItem& shape, const QRectF& box,
                     bool withBox, const KeptLabelText* text) const;
    void drawLabels(QPainter& p, const QSizeF& size, LabelKind kind) const;

    std::shared_ptr<const BoardPaintInput> input_;
    const BoardPaintInput& in_;
    // What prepareScene notes of the shapes drawn, by slot: world bounds and
    // label boxes with the labels' kept pictures, when there are; and the
    // toolpaths' geometry.
    struct PreparedShapes {
        std::vector<QRectF> bounds;
        std::vector<QRectF> nameLabels;
        std::vector<QRectF> depthLabels;
        std::vector<std::shared_ptr<const KeptLabelPicture>> namePictures;
        std::vector<std::shared_ptr<const KeptLabelPicture>> depthPictures;
        // The pocket shading's scale.
        double pocketDepthScale = 10;
        // The labels' kept texts.
        std::vector<std::shared_ptr<const KeptLabelText>> nameTexts;
        std::vector<std::shared_ptr<const KeptLabelText>> depthTexts;
        // The toolpath contours, when shown.
        std::shared_ptr<const FoundToolpaths> toolpaths;
        // The bounds of the shapes of each plateau but the active one, in
        // the order of the input's plateaus (none for the active one).
        std::vector<std::vector<QRectF>> plateauBounds;
    };
    std::shared_ptr<const PreparedShapes> prepared_;
    // The steps of prepareScene: the world-to-device transform the painters
    // will have at that ratio and origin (none where pictures are not
    // kept), the toolpaths' geometry and pictures, and the shapes' bounds
    // and label boxes.
    std::optional<QTransform> deviceTransform(qreal devicePixelRatio, QPointF origin) const;
    void prepareToolpaths(const QSizeF& size, const ParallelFor& parallelFor,
                          const std::optional<QTransform>& device,
                          std::shared_ptr<const FoundToolpaths> kept,
                          PreparedShapes& prepared) const;
    void prepareShapes(PreparedShapes& prepared, const ParallelFor& parallelFor) const;
    // Finds or paints the pictures of the visible labels for the
    // world-to-device transform `device`, in the steps of a
    // LabelPictureKeeping.
    void keepLabelPictures(LabelPictures& labels, const QSizeF& size, const QTransform& device,
                           const ParallelFor& parallelFor, PreparedShapes& prepared) const;
    struct LabelPictureKeeping;

    // The deepest pocket of the input's shapes, as pocketDepthScaleMm gives
    // it for a painter of all of them.
    double deepestPocketScaleMm() const;

    std::optional<QRectF> part_;
    // The indices of the shapes drawn, when not all of them are, and the
    // pocket shading's scale then.
    std::shared_ptr<const std::vector<std::size_t>> onlyShapes_;
    double onlyShapesPocketDepthScale_ = 10;
    double outlineTolerancePx_;
    SceneLayers layers_ = SceneLayers::all;
    bool onCallingThread_ = false;
    // The shapes this painter draws, in drawing order, each in a slot of
    // its own (its place among them); what is prepared of a shape is found
    // by its slot.
    std::size_t shapeSlots() const;
    const ShapeItem& shapeInSlot(std::size_t slot) const;
    // Calls visit(slot, shape) for each of them.
    template <typename Visit>
    void forEachShape(Visit visit) const;
    // Whether a painter of a part skips what lies within `bounds`, grown by
    // a few pixels for strokes and antialiasing, because it cannot reach
    // `drawn` (the painter's drawnRect).
    bool skipsOffPart(const QRectF& bounds, const QRectF& drawn) const;
};

}  // namespace quarv
