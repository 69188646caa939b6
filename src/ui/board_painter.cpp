/*
 * Draws the board in two halves: a scene of page, stock, grid, shapes, labels, toolpaths and
 * G-code origin, and an overlay of editing marks. A painter holds one shared input plus a few
 * settings, and the methods that adjust a setting return a changed copy. paintScene and
 * paintOverlay each enter millimetre coordinates through beginWorld and restore the painter when
 * done; screen sizes are converted with px(). When a prepared scene is attached, bounds, labels
 * and toolpath geometry are looked up there by slot or index, and what lies off the painted part
 * is skipped.
 */
#include "ui/board_painter.h"

#include <QHashFunctions>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "shapes/circle_item.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "ui/board_painting.h"
#include "ui/kept_coverage.h"
#include "ui/label_text.h"
#include "ui/screen_outline.h"
#include "ui/theme.h"
#include "ui/toolpath_render_geometry.h"
#include "utils/geo_utils.h"
#include "utils/math.h"
#include "utils/number_format.h"

namespace quarv {

using namespace board_drawing;

namespace {

// The right and bottom edges are sums of a corner and a size, so checking all four edges also
// catches an infinite or NaN width or height.
bool isFinite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

// QPainter closes open subpaths by itself when it fills, so an outline made only of open contours
// has to be held back from filling by this test. One closed contour is enough; an empty path gives
// false.
bool hasClosedContour(const Path2D& path) {
    return std::any_of(path.contours().begin(), path.contours().end(),
                       [](const PathContour& c) { return c.closed; });
}

// The width is in the painter's current units, millimetres once beginWorld has run, so callers
// pass px(...) for a width that should stay constant on screen.
QPen strokePen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The toolpath preview's colours.
QColor toolpathBandColor() {
    // Translucent, because toolpaths are painted after the grid and the shapes, which have to stay
    // readable under the band.
    return withOpacity(argb(0xFF38BDF8), 0.22);
}

QColor toolpathLineColor() {
    return withOpacity(argb(0xFF0EA5E9), 0.9);
}

// The coverage of a rectangle's or a circle's stroke is kept up to this
// many device pixels.
constexpr double kKeptStrokePixels = 256 * 256;
// What names the grid's lines among the kept coverages.
constexpr std::size_t kGridLineKey = 0x6772696Dull;
// Pens up to this many device pixels wide (and a little over, for the
// rounding of the painter's own measure) the painter draws as thin lines.
constexpr double kThinPenPx = 1.05;

// The world transform that, on `p`, maps straight onto device pixels: the
// inverse of the painter's own scale to device pixels; none when there is
// no such transform.
std::optional<QTransform> devicePixelsWorld(QPainter& p) {
    // Resetting the transform leaves only the scale that the painter applies for its device. With
    // a device ratio of 2 that is a scale by 2, so the answer is a scale by 0.5. The save and
    // restore leave the caller's transform as it was; the caller has to set the returned one
    // itself.
    std::optional<QTransform> pixels;
    p.save();
    p.resetTransform();
    const QTransform own = p.combinedTransform();
    // A rotation or shear cannot be undone onto whole pixels this way, so only translations and
    // scales are accepted.
    if (own.type() <= QTransform::TxScale && own.isInvertible()) {
        p.setWorldTransform(own.inverted());
        // The inverse is tried on the painter itself and returned only if the combined result is
        // the identity. Otherwise callers get none and paint without kept pictures.
        if (p.combinedTransform().isIdentity()) {
            pixels = own.inverted();
        }
    }
    p.restore();
    return pixels;
}

// The whole device pixel of the world's origin under `device`.
QPoint wholePixelOfOrigin(const QTransform& device) {
    // Floor, not a plain cast: an origin at -0.3 belongs to pixel -1, while a cast would give 0
    // and shift a picture by a pixel as the view is panned across zero.
    return QPoint(static_cast<int>(std::floor(device.dx())),
                  static_cast<int>(std::floor(device.dy())));
}

// A value that names a path's world outline for good but for where the
// path lies: its geometry stamp, which every edit of its points, radii,
// links or closing renews, and the values outside it but its position. The
// outline moves with the position, which a drag changes at every move:
// the outline of the path at the origin is kept, and stroked at the
// position. None for any other shape.
std::optional<std::uint64_t> outlineGeometryKey(const ShapeItem& shape) {
    // The type test is what makes the static_cast below valid.
    if (shape.type() != ShapeType::path) {
        return std::nullopt;
    }
    const auto& path = static_cast<const PathItem&>(shape);
    // Whatever changes the outline, apart from the position, has to be part of this hash. A
    // property left out would let an outline from before the change go on being drawn.
    return qHashMulti(0, path.geometryStamp(), path.rotationDeg, path.scaleX, path.scaleY,
                      path.useBezierInterpolation, path.limitBezierTangents,
                      path.bezierTangentStabilization());
}

// A value that names what a rectangle or a circle paints of its stroke
// where it lies, with a pen `width` wide: the painter strokes them itself,
// and their coverage is kept by this value. None for any other shape.
std::optional<std::uint64_t> paintedStrokeKey(const ShapeItem& shape, double width) {
    // The position is part of this key, unlike in outlineGeometryKey, so a moved shape gets a new
    // key. The colour is not: coverage is kept without it and coloured when it is laid down.
    const ShapeType type = shape.type();
    // The type seeds the hash, so a circle and a rectangle at the same place with similar numbers
    // do not start from the same value.
    const std::size_t placed = qHashMulti(static_cast<std::size_t>(type), shape.position.x(),
                                          shape.position.y(), shape.rotationDeg, width);
    if (type == ShapeType::rect) {
        const auto& rect = static_cast<const RectItem&>(shape);
        return qHashMulti(placed, rect.widthMm, rect.heightMm, rect.effectiveCornerRadius());
    }
    if (type == ShapeType::circle) {
        return qHashMulti(placed, static_cast<const CircleItem&>(shape).radiusMm);
    }
    return std::nullopt;
}

}  // namespace

// Moves the input into shared ownership, so copies of the painter made later do not copy the
// shapes.
BoardPainter::BoardPainter(BoardPaintInput input)
    : BoardPainter(std::make_shared<const BoardPaintInput>(std::move(input))) {}

// The pointer must not be null. in_ is initialised from the member input_, because the parameter
// has already been moved from, so input_ has to stay declared before in_ in the class.
BoardPainter::BoardPainter(std::shared_ptr<const BoardPaintInput> input)
    : input_(std::move(input)),
      in_(*input_),
      outlineTolerancePx_(ScreenOutline::kDefaultTolerancePx) {}

// The caller's input must outlive this painter and the copies made from it, as nothing here keeps
// it alive.
BoardPainter BoardPainter::borrowing(const BoardPaintInput& input) {
    // Owns nothing: points at the caller's input.
    return BoardPainter(std::shared_ptr<const BoardPaintInput>(std::shared_ptr<void>(), &input));
}

// Gives one flag per slot of this painter. With onlyShapes_ set, a slot is a position in that list
// and not an index into the input's shapes. Shapes are matched by address, not by id.
std::vector<bool> BoardPainter::selectedSlots() const {
    const std::size_t count = shapeSlots();
    std::vector<bool> selected(count, false);
    if (in_.selection.empty()) {
        return selected;
    }
    // A few selected shapes are looked for in the selection; else the
    // smaller of the two lists is put in a set and the other one walked.
    constexpr std::size_t kFewSelected = 8;
    if (in_.selection.size() <= kFewSelected) {
        forEachShape([&](std::size_t slot, const ShapeItem& shape) {
            selected[slot] = std::any_of(in_.selection.begin(), in_.selection.end(),
                                         [&](const ShapePtr& s) { return s.get() == &shape; });
        });
    } else if (count < in_.selection.size()) {
        // Fewer shapes are drawn than selected, so the drawn ones go into the map and the
        // selection is walked.
        const std::unordered_map<const ShapeItem*, std::size_t> slotOf = drawnSlots();
        for (const ShapePtr& shape : in_.selection) {
            // A selected shape that this painter does not draw is not in the map and is passed
            // over.
            if (const auto found = slotOf.find(shape.get()); found != slotOf.end()) {
                selected[found->second] = true;
            }
        }
    } else {
        std::unordered_set<const ShapeItem*> set;
        set.reserve(in_.selection.size());
        for (const ShapePtr& shape : in_.selection) {
            set.insert(shape.get());
        }
        forEachShape([&](std::size_t slot, const ShapeItem& shape) {
            selected[slot] = set.count(&shape) > 0;
        });
    }
    return selected;
}

// The reverse of shapeInSlot: from a shape's address to its slot. The keys are bare addresses, so
// the map is only good while the input's shapes live.
std::unordered_map<const ShapeItem*, std::size_t> BoardPainter::drawnSlots() const {
    std::unordered_map<const ShapeItem*, std::size_t> slotOf;
    slotOf.reserve(shapeSlots());
    forEachShape([&](std::size_t slot, const ShapeItem& shape) { slotOf.emplace(&shape, slot); });
    return slotOf;
}

// The canvas's corners taken back through the pan and scale that beginWorld applies. With a pan of
// (100, 50), 2 pixels per millimetre and an 800 by 600 canvas, the result runs from (-50, -25) to
// (350, 275).
QRectF BoardPainter::visibleRect(const QSizeF& size) const {
    const QPointF a = screenToWorld(QPointF(0, 0), in_.pan, in_.ppm);
    const QPointF b = screenToWorld(QPointF(size.width(), size.height()), in_.pan, in_.ppm);
    return QRectF(a, b);
}

// What this painter is answerable for, in millimetres: the whole canvas, or for a part's painter
// the overlap of its part with the canvas. part_ is in canvas pixels and is converted here.
QRectF BoardPainter::drawnRect(const QSizeF& size) const {
    const QRectF visible = visibleRect(size);
    if (!part_) {
        return visible;
    }
    return visible.intersected(QRectF(screenToWorld(part_->topLeft(), in_.pan, in_.ppm),
                                      screenToWorld(part_->bottomRight(), in_.pan, in_.ppm)));
}

// Only records the part; no clip is set on any QPainter. The part limits what is worked out and
// skipped, so something that straddles its edge is still drawn whole.
BoardPainter BoardPainter::forPart(const QRectF& part) const {
    BoardPainter painter(*this);
    painter.part_ = part;
    return painter;
}

// The indices point into the input's shapes and are not checked. The pocket depth scale is handed
// in because it depends on the deepest pocket of the whole board: found among a few shapes alone,
// it would give their fills other shades than the full scene.
BoardPainter BoardPainter::onlyShapes(std::vector<std::size_t> indices,
                                      double pocketDepthScaleMm) const {
    BoardPainter painter(*this);
    painter.onlyShapes_ = std::make_shared<const std::vector<std::size_t>>(std::move(indices));
    painter.onlyShapesPocketDepthScale_ = pocketDepthScaleMm;
    // Prepared lists are indexed by the slots of the full shape list. Here slot 0 may be shape 7,
    // and the bounds and labels read for it would be those of shape 0.
    painter.prepared_.reset();
    return painter;
}

// throughShapes paints from the page up to the shapes and stops; fromShapes leaves out the page,
// stock and grid and starts at the shapes. The shapes themselves are painted under either choice.
BoardPainter BoardPainter::withLayers(SceneLayers layers) const {
    BoardPainter painter(*this);
    painter.layers_ = layers;
    return painter;
}

BoardPainter BoardPainter::onCallingThread() const {
    BoardPainter painter(*this);
    painter.onCallingThread_ = true;
    return painter;
}

// With zero, a negative value or NaN, strokeOutline stops using screen outlines, and paths and
// texts paint themselves.
BoardPainter BoardPainter::withOutlineTolerance(double tolerancePx) const {
    BoardPainter painter(*this);
    painter.outlineTolerancePx_ = tolerancePx;
    return painter;
}

std::size_t BoardPainter::shapeSlots() const {
    return onlyShapes_ ? onlyShapes_->size() : in_.shapes.size();
}

// With onlyShapes_ holding {4, 7}, slot 1 is shape 7. The slot must be below shapeSlots(), as
// there is no range check.
const ShapeItem& BoardPainter::shapeInSlot(std::size_t slot) const {
    return *in_.shapes[onlyShapes_ ? (*onlyShapes_)[slot] : slot];
}

// How far a contour's drawing can extend, used to skip it when out of view. A 6 mm tool has a
// radius of 3 mm, which outweighs the arrow's 2.2; for a 1 mm tool the arrow decides. The px(6)
// adds slack for the pens.
BoardPainter::ContourReach BoardPainter::contourReach(const ToolpathRenderGeometry& geometry,
                                                      double toolDiameter) const {
    // The direction arrow's barbs reach up to 2.2 mm off the path, whatever
    // the tool.
    const double m = std::max(toolDiameter / 2, 2.2) + px(6);
    const QRectF& b = geometry.bounds;
    return {b.left() - m, b.top() - m, b.right() + m, b.bottom() + m};
}

// None means that the slot was not measured at all. A slot with bounds but without an entry in a
// label list gets a null rectangle for that label.
std::optional<BoardPainter::Measure> BoardPainter::preparedMeasure(std::size_t slot) const {
    if (!prepared_ || slot >= prepared_->bounds.size()) {
        return std::nullopt;
    }
    Measure measure{prepared_->bounds[slot], QRectF(), QRectF()};
    if (slot < prepared_->nameLabels.size()) {
        measure.nameLabel = prepared_->nameLabels[slot];
    }
    if (slot < prepared_->depthLabels.size()) {
        measure.depthLabel = prepared_->depthLabels[slot];
    }
    return measure;
}

// The list is handed out only if it has exactly one rectangle per shape of the plateau, since the
// caller indexes it by shape. A null result tells the caller to measure the shapes itself.
const std::vector<QRectF>* BoardPainter::preparedPlateauBounds(std::size_t index) const {
    if (!prepared_ || !in_.foamPlateaus || index >= prepared_->plateauBounds.size() ||
        index >= in_.foamPlateaus->size() ||
        prepared_->plateauBounds[index].size() != (*in_.foamPlateaus)[index]->shapes.size()) {
        return nullptr;
    }
    return &prepared_->plateauBounds[index];
}

// The result may be null for an index in range too, when the prepared list holds no geometry
// there. The pointer is owned by the prepared scene.
const ToolpathRenderGeometry* BoardPainter::preparedToolpath(std::size_t index) const {
    if (!prepared_ || !prepared_->toolpaths || index >= prepared_->toolpaths->geometry.size()) {
        return nullptr;
    }
    return prepared_->toolpaths->geometry[index].get();
}

// In doubt the answer is false, which means draw it: without a prepared scene, without a part, or
// with bounds that are not finite. The margin of px(8) leaves room for pens and frames that stick
// out of the bounds.
bool BoardPainter::skipsOffPart(const QRectF& bounds, const QRectF& drawn) const {
    if (!prepared_ || !part_ || !isFinite(bounds)) {
        return false;
    }
    const double m = px(8);
    return bounds.right() + m < drawn.left() || bounds.left() - m > drawn.right() ||
           bounds.bottom() + m < drawn.top() || bounds.top() - m > drawn.bottom();
}

// Each half sets up and restores its own transform, so either can also be painted alone. The
// overlay comes second to lie on top.
void BoardPainter::paint(QPainter& p, const QSizeF& size) const {
    paintScene(p, size);
    paintOverlay(p, size);
}

bool BoardPainter::hasScale() const {
    // NaN already fails the comparison; the second test is there for infinity.
    return in_.ppm > 0 && std::isfinite(in_.ppm);
}

// On true the painter's state has been saved and the caller must restore it. On false nothing was
// saved, so the caller has to return without a restore.
bool BoardPainter::beginWorld(QPainter& p) const {
    if (!hasScale()) {
        return false;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The pan is in canvas pixels, so it must be applied before the scale; the other way round it
    // would be multiplied by the pixels per millimetre.
    p.translate(in_.pan);
    p.scale(in_.ppm, in_.ppm);
    return true;
}

void BoardPainter::paintScene(QPainter& p, const QSizeF& size) const {
    const bool under = layers_ != SceneLayers::fromShapes;
    if (under) {
        // Filled in canvas pixels before the scale is looked at, so a view without a usable scale
        // still shows the empty page.
        p.fillRect(QRectF(QPointF(0, 0), size), argb(theme::kPageBackground));
    }
    if (!beginWorld(p)) {
        return;
    }
    if (under) {
        drawUnderShapes(p, size);
    }
    drawShapes(p, size);
    // The scene up to the shapes ends here. The state saved by beginWorld is restored on this way
    // out too.
    if (layers_ == SceneLayers::throughShapes) {
        p.restore();
        return;
    }
    if (in_.showShapeNames) {
        drawLabels(p, size, LabelKind::name);
    }
    if (in_.showShapeDepths) {
        drawLabels(p, size, LabelKind::depth);
    }
    if (in_.showToolpaths) {
        drawToolpaths(p, size);
    }
    // Painted last in the scene, so neither shapes nor toolpaths cover the origin.
    drawGcodeOrigin(p);
    p.restore();
}

void BoardPainter::drawUnderShapes(QPainter& p, const QSizeF& size) const {
    // With plateaus but none active, there is no work area of its own to show:
    // drawInactivePlateaus then draws every plateau, each with its outline.
    if (!in_.foamPlateaus || in_.activePlateauId) {
        drawWorkArea(p);
    }
    if (in_.showGrid) {
        drawGrid(p, size);
    }
    drawInactivePlateaus(p, size);
    drawWatermarks(p);
    if (in_.showSelectionZone) {
        drawSelectionZones(p);
    }
}

void BoardPainter::paintOverlay(QPainter& p, const QSizeF&) const {
    // Without a usable scale nothing was saved, hence the plain return.
    if (!beginWorld(p)) {
        return;
    }
    if (in_.overlay.annotationShapeCenterMm && in_.overlay.annotationLabelCenterMm) {
        drawAnnotationDragLink(p);
    }
    if (in_.overlay.selectionBoxMm) {
        drawSelectionRect(p);
    }
    // Exactly one selected shape is needed, because drawPathPoints takes the first of the
    // selection without checking.
    if (in_.overlay.editPathPointsMode && in_.selection.size() == 1) {
        drawPathPoints(p);
        drawPointSnapTarget(p);
    }
    if (in_.overlay.contourTabEditMode) {
        drawContourTabsEditor(p);
    }
    // Both ends are tested here, since drawMeasurement reads them unchecked.
    if (in_.overlay.measureStartMm && in_.overlay.measureEndMm) {
        drawMeasurement(p);
    }
    p.restore();
}

void BoardPainter::drawWorkArea(QPainter& p) const {
    const QRectF area(QPointF(0, 0), in_.workAreaMm);
    QPainterPath outline;
    // The same stock outline is filled and stroked, so the border follows the stock's shape;
    // without foam stock it is the plain rectangle.
    if (in_.foamStock) {
        outline = in_.foamStock->outlinePath(in_.workAreaMm).toPainterPath();
    } else {
        outline.addRect(area);
    }
    p.fillPath(outline, Qt::white);
    p.strokePath(outline, strokePen(withOpacity(argb(theme::kAccent), 0.5), px(1.5)));
}

double BoardPainter::effectiveGridStep() const {
    // Zero, negative, NaN and infinite steps fall back to 10 mm, so the divisions by the step that
    // follow stay defined.
    double step = in_.gridStepMm > 0 && std::isfinite(in_.gridStepMm) ? in_.gridStepMm : 10;
    if (in_.foamPlateaus) {
        // On a board with plateaus the lines are kept at least 8 pixels apart by taking a whole
        // multiple of the step. At 10 mm and 0.25 pixels per millimetre lines would be 2.5 pixels
        // apart; 8 / 2.5 is 3.2, so k is 4 and the step 40 mm, or 10 pixels.
        const double k = std::ceil(8 / (step * in_.ppm));
        if (k > 1) {
            step *= k;
        }
    }
    return step;
}

// Each fifth line counted from the world's origin is major. With a step of 10, position 150 gives
// q = 3 and is major, 160 gives 3.2 and is not. The tolerance absorbs the rounding that builds up
// while drawGrid adds step after step.
bool BoardPainter::isMajorGridLine(double position, double step) {
    const double q = position / (5 * step);
    return std::abs(std::round(q) - q) < 1e-6;
}

void BoardPainter::drawGrid(QPainter& p, const QSizeF& size) const {
    const QRectF visible = visibleRect(size);
    const double s = effectiveGridStep();
    // The ends are snapped outwards to multiples of the step, so the lines stay fixed to the world
    // while the view is panned. A left edge at -23 with a step of 10 starts at -30.
    const double x0 = std::floor(visible.left() / s) * s;
    const double x1 = std::ceil(visible.right() / s) * s;
    const double y0 = std::floor(visible.top() / s) * s;
    const double y1 = std::ceil(visible.bottom() / s) * s;
    // Absurd view values (a runaway line count, or coordinates so large
    // that adding a step changes nothing) draw no grid.
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
        !(x0 + s > x0) || !(y0 + s > y0) || (x1 - x0) / s > 20000 || (y1 - y0) / s > 20000) {
        return;
    }
    const QPen major(argb(0xFFB9C0C9), px(1));
    const QPen minor(argb(0xFFCFD4DA), px(1));
    // The quotient is a whole number but for rounding, so it is rounded, not cut off: 6.9999 must
    // count as 7. The loops run up to and including this count, which also draws the closing line.
    const int columns = static_cast<int>(std::lround((x1 - x0) / s));
    const int rows = static_cast<int>(std::lround((y1 - y0) / s));
    // A part's painter draws the lines only over its own rows and a few more.
    double top = y0;
    double bottom = y1;
    if (part_) {
        // The part's edges are widened by 4 canvas pixels and then limited to the grid's own
        // range. If top ends up at or below bottom on screen, the part misses the grid and no
        // vertical line is drawn.
        top = std::max(y0, screenToWorld(QPointF(0, part_->top() - 4), in_.pan, in_.ppm).y());
        bottom = std::min(y1, screenToWorld(QPointF(0, part_->bottom() + 4), in_.pan, in_.ppm).y());
    }
    // A line across the device's pixels, the one way the board shows the
    // grid, covers each pixel once: it is laid down from the coverage it
    // keeps once a scene showed it there twice.
    const bool across = p.combinedTransform().type() <= QTransform::TxScale;
    // Tries the kept coverage first and draws the line directly if that declines. The area given
    // to it is widened by the pen's width, because the rectangle of an upright or level line has
    // no width or height of its own.
    const auto line = [&](QPointF a, QPointF b, const QPen& pen) {
        const double w = pen.widthF();
        if (across && keptCoverageOf(qHashMulti(kGridLineKey, a.x(), a.y(), b.x(), b.y(), w))
                          ->paint(
                              p, pen.color(), w, QRectF(a, b).normalized().adjusted(-w, -w, w, w),
                              kKeptStrokePixels,
                              [&](QPainter& picture, const QColor& color) {
                                  // The colour has to be the one handed in, not the pen's, since
                                  // the coverage decides what it paints its picture with.
                                  QPen colored = pen;
                                  colored.setColor(color);
                                  picture.setPen(colored);
                                  picture.drawLine(a, b);
                              },
                              true)) {
            return;
        }
        p.setPen(pen);
        p.drawLine(a, b);
    };
    double x = x0;
    // The integer counter ends the loop, so rounding in x can neither add nor drop a line.
    for (int i = 0; i <= columns && top < bottom; ++i, x += s) {
        line(QPointF(x, top), QPointF(x, bottom), isMajorGridLine(x, s) ? major : minor);
    }
    double y = y0;
    for (int j = 0; j <= rows; ++j, y += s) {
        if (top <= y && y <= bottom) {
            line(QPointF(x0, y), QPointF(x1, y), isMajorGridLine(y, s) ? major : minor);
        }
    }
}

void BoardPainter::drawInactivePlateaus(QPainter& p, const QSizeF& size) const {
    if (!in_.foamPlateaus) {
        return;
    }
    for (std::size_t k = 0; k < in_.foamPlateaus->size(); ++k) {
        const PlateauPtr& plateau = (*in_.foamPlateaus)[k];
        // Without an active plateau nothing is skipped here, and all of them are drawn faded.
        if (in_.activePlateauId && plateau->id == *in_.activePlateauId) {
            continue;
        }
        // The shapes' bounds as the scene's preparation measured them: each
        // part of the board culls from one list rather than asking each of
        // thousands of shapes again.
        const std::vector<QRectF>* prepared = preparedPlateauBounds(k);
        p.save();
        // The world's origin is that of the active plateau, so the others are placed relative to
        // it: with offsets of 300 here and 100 for the active one, this plateau is shifted by 200
        // mm.
        p.translate(plateau->offset - in_.activeOffset);
        const FoamStock stock = plateau->stock.value_or(FoamStock());
        const QPainterPath outline = stock.outlinePath(plateau->size).toPainterPath();

        // The faded plateau is one picture: draw it into a layer, then lay
        // the layer down at 48 % opacity.
        const QRectF layerWorld = outline.boundingRect().adjusted(-px(4), -px(4), px(4), px(4));
        // Taken after the translation, so it maps this plateau's own coordinates to device pixels.
        const QTransform toDevice = p.combinedTransform();
        // Only the part on the canvas is drawn into the layer: the part this
        // painter draws (its rows, for a part's painter), and of that the
        // part of the painter's clip, when it has one; in device pixels,
        // whatever the device's ratio.
        const QRectF drawn = drawnRect(size).translated(in_.activeOffset - plateau->offset);
        // The layer is no larger than the visible piece of the plateau. The drawn area was moved
        // the opposite way to the painter first, into the plateau's own coordinates: with a shift
        // of 200, an area from 0 to 500 becomes -200 to 300. The extra pixel on each side allows
        // for rounding at the edges.
        QRect deviceRect =
            toDevice.mapRect(layerWorld)
                .toAlignedRect()
                .intersected(toDevice.mapRect(drawn).toAlignedRect().adjusted(-1, -1, 1, 1));
        if (p.hasClipping()) {
            // Qt reports the clip in logical coordinates, so it goes through the same transform
            // before being compared with device pixels.
            const QRectF clip = p.clipBoundingRect();
            deviceRect &= toDevice.mapRect(clip).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        // Nothing visible needs no layer, and a layer over 16384 pixels on a side is not
        // allocated; either way this plateau is left out. The restore matches the save at the top
        // of the loop body.
        if (deviceRect.isEmpty() || deviceRect.width() > 16384 || deviceRect.height() > 16384) {
            p.restore();
            continue;
        }
        // The shapes that cannot reach the layer are skipped.
        const QRectF layerArea =
            toDevice.inverted().mapRect(QRectF(deviceRect)).adjusted(-px(8), -px(8), px(8), px(8));
        QImage layer(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer is drawn onto the board; an image
            // should not still be painted on when it is used as a source.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing, true);
            // Because the second call combines with the first, points go through toDevice first
            // and are then moved by the layer's corner. With the corner at (480, 290), device
            // pixel (500, 300) lands on layer pixel (20, 10).
            lp.translate(-deviceRect.topLeft());
            lp.setTransform(toDevice, true);
            lp.fillPath(outline, Qt::white);
            lp.strokePath(outline, strokePen(argb(0xFF778D87), px(1.5)));
            ShapePaint stroke;
            stroke.color = argb(0xFF343D3A);
            stroke.strokeWidth = px(1.5);
            for (std::size_t i = 0; i < plateau->shapes.size(); ++i) {
                const ShapePtr& shape = plateau->shapes[i];
                // preparedPlateauBounds has checked that the sizes agree, so i is a valid index
                // into its list.
                const QRectF bounds = prepared ? (*prepared)[i] : shape->worldBounds();
                // The comparisons are false for NaN, so a shape with unusable bounds is drawn and
                // not skipped.
                if (bounds.right() < layerArea.left() || bounds.left() > layerArea.right() ||
                    bounds.bottom() < layerArea.top() || bounds.top() > layerArea.bottom()) {
                    continue;
                }
                // A path's outline kept from a paint before is stroked
                // without its world outline, which only a fill needs.
                std::optional<Path2D> outline;
                if (in_.contourFillColor.alpha() > 0) {
                    outline = shape->outlinePathWorld();
                    lp.fillPath(outline->toPainterPath(), in_.contourFillColor);
                }
                strokeOutline(lp, *shape, outline, stroke);
            }
        }
        // The layer's pixels are the device's, whatever the device's ratio.
        p.setWorldTransform(devicePixelsWorld(p).value_or(QTransform()));
        // Set once for the finished layer. Fading each fill and stroke by itself would let
        // overlapping ones show through each other.
        p.setOpacity(0.48);
        p.drawImage(deviceRect.topLeft(), layer);
        p.restore();
    }
}

// Watermarks are painted here, beneath the shapes, and are passed over by drawShapes, the labels,
// the selection zones and the pocket depth scale.
void BoardPainter::drawWatermarks(QPainter& p) const {
    ShapePaint stroke;
    stroke.color = argb(0xFF2563EB);
    stroke.strokeWidth = px(1.5);
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        if (isWatermark(shape)) {
            shape.paint(p, stroke);
        }
    });
}

