#include "ui/workspace_3d_painter.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ui/parallel_jobs.h"
#include "utils/math.h"

namespace quarv {
namespace {

constexpr double kShapeOutlineStepMm = 0.8;
// Height of the top of an end mill's drawing, above the stock top.
constexpr double kEndMillTopZMm = 10;
constexpr int kToolRingPoints = 28;

QPen roundPen(QRgb rgb, double width) {
    return QPen(QColor(rgb), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen flatPen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

}  // namespace

double Face::depth() const {
    double sum = 0;
    for (const ProjectedPoint& corner : corners) {
        sum += corner.depth;
    }
    return sum / static_cast<double>(corners.size());
}

std::vector<ShapeOutline3D> shapeOutlines3D(const ShapeList& shapes) {
    std::vector<ShapeOutline3D> outlines;
    outlines.reserve(shapes.size());
    for (const ShapePtr& shape : shapes) {
        if (!shape) {
            continue;
        }
        const MachiningSettings& m = shape->machining;
        ShapeOutline3D outline;
        outline.polylines = shape->outlinePolylines(kShapeOutlineStepMm);
        outline.laser = shape->isMachiningEnabled && m.toolType == ToolType::laser;
        if (shape->isMachiningEnabled && m.depthMm > 0 && std::isfinite(m.depthMm) &&
            m.area != CutArea::vCarve) {
            outline.depthMm = m.depthMm;
        }
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

Workspace3DPainter::Workspace3DPainter(Workspace3DFrame frame)
    : frame_(std::move(frame)),
      cosYaw_(std::cos(frame_.camera.yawRad)),
      sinYaw_(std::sin(frame_.camera.yawRad)),
      cosPitch_(std::cos(frame_.camera.pitchRad)),
      sinPitch_(std::sin(frame_.camera.pitchRad)) {}

bool Workspace3DPainter::shouldRepaint(const Workspace3DPainter& previous) const {
    return frame_.pose != previous.frame_.pose || sceneDiffers(previous);
}

bool Workspace3DPainter::sceneDiffers(const Workspace3DPainter& previous) const {
    const Workspace3DFrame& a = frame_;
    const Workspace3DFrame& b = previous.frame_;
    return a.shapes != b.shapes || a.previews != b.previews || a.simulation != b.simulation ||
           a.workAreaMm.width() != b.workAreaMm.width() ||
           a.workAreaMm.height() != b.workAreaMm.height() ||
           a.plateThicknessMm != b.plateThicknessMm || a.camera != b.camera;
}

Vec3 Workspace3DPainter::rotate(Vec3 v) const {
    return Projection(*this, QSizeF()).rotate(v);
}

ProjectedPoint Workspace3DPainter::project(QPointF worldMm, QSizeF size, double z) const {
    return Projection(*this, size).project(worldMm, z);
}

Workspace3DPainter::Projection::Projection(const Workspace3DPainter& painter, QSizeF size)
    : cosYaw_(painter.cosYaw_),
      sinYaw_(painter.sinYaw_),
      cosPitch_(painter.cosPitch_),
      sinPitch_(painter.sinPitch_),
      halfWidthMm_(painter.frame_.workAreaMm.width() / 2),
      halfHeightMm_(painter.frame_.workAreaMm.height() / 2),
      halfCanvas_(size.width() / 2, size.height() / 2) {
    const double s = std::clamp(
        std::max(painter.frame_.workAreaMm.width(), painter.frame_.workAreaMm.height()), 1.0, 1e9);
    camera_ = 2.8 * s;
    behind_ = 0.8 * s;
    k_ = std::min(size.width(), size.height()) / s * 0.78 * painter.frame_.camera.zoom;
}

Vec3 Workspace3DPainter::Projection::rotate(Vec3 v) const {
    const double x1 = v.x * cosYaw_ - v.y * sinYaw_;
    const double y1 = v.x * sinYaw_ + v.y * cosYaw_;
    const double y2 = y1 * cosPitch_ - v.z * sinPitch_;
    const double z2 = y1 * sinPitch_ + v.z * cosPitch_;
    return {x1, y2, z2};
}

ProjectedPoint Workspace3DPainter::Projection::project(QPointF worldMm, double z) const {
    // World y runs down the plate; the view's y runs away from the viewer.
    const Vec3 v = rotate({worldMm.x() - halfWidthMm_, halfHeightMm_ - worldMm.y(), z});
    const double den = std::max(1.0, camera_ + v.y + behind_);
    const double scale = k_ * camera_ / den;
    return {QPointF(halfCanvas_.x() + v.x * scale, halfCanvas_.y() - v.z * scale), v.y};
}

QPainterPath Workspace3DPainter::pathFromProjected(const std::vector<ProjectedPoint>& points,
                                                   bool closed) {
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front().screen);
    for (std::size_t k = 1; k < points.size(); ++k) {
        path.lineTo(points[k].screen);
    }
    if (closed) {
        path.closeSubpath();
    }
    return path;
}

struct Workspace3DPainter::Scene {
    // One polyline of an outline stroke: `count` points of its part's
    // `points` from `begin`, and the canvas rows it spans.
    struct Run {
        std::size_t begin = 0;
        int count = 0;
        bool closed = false;
        double top = 0;
        double bottom = 0;
        double tallestStep = 0;  // the most rows one segment spans
    };
    // Lines in their order, and the rows of each block of them, so that a
    // band passes over the blocks that do not reach it.
    struct Lines {
        static constexpr std::size_t kBlock = 64;
        struct Block {
            double top = std::numeric_limits<double>::infinity();
            double bottom = -std::numeric_limits<double>::infinity();
        };

        std::vector<QLineF> lines;
        std::vector<Block> blocks;

        void add(QPointF start, QPointF end) {
            if (lines.size() % kBlock == 0) {
                blocks.emplace_back();
            }
            lines.emplace_back(start, end);
            Block& block = blocks.back();
            block.top = std::min({block.top, start.y(), end.y()});
            block.bottom = std::max({block.bottom, start.y(), end.y()});
        }
    };
    // A share of the shapes and of the segments, projected on its own.
    struct Part {
        std::vector<QPointF> points;
        std::array<std::vector<Run>, 4> runs;  // for each stroke
        Lines cuts, tabs, rapids;
        std::vector<QPointF> tabDots;
    };
    // The outline strokes: which shapes each draws, and how. The depth
    // outlines go first: the outlines at the stock top stay on top of them.
    struct Stroke {
        bool laser;
        bool atDepth;
        QPen pen;
    };

    std::array<Stroke, 4> strokes{
        Stroke{false, true, roundPen(0x64748B, 0.95)}, Stroke{true, true, roundPen(0xB91C1C, 1)},
        Stroke{false, false, roundPen(0x1E293B, 1)}, Stroke{true, false, roundPen(0xDC2626, 1.25)}};
    // Whether the simulation has segments; the previews are drawn when not.
    bool simulated = false;
    std::vector<Part> parts;
};

namespace {

// How far beyond its points a drawing reaches, in canvas pixels: half the
// widest pen (the tab halo), a round cap or a tab dot, and the anti-aliased
// pixel around them.
constexpr double kDrawingReachPx = 4;
// The rows a band paints beyond those it keeps, in canvas pixels.
constexpr double kBandMarginPx = 20;

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

}  // namespace

// A band keeps the canvas rows from `top` to `bottom` (device pixels) and
// paints them, with a margin of rows around them, into an image of its own.
// Qt works out some drawings from their parts within the image: a line, or
// a segment of a thin outline, cut at the image's edge covers slightly other
// pixels than the whole one. Drawings that the margin holds, or that only
// the canvas's own edges cut, come out as from one painter; the others are
// drawn whole on a taller image.
class Workspace3DPainter::Band {
  public:
    Band(const QImage& canvas, int top, int bottom)
        : canvasRows_(canvas.height()),
          top_(top),
          bottom_(bottom),
          ratio_(canvas.devicePixelRatio()) {
        const int margin = static_cast<int>(std::ceil(kBandMarginPx * ratio_));
        first_ = std::max(0, top - margin);
        last_ = std::min(canvasRows_, bottom + margin);
        // The pixels are the thread's own, kept from band to band.
        static thread_local std::vector<uchar> pixels;
        const qsizetype stride = canvas.bytesPerLine();
        const auto bytes = static_cast<std::size_t>(stride * (last_ - first_));
        if (pixels.size() < bytes) {
            pixels.resize(bytes);
        }
        image_ = QImage(pixels.data(), canvas.width(), last_ - first_, stride, canvas.format());
        image_.setDevicePixelRatio(ratio_);
    }

    // Starts the kept rows from the canvas's pixels, for a scene that
    // covers part of a pixel at the canvas's edge.
    void startFrom(const uchar* canvas, qsizetype stride) {
        const auto bytes = static_cast<std::size_t>(std::min(stride, image_.bytesPerLine()));
        for (int row = top_; row < bottom_; ++row) {
            std::memcpy(image_.scanLine(row - first_), canvas + row * stride, bytes);
        }
    }

    QImage& image() { return image_; }
    // The image's first row on the canvas, in canvas pixels.
    double firstRow() const { return first_ / ratio_; }

    // The rows the band keeps, in canvas pixels, when they fall on whole
    // pixels of the image.
    std::optional<QRectF> keptRows() const {
        const double top = top_ / ratio_;
        const double bottom = bottom_ / ratio_;
        if (top * ratio_ != top_ || bottom * ratio_ != bottom_) {
            return std::nullopt;
        }
        const double width = image_.width() / ratio_;
        return QRectF(-1, top, width + 2, bottom - top);
    }
    // Whether a drawing spanning the canvas rows from `top` to `bottom`
    // (canvas pixels) reaches the rows the band keeps.
    bool reaches(double top, double bottom) const {
        return (bottom + kDrawingReachPx) * ratio_ >= top_ &&
               (top - kDrawingReachPx) * ratio_ <= bottom_;
    }
    // Whether such a drawing comes within twice the reach of the kept rows:
    // a stroke's cap or join there changes none of their pixels.
    bool near(double top, double bottom) const {
        return (bottom + 2 * kDrawingReachPx) * ratio_ >= top_ &&
               (top - 2 * kDrawingReachPx) * ratio_ <= bottom_;
    }
    // Whether the image holds such a drawing, but where the canvas ends.
    bool holds(double top, double bottom) const {
        return (first_ == 0 || (top - kDrawingReachPx) * ratio_ >= first_) &&
               (last_ == canvasRows_ || (bottom + kDrawingReachPx) * ratio_ <= last_);
    }
    // Whether the margin holds any segment no taller than `rows` that
    // reaches the kept rows.
    static bool holdsSegmentsOf(double rows) { return rows + 2 * kDrawingReachPx <= kBandMarginPx; }

    // Draws with `draw`, and the pen, brush and hints of `like`, on an image
    // of its own that holds the whole drawing spanning `extent` (canvas
    // pixels) but where the canvas ends, over what the band painted so far,
    // and keeps the band's rows of it.
    template <typename Draw>
    void drawWhole(const QPainter& like, const QRectF& extent, Draw draw) {
        auto device = [&](double at, double reach, int end) {
            const double scaled = std::floor((at + reach) * ratio_);
            return static_cast<int>(std::clamp(scaled + (reach > 0 ? 1 : 0), 0.0, double(end)));
        };
        const QRect whole(QPoint(device(extent.left(), -kDrawingReachPx, image_.width()),
                                 device(extent.top(), -kDrawingReachPx, canvasRows_)),
                          QPoint(device(extent.right(), kDrawingReachPx, image_.width()) - 1,
                                 device(extent.bottom(), kDrawingReachPx, canvasRows_) - 1));
        // The band's rows under the drawing, on the canvas.
        const QRect kept = whole & QRect(0, top_, image_.width(), bottom_ - top_);
        if (kept.isEmpty()) {
            return;
        }
        static thread_local std::vector<uchar> pixels;
        const int depth = image_.depth();
        const qsizetype stride = (qsizetype(whole.width()) * depth + 31) / 32 * 4;
        const auto bytes = static_cast<std::size_t>(stride * whole.height());
        if (pixels.size() < bytes) {
            pixels.resize(bytes);
        }
        QImage image(pixels.data(), whole.width(), whole.height(), stride, image_.format());
        image.setDevicePixelRatio(ratio_);
        const auto keptBytes = static_cast<std::size_t>(kept.width() * depth / 8);
        const qsizetype keptOffset = qsizetype(kept.left()) * depth / 8;
        const qsizetype wholeOffset = qsizetype(kept.left() - whole.left()) * depth / 8;
        for (int row = kept.top(); row <= kept.bottom(); ++row) {
            std::memcpy(image.scanLine(row - whole.top()) + wholeOffset,
                        image_.constScanLine(row - first_) + keptOffset, keptBytes);
        }
        {
            QPainter painter(&image);
            painter.setRenderHints(like.renderHints());
            painter.setPen(like.pen());
            painter.setBrush(like.brush());
            painter.translate(-whole.left() / ratio_, -whole.top() / ratio_);
            draw(painter);
        }
        for (int row = kept.top(); row <= kept.bottom(); ++row) {
            std::memcpy(image_.scanLine(row - first_) + keptOffset,
                        image.constScanLine(row - whole.top()) + wholeOffset, keptBytes);
        }
    }

    // Copies the kept rows onto the canvas's pixels, `stride` bytes a row.
    void keepRows(uchar* canvas, qsizetype stride) const {
        const auto bytes = static_cast<std::size_t>(std::min(stride, image_.bytesPerLine()));
        for (int row = top_; row < bottom_; ++row) {
            std::memcpy(canvas + row * stride, image_.constScanLine(row - first_), bytes);
        }
    }

  private:
    int canvasRows_;
    int top_, bottom_;
    int first_ = 0, last_ = 0;
    qreal ratio_;
    QImage image_;
};

Workspace3DPainter::Scene Workspace3DPainter::projectScene(QSizeF size, int parts) const {
    Scene scene;
    const Projection projection(*this, size);
    static const std::vector<ShapeOutline3D> kNoShapes;
    static const std::vector<SimulationSegment> kNoSegments;
    const std::vector<ShapeOutline3D>& shapes = frame_.shapes ? *frame_.shapes : kNoShapes;
    const std::vector<SimulationSegment>& segments =
        frame_.simulation ? frame_.simulation->segments() : kNoSegments;
    scene.simulated = !segments.empty();
    scene.parts.resize(static_cast<std::size_t>(std::max(1, parts)));
    auto projectPart = [&](int index) {
        Scene::Part& part = scene.parts[static_cast<std::size_t>(index)];
        const auto count = static_cast<std::ptrdiff_t>(scene.parts.size());
        auto share = [&](const auto& all) {
            const auto n = static_cast<std::ptrdiff_t>(all.size());
            return std::pair(all.begin() + n * index / count,
                             all.begin() + n * (index + 1) / count);
        };
        const auto [firstShape, endShape] = share(shapes);
        for (std::size_t k = 0; k < scene.strokes.size(); ++k) {
            const Scene::Stroke& stroke = scene.strokes[k];
            for (auto shape = firstShape; shape != endShape; ++shape) {
                if (shape->laser != stroke.laser || (stroke.atDepth && !shape->depthMm)) {
                    continue;
                }
                const double z = stroke.atDepth ? -*shape->depthMm : 0;
                for (const PolylineContour& polyline : shape->polylines) {
                    if (polyline.points.size() < 2) {
                        continue;
                    }
                    Scene::Run run{part.points.size(), static_cast<int>(polyline.points.size()),
                                   polyline.closed, kUnbounded, -kUnbounded};
                    for (const QPointF& point : polyline.points) {
                        const QPointF at = projection.project(point, z).screen;
                        run.top = std::min(run.top, at.y());
                        run.bottom = std::max(run.bottom, at.y());
                        if (part.points.size() > run.begin) {
                            run.tallestStep = std::max(run.tallestStep,
                                                       std::abs(at.y() - part.points.back().y()));
                        }
                        part.points.push_back(at);
                    }
                    part.runs[k].push_back(run);
                }
            }
        }
        // Each point is projected once: a segment starting where the one
        // before ended takes that one's end.
        const auto [firstSegment, endSegment] = share(segments);
        part.cuts.lines.reserve(static_cast<std::size_t>(endSegment - firstSegment));
        const SimulationSegment* previous = nullptr;
        QPointF previousEnd;
        for (auto segment = firstSegment; segment != endSegment; ++segment) {
            const SimulationSegment& s = *segment;
            const bool joined =
                previous && previous->endMm == s.startMm && previous->endZMm == s.startZMm;
            const QPointF start =
                joined ? previousEnd : projection.project(s.startMm, s.startZMm).screen;
            const QPointF end = projection.project(s.endMm, s.endZMm).screen;
            previous = &s;
            previousEnd = end;
            if (s.rapid) {
                part.rapids.add(start, end);
            } else if (s.isTab) {
                part.tabs.add(start, end);
                part.tabDots.push_back(
                    projection.project((s.startMm + s.endMm) / 2, (s.startZMm + s.endZMm) / 2)
                        .screen);
            } else {
                part.cuts.add(start, end);
            }
        }
    };
    if (scene.parts.size() == 1) {
        projectPart(0);
    } else {
        runJobsInParallel(static_cast<int>(scene.parts.size()), projectPart);
    }
    return scene;
}

void Workspace3DPainter::paint(QPainter& painter, QSizeF size) const {
    paintScene(painter, size);
    paintTool(painter, size);
}

void Workspace3DPainter::paint(QImage& image, QSizeF size) const {
    paintScene(image, size);
    QPainter painter(&image);
    paintTool(painter, size);
}

void Workspace3DPainter::paintScene(QPainter& painter, QSizeF size) const {
    drawScene(painter, size, projectScene(size, 1), nullptr);
}

void Workspace3DPainter::paintScene(QImage& image, QSizeF size, int bands) const {
    if (image.isNull()) {
        return;
    }
    const int rows = image.height();
    bands = std::clamp(bands, 1, rows);
    const Scene scene = projectScene(size, bands);
    // The bands write their rows at once: the pixels are taken here, once.
    uchar* pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const qreal ratio = image.devicePixelRatio();
    const bool covers = size.width() * ratio == image.width() && size.height() * ratio == rows;
    runJobsInParallel(bands, [&](int index) {
        Band band(image, rows * index / bands, rows * (index + 1) / bands);
        if (band.image().isNull()) {
            return;
        }
        if (!covers) {
            band.startFrom(pixels, stride);
        }
        {
            QPainter painter(&band.image());
            painter.translate(0, -band.firstRow());
            drawScene(painter, size, scene, &band);
        }
        band.keepRows(pixels, stride);
    });
}

void Workspace3DPainter::drawScene(QPainter& painter, QSizeF size, const Scene& scene,
                                   Band* band) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawPlate(painter, size, band ? band->keptRows() : std::nullopt);
    drawShapes(painter, scene, band);
    drawToolpaths(painter, size, scene, band);
    painter.restore();
}

void Workspace3DPainter::paintTool(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawToolCylinder(painter, size);
    painter.restore();
}

void Workspace3DPainter::drawPlate(QPainter& painter, QSizeF size,
                                   const std::optional<QRectF>& fillRows) const {
    const double w = frame_.workAreaMm.width();
    const double h = frame_.workAreaMm.height();
    const double bottomZ = -frame_.plateThicknessMm;
    const std::array<QPointF, 4> corners{QPointF(0, 0), QPointF(w, 0), QPointF(w, h),
                                         QPointF(0, h)};
    std::array<ProjectedPoint, 4> top, bottom;
    for (std::size_t k = 0; k < 4; ++k) {
        top[k] = project(corners[k], size, 0);
        bottom[k] = project(corners[k], size, bottomZ);
    }
    auto face = [&](std::size_t a, std::size_t b, QRgb fill) {
        return Face{{top[a], top[b], bottom[b], bottom[a]}, QColor(fill)};
    };
    std::array<Face, 4> faces{face(0, 1, 0xCBD5E1), face(2, 3, 0xCBD5E1), face(1, 2, 0xBFCAD8),
                              face(3, 0, 0xBFCAD8)};
    // Painter's order: the farthest face first, so nearer faces cover it.
    std::sort(faces.begin(), faces.end(),
              [](const Face& l, const Face& r) { return l.depth() > r.depth(); });
    // The fills cover many rows: a band fills only those it keeps. Qt clips
    // a fill exactly, but works out a clipped stroke otherwise.
    painter.save();
    if (fillRows) {
        painter.setClipRect(*fillRows);
    }
    painter.fillRect(QRectF(QPointF(), size), QColor(0xF1F5F9));
    painter.setPen(Qt::NoPen);
    for (const Face& f : faces) {
        painter.setBrush(f.fill);
        painter.drawPath(pathFromProjected({f.corners.begin(), f.corners.end()}, true));
    }
    painter.setBrush(Qt::white);
    painter.drawPath(pathFromProjected({top.begin(), top.end()}, true));

    painter.restore();

    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(0x475569, 1.2));
    painter.drawPath(pathFromProjected({top.begin(), top.end()}, true));
    painter.drawPath(pathFromProjected({bottom.begin(), bottom.end()}, true));
    for (std::size_t k = 0; k < 4; ++k) {
        painter.drawLine(top[k].screen, bottom[k].screen);
    }
}

namespace {

// Draws the lines of every part in their order, in a band those that reach
// it.
template <typename Parts, typename Lines, typename Band>
void drawLines(QPainter& painter, const Parts& parts, Lines Parts::value_type::*member,
               Band* band) {
    if (!band) {
        for (const auto& part : parts) {
            const std::vector<QLineF>& all = (part.*member).lines;
            painter.drawLines(all.data(), static_cast<int>(all.size()));
        }
        return;
    }
    std::vector<QLineF> held;
    auto drawHeld = [&] {
        painter.drawLines(held.data(), static_cast<int>(held.size()));
        held.clear();
    };
    for (const auto& part : parts) {
        const Lines& lines = part.*member;
        for (std::size_t b = 0; b < lines.blocks.size(); ++b) {
            if (!band->reaches(lines.blocks[b].top, lines.blocks[b].bottom)) {
                continue;
            }
            const std::size_t end = std::min(lines.lines.size(), (b + 1) * Lines::kBlock);
            for (std::size_t k = b * Lines::kBlock; k < end; ++k) {
                const QLineF& line = lines.lines[k];
                const double top = std::min(line.y1(), line.y2());
                const double bottom = std::max(line.y1(), line.y2());
                if (!band->reaches(top, bottom)) {
                    continue;
                }
                if (band->holds(top, bottom)) {
                    held.push_back(line);
                    continue;
                }
                drawHeld();
                band->drawWhole(painter, QRectF(line.p1(), line.p2()).normalized(),
                                [&](QPainter& whole) { whole.drawLine(line); });
            }
        }
    }
    drawHeld();
}

// Draws the stretches of the polyline `points` near a band's rows: those
// of its segments whose rows come within `near` of them, each run of them as
// an open polyline, or the whole polyline when every segment is near. A
// stretch ends on a point beyond `near`, so its ends change no pixel of the
// band.
template <typename Band>
void drawNearStretches(QPainter& painter, const QPointF* points, int count, bool closed,
                       const Band& band, std::vector<QPointF>& stretch) {
    const int segments = closed ? count : count - 1;
    auto pointAt = [&](int k) { return points[k % count]; };
    auto near = [&](int segment) {
        const double y1 = pointAt(segment).y();
        const double y2 = pointAt(segment + 1).y();
        return band.near(std::min(y1, y2), std::max(y1, y2));
    };
    int far = 0;
    while (far < segments && near(far)) {
        ++far;
    }
    if (far == segments) {
        if (closed) {
            painter.drawPolygon(points, count);
        } else {
            painter.drawPolyline(points, count);
        }
        return;
    }
    // A closed polyline is walked from its first far segment on, so that
    // no stretch runs over its end.
    const int start = closed ? far + 1 : 0;
    stretch.clear();
    auto drawStretch = [&] {
        if (stretch.size() >= 2) {
            painter.drawPolyline(stretch.data(), static_cast<int>(stretch.size()));
        }
        stretch.clear();
    };
    for (int k = 0; k < segments; ++k) {
        const int segment = start + k;
        if (!near(segment % segments)) {
            drawStretch();
            continue;
        }
        if (stretch.empty()) {
            stretch.push_back(pointAt(segment));
        }
        stretch.push_back(pointAt(segment + 1));
    }
    drawStretch();
}

}  // namespace

void Workspace3DPainter::drawShapes(QPainter& painter, const Scene& scene, Band* band) const {
    painter.setBrush(Qt::NoBrush);
    std::vector<QPointF> stretch;
    for (std::size_t k = 0; k < scene.strokes.size(); ++k) {
        painter.setPen(scene.strokes[k].pen);
        for (const Scene::Part& part : scene.parts) {
            for (const Scene::Run& run : part.runs[k]) {
                const QPointF* points = part.points.data() + run.begin;
                auto draw = [&](QPainter& on) {
                    if (run.closed) {
                        on.drawPolygon(points, run.count);
                    } else {
                        on.drawPolyline(points, run.count);
                    }
                };
                if (!band) {
                    draw(painter);
                } else if (!band->reaches(run.top, run.bottom)) {
                    continue;
                } else if (Band::holdsSegmentsOf(run.tallestStep)) {
                    drawNearStretches(painter, points, run.count, run.closed, *band, stretch);
                } else if (band->holds(run.top, run.bottom)) {
                    draw(painter);
                } else {
                    band->drawWhole(
                        painter,
                        QRectF(QPointF(-kUnbounded, run.top), QPointF(kUnbounded, run.bottom)),
                        draw);
                }
            }
        }
    }
}

void Workspace3DPainter::drawToolpaths(QPainter& painter, QSizeF size, const Scene& scene,
                                       Band* band) const {
    const QPen cutPen = flatPen(QColor(0x0284C7), 1.3);
    if (!scene.simulated) {
        if (!frame_.previews) {
            return;
        }
        // Nothing simulated: the previews themselves, at their depths.
        const Projection projection(*this, size);
        painter.setPen(cutPen);
        for (const ToolpathPreviewContour& preview : *frame_.previews) {
            const std::vector<QPointF>& points = preview.contour.points;
            auto zAt = [&](std::size_t k) {
                const auto& depths = preview.pointDepthsMm;
                return depths && k < depths->size() ? -(*depths)[k] : -std::abs(preview.depthMm);
            };
            if (points.size() == 1) {
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(projection.project(points.front(), zAt(0)).screen, 2, 2);
                continue;
            }
            std::vector<ProjectedPoint> projected;
            projected.reserve(points.size());
            for (std::size_t k = 0; k < points.size(); ++k) {
                projected.push_back(projection.project(points[k], zAt(k)));
            }
            painter.drawPath(pathFromProjected(projected, preview.contour.closed));
        }
        return;
    }
    painter.setPen(cutPen);
    drawLines(painter, scene.parts, &Scene::Part::cuts, band);
    const bool tabs = std::any_of(scene.parts.begin(), scene.parts.end(),
                                  [](const Scene::Part& part) { return !part.tabs.lines.empty(); });
    if (tabs) {
        QColor halo(0xEF4444);
        halo.setAlpha(85);
        painter.setPen(flatPen(halo, 4.4));
        drawLines(painter, scene.parts, &Scene::Part::tabs, band);
        painter.setPen(flatPen(QColor(0xDC2626), 2.25));
        drawLines(painter, scene.parts, &Scene::Part::tabs, band);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF97316));
        for (const Scene::Part& part : scene.parts) {
            for (const QPointF& dot : part.tabDots) {
                if (!band || band->reaches(dot.y(), dot.y())) {
                    painter.drawEllipse(dot, 2.4, 2.4);
                }
            }
        }
    }
    painter.setPen(flatPen(QColor(0x7C3AED), 1.2));
    drawLines(painter, scene.parts, &Scene::Part::rapids, band);
}

