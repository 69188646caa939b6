#include "ui/board_scene_cache.h"

#include <QPainter>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/watermark_item.h"
#include "ui/parallel_jobs.h"
#include "ui/theme.h"
#include "ui/toolpath_render_geometry.h"
#include "utils/list_follow.h"

namespace quarv {
namespace {

// A digest of the values a drawing depends on: equal digests mean, but for
// a collision of 64-bit values, that none of them changed.
class Digest {
  public:
    void add(std::uint64_t value) {
        value_ ^= value + 0x9E3779B97F4A7C15ULL + (value_ << 6) + (value_ >> 2);
    }
    void add(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    void add(bool value) { add(std::uint64_t{value ? 1U : 2U}); }
    void add(int value) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
    void add(QPointF p) {
        add(p.x());
        add(p.y());
    }
    void add(const QRectF& r) {
        add(r.topLeft());
        add(r.bottomRight());
    }
    void add(const QString& text) {
        add(static_cast<std::uint64_t>(qHash(text)));
        add(static_cast<int>(text.size()));
    }
    void add(const Path2D& path) {
        for (const PathContour& contour : path.contours()) {
            add(contour.start);
            add(contour.closed);
            for (const PathSegment& s : contour.segments) {
                add(static_cast<int>(s.kind));
                add(s.start);
                add(s.control1);
                add(s.control2);
                add(s.end);
                add(s.center);
                add(s.radius);
                add(s.startAngle);
                add(s.sweepAngle);
            }
        }
    }
    std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

// What a shape's outline is drawn from. A path's outline follows its
// geometry stamp and the values outside it, a rectangle's and a circle's
// their measures; any other shape's is small enough to be looked at whole.
void addGeometry(Digest& d, const ShapeItem& shape) {
    const ShapeType type = shape.type();
    d.add(static_cast<int>(type));
    if (type == ShapeType::path) {
        const auto* path = static_cast<const PathItem*>(&shape);
        d.add(path->geometryStamp());
        d.add(path->position);
        d.add(path->rotationDeg);
        d.add(path->scaleX);
        d.add(path->scaleY);
        d.add(path->useBezierInterpolation);
        d.add(path->limitBezierTangents);
        d.add(path->bezierTangentStabilization());
    } else if (type == ShapeType::watermark) {
        const auto* mark = static_cast<const WatermarkItem*>(&shape);
        d.add(mark->position);
        d.add(mark->rotationDeg);
        d.add(mark->widthMm);
        d.add(mark->heightMm);
        d.add(mark->opacity);
        d.add(mark->cropRectPx());
        d.add(QPointF(mark->imageSizePx.width(), mark->imageSizePx.height()));
        d.add(static_cast<std::uint64_t>(mark->image ? mark->image->cacheKey() : 0));
        d.add(static_cast<std::uint64_t>(mark->imageBytes.size()));
    } else if (type == ShapeType::rect) {
        const auto* rect = static_cast<const RectItem*>(&shape);
        d.add(rect->position);
        d.add(rect->rotationDeg);
        d.add(rect->widthMm);
        d.add(rect->heightMm);
        d.add(rect->effectiveCornerRadius());
    } else if (type == ShapeType::circle) {
        const auto* circle = static_cast<const CircleItem*>(&shape);
        d.add(circle->position);
        d.add(circle->rotationDeg);
        d.add(circle->radiusMm);
    } else {
        d.add(shape.outlinePathWorld());
    }
}

// Asks the memory for a shape's fields ahead of reading them: a walk over
// the tens of thousands of shapes of a drawing, spread over the heap, would
// otherwise wait on the memory at each shape in turn.
void prefetchShape(const ShapeItem* shape) {
    const auto* bytes = reinterpret_cast<const char*>(shape);
    for (std::size_t at = 0; at < sizeof(PathItem); at += 64) {
        __builtin_prefetch(bytes + at);
    }
}
// How many shapes on the walk asks for.
constexpr std::size_t kPrefetchAhead = 16;
// How many shapes a thread looks over, at least, when a scene is looked at.
constexpr std::size_t kShapesPerRun = 2048;

QRectF grown(const QRectF& r, double m) {
    return r.adjusted(-m, -m, m, m);
}

bool isFinite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom());
}

// How far past its bounds an outline's drawing may reach, in canvas pixels:
// a stroke at most 2.2 px wide with round caps and joins reaches 1.1 px
// past the outline and its antialiased edge a pixel more.
constexpr double kStrokeReachPx = 3;
// What a painted area is grown by when the shapes reaching it are looked
// for, in canvas pixels: room for the rounding of its edges.
constexpr double kReachSlackPx = 0.5;

// How far from its centre the G-code origin's drawing reaches, in canvas
// pixels: a ring of 18 px at most, its pen 6 px wide, and the antialiasing.
constexpr double kOriginReachPx = 23;

// Beyond this many changed areas a frame is painted whole.
constexpr std::size_t kMaxChangedAreas = 4096;
// A frame whose changed areas cover more than this share of the canvas is
// painted whole, on every thread of the pool.
constexpr double kMaxChangedShare = 0.4;
// The changed areas are painted as at most this many rectangles; more are
// joined into their bounding rectangle. Rectangles nearer each other than
// the distance (device pixels) are painted as one.
constexpr std::size_t kMaxPaintedRects = 24;
constexpr int kJoinDistance = 16;

}  // namespace

bool BoardSceneCache::sameSceneContent(const BoardPaintInput& a, const BoardPaintInput& b) {
    // The plateaus and the foam stock are edited in place: a change of
    // theirs is seen through the document's revision.
    return a.documentRevision == b.documentRevision && a.shapes == b.shapes &&
           a.selection == b.selection && a.foamPlateaus == b.foamPlateaus &&
           a.toolpaths == b.toolpaths && a.zLiftMarkers == b.zLiftMarkers && sameSettings(a, b);
}

bool BoardSceneCache::sameSettings(const BoardPaintInput& a, const BoardPaintInput& b) {
    const bool samePlateaus = a.foamPlateaus.has_value() == b.foamPlateaus.has_value() &&
                              (!a.foamPlateaus || a.foamPlateaus->size() == b.foamPlateaus->size());
    return samePlateaus && a.foamStock == b.foamStock && a.activePlateauId == b.activePlateauId &&
           a.activeOffset == b.activeOffset && a.workAreaMm == b.workAreaMm &&
           a.contourFillColor == b.contourFillColor &&
           a.showPocketDepthFill == b.showPocketDepthFill &&
           a.pocketDepthFillColor == b.pocketDepthFillColor && a.gridStepMm == b.gridStepMm &&
           a.showGrid == b.showGrid && a.selectionTolerancePx == b.selectionTolerancePx &&
           a.showSelectionZone == b.showSelectionZone && a.showShapeNames == b.showShapeNames &&
           a.showShapeDepths == b.showShapeDepths && a.gcodeOriginMm == b.gcodeOriginMm &&
           a.settingGcodeOrigin == b.settingGcodeOrigin && a.showToolpaths == b.showToolpaths &&
           a.overlay.contourTabEditMode == b.overlay.contourTabEditMode;
}

void BoardSceneCache::keepSeen(SceneSeen now) {
    spare_ = std::move(seen_);
    seen_ = std::move(now);
}

namespace {

// How a shape is drawn besides its outline, and which of its marks the
// frame shows.
struct ShapeLook {
    std::uint64_t style = 0;
    bool named = false;
    bool depth = false;
    bool tabs = false;
};

// The reach an item had in the scene before, `list`, when it looks the same
// there: found at `cursor`, the place after the last one found, or one
// place on (the scene before holds the same items at about the same places).
std::optional<QRectF> reachBefore(const std::vector<BoardSceneCache::Seen>* list,
                                  std::size_t& cursor, const void* item, std::uint64_t look) {
    if (list == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::size_t> k = placeNearNext(
        cursor, list->size(), [&](std::size_t at) { return (*list)[at].item == item; });
    if (!k) {
        return std::nullopt;
    }
    cursor = *k + 1;
    if ((*list)[*k].look == look) {
        return (*list)[*k].reach;
    }
    return std::nullopt;
}

}  // namespace

// One look at the scene of a frame: what it knows besides the shapes (the
// frame's input, the scene before, the size of a pixel in the world, how far
// past its bounds a shape's drawing reaches, which shapes show their tabs and
// which are selected), and its steps.
struct BoardSceneCache::SceneLook {
    SceneLook(const BoardPaintInput& input, const SceneSeen* before, const BoardPainter* measured,
              bool onThisThread)
        : input(input),
          before(before),
          measured(measured),
          onThisThread(onThisThread),
          painter(BoardPainter::borrowing(input)),
          px(1 / input.ppm),
          // The hit zones reach the selection tolerance past the outlines.
          strokeMargin(kStrokeReachPx * px + (input.showSelectionZone
                                                  ? std::max(0.0, input.selectionTolerancePx) * px
                                                  : 0)),
          tabsShown(input.showToolpaths && !input.toolpaths.empty() &&
                    !input.overlay.contourTabEditMode),
          selected(input.selection, [](const ShapePtr& shape) { return shape.get(); }) {
        // Tabs are drawn at the previewed shapes' tab points.
        if (tabsShown) {
            for (const auto& contour : input.toolpaths) {
                if (contour) {
                    previewed.insert(contour->shapeId);
                }
            }
        }
    }