void BoardPainter::drawSelectionZones(QPainter& p) const {
    if (in_.shapes.empty()) {
        return;
    }
    // Pixels to millimetres: a tolerance of 8 pixels at 2 pixels per millimetre gives 4 mm. The
    // pen is twice that, because a stroke reaches half its width to either side of the outline.
    const double t = in_.selectionTolerancePx / in_.ppm;
    // Written as a negation so that NaN is turned away together with zero and negative tolerances.
    if (!(t > 0)) {
        return;
    }
    const double step = outlineStepFromTolerance(t);
    const QPen pen = strokePen(withOpacity(argb(0xFFF59E0B), 0.3), 2 * t);
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        if (isWatermark(shape)) {
            return;
        }
        // The zone follows the outline as polylines whose step comes from the tolerance. A shape
        // that yields none gets no zone.
        const auto polylines = shape.outlinePolylines(step);
        if (!polylines.empty()) {
            p.strokePath(polylinesToPath(polylines).toPainterPath(), pen);
        }
    });
}

// Laser pockets are excluded, as drawShapes gives them a fixed red fill; the two fills therefore
// never meet on one shape. The depth's sign does not matter, and a depth within 1e-6 of zero
// counts as none.
bool BoardPainter::shouldDrawPocketDepthFill(const ShapeItem& shape) const {
    const MachiningSettings& m = shape.machining;
    return in_.showPocketDepthFill && shape.isMachiningEnabled && m.toolType != ToolType::laser &&
           m.area == CutArea::pocket && std::abs(m.depthMm) > 1e-6;
}

