// The preparation of a board's scene, which runs ahead of painting it and
// does most of its work in runs on the thread pool (BoardPainter::ParallelFor):
// the toolpath contours' geometry and pictures, the shapes' bounds and label
// boxes, the labels' texts and pictures. What a run may touch:
//   - the shapes, read only but for what they make lazily under their own
//     locks (a text's outline, a path's bounds);
//   - its own slots of the vectors of PreparedShapes, each slot written by
//     one run alone;
//   - a contour's geometry, one job per contour (its outlines and pictures);
//   - the kept label texts, looked up but never added while the finder's
//     lock is held on the thread that prepares;
//   - the kept label pictures, read only; they are noted and kept on the
//     thread that prepares, between the runs.
// Everything else (LabelPictures, FoundToolpaths' notes) is written on the
// thread that prepares, never in a run.

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/board_painter.h"
#include "ui/board_painting.h"
#include "ui/label_text.h"
#include "ui/toolpath_render_geometry.h"

namespace quarv {

using namespace board_drawing;

namespace {

// A contour's layer is kept as a picture only up to this many device
// pixels: laying down a larger, mostly empty picture costs more than
// filling the layer.
constexpr int kMaxContourPicturePixels = 256 * 256;
// Shapes measured by one run of a scene's preparation, at least.
constexpr std::size_t kShapesPerMeasureRun = 1024;

// Calls `measure(i)` for each `i` below `count`, in runs on the pool: each
// `i` by one run alone. A single run is measured here: handing it to a
// thread of the pool costs waking that thread, which on a busy machine
// takes longer than measuring the few shapes of a frame's changed areas.
template <typename Measure>
void measureInRuns(std::size_t count, const BoardPainter::ParallelFor& parallelFor,
                   const Measure& measure) {
    const int runs = static_cast<int>(std::clamp<std::size_t>(count / kShapesPerMeasureRun, 1, 8));
    if (runs == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            measure(i);
        }
        return;
    }
    parallelFor(runs, [&](int run) {
        const auto r = static_cast<std::size_t>(run);
        const auto n = static_cast<std::size_t>(runs);
        for (std::size_t i = count * r / n; i < count * (r + 1) / n; ++i) {
            measure(i);
        }
    });
}

// A label is kept as a picture only up to this many device pixels, and
// the pictures of one board's labels up to this many bytes.
constexpr int kMaxLabelPicturePixels = 256 * 128;
constexpr std::size_t kMaxLabelPictureBytes = std::size_t{64} << 20;
// The rows of one sheet of label pictures painted at once.
constexpr int kLabelSheetRows = 2048;

// What a label's pixels depend on besides the placement.
struct LabelKey {
    int kind = 0;
    double sizeMm = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString text;
    bool operator==(const LabelKey&) const = default;
};

struct LabelKeyHash {
    std::size_t operator()(const LabelKey& k) const {
        return qHashMulti(0, k.kind, k.sizeMm, k.x, k.y, k.width, k.height, k.text);
    }
};

}  // namespace

struct LabelPictures::Kept {
    struct Entry {
        // The placement the label was last seen at, and its picture there
        // once it was seen there twice.
        std::optional<ToolpathRenderGeometry::Placement> lastPlacement;
        std::shared_ptr<const KeptLabelPicture> picture;
        std::uint64_t seenAt = 0;
    };
    std::unordered_map<LabelKey, Entry, LabelKeyHash> entries;
    std::uint64_t scene = 0;
    // The placement of the scene before.
    std::optional<ToolpathRenderGeometry::Placement> lastScene;
    std::uint64_t textGeneration = 0;
    std::size_t bytes = 0;

    void drop(Entry& entry) {
        if (entry.picture) {
            bytes -= entry.picture->bytes();
            entry.picture.reset();
        }
    }
};

LabelPictures::LabelPictures() : kept_(std::make_unique<Kept>()) {}

LabelPictures::~LabelPictures() = default;

std::size_t LabelPictures::size() const {
    return static_cast<std::size_t>(
        std::count_if(kept_->entries.begin(), kept_->entries.end(),
                      [](const auto& entry) { return entry.second.picture != nullptr; }));
}