    // The shapes of the active plateau, looked over in runs, each on a
    // thread of the pool, with the deepest pocket (as BoardPainter finds
    // it).
    void lookOverShapes(SceneSeen& seen) const;
    // The shapes of the other plateaus, into the lists of `room` first,
    // and the toolpaths.
    void lookOverPlateaus(SceneSeen& seen, std::vector<std::vector<Seen>>& room) const;
    void lookOverToolpaths(SceneSeen& seen) const;

  private:
    // What one run of the shapes found: its deepest pocket, and the shapes
    // whose reach is not that of the scene before.
    struct RunLook {
        double depthScale = 0;
        std::vector<std::pair<std::size_t, ShapeLook>> unmeasured;
    };
    void lookOverRun(SceneSeen& seen, std::size_t first, std::size_t last, RunLook& run) const;
    ShapeLook lookOf(const ShapeItem& shape, bool watermark) const;
    // The part of the world the drawing of the shape at `index` may cover,
    // marks included.
    QRectF reachOf(std::size_t index, const ShapeLook& look) const;
    // How many runs `count` shapes are looked over in.
    std::size_t runsFor(std::size_t count) const;
    // Runs look(0) .. look(runs - 1): on the pool, unless there is one.
    static void inRuns(std::size_t runs, const std::function<void(int)>& look);