// The value handed to onlyShapes comes first, then the prepared one, and only a painter with
// neither walks the shapes. The order keeps one pocket in one shade whichever painter draws it.
double BoardPainter::pocketDepthScaleMm() const {
    if (onlyShapes_) {
        return onlyShapesPocketDepthScale_;
    }
    // Found once when the scene is prepared, not by each part's painter.
    if (prepared_) {
        return prepared_->pocketDepthScale;
    }
    return deepestPocketScaleMm();
}

double BoardPainter::deepestPocketScaleMm() const {
    // The scale never falls below 10 mm, so shallow pockets stay pale: with a deepest pocket of 4
    // mm that pocket is shaded at 0.4 of the full range. A deepest pocket of 25 mm sets the scale
    // to 25.
    double scale = 10;
    for (const ShapePtr& shape : in_.shapes) {
        if (!isWatermark(*shape) && shouldDrawPocketDepthFill(*shape) &&
            std::isfinite(shape->machining.depthMm)) {
            scale = std::max(scale, std::abs(shape->machining.depthMm));
        }
    }
    return scale;
}

// Deeper pockets come out darker, a little more saturated and less transparent. A depth of 5 on a
// scale of 10 gives t = 0.5: lightness falls by 0.17, saturation rises by 0.04 and the base's
// opacity is multiplied by 0.49. Depths beyond the scale are shaded like the scale itself.
QColor BoardPainter::pocketDepthColor(const QColor& base, double depth, double scale) {
    const double t = scale <= 1e-6 ? 0 : std::clamp(depth / scale, 0.0, 1.0);
    QColor opaque = base;
    opaque.setAlphaF(1);
    float h = 0, s = 0, l = 0, a = 0;
    opaque.getHslF(&h, &s, &l, &a);
    const double lightness = std::clamp(l - 0.34 * t, 0.12, 0.92);
    const double saturation = std::clamp(s + 0.08 * t, 0.0, 1.0);
    // A fully transparent base counts as opaque here, so the fill still shows, with an opacity
    // from 0.3 to 0.68.
    const double baseAlpha = base.alpha() == 0 ? 1.0 : base.alphaF();
    const double alpha = std::clamp(baseAlpha * (0.3 + 0.38 * t), 0.0, 1.0);
    // Qt reports a hue of -1 for greys, which have none; it is replaced by 0.
    return QColor::fromHslF(h < 0 ? 0 : h, static_cast<float>(saturation),
                            static_cast<float>(lightness), static_cast<float>(alpha));
}