void BoardPainter::prepareScene(const QSizeF& size, const ParallelFor& parallelFor,
                                qreal devicePixelRatio, QPointF origin, LabelPictures* labels,
                                std::shared_ptr<const FoundToolpaths> kept) {
    PreparedShapes prepared;
    const std::optional<QTransform> device = deviceTransform(devicePixelRatio, origin);
    if (in_.showToolpaths && hasScale()) {
        prepareToolpaths(size, parallelFor, device, std::move(kept), prepared);
    }
    prepareShapes(prepared, parallelFor);
    if (labels && device && (in_.showShapeNames || in_.showShapeDepths)) {
        keepLabelPictures(*labels, size, *device, parallelFor, prepared);
    }
    prepared_ = std::make_shared<const PreparedShapes>(std::move(prepared));
}

std::optional<QTransform> BoardPainter::deviceTransform(qreal devicePixelRatio,
                                                        QPointF origin) const {
    // Set up the way the painters set it; pictures are kept only at a whole
    // ratio.
    if (!hasScale() || devicePixelRatio < 1 || devicePixelRatio != std::round(devicePixelRatio)) {
        return std::nullopt;
    }
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&probe);
    if (!origin.isNull()) {
        p.translate(-origin);
    }
    if (!beginWorld(p)) {
        return std::nullopt;
    }
    const QTransform device = p.combinedTransform();
    p.restore();
    return device;
}

void BoardPainter::prepareToolpaths(const QSizeF& size, const ParallelFor& parallelFor,
                                    const std::optional<QTransform>& device,
                                    std::shared_ptr<const FoundToolpaths> kept,
                                    PreparedShapes& prepared) const {
    // The contours' geometry is found on this thread, unless the scene
    // before found it for the same contours at the same zoom.
    const std::size_t count = in_.toolpaths.size();
    if (!kept || kept->ppm != in_.ppm || kept->contours != in_.toolpaths) {
        auto found = std::make_shared<FoundToolpaths>();
        found->contours = in_.toolpaths;
        found->ppm = in_.ppm;
        found->geometry.resize(count);
        found->diameters.resize(count);
        found->reach.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (const auto& contour = in_.toolpaths[i]) {
                found->geometry[i] = ToolpathRenderGeometry::of(contour);
                found->diameters[i] = toolDiameter(*contour);
                found->reach[i] = contourReach(*found->geometry[i], found->diameters[i]);
            }
        }
        kept = std::move(found);
    }
    const FoundToolpaths& found = *kept;
    prepared.toolpaths = std::move(kept);
    // Each visible contour not laid down from pictures at this placement
    // in the scene before has its outlines, and at a whole ratio its
    // pictures, built by one job.
    const double lineWidth = px(1.2);
    const bool samePlacement = device && found.laidDownAt &&
                               placementOf(*found.laidDownAt, 0, 0) == placementOf(*device, 0, 0) &&
                               found.laidDownChanges == ToolpathRenderGeometry::pictureChanges();
    if (!samePlacement) {
        found.laidDownAt = device;
        found.laidDown.assign(count, 0);
    }
    const QRectF visible = visibleRect(size);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < count; ++i) {
        if (found.geometry[i] && !found.laidDown[i] && !found.reach[i].isOff(visible)) {
            shown.push_back(i);
        }
    }
    std::vector<char> laidDown(shown.size(), 0);
    const int jobs = static_cast<int>(std::min<std::size_t>(shown.size(), 16));
    parallelFor(jobs, [&](int job) {
        // Filling a large outline the first time keeps its converted form
        // inside it; a fill far off a one-pixel image does that here. The
        // small ones are stroked here and filled through copies.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter warm(&scratch);
        warm.translate(-1e7, -1e7);
        for (std::size_t k = static_cast<std::size_t>(job); k < shown.size();
             k += static_cast<std::size_t>(jobs)) {
            const ToolpathRenderGeometry& geometry = *found.geometry[shown[k]];
            const double d = found.diameters[shown[k]];
            const auto pictured = [&] {
                return device && geometry.pictures &&
                       geometry.pictures->placement == placementOf(*device, d, lineWidth);
            };
            if (!pictured()) {
                for (const QPainterPath& outline :
                     {geometry.bandOutline(d), geometry.lineOutline(lineWidth)}) {
                    if (ToolpathRenderGeometry::keepsConversion(outline)) {
                        warm.fillPath(outline, Qt::black);
                    }
                }
                if (device) {
                    keepContourPictures(geometry, d, *device);
                }
            }
            laidDown[k] = pictured();
        }
    });
    for (std::size_t k = 0; k < shown.size(); ++k) {
        found.laidDown[shown[k]] = laidDown[k];
    }
    found.laidDownChanges = ToolpathRenderGeometry::pictureChanges();
}

