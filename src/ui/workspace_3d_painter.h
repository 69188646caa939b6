#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "cam/toolpath_contours.h"
#include "cam/toolpath_simulation.h"
#include "shapes/shape_item.h"

class QImage;
class QPainter;

namespace quarv {

// A point or direction of the 3D view: x right, y away from the viewer before
// the rotation, z up.
struct Vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A world point on the canvas, with its depth into the screen (larger is
// farther).
struct ProjectedPoint {
    QPointF screen;
    double depth = 0;
};

// A side face of the slab: four projected corners and a fill.
struct Face {
    std::array<ProjectedPoint, 4> corners;
    QColor fill;

    // The mean depth of the corners.
    double depth() const;
};

// A shape as the viewer strokes it: its outline polylines, whether it is cut
// by a laser, and the depth at which it is drawn a second time (none when it
// is not: machining off, no depth, or a V-carve).
struct ShapeOutline3D {
    std::vector<PolylineContour> polylines;
    bool laser = false;
    std::optional<double> depthMm;
};

// The outlines of the shapes, sampled every 0.8 mm. The viewer's shapes do
// not change while it is open, so this is done once, not every frame.
std::vector<ShapeOutline3D> shapeOutlines3D(const ShapeList& shapes);

// The camera of the view. Pitch and zoom are kept within their ranges by the
// code that changes them.
struct Workspace3DCamera {
    static constexpr double kInitialYawRad = -0.8;
    static constexpr double kInitialPitchRad = 0.75;
    static constexpr double kMinPitchRad = 0.1;
    static constexpr double kMaxPitchRad = 1.45;
    static constexpr double kMinZoom = 0.35;
    static constexpr double kMaxZoom = 4;

    double yawRad = kInitialYawRad;
    double pitchRad = kInitialPitchRad;
    double zoom = 1;

    bool operator==(const Workspace3DCamera&) const = default;
};

// Everything one frame shows. The lists are shared, not copied, between
// frames: a frame repaints when it holds other lists or other values.
struct Workspace3DFrame {
    std::shared_ptr<const std::vector<ShapeOutline3D>> shapes;
    std::shared_ptr<const std::vector<ToolpathPreviewContour>> previews;
    std::shared_ptr<const ToolpathSimulation> simulation;
    std::optional<ToolPose> pose;
    QSizeF workAreaMm;
    double plateThicknessMm = 0;
    Workspace3DCamera camera;
};

// Draws the plate, the shapes at the stock top and at depth, the simulated
// toolpaths and the tool in a perspective view turned by yaw and pitch and
// centred on the plate.
class Workspace3DPainter {
  public:
    explicit Workspace3DPainter(Workspace3DFrame frame);

    const Workspace3DFrame& frame() const { return frame_; }

    // The number of horizontal bands an image's scene is painted in.
    static constexpr int kSceneBands = 16;

    void paint(QPainter& painter, QSizeF size) const;
    // The whole frame into `image`, `size` at the image's pixel ratio: the
    // scene in bands, then the tool.
    void paint(QImage& image, QSizeF size) const;
    // The frame in two layers: everything but the tool, then the tool. The
    // first changes only with the view, so a canvas may keep it while the
    // tool moves.
    void paintScene(QPainter& painter, QSizeF size) const;
    // The scene into `image`, `size` at the image's pixel ratio, painted in
    // `bands` horizontal bands at once on the shared thread pool. Each band
    // draws, in the same order, what reaches its rows, so its pixels are
    // the single painter's within two levels on anti-aliased edges.
    void paintScene(QImage& image, QSizeF size, int bands = kSceneBands) const;
    void paintTool(QPainter& painter, QSizeF size) const;
    // Whether this frame shows something else than `previous`.
    bool shouldRepaint(const Workspace3DPainter& previous) const;
    // Whether the frames differ in more than the tool.
    bool sceneDiffers(const Workspace3DPainter& previous) const;

    // A world point (millimetres, y down) at height z onto the canvas.
    ProjectedPoint project(QPointF worldMm, QSizeF size, double z) const;
    // Turns a view vector by the yaw about the vertical axis, then tilts it
    // by the pitch; the result's y is the depth into the screen.
    Vec3 rotate(Vec3 v) const;
    static QPainterPath pathFromProjected(const std::vector<ProjectedPoint>& points, bool closed);

  private:
    // The projection onto a canvas of one size, with what is the same for
    // every point worked out once.
    class Projection {
      public:
        Projection(const Workspace3DPainter& painter, QSizeF size);
        Vec3 rotate(Vec3 v) const;
        ProjectedPoint project(QPointF worldMm, double z) const;

      private:
        double cosYaw_, sinYaw_, cosPitch_, sinPitch_;
        double halfWidthMm_, halfHeightMm_;
        QPointF halfCanvas_;
        double camera_ = 0, behind_ = 0, k_ = 0;
    };

    // The scene's outlines and segments projected onto one canvas, worked
    // out once a frame and shared by the bands that draw it.
    struct Scene;
    // One band of a scene painted in bands; none when one painter draws
    // the whole canvas.
    class Band;

    // Projects the scene in `parts` shares, at once when more than one.
    Scene projectScene(QSizeF size, int parts) const;
    void drawScene(QPainter& painter, QSizeF size, const Scene& scene, Band* band) const;
    // The background and the plate; the fills only within `fillRows`, when
    // given.
    void drawPlate(QPainter& painter, QSizeF size, const std::optional<QRectF>& fillRows) const;
    void drawShapes(QPainter& painter, const Scene& scene, Band* band) const;
    void drawToolpaths(QPainter& painter, QSizeF size, const Scene& scene, Band* band) const;
    void drawToolCylinder(QPainter& painter, QSizeF size) const;

    Workspace3DFrame frame_;
    double cosYaw_, sinYaw_, cosPitch_, sinPitch_;
};

}  // namespace quarv