// Paints each shape's fills and then its stroke, in slot order, so later shapes cover earlier
// ones. The selection frames follow in a second pass and lie over all the shapes.
void BoardPainter::drawShapes(QPainter& p, const QSizeF& size) const {
    const double scale = pocketDepthScaleMm();
    const QRectF drawn = drawnRect(size);
    const std::vector<bool> selectedSlot = selectedSlots();
    forEachShape([&](std::size_t i, const ShapeItem& shape) {
        // The prepared bounds are indexed directly by slot. That holds because onlyShapes drops
        // the prepared scene, which leaves slots equal to indices in the input.
        if ((prepared_ && skipsOffPart(prepared_->bounds[i], drawn)) || isWatermark(shape)) {
            return;
        }
        const MachiningSettings& m = shape.machining;
        const bool contourFill = in_.contourFillColor.alpha() > 0;
        const bool pocketFill = shouldDrawPocketDepthFill(shape);
        const bool laserFill =
            shape.isMachiningEnabled && m.toolType == ToolType::laser && m.area == CutArea::pocket;
        // The world outline is made only for a fill: a path's outline kept
        // from a paint before is stroked without it.
        std::optional<Path2D> outline;
        if (contourFill || pocketFill || laserFill) {
            outline = shape.outlinePathWorld();
        }
        // Open outlines are stroked but never filled, even when a fill colour is set.
        if (outline && hasClosedContour(*outline)) {
            const QPainterPath path = outline->toPainterPath();
            if (contourFill) {
                p.fillPath(path, in_.contourFillColor);
            }
            if (pocketFill) {
                p.fillPath(path,
                           pocketDepthColor(in_.pocketDepthFillColor, std::abs(m.depthMm), scale));
            }
            if (laserFill) {
                p.fillPath(path, argb(0x66EF4444));
            }
        }
        const bool selected = selectedSlot[i];
        ShapePaint stroke;
        // A shape without machining gets the same stroke whether selected or not; its selection
        // shows only in the frame drawn below.
        if (!shape.isMachiningEnabled) {
            stroke.color = argb(0xFF2563EB);
            stroke.strokeWidth = px(1.5);
        } else if (m.toolType == ToolType::laser) {
            stroke.color = argb(selected ? 0xFFB91C1C : 0xFFDC2626);
            stroke.strokeWidth = px(selected ? 2.2 : 1.8);
        } else {
            stroke.color = argb(selected ? theme::kAccent : 0xFF222222);
            stroke.strokeWidth = px(selected ? 2 : 1.5);
        }
        // The outline is passed on if a fill has already made it, so that it is not built twice;
        // otherwise strokeOutline builds it when needed.
        strokeOutline(p, shape, outline, stroke);
    });
    if (!in_.selection.empty()) {
        p.setPen(QPen(withOpacity(argb(theme::kAccent), 0.35), px(1)));
        p.setBrush(Qt::NoBrush);
        // A painter of some shapes frames only those of them selected: the
        // frames of the others lie within their shapes' reach, off its areas.
        std::unordered_map<const ShapeItem*, std::size_t> slotOf;
        if (onlyShapes_) {
            slotOf = drawnSlots();
        }
        // This walks the selection and not the slots, so a painter of the whole board also frames
        // selected shapes that the loop above passed over, such as watermarks.
        for (const ShapePtr& shape : in_.selection) {
            if (onlyShapes_ && slotOf.count(shape.get()) == 0) {
                continue;
            }
            const QRectF bounds = shape->worldBounds();
            if (!skipsOffPart(bounds, drawn)) {
                p.drawRect(bounds);
            }
        }
    }
}