std::shared_ptr<const BoardPainter::FoundToolpaths> BoardPainter::foundToolpaths() const {
    return prepared_ ? prepared_->toolpaths : nullptr;
}

void BoardPainter::prepareShapes(PreparedShapes& prepared, const ParallelFor& parallelFor) const {
    // Shapes keep some of their paths on first use.
    const std::size_t count = shapeSlots();
    prepared.bounds.resize(count);
    if (in_.showShapeNames) {
        prepared.nameLabels.resize(count);
        prepared.nameTexts.resize(count);
    }
    if (in_.showShapeDepths) {
        prepared.depthLabels.resize(count);
        prepared.depthTexts.resize(count);
    }
    prepared.pocketDepthScale = onlyShapes_ ? onlyShapesPocketDepthScale_ : deepestPocketScaleMm();
    // The labels' texts are found once here, under one lock: the painters
    // of the parts then draw them without it. Those kept are found in runs
    // on the pool while the lock is held; those not kept yet are measured
    // and kept afterwards, here.
    if (in_.showShapeNames || in_.showShapeDepths) {
        LabelTextFinder texts;
        measureInRuns(count, parallelFor, [&](std::size_t i) {
            const ShapeItem& shape = shapeInSlot(i);
            if (in_.showShapeNames) {
                prepared.nameTexts[i] =
                    texts.found(nameLabelText(shape), labelTextSize(LabelKind::name, shape));
            }
            if (in_.showShapeDepths) {
                prepared.depthTexts[i] =
                    texts.found(depthLabelText(shape), labelTextSize(LabelKind::depth, shape));
            }
        });
        forEachShape([&](std::size_t i, const ShapeItem& shape) {
            if (in_.showShapeNames && !prepared.nameTexts[i]) {
                prepared.nameTexts[i] =
                    texts.find(nameLabelText(shape), labelTextSize(LabelKind::name, shape));
            }
            if (in_.showShapeDepths && !prepared.depthTexts[i]) {
                prepared.depthTexts[i] =
                    texts.find(depthLabelText(shape), labelTextSize(LabelKind::depth, shape));
            }
        });
    }
    // The shapes' bounds and their labels' boxes, in runs on the pool.
    measureInRuns(count, parallelFor, [&](std::size_t i) {
        const ShapeItem& shape = shapeInSlot(i);
        prepared.bounds[i] = shape.worldBounds();
        if (in_.showShapeNames) {
            prepared.nameLabels[i] =
                labelRect(LabelKind::name, shape, in_.ppm, prepared.nameTexts[i]->sizeMm);
        }
        if (in_.showShapeDepths) {
            prepared.depthLabels[i] =
                labelRect(LabelKind::depth, shape, in_.ppm, prepared.depthTexts[i]->sizeMm);
        }
    });
    // The other plateaus are drawn under the shapes; their shapes' bounds
    // are found here, in runs on the pool, for the painters of parts on
    // other threads.
    if (in_.foamPlateaus && layers_ != SceneLayers::fromShapes && !onCallingThread_) {
        prepared.plateauBounds.resize(in_.foamPlateaus->size());
        for (std::size_t k = 0; k < in_.foamPlateaus->size(); ++k) {
            const PlateauPtr& plateau = (*in_.foamPlateaus)[k];
            // The active plateau's shapes are those above.
            if (in_.activePlateauId && plateau->id == *in_.activePlateauId) {
                continue;
            }
            const ShapeList& shapes = plateau->shapes;
            std::vector<QRectF>& bounds = prepared.plateauBounds[k];
            bounds.resize(shapes.size());
            measureInRuns(shapes.size(), parallelFor,
                          [&](std::size_t i) { bounds[i] = shapes[i]->worldBounds(); });
        }
    }
    if (in_.showShapeNames) {
        prepared.namePictures.resize(count);
    }
    if (in_.showShapeDepths) {
        prepared.depthPictures.resize(count);
    }
}

// The steps of keepLabelPictures: on the thread that prepares, but for the
// runs they start, which read `kept` and `prepared` and write only their
// own slots.
struct BoardPainter::LabelPictureKeeping {
    using Entry = LabelPictures::Kept::Entry;
    // A label whose picture is to be painted, and its entry.
    struct ToPaint {
        LabelKind kind;
        std::size_t shape;
        Entry* entry;
    };
    using Painted = std::vector<std::shared_ptr<KeptLabelPicture>>;