    const BoardPaintInput& input;
    const SceneSeen* before;
    // A painter of the input's shapes that measured them already, if any.
    const BoardPainter* measured;
    // Whether the look stays on the caller's thread, the pool being busy.
    const bool onThisThread;
    const BoardPainter painter;
    const double px;
    const double strokeMargin;
    const bool tabsShown;
    QSet<QString> previewed;
    const KeysFewInTurn<const ShapeItem*> selected;
};

ShapeLook BoardSceneCache::SceneLook::lookOf(const ShapeItem& shape, bool watermark) const {
    const MachiningSettings& m = shape.machining;
    ShapeLook look;
    const QString name =
        input.showShapeNames && !watermark ? BoardPainter::nameLabelText(shape) : QString();
    look.named = !name.isEmpty();
    look.depth = input.showShapeDepths && !watermark && shape.isMachiningEnabled;
    look.tabs = tabsShown && !watermark && !m.contourTabsMm.empty() &&
                (m.area == CutArea::contour || m.area == CutArea::contourOutside) &&
                previewed.contains(shape.id());
    Digest style;
    if (!watermark) {
        style.add(selected.contains(&shape));
        style.add(shape.isMachiningEnabled);
        style.add(static_cast<int>(m.toolType));
        style.add(static_cast<int>(m.area));
        style.add(m.depthMm);
        style.add(look.named);
        if (look.named) {
            style.add(name);
            style.add(shape.nameLabelOffsetMm);
            style.add(shape.nameLabelTextSizeMm);
        }
        style.add(look.depth);
        if (look.depth) {
            style.add(shape.depthLabelOffsetMm);
            style.add(shape.depthLabelTextSizeMm);
        }
        style.add(look.tabs);
        if (look.tabs) {
            for (const QPointF& tab : m.contourTabsMm) {
                style.add(tab);
            }
        }
    }
    look.style = style.value();
    return look;
}

QRectF BoardSceneCache::SceneLook::reachOf(std::size_t index, const ShapeLook& look) const {
    const ShapeItem& shape = *input.shapes[index];
    const std::optional<BoardPainter::Measure> measure =
        measured ? measured->preparedMeasure(index) : std::nullopt;
    QRectF reach = grown(measure ? measure->bounds : shape.worldBounds(), strokeMargin);
    if (look.named) {
        reach |= grown(measure ? measure->nameLabel : BoardPainter::nameLabelRect(shape, input.ppm),
                       3 * px);
    }
    if (look.depth) {
        reach |= grown(
            measure ? measure->depthLabel : BoardPainter::depthLabelRect(shape, input.ppm), 3 * px);
    }
    if (look.tabs) {
        for (const QPointF& tab : shape.machining.contourTabsMm) {
            reach |= grown(QRectF(tab, tab), 10 * px);
        }
    }
    return reach;
}

void BoardSceneCache::SceneLook::lookOverShapes(SceneSeen& seen) const {
    // A look reads each shape's fields and builds nothing shared. A shape
    // whose reach is not that of the scene before is measured afterwards,
    // here.
    const std::size_t count = input.shapes.size();
    seen.shapes.resize(count);
    const std::size_t runs = runsFor(count);
    std::vector<RunLook> looks(runs, RunLook{seen.pocketDepthScale, {}});
    const auto lookOver = [&](int run) {
        const auto r = static_cast<std::size_t>(run);
        lookOverRun(seen, count * r / runs, count * (r + 1) / runs, looks[r]);
    };
    inRuns(runs, lookOver);
    for (const RunLook& run : looks) {
        seen.pocketDepthScale = std::max(seen.pocketDepthScale, run.depthScale);
        for (const auto& [i, look] : run.unmeasured) {
            seen.shapes[i].reach = reachOf(i, look);
        }
    }
    seen.finite = std::all_of(seen.shapes.begin(), seen.shapes.end(),
                              [](const Seen& item) { return isFinite(item.reach); });
}

std::size_t BoardSceneCache::SceneLook::runsFor(std::size_t count) const {
    return onThisThread ? 1 : std::clamp<std::size_t>(count / kShapesPerRun, 1, kMaxParts);
}

void BoardSceneCache::SceneLook::inRuns(std::size_t runs, const std::function<void(int)>& look) {
    if (runs == 1) {
        look(0);
    } else {
        runJobsInParallel(static_cast<int>(runs), look);
    }
}

void BoardSceneCache::SceneLook::lookOverRun(SceneSeen& seen, std::size_t first, std::size_t last,
                                             RunLook& run) const {
    const std::vector<Seen>* shapesBefore = before ? &before->shapes : nullptr;
    // The scene before holds the same shapes at about the same places.
    std::size_t cursor = first;
    for (std::size_t i = first; i < last; ++i) {
        if (i + kPrefetchAhead < last) {
            prefetchShape(input.shapes[i + kPrefetchAhead].get());
        }
        const ShapeItem& shape = *input.shapes[i];
        Digest d;
        addGeometry(d, shape);
        const bool watermark = shape.type() == ShapeType::watermark;
        const MachiningSettings& m = shape.machining;
        if (!watermark && painter.shouldDrawPocketDepthFill(shape) && std::isfinite(m.depthMm)) {
            run.depthScale = std::max(run.depthScale, std::abs(m.depthMm));
        }
        const ShapeLook look = lookOf(shape, watermark);
        d.add(look.style);
        Seen& item = seen.shapes[i];
        item = {&shape, d.value(), QRectF(), look.style};
        if (const auto reach = reachBefore(shapesBefore, cursor, &shape, d.value())) {
            item.reach = *reach;
        } else {
            run.unmeasured.emplace_back(i, look);
        }
    }
}

void BoardSceneCache::SceneLook::lookOverPlateaus(SceneSeen& seen,
                                                  std::vector<std::vector<Seen>>& room) const {
    if (!input.foamPlateaus) {
        return;
    }
    for (std::size_t i = 0; i < input.foamPlateaus->size(); ++i) {
        const PlateauPtr& plateau = (*input.foamPlateaus)[i];
        PlateauSeen p{plateau.get(), plateau->id,    plateau->offset,
                      plateau->size, plateau->stock, {}};
        if (!(input.activePlateauId && plateau->id == *input.activePlateauId)) {
            const bool sameBefore = before && i < before->plateaus.size() &&
                                    before->plateaus[i].plateau == plateau.get() &&
                                    before->plateaus[i].offset == plateau->offset;
            const std::vector<Seen>* shapesBefore =
                sameBefore ? &before->plateaus[i].shapes : nullptr;
            // In runs on the pool, as the active plateau's shapes; a shape
            // whose reach is not that of the scene before is measured
            // afterwards, here.
            const ShapeList& shapes = plateau->shapes;
            const std::size_t count = shapes.size();
            if (!room.empty()) {
                p.shapes = std::move(room.back());
                room.pop_back();
                p.shapes.clear();
            }
            p.shapes.resize(count);
            const std::size_t runs = runsFor(count);
            std::vector<std::vector<std::size_t>> unmeasured(runs);
            const auto lookOver = [&](int run) {
                const auto r = static_cast<std::size_t>(run);
                const std::size_t last = count * (r + 1) / runs;
                std::size_t at = count * r / runs;
                for (std::size_t k = at; k < last; ++k) {
                    if (k + kPrefetchAhead < last) {
                        prefetchShape(shapes[k + kPrefetchAhead].get());
                    }
                    Digest d;
                    addGeometry(d, *shapes[k]);
                    const std::optional<QRectF> reach =
                        reachBefore(shapesBefore, at, shapes[k].get(), d.value());
                    p.shapes[k] = {shapes[k].get(), d.value(), reach.value_or(QRectF())};
                    if (!reach) {
                        unmeasured[r].push_back(k);
                    }
                }
            };
            inRuns(runs, lookOver);
            // The bounds the painter measured, when it did, on the pool: a
            // plateau switched from shows tens of thousands of them faded.
            const std::vector<QRectF>* bounds =
                measured ? measured->preparedPlateauBounds(i) : nullptr;
            const QPointF shift = plateau->offset - input.activeOffset;
            for (const std::vector<std::size_t>& run : unmeasured) {
                for (const std::size_t k : run) {
                    const QRectF world = bounds ? (*bounds)[k] : shapes[k]->worldBounds();
                    p.shapes[k].reach = grown(world.translated(shift), kStrokeReachPx * px);
                }
            }
            seen.finite =
                seen.finite && std::all_of(p.shapes.begin(), p.shapes.end(),
                                           [](const Seen& item) { return isFinite(item.reach); });
        }
        seen.plateaus.push_back(std::move(p));
    }
}

void BoardSceneCache::SceneLook::lookOverToolpaths(SceneSeen& seen) const {
    if (!input.showToolpaths) {
        return;
    }
    for (std::size_t i = 0; i < input.toolpaths.size(); ++i) {
        const auto& contour = input.toolpaths[i];
        if (!contour) {
            continue;
        }
        // The band, the centre line and the direction arrow, whose barbs
        // reach 2.2 mm off the path.
        const double d = contour->toolDiameterMm > 0 ? contour->toolDiameterMm : 0.1;
        const ToolpathRenderGeometry* geometry = measured ? measured->preparedToolpath(i) : nullptr;
        const QRectF bounds =
            geometry ? geometry->bounds : ToolpathRenderGeometry::of(contour)->bounds;
        const QRectF reach = grown(bounds, std::max(d / 2, 2.2) + 8 * px);
        seen.finite = seen.finite && isFinite(reach);
        seen.toolpaths.push_back({contour.get(), 0, reach});
    }
}

BoardSceneCache::SceneSeen BoardSceneCache::seenIn(const BoardPaintInput& input,
                                                   const SceneSeen* before, SceneSeen room,
                                                   const BoardPainter* measured,
                                                   bool onThisThread) {
    // A list of tens of thousands of shapes is not asked of the memory anew
    // for each frame.
    SceneSeen seen = std::move(room);
    seen.shapes.clear();
    std::vector<std::vector<Seen>> plateauRoom;
    for (PlateauSeen& plateau : seen.plateaus) {
        plateauRoom.push_back(std::move(plateau.shapes));
    }
    seen.plateaus.clear();
    seen.toolpaths.clear();
    seen.finite = true;
    // The deepest pocket, found on the way (as BoardPainter finds it).
    seen.pocketDepthScale = 10;
    if (!(input.ppm > 0) || !std::isfinite(input.ppm)) {
        seen.finite = false;
        return seen;
    }
    const SceneLook look(input, before, measured, onThisThread);
    look.lookOverShapes(seen);
    look.lookOverPlateaus(seen, plateauRoom);
    look.lookOverToolpaths(seen);
    return seen;
}

namespace {

// Which of `values` make up one longest strictly rising run of them (not
// necessarily adjacent).
std::vector<bool> inLongestRisingRun(const std::vector<std::size_t>& values) {
    // tails[k]: the index of the smallest value ending a run of k + 1.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(values.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto slot = std::lower_bound(
            tails.begin(), tails.end(), values[i],
            [&values](std::size_t index, std::size_t value) { return values[index] < value; });
        if (slot != tails.begin()) {
            previous[i] = *(slot - 1);
        }
        if (slot == tails.end()) {
            tails.push_back(i);
        } else {
            *slot = i;
        }
    }
    std::vector<bool> in(values.size(), false);
    for (std::size_t i = tails.empty() ? values.size() : tails.back(); i < values.size();
         i = previous[i]) {
        in[i] = true;
    }
    return in;
}

// Where the drawing of the items `before` and `after` (in drawing order)
// differs, found step by step: the reach before and after of an item whose
// look or reach changed, the reach of one that came or went, and that of one
// drawn in another order among those that stayed.
template <typename Seen>
class ChangedAreas {
  public:
    ChangedAreas(const std::vector<Seen>& before, const std::vector<Seen>& after,
                 std::vector<QRectF>& areas)
        : before_(before), after_(after), areas_(areas) {}

