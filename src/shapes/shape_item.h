#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shapes/machining_settings.h"
#include "utils/path2d.h"
#include "utils/polyline_contour.h"

namespace quarv {

enum class ShapeType { rect, circle, line, path, text, watermark };
QString toString(ShapeType type);
std::optional<ShapeType> shapeTypeFromString(const QString& name);

// The eight selection handles; corners and edge midpoints alternate clockwise
// from the top-left corner.
enum class ResizeHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

// Which local edges a handle moves: (-1, -1) for topLeft ... (-1, 0) for left.
QPointF handleSign(ResizeHandle handle);
bool isCornerResizeHandle(ResizeHandle handle);

// How the caller wants a shape drawn.
struct ShapePaint {
    QColor color = Qt::black;
    bool fill = false;
    double strokeWidth = 0.3;  // world millimetres

    void applyTo(QPainter& painter) const;
};

// A free path as straight runs between world points with a corner radius per
// point: what the machining code needs to cut it from lines and exact arcs.
struct PolylineWithCornerRadii {
    std::vector<QPointF> worldPoints;
    std::vector<double> cornerRadiiMm;
    bool closed = false;
};

// The abstract base of every document object. Geometry lives in a local frame
// around `position`, turned by `rotationDeg` (positive turns +x towards +y,
// clockwise on screen with y down). Lengths in millimetres.
class ShapeItem {
  public:
    ShapeItem(QString id, QPointF position, double rotationDeg, std::optional<QString> name = {},
              bool isMachiningEnabled = true);
    virtual ~ShapeItem() = default;
    ShapeItem(const ShapeItem&) = delete;
    ShapeItem& operator=(const ShapeItem&) = delete;

    const QString& id() const { return id_; }

    virtual ShapeType type() const = 0;
    virtual QRectF localBounds() const = 0;
    virtual QRectF worldBounds() const;
    // Draws on a canvas whose units are world millimetres; the painter's
    // state is unchanged afterwards.
    virtual void paint(QPainter& painter, const ShapePaint& paint) const = 0;
    virtual bool hitTestOutline(QPointF worldPoint, double tolerance) const = 0;
    virtual bool containsPoint(QPointF worldPoint) const = 0;
    // One step of dragging a handle by the pointer's world movement since the
    // previous step.
    virtual void resize(ResizeHandle handle, QPointF worldDelta) = 0;
    virtual void resizeUniform(ResizeHandle handle, QPointF worldDelta);
    virtual Path2D outlinePathWorld() const = 0;
    virtual std::vector<PolylineContour> outlinePolylines(double step) const;

    // Machining hooks with neutral defaults: the toolpath builder asks the
    // shape instead of switching on its kind.
    // The outline as it is machined, sampled at most `stepMm` apart.
    virtual std::vector<PolylineContour> machiningOutlinePolylines(double stepMm) const {
        return outlinePolylines(stepMm);
    }
    // The outline a V-carve is planned on: every straight run one edge
    // between its exact corners, every curve cut into chords that stay within
    // kVCarveChordToleranceMm of it. A closed contour does not repeat its
    // first point.
    virtual std::vector<PolylineContour> vCarveOutlinePolylines() const;
    // A path made of straight runs and rounded corners only (no Bezier
    // smoothing, no linked segments); none for every other shape.
    virtual std::optional<PolylineWithCornerRadii> cornerRoundedPolyline() const {
        return std::nullopt;
    }

    // Moves the shape and its tab points.
    void translate(QPointF delta);
    // Turns the shape about its position; the stored angle stays in [0, 360).
    void rotate(double degrees);
    void rotateAround(double degrees, QPointF pivot);

    QPointF worldToLocal(QPointF world) const;
    QPointF localToWorld(QPointF local) const;

    QString name;
    std::optional<QString> contourGroupId;
    QPointF position;
    double rotationDeg = 0;
    MachiningSettings machining;
    bool isMachiningEnabled = true;
    QPointF nameLabelOffsetMm;
    QPointF depthLabelOffsetMm;
    double nameLabelTextSizeMm = 6;
    double depthLabelTextSizeMm = 5.5;

  protected:
    // The handle arithmetic shared by the resizable kinds: the requested
    // change of the local width and height, and the centre shift in the local
    // frame (half the delta along each axis the handle moves).
    struct HandleStep {
        double dW = 0;
        double dH = 0;
        QPointF shiftLocal;
    };
    HandleStep handleStep(ResizeHandle handle, QPointF worldDelta) const;
    // Moves `position` by a local shift turned to the world.
    void shiftLocal(QPointF localShift);
    // Saves the painter, moves it into the local frame, draws, restores.
    template <typename Draw>
    void paintLocal(QPainter& painter, Draw draw) const {
        painter.save();
        painter.translate(position);
        painter.rotate(rotationDeg);
        draw();
        painter.restore();
    }

  private:
    QString id_;
};

using ShapePtr = std::shared_ptr<ShapeItem>;
using ShapeList = std::vector<ShapePtr>;

// The list `now`, made from `held`, a copy of a list that was like it: each
// shape the walk of ListFollow finds in `held` moves over, so that only the
// others are copied (a copy of every shape costs a look at each one).
// Between the shapes both lists start and end with, `elsewhere` is told each
// shape of `now` the walk did not find, and then `passedOver` each shape of
// `held` it did not find, in order.
ShapeList followShapeList(ShapeList held, const ShapeList& now,
                          const std::function<void(const ShapeItem*)>& passedOver = {},
                          const std::function<void(const ShapePtr&)>& elsewhere = {});

// The shape's contour group key with surrounding blanks removed; empty when
// the shape belongs to no group.
inline QString trimmedContourGroupId(const ShapeItem& shape) {
    return shape.contourGroupId ? shape.contourGroupId->trimmed() : QString();
}

// One process-wide counter for shape ids "<prefix>_<counter padded to 4>".
class IdGenerator {
  public:
    static QString next(const QString& prefix);
    // The id the `ahead`-th call of `next(prefix)` from now would give (1:
    // the very next), without moving the counter: for shapes made before
    // they are known to be kept. `ensureFromIds` moves it past those kept.
    static QString peek(const QString& prefix, long long ahead);
    // Raises the counter past every "_<digits>" suffix of the given ids.
    static void ensureFromIds(const std::vector<QString>& ids);
    static long long current();
    // Puts the counter back to `value`, a `current()` taken before work whose
    // shapes are all dropped (a drawing that failed or was stopped as it
    // read), so that the ids it took are given again.
    static void rewind(long long value);
    // Test support: puts the counter back to its start value.
    static void resetForTesting(long long value = 0);

  private:
    static long long counter_;
};

}  // namespace quarv