// Chooses between three ways to stroke: rectangles and circles from kept coverage, paths and texts
// from a kept screen outline, and anything else through the shape's own paint, which is also the
// fallback whenever the other two do not apply.
void BoardPainter::strokeOutline(QPainter& p, const ShapeItem& shape,
                                 const std::optional<Path2D>& outline,
                                 const ShapePaint& stroke) const {
    const ShapeType type = shape.type();
    const QTransform device = p.combinedTransform();
    // Device pixels per millimetre as one number: a scale of 3 both ways has determinant 9 and
    // gives 3. The absolute value allows for a mirrored view.
    const double devicePerWorld = std::sqrt(std::abs(device.determinant()));
    if (!(devicePerWorld > 0) || !std::isfinite(devicePerWorld)) {
        shape.paint(p, stroke);
        return;
    }
    // Tested before the outline tolerance, which therefore has no effect on rectangles and
    // circles.
    if (const std::optional<std::uint64_t> key = paintedStrokeKey(shape, stroke.strokeWidth)) {
        strokePainted(p, shape, *key, stroke, devicePerWorld);
        return;
    }
    if (!(outlineTolerancePx_ > 0) || (type != ShapeType::path && type != ShapeType::text)) {
        shape.paint(p, stroke);
        return;
    }
    std::shared_ptr<const ScreenOutline> screen;
    // Where the kept outline's origin lies in the world.
    QPointF origin;
    if (const std::optional<std::uint64_t> key = outlineGeometryKey(shape)) {
        origin = shape.position;
        screen = ScreenOutline::kept(
            *key,
            [&] {
                // The position is taken out here and put back by the translate before stroking.
                // Both must use the same origin, or the stroke would part from the fill.
                return (outline ? *outline : shape.outlinePathWorld())
                    .transformed(QTransform::fromTranslate(-origin.x(), -origin.y()));
            },
            devicePerWorld, outlineTolerancePx_);
    } else {
        // A text has no geometry key, so its outline is looked up by its world coordinates. origin
        // stays at zero and the later translate does nothing.
        const Path2D world = outline ? *outline : shape.outlinePathWorld();
        if (!world.isEmpty()) {
            screen = ScreenOutline::kept(world, devicePerWorld, outlineTolerancePx_);
        }
    }
    // An empty outline draws as the shape paints itself.
    if (!screen || screen->ofEmptyPath()) {
        shape.paint(p, stroke);
        return;
    }
    const QTransform world = p.worldTransform();
    p.translate(origin);
    // The width is passed in device pixels. The translate just before does not change the scale,
    // so the factor worked out above still holds.
    const double widthPx = stroke.strokeWidth * devicePerWorld;
    // The shapes on top of a kept scene are the ones dragged.
    if (layers_ == SceneLayers::fromShapes) {
        screen->strokeFromPicture(p, stroke.color, widthPx);
    } else {
        screen->stroke(p, stroke.color, widthPx);
    }
    p.setWorldTransform(world);
}