    // The items both lists start and end with are compared in place; those
    // between are found by their identity: an item moved to another place
    // leaves the others in step, and one not found near its place is taken
    // as one that came and one that went.
    void followLists() {
        const auto [prefix, suffix] =
            equalEnds(before_.size(), after_.size(), [this](std::size_t i, std::size_t j) {
                if (before_[i].item != after_[j].item) {
                    return false;
                }
                changed(before_[i], after_[j]);
                return true;
            });
        prefix_ = prefix;
        beforeEnd_ = before_.size() - suffix;
        afterEnd_ = after_.size() - suffix;
        auto follow =
            followList([this](std::size_t i) { return before_[i].item; }, prefix_, beforeEnd_);
        from_.assign(afterEnd_ - prefix_, kNone);
        stayed_.assign(beforeEnd_ - prefix_, false);
        for (std::size_t j = prefix_; j < afterEnd_; ++j) {
            const std::optional<std::size_t> found = follow.find(after_[j].item);
            if (!found) {
                came_.push_back(j);
                continue;
            }
            from_[j - prefix_] = *found;
            stayed_[*found - prefix_] = true;
            changed(before_[*found], after_[j]);
        }
    }

    // Items that came, told apart from those that went by what they draw:
    // with `sameContent`, an item that came and one that went (a shape made
    // again by an undo) are the same item when it finds them drawn alike.
    template <typename Content>
    void matchCameToWent(Content sameContent) {
        if (came_.empty() || came_.size() > kMaxChangedAreas) {
            return;
        }
        std::unordered_multimap<std::uint64_t, std::size_t> went;
        for (std::size_t i = prefix_; i < beforeEnd_; ++i) {
            if (!stayed_[i - prefix_]) {
                if (const auto content = sameContent(before_[i])) {
                    went.emplace(*content, i);
                }
            }
        }
        for (std::size_t j : came_) {
            if (went.empty()) {
                break;
            }
            const auto content = sameContent(after_[j]);
            const auto found = content ? went.find(*content) : went.end();
            if (found == went.end()) {
                continue;
            }
            const std::size_t i = found->second;
            went.erase(found);
            from_[j - prefix_] = i;
            stayed_[i - prefix_] = true;
            if (before_[i].reach != after_[j].reach) {
                areas_.push_back(before_[i].reach);
                areas_.push_back(after_[j].reach);
            }
        }
    }

    // The items that came, went, or stayed in another order; false once the
    // areas are too many to be worth painting one by one.
    bool addOthers() {
        // The places before of the items that stayed, in their order after.
        std::vector<std::size_t> order;
        std::vector<std::size_t> at;
        for (std::size_t j = prefix_; j < afterEnd_; ++j) {
            if (from_[j - prefix_] == kNone) {
                areas_.push_back(after_[j].reach);
            } else {
                order.push_back(from_[j - prefix_]);
                at.push_back(j);
            }
            if (areas_.size() > kMaxChangedAreas) {
                return false;
            }
        }
        // The longest run of them still in their order before keeps its
        // place among the others; every other one is drawn in another order.
        const std::vector<bool> kept = inLongestRisingRun(order);
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (!kept[k]) {
                areas_.push_back(after_[at[k]].reach);
            }
        }
        for (std::size_t i = prefix_; i < beforeEnd_; ++i) {
            if (!stayed_[i - prefix_]) {
                areas_.push_back(before_[i].reach);
            }
        }
        return areas_.size() <= kMaxChangedAreas;
    }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void changed(const Seen& a, const Seen& b) {
        if (a.look != b.look || a.reach != b.reach) {
            areas_.push_back(a.reach);
            areas_.push_back(b.reach);
        }
    }

    const std::vector<Seen>& before_;
    const std::vector<Seen>& after_;
    std::vector<QRectF>& areas_;
    // The middles: from `prefix_` to `beforeEnd_` before, to `afterEnd_`
    // after.
    std::size_t prefix_ = 0;
    std::size_t beforeEnd_ = 0;
    std::size_t afterEnd_ = 0;
    // Where each item of the middle after was before (kNone for one that
    // came), whether each item of the middle before stayed, and the places
    // after of the items that came.
    std::vector<std::size_t> from_;
    std::vector<bool> stayed_;
    std::vector<std::size_t> came_;
};

// Adds to `areas` where the drawing of the items `before` and `after` (in
// drawing order) differs (see ChangedAreas), items that came matched to
// items that went by `sameContent`. False once the areas are too many to be
// worth painting one by one.
template <typename Seen, typename Content>
bool addChangedAreas(const std::vector<Seen>& before, const std::vector<Seen>& after,
                     std::vector<QRectF>& areas, Content sameContent) {
    ChangedAreas<Seen> changes(before, after, areas);
    changes.followLists();
    changes.matchCameToWent(sameContent);
    return changes.addOthers();
}

// What a shape of the active plateau draws, for telling a shape made again
// apart from the one it stands for: a path's look follows its own geometry
// stamp, so its outline is looked at; any other shape's look is its
// drawing already.
std::optional<std::uint64_t> drawnContent(const BoardSceneCache::Seen& seen) {
    const auto* shape = static_cast<const ShapeItem*>(seen.item);
    if (shape->type() != ShapeType::path) {
        return seen.look;
    }
    Digest d;
    d.add(shape->outlinePathWorld());
    d.add(seen.style);
    return d.value();
}