void Workspace3DPainter::drawToolCylinder(QPainter& painter, QSizeF size) const {
    if (!frame_.pose || !(frame_.pose->toolDiameterMm > 0)) {
        return;
    }
    const ToolPose& pose = *frame_.pose;
    const double r = pose.toolDiameterMm / 2;
    double bottomRadius = r;
    double topZ = kEndMillTopZMm;
    if (pose.vBitAngleDeg) {
        // A cone from the tip up to where it reaches the tool's diameter.
        bottomRadius = std::max(0.0, pose.vBitTipDiameterMm.value_or(0) / 2);
        const double coneTop =
            pose.zMm + (r - bottomRadius) / std::tan(*pose.vBitAngleDeg * kPi / 360);
        // An angle of 0 or 180 degrees draws no cone; the tool is then shown
        // as an end mill.
        if (std::isfinite(coneTop) && *pose.vBitAngleDeg > 0 && *pose.vBitAngleDeg < 180) {
            topZ = coneTop;
        } else {
            bottomRadius = r;
        }
    }
    QPolygonF topRing, bottomRing;
    for (int i = 0; i < kToolRingPoints; ++i) {
        const double a = 2 * kPi * i / kToolRingPoints;
        const QPointF direction(std::cos(a), std::sin(a));
        topRing << project(pose.positionMm + direction * r, size, topZ).screen;
        bottomRing << project(pose.positionMm + direction * bottomRadius, size, pose.zMm).screen;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF59E0B));
    painter.drawPolygon(topRing);
    painter.setBrush(QColor(0xEA580C));
    painter.drawPolygon(bottomRing);
    painter.setPen(roundPen(0xB45309, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(topRing);
    painter.drawPolygon(bottomRing);
    painter.setPen(roundPen(0xF97316, 1.1));
    for (int i = 0; i < kToolRingPoints; i += 4) {
        painter.drawLine(topRing[i], bottomRing[i]);
    }
    painter.drawLine(project(pose.positionMm, size, topZ).screen,
                     project(pose.positionMm, size, pose.zMm).screen);
}

}  // namespace quarv