    const BoardPainter& painter;
    LabelPictures::Kept& kept;
    const ToolpathRenderGeometry::Placement placement;
    PreparedShapes& prepared;
    std::vector<ToPaint> toPaint;
    // Labels seen in this scene.
    std::size_t seen = 0;

    static std::size_t side(LabelKind kind) { return kind == LabelKind::depth ? 1 : 0; }
    const QRectF& boxOf(LabelKind kind, std::size_t i) const {
        return (kind == LabelKind::depth ? prepared.depthLabels : prepared.nameLabels)[i];
    }

    LabelKey keyOf(LabelKind kind, std::size_t i) const {
        const QRectF& box = boxOf(kind, i);
        const KeptLabelText& text =
            *(kind == LabelKind::depth ? prepared.depthTexts : prepared.nameTexts)[i];
        return LabelKey{static_cast<int>(side(kind)),
                        labelTextSize(kind, painter.shapeInSlot(i)),
                        box.x(),
                        box.y(),
                        box.width(),
                        box.height(),
                        text.text()};
    }

    bool shows(LabelKind kind, std::size_t i, const QRectF& visible) const {
        const ShapeItem& shape = painter.shapeInSlot(i);
        if (isWatermark(shape) ||
            (kind == LabelKind::depth
                 ? !painter.in_.showShapeDepths || !shape.isMachiningEnabled
                 : !painter.in_.showShapeNames || prepared.nameTexts[i]->isEmpty())) {
            return false;
        }
        return boxOf(kind, i).intersects(visible);
    }