void BoardPainter::strokePainted(QPainter& p, const ShapeItem& shape, std::uint64_t key,
                                 const ShapePaint& stroke, double devicePerWorld) {
    // Painted the first time a shape is seen at its place on the pixel
    // grid, and from the coverage it keeps from the second on: a scene
    // painted anew at the same view, a plateau switched to and back. A pen
    // of a device pixel or less is drawn by the painter as a line of its
    // own, blended otherwise than a fill: it is painted as it is.
    const double pen = stroke.strokeWidth / 2;
    // At 2 device pixels per millimetre, a 0.5 mm pen is 1 pixel wide and is painted directly,
    // while a 0.75 mm pen is 1.5 pixels and goes through the coverage. The negated test sends NaN
    // to direct painting as well.
    if (!(stroke.strokeWidth * devicePerWorld > kThinPenPx)) {
        shape.paint(p, stroke);
        return;
    }
    // The colour comes from the coverage and not from the stroke, so one kept coverage can serve a
    // shape whose colour changes, as it does on selection.
    const auto paint = [&](QPainter& painter, const QColor& color) {
        ShapePaint colored = stroke;
        colored.color = color;
        shape.paint(painter, colored);
    };
    // The bounds are grown by half the pen, the part of the stroke that lies outside the outline.
    // A false result means that nothing was laid down, so the shape is painted directly.
    if (!keptCoverageOf(key)->paint(p, stroke.color, stroke.strokeWidth,
                                    shape.worldBounds().adjusted(-pen, -pen, pen, pen),
                                    kKeptStrokePixels, paint, true)) {
        shape.paint(p, stroke);
    }
}

// A name of spaces only becomes empty here, and drawLabels then leaves the label out.
QString BoardPainter::nameLabelText(const ShapeItem& shape) {
    return shape.name.trimmed();
}

QString BoardPainter::depthLabelText(const ShapeItem& shape) {
    return QStringLiteral("Z ") + QString::fromStdString(formatFixed(shape.machining.depthMm, 2)) +
           QStringLiteral(" mm");
}

QRectF BoardPainter::nameLabelRect(const ShapeItem& shape, double ppm) {
    return labelRect(
        LabelKind::name, shape, ppm,
        keptLabelText(nameLabelText(shape), labelTextSize(LabelKind::name, shape))->sizeMm);
}

QRectF BoardPainter::depthLabelRect(const ShapeItem& shape, double ppm) {
    return labelRect(
        LabelKind::depth, shape, ppm,
        keptLabelText(depthLabelText(shape), labelTextSize(LabelKind::depth, shape))->sizeMm);
}

// Sizes are held between 2 and 40 mm. Measuring and drawing both have to go through this limit, or
// the box would not fit its text.
double BoardPainter::labelTextSize(LabelKind kind, const ShapeItem& shape) {
    return clampDouble(
        kind == LabelKind::depth ? shape.depthLabelTextSizeMm : shape.nameLabelTextSizeMm, 2, 40);
}

QRectF BoardPainter::labelRect(LabelKind kind, const ShapeItem& shape, double ppm,
                               const QSizeF& textSizeMm) {
    const bool depth = kind == LabelKind::depth;
    // Padding and gaps grow with the text: k is 1 at the base size, 6 for names and 5.5 for
    // depths, and 2 for a name of 12.
    const double k = labelTextSize(kind, shape) / (depth ? 5.5 : 6);
    const QRectF bounds = shape.worldBounds();
    const QPointF offset = depth ? shape.depthLabelOffsetMm : shape.nameLabelOffsetMm;
    // World y grows downwards, so a name sits above the shape's top edge and a depth below its
    // bottom edge. For a name with k = 2 at 2 pixels per millimetre, the text starts 8 mm above
    // the top and 2 mm in from the left, before the shape's own offset.
    const QPointF topLeft(
        bounds.left() + 2 * k / ppm + offset.x(),
        (depth ? bounds.bottom() + 2 * k / ppm : bounds.top() - 8 * k / ppm) + offset.y());
    const QRectF text(topLeft, textSizeMm);
    // drawLabelText finds the text's corner by adding this same left and top padding to the box,
    // so the two have to change together.
    return text.adjusted(-2 * k / ppm, -1.5 * k / ppm, 2 * k / ppm, 1.5 * k / ppm);
}

void BoardPainter::drawLabelBox(QPainter& p, const QRectF& box, const QColor& border,
                                double borderOpacity, double fillOpacity, bool withFill,
                                bool withBorder) const {
    // Filled, then stroked, as one rounded rectangle with a pen and a brush
    // is painted.
    p.setPen(withBorder ? QPen(withOpacity(border, borderOpacity), px(1)) : QPen(Qt::NoPen));
    p.setBrush(withFill ? QBrush(withOpacity(Qt::white, fillOpacity)) : QBrush());
    p.drawRoundedRect(box, px(2), px(2));
}

void BoardPainter::drawLabelText(QPainter& p, const QRectF& box, const KeptLabelText& text,
                                 double k) const {
    // Undoes the padding that labelRect put around the text; k must be the one the box was made
    // with.
    const QPointF textTopLeft = box.topLeft() + QPointF(2 * k / in_.ppm, 1.5 * k / in_.ppm);
    text.draw(p, textTopLeft, argb(0xFF0F172A));
}

// withBox is false when a kept picture has already put the box on the board; the text is drawn in
// both cases. Without a given text, the look is asked for its wording and the text is fetched from
// the kept ones.
void BoardPainter::drawLabelOf(QPainter& p, LabelKind kind, const ShapeItem& shape,
                               const QRectF& box, bool withBox, const KeptLabelText* text) const {
    const LabelLook look = labelLook(kind == LabelKind::depth, shape, text == nullptr);
    if (withBox) {
        drawLabelBox(p, box, look.border, look.borderOpacity, look.fillOpacity, true, true);
    }
    if (text) {
        drawLabelText(p, box, *text, look.k);
    } else {
        drawLabelText(p, box, *keptLabelText(look.text, look.sizeMm), look.k);
    }
}

void BoardPainter::drawLabels(QPainter& p, const QSizeF& size, LabelKind kind) const {
    const bool depth = kind == LabelKind::depth;
    const QRectF drawn = drawnRect(size);
    // Kept pictures are laid down pixel for pixel, as the contours' are.
    const QTransform device = p.combinedTransform();
    const auto placement = placementOf(device, 0, px(1));
    std::optional<QTransform> pixels;
    // Pictures exist only in a prepared scene, and they can be used only if the current transform
    // has a placement to compare them by.
    if (prepared_ && placement) {
        pixels = devicePixelsWorld(p);
    }
    const QPoint whole = pixels ? wholePixelOfOrigin(device) : QPoint();
    // A prepared painter reads what it prepared in place, the labels off
    // its part first, before the shapes themselves.
    forEachShape([&](std::size_t i, const ShapeItem& shape) {
        // The prepared label lists are read by slot without a range check, so they need an entry
        // for each shape, including shapes that show no label.
        const QRectF* preparedBox =
            prepared_ ? &(depth ? prepared_->depthLabels : prepared_->nameLabels)[i] : nullptr;
        if (preparedBox && skipsOffPart(*preparedBox, drawn)) {
            return;
        }
        const KeptLabelText* text =
            prepared_ ? (depth ? prepared_->depthTexts : prepared_->nameTexts)[i].get() : nullptr;
        // A depth is shown only for shapes that are machined, a name only when something is left
        // of it after trimming.
        if (isWatermark(shape) ||
            (depth ? !shape.isMachiningEnabled
                   : (text ? text->isEmpty() : nameLabelText(shape).isEmpty()))) {
            return;
        }
        const QRectF box = preparedBox ? *preparedBox
                           : depth     ? depthLabelRect(shape, in_.ppm)
                                       : nameLabelRect(shape, in_.ppm);
        const KeptLabelPicture* picture =
            prepared_ ? (depth ? prepared_->depthPictures : prepared_->namePictures)[i].get()
                      : nullptr;
        // pixels is set only when placement has a value, so placement can be read here. A picture
        // made for another placement is ignored and the label is drawn afresh.
        if (pixels && picture && picture->placement == *placement) {
            const QTransform world = p.worldTransform();
            p.setWorldTransform(*pixels);
            for (const QRect& layer : picture->layers) {
                // The layers are areas of one sheet, all laid at the same spot, one over the other
                // in list order.
                p.drawImage(whole + picture->topLeft, *picture->sheet, layer);
            }
            // Back to millimetres before the text is drawn, as the box is in world coordinates.
            p.setWorldTransform(world);
            drawLabelOf(p, kind, shape, box, false, text);
            return;
        }
        drawLabelOf(p, kind, shape, box, true, text);
    });
}