std::optional<std::uint64_t> noContent(const BoardSceneCache::Seen&) {
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<QRectF>> BoardSceneCache::changedAreas(const BoardPaintInput& input,
                                                                 const SceneSeen& now) const {
    if (!drawn_ || !seen_.finite || !now.finite || seen_.pocketDepthScale != now.pocketDepthScale ||
        seen_.plateaus.size() != now.plateaus.size()) {
        return std::nullopt;
    }
    std::vector<QRectF> areas;
    // The shapes of the kept scene are held by drawn_: those an undo made
    // again are still there to be looked at.
    if (!addChangedAreas(seen_.shapes, now.shapes, areas, drawnContent)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < now.plateaus.size(); ++i) {
        const PlateauSeen& a = seen_.plateaus[i];
        const PlateauSeen& b = now.plateaus[i];
        if (a.plateau != b.plateau || a.id != b.id || a.offset != b.offset || a.size != b.size ||
            a.stock != b.stock || !addChangedAreas(a.shapes, b.shapes, areas, noContent)) {
            return std::nullopt;
        }
    }
    if (!addChangedAreas(seen_.toolpaths, now.toolpaths, areas, noContent)) {
        return std::nullopt;
    }
    if (drawn_->zLiftMarkers != input.zLiftMarkers) {
        const double m = 6 / input.ppm;
        for (const auto* markers : {&drawn_->zLiftMarkers, &input.zLiftMarkers}) {
            for (const ToolpathZLiftMarker& marker : *markers) {
                areas.push_back(grown(QRectF(marker.positionMm, marker.positionMm), m));
            }
        }
        if (areas.size() > kMaxChangedAreas) {
            return std::nullopt;
        }
    }
    return areas;
}

std::vector<QRect> BoardSceneCache::deviceRects(const BoardPaintInput& input,
                                                const std::vector<QRectF>& areas) const {
    const qreal ratio = devicePixelRatio_;
    const QRect canvas = image_.rect();
    std::vector<QRect> rects;
    for (const QRectF& area : areas) {
        const QRectF onCanvas(area.topLeft() * input.ppm + input.pan, area.size() * input.ppm);
        const QRectF device(onCanvas.topLeft() * ratio, onCanvas.size() * ratio);
        // Beyond the canvas's pixels, nothing to paint.
        if (!device.intersects(QRectF(canvas))) {
            continue;
        }
        QRect rect =
            device.intersected(QRectF(canvas)).toAlignedRect().adjusted(-1, -1, 1, 1) & canvas;
        for (bool joined = true; joined;) {
            joined = false;
            for (auto it = rects.begin(); it != rects.end(); ++it) {
                if (it->adjusted(-kJoinDistance, -kJoinDistance, kJoinDistance, kJoinDistance)
                        .intersects(rect)) {
                    rect |= *it;
                    rects.erase(it);
                    joined = true;
                    break;
                }
            }
        }
        rects.push_back(rect);
    }
    if (rects.size() > kMaxPaintedRects) {
        QRect all;
        for (const QRect& rect : rects) {
            all |= rect;
        }
        rects = {all};
    }
    return rects;
}

std::vector<std::size_t> BoardSceneCache::shapesReaching(const BoardPaintInput& input,
                                                         const std::vector<QRect>& rects,
                                                         const SceneSeen& now) const {
    const qreal ratio = devicePixelRatio_;
    const double margin = kReachSlackPx / input.ppm;
    std::vector<QRectF> parts;
    QRectF all;
    for (const QRect& rect : rects) {
        const QRectF world((QPointF(rect.topLeft()) / ratio - input.pan) / input.ppm,
                           QSizeF(rect.size()) / ratio / input.ppm);
        parts.push_back(grown(world, margin));
        all |= parts.back();
    }
    std::vector<std::size_t> reaching;
    for (std::size_t i = 0; i < now.shapes.size(); ++i) {
        const QRectF& reach = now.shapes[i].reach;
        if (reach.intersects(all) &&
            std::any_of(parts.begin(), parts.end(),
                        [&reach](const QRectF& part) { return reach.intersects(part); })) {
            reaching.push_back(i);
        }
    }
    return reaching;
}

bool BoardSceneCache::repaintAreas(const BoardPaintInput& input, const std::vector<QRectF>& areas,
                                   const SceneSeen& now) {
    const qreal ratio = devicePixelRatio_;
    // Areas are painted at a whole ratio only, where device pixels are whole
    // canvas pixels.
    if (ratio != std::round(ratio) || ratio < 1 || image_.isNull()) {
        return false;
    }
    const QRect canvas = image_.rect();
    const std::optional<std::size_t> lifted = liftedCount(input);
    const bool underKept = lifted && underKeptFor(now, *lifted);
    if (!underKept) {
        dropUnder();
    }
    const std::vector<QRect> rects = deviceRects(input, areas);
    if (rects.empty()) {
        return true;
    }
    if (underKept) {
        // The scene under the shapes is copied, not painted: any share of
        // the canvas is worth it.
        const int bytesPerPixel = image_.depth() / 8;
        uchar* const pixels = image_.bits();
        const qsizetype stride = image_.bytesPerLine();
        for (const QRect& rect : rects) {
            const auto bytes = static_cast<std::size_t>(rect.width()) * bytesPerPixel;
            for (int row = rect.top(); row <= rect.bottom(); ++row) {
                std::memcpy(pixels + row * stride + rect.left() * bytesPerPixel,
                            under_.constScanLine(row) + rect.left() * bytesPerPixel, bytes);
            }
        }
        paintLifted(input, rects, *lifted, now.pocketDepthScale);
        return true;
    }
    double painted = 0;
    for (const QRect& rect : rects) {
        painted += static_cast<double>(rect.width()) * rect.height();
    }
    if (painted > kMaxChangedShare * canvas.width() * canvas.height()) {
        return false;
    }
    if (lifted) {
        paintRectsKeepingUnder(input, rects, now, *lifted);
    } else {
        paintRects(input, rects, now);
    }
    return true;
}

void BoardSceneCache::paintRects(const BoardPaintInput& input, const std::vector<QRect>& rects,
                                 const SceneSeen& now) {
    // Labels are drawn as they are, not from kept pictures: the pictures
    // follow the scenes painted whole.
    paintRectsWith(BoardPainter::borrowing(input).onlyShapes(shapesReaching(input, rects, now),
                                                             now.pocketDepthScale),
                   image_, rects);
}

void BoardSceneCache::paintRectsWith(BoardPainter given, QImage& target,
                                     const std::vector<QRect>& rects) {
    const qreal ratio = devicePixelRatio_;
    // The rectangles are painted here, one after the other.
    BoardPainter painter = given.onCallingThread();
    painter.prepareScene(QSizeF(size_), runJobsInParallel, ratio, QPointF(), nullptr, toolpaths_);
    keepToolpaths(painter);
    QPainter p(&target);
    for (const QRect& rect : rects) {
        const QRectF part(QPointF(rect.topLeft()) / ratio, QSizeF(rect.size()) / ratio);
        p.save();
        p.setClipRect(part);
        painter.forPart(part).paintScene(p, QSizeF(size_));
        p.restore();
    }
}

std::optional<std::size_t> BoardSceneCache::liftedCount(const BoardPaintInput& input) {
    const std::size_t count = input.selection.size();
    if (count == 0 || count > kMaxLiftedShapes || count > input.shapes.size() ||
        input.showShapeNames || input.showShapeDepths || input.showSelectionZone ||
        (input.showToolpaths && !input.toolpaths.empty())) {
        return std::nullopt;
    }
    const auto top = input.shapes.end() - static_cast<std::ptrdiff_t>(count);
    const bool onTop = std::all_of(top, input.shapes.end(), [&input](const ShapePtr& shape) {
        return shape->type() != ShapeType::watermark &&
               std::find(input.selection.begin(), input.selection.end(), shape) !=
                   input.selection.end();
    });
    return onTop ? std::optional<std::size_t>(count) : std::nullopt;
}

bool BoardSceneCache::underKeptFor(const SceneSeen& now, std::size_t lifted) const {
    const std::size_t count = now.shapes.size();
    if (underTop_.size() != lifted || seen_.shapes.size() != count || lifted > count ||
        seen_.pocketDepthScale != now.pocketDepthScale || !seen_.finite || !now.finite) {
        return false;
    }
    const auto same = [](const Seen& a, const Seen& b) {
        return a.item == b.item && a.look == b.look && a.reach == b.reach;
    };
    const auto sameList = [&same](const std::vector<Seen>& a, const std::vector<Seen>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
    };
    const std::size_t under = count - lifted;
    for (std::size_t i = 0; i < lifted; ++i) {
        if (now.shapes[under + i].item != underTop_[i]) {
            return false;
        }
    }
    if (!std::equal(now.shapes.begin(), now.shapes.begin() + static_cast<std::ptrdiff_t>(under),
                    seen_.shapes.begin(), same) ||
        !sameList(now.toolpaths, seen_.toolpaths) || now.plateaus.size() != seen_.plateaus.size()) {
        return false;
    }
    for (std::size_t i = 0; i < now.plateaus.size(); ++i) {
        const PlateauSeen& a = now.plateaus[i];
        const PlateauSeen& b = seen_.plateaus[i];
        if (a.plateau != b.plateau || a.id != b.id || a.offset != b.offset || a.size != b.size ||
            a.stock != b.stock || !sameList(a.shapes, b.shapes)) {
            return false;
        }
    }
    return true;
}

void BoardSceneCache::paintRectsKeepingUnder(const BoardPaintInput& input,
                                             const std::vector<QRect>& rects, const SceneSeen& now,
                                             std::size_t lifted) {
    const std::size_t under = now.shapes.size() - lifted;
    const auto underPainter = [&](const std::vector<QRect>& over) {
        std::vector<std::size_t> reaching = shapesReaching(input, over, now);
        reaching.erase(std::lower_bound(reaching.begin(), reaching.end(), under), reaching.end());
        return BoardPainter::borrowing(input)
            .onlyShapes(std::move(reaching), now.pocketDepthScale)
            .withLayers(BoardPainter::SceneLayers::throughShapes);
    };
    paintRectsWith(underPainter(rects), image_, rects);
    // Past the rectangles the kept image is the scene under the shapes but
    // where the shapes on top and the G-code origin are drawn.
    std::vector<QRectF> over;
    for (std::size_t i = under; i < now.shapes.size(); ++i) {
        over.push_back(now.shapes[i].reach);
    }
    const double origin = kOriginReachPx / input.ppm;
    over.push_back(grown(QRectF(input.gcodeOriginMm, input.gcodeOriginMm), origin));
    std::vector<QRect> left;
    for (const QRect& rect : deviceRects(input, over)) {
        if (std::none_of(rects.begin(), rects.end(),
                         [&rect](const QRect& painted) { return painted.contains(rect); })) {
            left.push_back(rect);
        }
    }
    underTop_.clear();
    if (copyImageUnder()) {
        if (!left.empty()) {
            paintRectsWith(underPainter(left), under_, left);
        }
        for (std::size_t i = under; i < now.shapes.size(); ++i) {
            underTop_.push_back(now.shapes[i].item);
        }
    }
    paintLifted(input, rects, lifted, now.pocketDepthScale);
}

void BoardSceneCache::paintLifted(const BoardPaintInput& input, const std::vector<QRect>& rects,
                                  std::size_t lifted, double pocketDepthScale) {
    std::vector<std::size_t> top(lifted);
    std::iota(top.begin(), top.end(), input.shapes.size() - lifted);
    paintRectsWith(BoardPainter::borrowing(input)
                       .onlyShapes(std::move(top), pocketDepthScale)
                       .withLayers(BoardPainter::SceneLayers::fromShapes),
                   image_, rects);
}

void BoardSceneCache::keepToolpaths(const BoardPainter& painter) {
    if (auto found = painter.foundToolpaths()) {
        toolpaths_ = std::move(found);
    }
}

void BoardSceneCache::dropUnder() {
    underTop_.clear();
}

bool BoardSceneCache::copyImageUnder() {
    // A click that selects a shape keeps the scene under it. A new image of
    // the canvas's size there would be handed its memory by the system page
    // by page as the copy writes it, which costs the click more than all of
    // its painting: the memory of the scene under the shapes before is
    // written over instead.
    if (image_.isNull()) {
        return false;
    }
    if (under_.size() != image_.size() || under_.format() != image_.format() ||
        under_.bytesPerLine() != image_.bytesPerLine()) {
        under_ = QImage(image_.size(), image_.format());
        if (under_.isNull()) {
            return false;
        }
    }
    under_.setDevicePixelRatio(image_.devicePixelRatio());
    std::memcpy(under_.bits(), image_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
    return true;
}

bool BoardSceneCache::scrollKeptScene(const BoardPaintInput& input) {
    const qreal ratio = devicePixelRatio_;
    if (drawn_->ppm != input.ppm || ratio != std::round(ratio) || ratio < 1 || image_.isNull() ||
        !seen_.finite) {
        return false;
    }
    // The scene's pixels move with the view by whole device pixels, as the
    // kept pictures of the contours and labels do; a shift off them by a
    // ten-millionth of a pixel or less is rounded away.
    const QPointF shift = (input.pan - drawn_->pan) * ratio;
    const double dxf = std::round(shift.x());
    const double dyf = std::round(shift.y());
    const QRect canvas = image_.rect();
    if (std::abs(shift.x() - dxf) > 1e-7 || std::abs(shift.y() - dyf) > 1e-7 ||
        std::abs(dxf) >= canvas.width() || std::abs(dyf) >= canvas.height()) {
        return false;
    }
    const int dx = static_cast<int>(dxf);
    const int dy = static_cast<int>(dyf);
    const int w = canvas.width();
    const int h = canvas.height();
    // A glyph that crosses the canvas's left or top edge is not drawn
    // there as it is drawn inside the canvas: a band of a glyph's size
    // along an edge the view moved across is painted anew with the strips.
    const int band = edgeBand(input);
    std::vector<QRect> painted;
    if (dx != 0) {
        painted.emplace_back(dx > 0 ? 0 : w + dx, 0, std::abs(dx), h);
        painted.emplace_back(0, 0, band, h);
    }
    if (dy != 0) {
        painted.emplace_back(0, dy > 0 ? 0 : h + dy, w, std::abs(dy));
        painted.emplace_back(0, 0, w, band);
    }
    double area = 0;
    for (const QRect& rect : painted) {
        area += static_cast<double>(rect.width()) * rect.height();
    }
    if (area > kMaxChangedShare * w * h) {
        return false;
    }
    // Rows are moved in the order that reads each before it is written.
    const int bytesPerPixel = image_.depth() / 8;
    const qsizetype stride = image_.bytesPerLine();
    const auto rowBytes = static_cast<std::size_t>(w - std::abs(dx)) * bytesPerPixel;
    uchar* const pixels = image_.bits();
    const auto moveRow = [&](int row) {
        std::memmove(pixels + (row + dy) * stride + std::max(0, dx) * bytesPerPixel,
                     pixels + row * stride + std::max(0, -dx) * bytesPerPixel, rowBytes);
    };
    if (dy > 0) {
        for (int row = h - 1 - dy; row >= 0; --row) {
            moveRow(row);
        }
    } else {
        for (int row = -dy; row < h; ++row) {
            moveRow(row);
        }
    }
    dropUnder();
    paintRects(input, painted, seen_);
    return true;
}

int BoardSceneCache::edgeBand(const BoardPaintInput& input) const {
    double textMm = 0;
    if (input.showShapeNames || input.showShapeDepths) {
        for (const ShapePtr& shape : input.shapes) {
            textMm = std::max({textMm, input.showShapeNames ? shape->nameLabelTextSizeMm : 0.0,
                               input.showShapeDepths ? shape->depthLabelTextSizeMm : 0.0});
        }
    }
    // A label's text is 2 to 40 mm high; two pixels more for the
    // antialiasing.
    if (textMm > 0) {
        textMm = std::clamp(textMm, 2.0, 40.0);
    }
    return static_cast<int>(std::ceil(textMm * input.ppm * devicePixelRatio_)) + 2;
}

void BoardSceneCache::keep(const BoardPaintInput& input) {
    drawn_ = input;
    drawn_->overlay = CanvasOverlay{};
    drawn_->overlay.contourTabEditMode = input.overlay.contourTabEditMode;
}

bool BoardSceneCache::sameView(const BoardPaintInput& a, const BoardPaintInput& b) {
    // Exact comparisons: a view moved by a fraction of a pixel draws other
    // pixels.
    return a.ppm == b.ppm && a.pan.x() == b.pan.x() && a.pan.y() == b.pan.y();
}

void BoardSceneCache::clear() {
    dropUnder();
    under_ = QImage();
    image_ = QImage();
    drawn_.reset();
    seen_ = SceneSeen{};
    spare_ = SceneSeen{};
    plateauScenes_.clear();
}

void BoardSceneCache::switchPlateauScenes(const BoardPaintInput& input) {
    dropUnder();
    PlateauScene shown{std::move(image_), std::move(drawn_), std::move(seen_), size_,
                       devicePixelRatio_};
    image_ = QImage();
    drawn_.reset();
    seen_ = SceneSeen{};
    const auto kept =
        std::find_if(plateauScenes_.begin(), plateauScenes_.end(), [&](const PlateauScene& scene) {
            return scene.drawn->activePlateauId == input.activePlateauId;
        });
    if (kept != plateauScenes_.end()) {
        image_ = std::move(kept->image);
        drawn_ = std::move(kept->drawn);
        seen_ = std::move(kept->seen);
        size_ = kept->size;
        devicePixelRatio_ = kept->devicePixelRatio;
        plateauScenes_.erase(kept);
        // A switch away and back moves the pan by the difference of the
        // plateaus' offsets and back, which may leave it off by the rounding
        // of a few sums: far less than the smallest step of the painter's
        // coordinates, so the kept pixels are those of the pan now.
        constexpr double kSamePanPx = 1e-6;
        if (drawn_->ppm == input.ppm && std::abs(drawn_->pan.x() - input.pan.x()) < kSamePanPx &&
            std::abs(drawn_->pan.y() - input.pan.y()) < kSamePanPx) {
            drawn_->pan = input.pan;
        }
    }
    if (shown.drawn && shown.drawn->activePlateauId && !shown.image.isNull()) {
        plateauScenes_.insert(plateauScenes_.begin(), std::move(shown));
        if (plateauScenes_.size() > kMaxPlateauScenes) {
            plateauScenes_.pop_back();
        }
    }
}

void BoardSceneCache::render(const BoardPaintInput& input, const QSize& size,
                             qreal devicePixelRatio) {
    const QSize device(static_cast<int>(std::ceil(size.width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(size.height() * devicePixelRatio)));
    if (image_.size() != device) {
        image_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    }
    image_.setDevicePixelRatio(devicePixelRatio);
    dropUnder();
    BoardPainter painter = BoardPainter::borrowing(input);
    const int parts = partCount(size, devicePixelRatio);
    const std::optional<std::size_t> lifted = liftedCount(input);
    // What the scene shows of each shape does not depend on the pan: a
    // scene of the same content at the same zoom shows what the kept one
    // showed.
    const bool sameSeen = drawn_ && drawn_->ppm == input.ppm && sameSceneContent(*drawn_, input);
    bool looked = sameSeen;
    if (parts == 1 || image_.isNull()) {
        QPainter p(&image_);
        painter.paintScene(p, QSizeF(size));
        p.end();
    } else if (lifted) {
        // The scene under the shapes on top is painted and kept, then they
        // and the layers over them are painted on it.
        const std::size_t under = input.shapes.size() - *lifted;
        std::vector<std::size_t> below(under);
        std::vector<std::size_t> top(*lifted);
        std::iota(below.begin(), below.end(), 0);
        std::iota(top.begin(), top.end(), under);
        const double scale = painter.pocketDepthScaleMm();
        BoardPainter underPainter = painter.onlyShapes(std::move(below), scale)
                                        .withLayers(BoardPainter::SceneLayers::throughShapes);
        underPainter.prepareScene(QSizeF(size), runJobsInParallel, devicePixelRatio, QPointF(),
                                  &labels_);
        // The scene is looked over on this thread while the pool paints what
        // lies under the shapes on top.
        std::optional<SceneSeen> seen;
        const bool whole =
            paintInParts(underPainter, QSizeF(size), image_, QPointF(0, 0), parts, [&] {
                if (!sameSeen) {
                    seen = seenIn(input, nullptr, std::move(spare_), nullptr, true);
                }
            });
        if (seen) {
            keepSeen(std::move(*seen));
            looked = true;
        }
        BoardPainter topPainter = painter.onlyShapes(std::move(top), scale)
                                      .withLayers(BoardPainter::SceneLayers::fromShapes);
        topPainter.prepareScene(QSizeF(size), runJobsInParallel, devicePixelRatio, QPointF());
        if (whole && copyImageUnder()) {
            for (std::size_t i = under; i < input.shapes.size(); ++i) {
                underTop_.push_back(input.shapes[i].get());
            }
        }
        QPainter p(&image_);
        topPainter.paintScene(p, QSizeF(size));
    } else {
        painter.prepareScene(QSizeF(size), runJobsInParallel, devicePixelRatio, QPointF(), &labels_,
                             toolpaths_);
        keepToolpaths(painter);
        // The scene is looked over on this thread while the pool paints it,
        // from what the painter measured.
        std::optional<SceneSeen> seen;
        paintInParts(painter, QSizeF(size), image_, QPointF(0, 0), parts, [&] {
            if (!sameSeen) {
                seen = seenIn(input, nullptr, std::move(spare_), &painter, true);
            }
        });
        if (seen) {
            keepSeen(std::move(*seen));
            looked = true;
        }
    }
    keep(input);
    if (!looked) {
        keepSeen(seenIn(input, nullptr, std::move(spare_)));
    }
    size_ = size;
    devicePixelRatio_ = devicePixelRatio;
}

int BoardSceneCache::partCount(const QSize& size, qreal devicePixelRatio) {
    // The kept scene is painted in parts only at a whole ratio.
    if (devicePixelRatio != std::round(devicePixelRatio) || devicePixelRatio < 1) {
        return 1;
    }
    return partCountForRows(size.height());
}

int BoardSceneCache::partCountForRows(int rows) {
    const int parts = std::clamp(QThreadPool::globalInstance()->maxThreadCount(), 1, kMaxParts);
    return std::clamp(rows / kMinPartRows, 1, parts);
}

bool BoardSceneCache::paintInParts(const BoardPainter& painter, const QSizeF& size, QImage& target,
                                   QPointF origin, int parts,
                                   const std::function<void()>& meanwhile) {
    const qreal ratio = target.devicePixelRatio();
    const int rows = target.height();
    const int margin = static_cast<int>(std::ceil(kPartMargin * ratio));
    // The target's pixels are taken for writing once, here: the threads
    // then write their own rows.
    uchar* const pixels = target.bits();
    const qsizetype stride = target.bytesPerLine();
    std::atomic<bool> complete{true};
    // Each part is painted by its own thread into its own image that ends a
    // margin of rows below the part: what the edge of an image does to the
    // strokes crossing it stays in the margin. At a whole ratio the image
    // starts a margin of rows above the part, moved by whole device pixels
    // from the target, so that its strokes fall on the pixels of a
    // whole-target paint but for rounding; at any other ratio it starts at
    // the target's top, so every stroke has the coordinates of a
    // whole-target paint. A part's painter skips the shapes and toolpaths
    // that cannot reach its rows.
    const bool wholeRatio = ratio == std::round(ratio);
    auto paintPart = [&](int part) {
        const int top = rows * part / parts;
        const int bottom = rows * (part + 1) / parts;
        const int first = wholeRatio ? std::max(0, top - margin) : 0;
        QImage image(target.width(), std::min(rows, bottom + margin) - first, target.format());
        if (image.isNull()) {
            complete = false;  // out of memory: the rows keep what they held
            return;
        }
        image.setDevicePixelRatio(ratio);
        {
            QPainter p(&image);
            p.translate(QPointF(0, -first / ratio) - origin);
            const QRectF rowsOnCanvas(origin.x(), origin.y() + top / ratio, target.width() / ratio,
                                      (bottom - top) / ratio);
            painter.forPart(rowsOnCanvas).paintScene(p, size);
        }
        const auto rowBytes = static_cast<std::size_t>(std::min(stride, image.bytesPerLine()));
        for (int row = top; row < bottom; ++row) {
            std::memcpy(pixels + row * stride, image.constScanLine(row - first), rowBytes);
        }
    };
    // On the application's shared pool: a fill painted from one of its
    // threads is not split further across the pool, which spares each of the
    // board's many small fills the hand-over to other threads.
    if (meanwhile) {
        runJobsInParallelAlongside(parts, paintPart, meanwhile);
    } else {
        runJobsInParallel(parts, paintPart);
    }
    return complete;
}

QImage BoardSceneCache::paintArea(const BoardPaintInput& input, const QSizeF& size, QPointF origin,
                                  double scale, const QSize& imagePx) {
    if (!(scale > 0) || !std::isfinite(scale) || imagePx.isEmpty()) {
        return QImage();
    }
    // Opaque: the scene fills its background.
    QImage image(imagePx, QImage::Format_RGB32);
    if (image.isNull()) {
        return QImage();
    }
    image.setDevicePixelRatio(scale);
    BoardPainter painter = BoardPainter::borrowing(input);
    painter.prepareScene(size, runJobsInParallel, scale, origin);
    if (!paintInParts(painter, size, image, origin, partCountForRows(imagePx.height()))) {
        return QImage();
    }
    return image;
}

bool BoardSceneCache::paint(QPainter& painter, const BoardPaintInput& input, const QSize& size,
                            qreal devicePixelRatio, Quality quality) {
    if (drawn_ && drawn_->activePlateauId != input.activePlateauId) {
        switchPlateauScenes(input);
    }
    const bool sameCanvas =
        drawn_ && size_ == size && devicePixelRatio_ == devicePixelRatio && !image_.isNull();
    const bool sameContent = sameCanvas && sameSceneContent(*drawn_, input);
    bool exact = true;
    if (sameContent && sameView(*drawn_, input)) {
        painter.drawImage(QPointF(0, 0), image_);
    } else if (sameContent && quality == Quality::viewMayLag && drawn_->ppm > 0 &&
               std::isfinite(drawn_->ppm) && input.ppm > 0 && std::isfinite(input.ppm)) {
        // The kept scene moved from its view to the new one: screen points
        // map through the world, old pan and scale out, new ones in.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)),
                         QColor::fromRgba(theme::kPageBackground));
        painter.save();
        painter.translate(input.pan);
        painter.scale(input.ppm / drawn_->ppm, input.ppm / drawn_->ppm);
        painter.translate(-drawn_->pan);
        painter.drawImage(QPointF(0, 0), image_);
        painter.restore();
        exact = false;
    } else {
        // At the same view and settings, only the areas where the drawing
        // changed are painted anew.
        bool repainted = false;
        if (sameContent && scrollKeptScene(input)) {
            // What the scene shows of each shape is as it was: only the
            // view moved.
            drawn_->pan = input.pan;
            repainted = true;
        } else if (sameCanvas && sameView(*drawn_, input) && sameSettings(*drawn_, input)) {
            SceneSeen now = seenIn(input, &seen_, std::move(spare_));
            const auto areas = changedAreas(input, now);
            if (areas && repaintAreas(input, *areas, now)) {
                keep(input);
                keepSeen(std::move(now));
                repainted = true;
            } else {
                spare_ = std::move(now);
            }
        }
        if (!repainted) {
            render(input, size, devicePixelRatio);
        }
        painter.drawImage(QPointF(0, 0), image_);
    }
    BoardPainter::borrowing(input).paintOverlay(painter, QSizeF(size));
    return exact;
}

}  // namespace quarv