    // Notes each label shown within `visible`: one kept for the placement
    // is handed to the painters, one seen there a second time is to be
    // painted. Each label's entry is looked for in runs on the pool, which
    // only read the entries; the labels are then noted here, in order, an
    // entry added for each label not found.
    void noteShown(const QRectF& visible, const ParallelFor& parallelFor) {
        struct Looked {
            bool shown = false;
            Entry* entry = nullptr;
        };
        const std::size_t count = painter.shapeSlots();
        std::vector<std::array<Looked, 2>> looked(count);  // the name's, the depth's
        measureInRuns(count, parallelFor, [&](std::size_t i) {
            for (const LabelKind kind : {LabelKind::name, LabelKind::depth}) {
                Looked& label = looked[i][side(kind)];
                label.shown = shows(kind, i, visible);
                if (label.shown) {
                    const auto it = kept.entries.find(keyOf(kind, i));
                    label.entry = it == kept.entries.end() ? nullptr : &it->second;
                }
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            for (const LabelKind kind : {LabelKind::name, LabelKind::depth}) {
                const Looked& label = looked[i][side(kind)];
                if (label.shown) {
                    note(kind, i, label.entry);
                }
            }
        }
    }

    // A picture is painted for a label seen a second time at a placement:
    // painting it costs more than drawing the label once, so not for every
    // step of a zoom.
    void note(LabelKind kind, std::size_t i, Entry* found) {
        Entry& entry = found ? *found : kept.entries[keyOf(kind, i)];
        entry.seenAt = kept.scene;
        ++seen;
        if (entry.picture && entry.picture->placement == placement) {
            (kind == LabelKind::depth ? prepared.depthPictures : prepared.namePictures)[i] =
                entry.picture;
            return;
        }
        kept.drop(entry);
        if (entry.lastPlacement == placement) {
            toPaint.push_back({kind, i, &entry});
        } else {
            entry.lastPlacement = placement;
        }
    }

    // The pictures of the labels to paint, by their place in `toPaint`
    // (none for a label too large for one), painted in runs on the pool.
    // Each run paints its labels onto sheets of one painter each, a label's
    // fill and border side by side on a row of their own.
    Painted paintPictures(const ParallelFor& parallelFor) const {
        // The world as the device sees it, shifted by the whole pixels of
        // its origin: a picture's pixels are those of the label painted
        // there.
        const QTransform shifted(placement.scaleX, 0, 0, placement.scaleY, placement.fractionX,
                                 placement.fractionY);
        Painted painted(toPaint.size());
        const int jobs = static_cast<int>(std::min<std::size_t>(toPaint.size(), 16));
        parallelFor(jobs, [&](int job) {
            std::vector<std::size_t> labels;
            std::vector<QRect> rects;
            int rows = 0;
            for (std::size_t j = static_cast<std::size_t>(job); j < toPaint.size();
                 j += static_cast<std::size_t>(jobs)) {
                // Room around the box for its border and the antialiasing.
                const double m = painter.px(1);
                const QRectF bounds = shifted.mapRect(
                    boxOf(toPaint[j].kind, toPaint[j].shape).adjusted(-m, -m, m, m));
                const QRect rect(QPoint(static_cast<int>(std::floor(bounds.left())) - 2,
                                        static_cast<int>(std::floor(bounds.top())) - 2),
                                 QPoint(static_cast<int>(std::ceil(bounds.right())) + 2,
                                        static_cast<int>(std::ceil(bounds.bottom())) + 2));
                if (static_cast<double>(rect.width()) * rect.height() > kMaxLabelPicturePixels) {
                    continue;
                }
                if (rows + rect.height() > kLabelSheetRows) {
                    paintSheet(labels, rects, painted);
                    rows = 0;
                }
                labels.push_back(j);
                rects.push_back(rect);
                rows += rect.height();
            }
            paintSheet(labels, rects, painted);
        });
        return painted;
    }

    // Paints the labels `labels` (places in `toPaint`), whose pictures lie
    // at `rects` of the device, on one sheet, into their slots of `painted`;
    // empties both lists.
    void paintSheet(std::vector<std::size_t>& labels, std::vector<QRect>& rects,
                    Painted& painted) const {
        int width = 0;
        int height = 0;
        for (const QRect& rect : rects) {
            width = std::max(width, rect.width());
            height += rect.height();
        }
        auto sheet =
            std::make_shared<QImage>(2 * width, height, QImage::Format_ARGB32_Premultiplied);
        if (!sheet->isNull() && !rects.empty()) {
            sheet->fill(Qt::transparent);
            QPainter p(sheet.get());
            p.setRenderHint(QPainter::Antialiasing, true);
            int y = 0;
            for (std::size_t n = 0; n < labels.size(); ++n) {
                const ToPaint& label = toPaint[labels[n]];
                const LabelLook look = labelLook(label.kind == LabelKind::depth,
                                                 painter.shapeInSlot(label.shape), false);
                auto picture = std::make_shared<KeptLabelPicture>();
                for (int layer = 0; layer < 2; ++layer) {
                    const QPoint at(layer * width, y);
                    p.setTransform(QTransform(placement.scaleX, 0, 0, placement.scaleY,
                                              placement.fractionX - rects[n].left() + at.x(),
                                              placement.fractionY - rects[n].top() + at.y()));
                    painter.drawLabelBox(p, boxOf(label.kind, label.shape), look.border,
                                         look.borderOpacity, look.fillOpacity, layer == 0,
                                         layer == 1);
                    picture->layers[static_cast<std::size_t>(layer)] = QRect(at, rects[n].size());
                }
                picture->placement = placement;
                picture->topLeft = rects[n].topLeft();
                painted[labels[n]] = std::move(picture);
                y += rects[n].height();
            }
            p.end();
            for (std::size_t n : labels) {
                painted[n]->sheet = sheet;
            }
        }
        labels.clear();
        rects.clear();
    }

    // Keeps the pictures painted, within the bytes the pictures of one
    // board may take, and hands them to the painters.
    void keep(const Painted& painted) {
        for (std::size_t j = 0; j < toPaint.size(); ++j) {
            if (!painted[j] || !painted[j]->sheet) {
                continue;
            }
            const std::size_t bytes = painted[j]->bytes();
            if (kept.bytes + bytes > kMaxLabelPictureBytes) {
                break;
            }
            kept.bytes += bytes;
            toPaint[j].entry->picture = painted[j];
            (toPaint[j].kind == LabelKind::depth ? prepared.depthPictures
                                                 : prepared.namePictures)[toPaint[j].shape] =
                painted[j];
        }
    }

    // Labels no longer seen are forgotten once they outnumber those seen.
    void forgetUnseen() {
        if (kept.entries.size() <= 2 * seen + 1024) {
            return;
        }
        for (auto it = kept.entries.begin(); it != kept.entries.end();) {
            if (it->second.seenAt != kept.scene) {
                kept.drop(it->second);
                it = kept.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
};

void BoardPainter::keepLabelPictures(LabelPictures& labels, const QSizeF& size,
                                     const QTransform& device, const ParallelFor& parallelFor,
                                     PreparedShapes& prepared) const {
    const auto placement = placementOf(device, 0, px(1));
    if (!placement) {
        return;
    }
    LabelPictures::Kept& kept = *labels.kept_;
    if (kept.textGeneration != LabelTextFinder::generation()) {
        kept.entries.clear();
        kept.bytes = 0;
        kept.textGeneration = LabelTextFinder::generation();
    }
    // Every label box moves with the zoom: a scene at a zoom other than the
    // one before finds no label where it was, and notes none.
    const bool zoomed = kept.lastScene && (kept.lastScene->scaleX != placement->scaleX ||
                                           kept.lastScene->scaleY != placement->scaleY ||
                                           kept.lastScene->lineWidth != placement->lineWidth);
    kept.lastScene = placement;
    if (zoomed) {
        return;
    }
    ++kept.scene;
    LabelPictureKeeping keeping{*this, kept, *placement, prepared, {}, 0};
    keeping.noteShown(visibleRect(size).adjusted(-px(8), -px(8), px(8), px(8)), parallelFor);
    keeping.keep(keeping.paintPictures(parallelFor));
    keeping.forgetUnseen();
}

QRectF BoardPainter::contourLayerBounds(const ToolpathRenderGeometry& geometry, double d,
                                        int layer) const {
    if (layer == 0) {
        return geometry.bandOutline(d).controlPointRect();
    }
    if (layer == 1) {
        return geometry.lineOutline(px(1.2)).controlPointRect();
    }
    const auto barbs =
        geometry.arrowStart ? arrowBarbs(*geometry.arrowStart, *geometry.arrowEnd) : std::nullopt;
    if (!barbs) {
        return QRectF();
    }
    const double m = px(1.4);
    return QRectF((*barbs)[0].p1(), (*barbs)[0].p2())
        .normalized()
        .united(QRectF((*barbs)[1].p1(), (*barbs)[1].p2()).normalized())
        .adjusted(-m, -m, m, m);
}

void BoardPainter::keepContourPictures(const ToolpathRenderGeometry& geometry, double d,
                                       const QTransform& device) const {
    const auto placement = placementOf(device, d, px(1.2));
    if (!placement || (geometry.pictures && geometry.pictures->placement == *placement)) {
        return;
    }
    // Painting pictures and laying them down costs more than filling the
    // layers once: they are painted when a second scene has the contour
    // where the one before had it (a scene painted anew at the same view, or
    // moved by whole pixels), not for every step of a zoom.
    if (geometry.pictures) {
        geometry.setPictures(std::nullopt);
    }
    if (geometry.lastPlacement != placement) {
        geometry.lastPlacement = placement;
        return;
    }
    ToolpathRenderGeometry::Pictures pictures;
    pictures.placement = *placement;
    // The world as the device sees it, shifted by the whole pixels of its
    // origin: a picture's pixels are those of the layer painted there.
    const QTransform shifted(placement->scaleX, 0, 0, placement->scaleY, placement->fractionX,
                             placement->fractionY);
    for (int layer = 0; layer < kContourLayers; ++layer) {
        const QRectF bounds = shifted.mapRect(contourLayerBounds(geometry, d, layer));
        if (bounds.isEmpty()) {
            continue;
        }
        // Two pixels around for the antialiasing.
        const QRect rect(QPoint(static_cast<int>(std::floor(bounds.left())) - 2,
                                static_cast<int>(std::floor(bounds.top())) - 2),
                         QPoint(static_cast<int>(std::ceil(bounds.right())) + 2,
                                static_cast<int>(std::ceil(bounds.bottom())) + 2));
        if (static_cast<double>(rect.width()) * rect.height() > kMaxContourPicturePixels) {
            return;
        }
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            return;
        }
        image.fill(Qt::transparent);
        QPainter picture(&image);
        picture.setRenderHint(QPainter::Antialiasing, true);
        picture.setTransform(QTransform(placement->scaleX, 0, 0, placement->scaleY,
                                        placement->fractionX - rect.left(),
                                        placement->fractionY - rect.top()));
        drawContourLayer(picture, geometry, d, layer);
        picture.end();
        pictures.layers[static_cast<std::size_t>(layer)] = {std::move(image), rect.topLeft()};
    }
    geometry.setPictures(std::move(pictures));
}

}  // namespace quarv