void BoardPainter::drawAnnotationDragLink(QPainter& p) const {
    p.setPen(strokePen(withOpacity(argb(0xFFF97316), 0.75), px(1.1)));
    p.drawLine(*in_.overlay.annotationShapeCenterMm, *in_.overlay.annotationLabelCenterMm);
}

void BoardPainter::drawSelectionRect(QPainter& p) const {
    p.setPen(QPen(argb(0xFF0284C7), px(1.2)));
    p.setBrush(withOpacity(argb(0xFF38BDF8), 0.15));
    p.drawRect(*in_.overlay.selectionBoxMm);
}

// Only paths and lines have points to show; for another shape nothing is drawn.
void BoardPainter::drawPathPoints(QPainter& p) const {
    const ShapeItem& shape = *in_.selection.front();
    std::vector<QPointF> points;
    bool closed = false;
    if (const auto* path = dynamic_cast<const PathItem*>(&shape)) {
        points = path->worldPoints();
        closed = path->closed();
    } else if (const auto* line = dynamic_cast<const LineItem*>(&shape)) {
        points = line->worldPoints();
    } else {
        return;
    }
    if (points.empty()) {
        return;
    }
    const int n = static_cast<int>(points.size());
    // The overlay's indices are set apart from the points, so they are checked against the current
    // number of points before being used.
    auto valid = [n](const std::optional<int>& i) { return i && *i >= 0 && *i < n; };

    auto disc = [&](QPointF c, double r, QColor fill, QColor ring, double width) {
        p.setPen(QPen(ring, px(width)));
        p.setBrush(fill);
        p.drawEllipse(c, px(r), px(r));
    };
    for (int i = 0; i < n; ++i) {
        // The selected look wins over the hovered one when a point is both. An empty optional
        // equals no index, so without a selection this is simply false.
        if (in_.overlay.selectedPointIndex == i) {
            disc(points[i], 7.5, argb(0xFFD1FAE5), argb(0xFF10B981), 1.8);
        } else if (in_.overlay.hoverPointIndex == i) {
            disc(points[i], 6.5, argb(0xFFFFEDD5), argb(0xFFF97316), 1.6);
        } else {
            disc(points[i], 5, Qt::white, argb(0xFF0F172A), 1.2);
        }
    }
    const bool isPath = dynamic_cast<const PathItem*>(&shape) != nullptr;
    // Marks the first point of a two-point action with a ring, and draws a line from it to the
    // hovered point as a preview. Nothing is drawn for lines, only for paths.
    auto pickIndicator = [&](bool mode, const std::optional<int>& first, QColor color) {
        if (!isPath || !mode || !valid(first)) {
            return;
        }
        p.setPen(QPen(color, px(2)));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(points[*first], px(9.5), px(9.5));
        if (valid(in_.overlay.hoverPointIndex) && *in_.overlay.hoverPointIndex != *first) {
            p.setPen(strokePen(withOpacity(color, 0.75), px(1.2)));
            p.drawLine(points[*first], points[*in_.overlay.hoverPointIndex]);
        }
    };
    pickIndicator(in_.overlay.segmentLinkMode, in_.overlay.segmentLinkFirstIndex, argb(0xFF7C3AED));
    pickIndicator(in_.overlay.pointMergeMode, in_.overlay.pointMergeFirstIndex, argb(0xFFDC2626));

    // A closed path has one more segment than an open one, joining the last point to the first.
    // With 4 points that is 4 segments against 3; a single point has none.
    const int segments = n < 2 ? 0 : (closed ? n : n - 1);
    for (int i = 0; i < segments; ++i) {
        // The modulo wraps the last segment of a closed path: with 4 points, segment 3 runs from
        // point 3 to point 0.
        const QPointF mid = (points[i] + points[(i + 1) % n]) / 2;
        const bool hovered = in_.overlay.hoverSegmentIndex == i;
        const double side = hovered ? 11 : 8;
        p.setPen(QPen(argb(0xFFF97316), px(hovered ? 1.6 : 1.2)));
        p.setBrush(hovered ? argb(0xFFFFEDD5) : QColor(Qt::white));
        p.drawRect(QRectF(mid.x() - px(side / 2), mid.y() - px(side / 2), px(side), px(side)));
    }
}

void BoardPainter::drawPointSnapTarget(QPainter& p) const {
    if (!in_.overlay.pointSnapTargetMm) {
        return;
    }
    const QPointF c = *in_.overlay.pointSnapTargetMm;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(argb(0xFF22C55E), 0.16));
    p.drawEllipse(c, px(10), px(10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(argb(0xFF16A34A), px(2)));
    p.drawEllipse(c, px(10), px(10));
    p.setPen(QPen(argb(0xFF16A34A), px(1.3)));
    p.drawLine(c - QPointF(px(6), 0), c + QPointF(px(6), 0));
    p.drawLine(c - QPointF(0, px(6)), c + QPointF(0, px(6)));
}

void BoardPainter::drawToolpaths(QPainter& p, const QSizeF& size) const {
    if (in_.toolpaths.empty()) {
        return;
    }
    const QRectF visible = drawnRect(size);
    const FoundToolpaths* found = prepared_ ? prepared_->toolpaths.get() : nullptr;
    // The prepared lists are used only if they match the input's toolpaths in number, because they
    // are read by the same index. Otherwise each contour's geometry is obtained in the loop.
    const bool prepared = found && found->geometry.size() == in_.toolpaths.size();
    // Kept pictures of the contours' layers are laid down pixel for pixel:
    // through the world transform that undoes the painter's own scale to
    // device pixels, when there is one.
    const QTransform device = p.combinedTransform();
    std::optional<QTransform> pixels;
    if (prepared) {
        pixels = devicePixelsWorld(p);
    }
    // The painters of the parts read the prepared geometry in place: taking
    // a share of each contour's, on every thread, costs more than drawing
    // the contours laid down from pictures.
    std::vector<const QString*> previewed;
    std::shared_ptr<const ToolpathRenderGeometry> own;
    for (std::size_t i = 0; i < in_.toolpaths.size(); ++i) {
        const auto& contour = in_.toolpaths[i];
        if (!contour) {
            continue;
        }
        // Recorded before the contour is tested for being out of view: its tabs belong to a
        // previewed contour even when this part does not draw the path itself.
        previewed.push_back(&contour->shapeId);
        if (prepared && found->reach[i].isOff(visible)) {
            continue;
        }
        if (!prepared) {
            // own holds the geometry for this turn of the loop, as the raw pointer below does not
            // keep it alive.
            own = ToolpathRenderGeometry::of(contour);
        }
        const ToolpathRenderGeometry* geometry = prepared ? found->geometry[i].get() : own.get();
        const double d = prepared ? found->diameters[i] : toolDiameter(*contour);
        // Only a prepared painter lays pictures down; one painting the frame
        // by itself fills every layer.
        if ((!prepared && contourReach(*geometry, d).isOff(visible)) ||
            (pixels && drawContourPictures(p, *geometry, d, device, *pixels))) {
            continue;
        }
        // Layers go down in order, so the centre line lies on the band and the arrow on both.
        for (int layer = 0; layer < kContourLayers; ++layer) {
            drawContourLayer(p, *geometry, d, layer);
        }
    }
    // During tab editing the overlay draws the tabs being edited, so the stored ones are left out
    // here.
    if (!in_.overlay.contourTabEditMode) {
        drawToolpathTabs(p, previewed);
    }
    drawZLiftMarkers(p, size);
}

void BoardPainter::drawDirectionArrow(QPainter& p, QPointF a, QPointF b) const {
    const auto barbs = arrowBarbs(a, b);
    // No barbs means that no direction could be shown for these two points, and the arrow is left
    // out.
    if (!barbs) {
        return;
    }
    p.setPen(strokePen(toolpathLineColor(), std::max(px(1.2), px(1.4))));
    p.drawLine((*barbs)[0]);
    p.drawLine((*barbs)[1]);
}

// Layer 0 is the band, 1 the centre line, and a later one the arrow. The band's width is the
// tool's diameter in millimetres and grows with the zoom, while the centre line is asked for at
// px(1.2) and stays thin.
void BoardPainter::drawContourLayer(QPainter& p, const ToolpathRenderGeometry& geometry, double d,
                                    int layer) const {
    // Each band and centre line is the fill of its contour's kept stroke
    // outline: the same pixels as stroking the contour, without stroking it
    // again every frame.
    if (layer == 0) {
        ToolpathRenderGeometry::fillOutline(p, geometry.bandOutline(d), toolpathBandColor());
    } else if (layer == 1) {
        ToolpathRenderGeometry::fillOutline(p, geometry.lineOutline(px(1.2)), toolpathLineColor());
    } else if (geometry.arrowStart) {
        drawDirectionArrow(p, *geometry.arrowStart, *geometry.arrowEnd);
    }
}

// Returns false with nothing drawn when there are no pictures or they were made for another
// placement, tool diameter or line width; the caller then fills the layers itself.
bool BoardPainter::drawContourPictures(QPainter& p, const ToolpathRenderGeometry& geometry,
                                       double d, const QTransform& device,
                                       const QTransform& pixels) const {
    const auto placement = placementOf(device, d, px(1.2));
    if (!placement || !geometry.pictures || !(geometry.pictures->placement == *placement)) {
        return false;
    }
    // Pictures are positioned from the whole pixel of the world's origin. With the origin at
    // 100.25 and a picture's left edge at -20, it is laid at pixel 80, without any resampling.
    const QPoint whole = wholePixelOfOrigin(device);
    const QTransform world = p.worldTransform();
    p.setWorldTransform(pixels);
    for (const ToolpathRenderGeometry::Picture& picture : geometry.pictures->layers) {
        // A layer without content has a null image and is passed over.
        if (!picture.image.isNull()) {
            p.drawImage(whole + picture.topLeft, picture.image);
        }
    }
    p.setWorldTransform(world);
    return true;
}

void BoardPainter::drawToolpathTabs(QPainter& p,
                                    const std::vector<const QString*>& previewed) const {
    forEachShape([&](std::size_t, const ShapeItem& shape) {
        // Tabs are shown only for shapes cut along a contour whose toolpath is in the preview,
        // matched by shape id.
        const MachiningSettings& m = shape.machining;
        if (m.contourTabsMm.empty() ||
            (m.area != CutArea::contour && m.area != CutArea::contourOutside) ||
            std::none_of(previewed.begin(), previewed.end(),
                         [&shape](const QString* id) { return *id == shape.id(); })) {
            return;
        }
        for (const QPointF& tab : m.contourTabsMm) {
            // Three passes per tab: a translucent red halo, the solid disc, then a thin white ring
            // along the disc's edge.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(argb(0x55EF4444), px(4.8)));
            p.drawEllipse(tab, px(5.4), px(5.4));
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0xFFDC2626));
            p.drawEllipse(tab, px(4.2), px(4.2));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, px(1)));
            p.drawEllipse(tab, px(4.2), px(4.2));
        }
    });
}

void BoardPainter::drawZLiftMarkers(QPainter& p, const QSizeF& size) const {
    if (in_.zLiftMarkers.empty()) {
        return;
    }
    // Grown by the marker's radius of 4 pixels, so a marker centred just off the canvas still
    // shows its visible edge. The test is against the whole canvas and not this painter's part.
    const QRectF grown = visibleRect(size).adjusted(-px(4), -px(4), px(4), px(4));
    p.setPen(Qt::NoPen);
    for (const ToolpathZLiftMarker& marker : in_.zLiftMarkers) {
        const QPointF c = marker.positionMm;
        if (!(grown.left() <= c.x() && c.x() < grown.right() && grown.top() <= c.y() &&
              c.y() < grown.bottom())) {
            continue;
        }
        p.setBrush(argb(0xFFB91C1C));
        p.drawEllipse(c, px(4), px(4));
        p.setBrush(Qt::white);
        p.drawEllipse(c, px(1.8), px(1.8));
    }
}

void BoardPainter::drawContourTabsEditor(QPainter& p) const {
    // These points come from the overlay and not from the shape's machining settings, so the
    // editor shows the tabs as they stand during the edit.
    for (const QPointF& tab : in_.overlay.contourTabPointsMm) {
        p.setPen(QPen(Qt::white, px(1)));
        p.setBrush(withOpacity(argb(0xFF7C3AED), 0.9));
        p.drawEllipse(tab, px(3.8), px(3.8));
    }
    if (in_.overlay.hoverContourTabMm) {
        // Red when the pointer is on an existing tab, amber when it is on a free spot.
        const QColor fill = in_.overlay.hoverOnContourTab ? argb(0xFFEF4444) : argb(0xFFF59E0B);
        p.setPen(QPen(Qt::white, px(1.2)));
        p.setBrush(withOpacity(fill, 0.95));
        p.drawEllipse(*in_.overlay.hoverContourTabMm, px(4.8), px(4.8));
    }
}

void BoardPainter::drawGcodeOrigin(QPainter& p) const {
    // While the origin is being picked, the mark is larger and its disc stronger.
    const bool picking = in_.settingGcodeOrigin;
    const double r = px(picking ? 18 : 12);
    const double arm = px(picking ? 11 : 8);
    const QPointF c = in_.gcodeOriginMm;
    const QColor blue = argb(0xFF2563EB);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(blue, picking ? 0.18 : 0.08));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    // The white stroke is 6 pixels wide and the blue one over it 3, which leaves a white rim of
    // 1.5 pixels on each side and keeps the mark visible on any background.
    p.setPen(QPen(Qt::white, px(6)));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(blue, px(3)));
    p.drawEllipse(c, r, r);
    // Both arms are drawn in white before either is drawn in blue; arm by arm, the second white
    // arm would cut through the first blue one at the centre.
    for (const QPen& pen : {QPen(Qt::white, px(6)), QPen(blue, px(3))}) {
        p.setPen(pen);
        p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
        p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    }
}

void BoardPainter::drawMeasurement(QPainter& p) const {
    const QPointF a = *in_.overlay.measureStartMm;
    const QPointF b = *in_.overlay.measureEndMm;
    p.setPen(QPen(argb(0xFFF97316), px(1.2)));
    p.drawLine(a, b);
    // The straight distance with two decimals: from (0, 0) to (30, 40) it reads 50.00 mm.
    const QString text =
        QString::fromStdString(formatFixed(std::hypot(b.x() - a.x(), b.y() - a.y()), 2)) +
        QStringLiteral(" mm");
    // Each new length is a new text: the tape's is measured, not kept.
    const QSizeF textSize = measuredTextSizeMm(text, 6);
    // The label is centred on the middle of the line and raised by 6 pixels, up being towards
    // smaller y.
    const QPointF centre = (a + b) / 2 - QPointF(0, px(6));
    const QRectF textRect(centre - QPointF(textSize.width() / 2, textSize.height() / 2), textSize);
    const QRectF box = textRect.adjusted(-px(2), -px(1.5), px(2), px(1.5));
    p.setPen(QPen(withOpacity(argb(0xFFF97316), 0.6), px(1)));
    p.setBrush(withOpacity(Qt::white, 0.85));
    p.drawRoundedRect(box, px(2), px(2));
    drawTextAt(p, textRect.topLeft(), text, 6, argb(0xFF0F172A));
}

}  // namespace quarv
