// The execution order of the shapes and the live toolpath preview.
#include <QSet>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cam/gcode_export_plan.h"
#include "document/shape_json.h"
#include "page/editor_page.h"

namespace quarv {
namespace {

bool isExecutionShape(const ShapePtr& shape) {
    return shape->type() != ShapeType::watermark;
}

}  // namespace

ShapeList EditorPage::orderedShapesForExecution() const {
    return orderShapesForExecution(controller_.shapes(),
                                   controller_.document.executionOrderShapeIds);
}

void EditorPage::noteOrderBasis() {
    OrderBasis& basis = orderBasis_;
    basis.activePlateauId = controller_.view.activePlateauId;
    basis.orderIds = controller_.document.executionOrderShapeIds;
    basis.shapes.clear();
    basis.shapes.reserve(basis.orderIds.size());
    basis.uniqueIds = true;
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(basis.orderIds.size()));
    const PlateauPtr active = controller_.activePlateau();
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        for (const ShapePtr& shape : plateau->shapes) {
            if (!isExecutionShape(shape)) {
                continue;
            }
            const qsizetype before = ids.size();
            ids.insert(shape->id());
            basis.uniqueIds = basis.uniqueIds && ids.size() != before;
            basis.shapes[shape.get()] = {shape->id(), plateau == active};
        }
    }
}

bool EditorPage::orderBasisHolds() const {
    const OrderBasis& basis = orderBasis_;
    // With an id listed twice the order depends on the places in the lists,
    // which the basis does not hold.
    if (!basis.uniqueIds || basis.activePlateauId != controller_.view.activePlateauId ||
        basis.orderIds != controller_.document.executionOrderShapeIds) {
        return false;
    }
    const PlateauPtr active = controller_.activePlateau();
    std::size_t held = 0;
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        for (const ShapePtr& shape : plateau->shapes) {
            if (!isExecutionShape(shape)) {
                continue;
            }
            const auto found = basis.shapes.find(shape.get());
            if (found == basis.shapes.end() || found->second.id != shape->id() ||
                found->second.active != (plateau == active)) {
                return false;
            }
            ++held;
        }
    }
    return held == basis.shapes.size();
}

bool EditorPage::followOrderBasis() {
    OrderBasis& basis = orderBasis_;
    if (!basis.uniqueIds || basis.activePlateauId != controller_.view.activePlateauId) {
        return false;
    }
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    const bool sameOrder = basis.orderIds == order;
    // One walk over the shapes: those the basis holds as they are are
    // marked; the others go with their place.
    const std::uint64_t walk = ++basis.walks;
    std::size_t held = 0;
    std::vector<std::pair<ShapePtr, bool>> unknown;
    const PlateauPtr active = controller_.activePlateau();
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        for (const ShapePtr& shape : plateau->shapes) {
            if (!isExecutionShape(shape)) {
                continue;
            }
            const auto found = basis.shapes.find(shape.get());
            if (found != basis.shapes.end() && found->second.walk != walk &&
                found->second.id == shape->id() && found->second.active == (plateau == active)) {
                found->second.walk = walk;
                ++held;
                continue;
            }
            unknown.emplace_back(shape, plateau == active);
        }
    }
    if (sameOrder && unknown.empty() && held == basis.shapes.size()) {
        return true;
    }
    // The shapes gone, by id: a new shape must take the id and the place of
    // one of them.
    QHash<QString, std::pair<const ShapeItem*, bool>> gone;
    for (const auto& [shape, kept] : basis.shapes) {
        if (kept.walk != walk) {
            gone.insert(kept.id, {shape, kept.active});
        }
    }
    // A new shape of another id is one an undo brought back: the order
    // read with it lists its id already.
    std::unordered_map<const ShapeItem*, ShapePtr> replaced;
    struct Added {
        ShapePtr shape;
        bool active = false;
        bool listed = false;
    };
    QHash<QString, Added> added;
    for (const auto& [shape, onActive] : unknown) {
        const auto found = gone.find(shape->id());
        if (found == gone.end() && !sameOrder && !added.contains(shape->id())) {
            added.insert(shape->id(), {shape, onActive});
            continue;
        }
        if (found == gone.end() || found.value().second != onActive) {
            return false;
        }
        replaced.emplace(found.value().first, shape);
        gone.erase(found);
    }
    // What is left of `gone` was removed: its ids leave the order.
    std::unordered_set<const ShapeItem*> removed;
    for (const auto& [shape, onActive] : std::as_const(gone)) {
        removed.insert(shape);
    }
    const auto isGone = [&gone](const QString& id) { return gone.contains(id); };
    if (!sameOrder) {
        // An order that changed otherwise than by losing the ids of the
        // shapes gone (as a redo reads it) is made again.
        // An order that gained the ids of the shapes added, once each, is
        // followed as well.
        std::vector<QString> expected = basis.orderIds;
        std::erase_if(expected, isGone);
        std::size_t next = 0;
        for (const QString& id : order) {
            if (next < expected.size() && expected[next] == id) {
                ++next;
                continue;
            }
            const auto found = added.find(id);
            if (found == added.end() || found->listed) {
                return false;
            }
            found->listed = true;
        }
        if (next != expected.size() ||
            std::any_of(added.cbegin(), added.cend(), [](const Added& a) { return !a.listed; })) {
            return false;
        }
    } else if (!gone.isEmpty()) {
        std::erase_if(order, isGone);
    }
    ShapeList kept;
    kept.reserve(executionOrder_.size());
    for (const ShapePtr& shape : executionOrder_) {
        if (const auto swap = replaced.find(shape.get()); swap != replaced.end()) {
            kept.push_back(swap->second);
        } else if (!removed.contains(shape.get())) {
            kept.push_back(shape);
        }
    }
    if (!added.isEmpty()) {
        // The added shapes of the active plateau take their places by the
        // order, which lists every shape of the kept order in turn.
        ShapeList merged;
        merged.reserve(kept.size() + static_cast<std::size_t>(added.size()));
        std::size_t next = 0;
        for (const QString& id : order) {
            if (next < kept.size() && kept[next]->id() == id) {
                merged.push_back(kept[next++]);
            } else if (const auto found = added.constFind(id);
                       found != added.cend() && found->active) {
                merged.push_back(found->shape);
            }
        }
        if (next != kept.size()) {
            return false;
        }
        kept = std::move(merged);
    }
    executionOrder_ = std::move(kept);
    for (const ShapeItem* shape : removed) {
        basis.shapes.erase(shape);
    }
    for (const auto& [before, after] : replaced) {
        basis.shapes.erase(before);
    }
    for (const auto& [shape, onActive] : unknown) {
        basis.shapes[shape.get()] = {shape->id(), onActive};
    }
    basis.orderIds = order;
    return true;
}

void EditorPage::keepExecutionOrder() {
    tilesCheckedAt_ = 0;
    // The order and its sync stand while the shapes, their ids and the
    // order's ids do: a selection or a move leaves them, a removal takes
    // its shapes out.
    if (followOrderBasis()) {
        return;
    }
    if (!orderSyncedByReader_) {
        syncExecutionOrderWithShapes();
    }
    executionOrder_ = orderedShapesForExecution();
    noteOrderBasis();
}

EditorPage::ListsStamp EditorPage::listsStamp() const {
    ListsStamp stamp;
    stamp.activePlateauId = controller_.view.activePlateauId;
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        stamp.lists.emplace_back(plateau->shapes.data(), plateau->shapes.size());
    }
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    stamp.order = {order.data(), order.size()};
    return stamp;
}

bool EditorPage::orderStillHeld() const {
    return orderHeldAt_ == controller_.notificationCount() && orderHeldStamp_ == listsStamp();
}

const ShapeList& EditorPage::currentExecutionOrder(ShapeList& made) const {
    if (orderKept_ || orderStillHeld() || orderBasisHolds()) {
        return executionOrder_;
    }
    made = orderedShapesForExecution();
    return made;
}

ExecutionTileList EditorPage::currentExecutionTiles() {
    ShapeList made;
    const ShapeList& order = currentExecutionOrder(made);
    const bool keptOrder = &order == &executionOrder_;
    if (keptOrder && tiles_ && tilesCheckedAt_ == controller_.notificationCount() &&
        (orderKept_ || orderStillHeld())) {
        return tiles_;
    }
    // After a check at the notification before, an edit naming a few
    // shapes changes their tiles alone: while those hold, the tiles stand.
    constexpr std::size_t kLookedForAlone = 8;
    std::uint64_t checked = tilesCheckedAt_;
    const ShapeList* edited =
        keptOrder && tiles_ && checked != 0 ? controller_.editedSince(checked) : nullptr;
    const auto holdsItsTile = [this](const ShapePtr& shape) {
        const auto at = std::find_if(
            tileSources_.begin(), tileSources_.end(),
            [&shape](const ExecutionTileSource& source) { return source.shape == shape.get(); });
        return at == tileSources_.end() || at->holds(*shape);
    };
    if (edited != nullptr && edited->size() <= kLookedForAlone &&
        tileSources_.size() == order.size() &&
        std::all_of(edited->begin(), edited->end(), holdsItsTile)) {
        tilesCheckedAt_ = checked;
        return tiles_;
    }
    tilesCheckedAt_ = keptOrder ? controller_.notificationCount() : 0;
    // The kept tiles stand as they are while each shape holds what its tile
    // was made of, at its place.
    const auto holdsAt = [&](std::size_t i) { return tileSources_[i].holds(*order[i]); };
    std::size_t same = 0;
    while (same < order.size() && same < tileSources_.size() && holdsAt(same)) {
        ++same;
    }
    // In an order of the same length, a shape replaced by one of the same
    // values (an undo reads a shape anew) keeps its tile: the source follows
    // the new shape.
    if (tiles_ && order.size() == tileSources_.size()) {
        for (; same < order.size(); ++same) {
            ExecutionTileSource& source = tileSources_[same];
            if (source.shape != order[same].get() && source.holdsValuesOf(*order[same])) {
                source.shape = order[same].get();
            } else if (!holdsAt(same)) {
                break;
            }
        }
    }
    if (tiles_ && same == order.size() && same == tileSources_.size()) {
        return tiles_;
    }
    // Otherwise a tile whose shape holds its values moves with it; the
    // others are made again.
    std::vector<ExecutionTrajectoryTileData> tiles;
    std::vector<ExecutionTileSource> sources;
    tiles.reserve(order.size());
    sources.reserve(order.size());
    // Shapes came or went: the others' tiles are found where they were,
    // next to the last one found, or else by a look in a map once a few
    // were not found there. In an order of the same length, another shape
    // at a place is a shape replaced, whose tile is made again.
    const std::size_t held = tileSources_.size();
    constexpr std::size_t kMissesBeforeAMap = 8;
    std::size_t next = 0;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ShapeItem& shape = *order[i];
        std::optional<std::size_t> kept;
        if (i < held && tileSources_[i].shape == &shape) {
            kept = i;
        } else if (order.size() != held) {
            if (next < held && tileSources_[next].shape == &shape) {
                kept = next;
            } else if (next + 1 < held && tileSources_[next + 1].shape == &shape) {
                kept = next + 1;
            } else if (++misses > kMissesBeforeAMap) {
                if (tilePlaces_.empty()) {
                    for (std::size_t j = 0; j < held; ++j) {
                        tilePlaces_.emplace(tileSources_[j].shape, j);
                    }
                }
                if (const auto place = tilePlaces_.find(&shape); place != tilePlaces_.end()) {
                    kept = place->second;
                }
            }
        }
        if (kept) {
            next = *kept + 1;
        }
        tiles.push_back(kept && tiles_ && tileSources_[*kept].holds(shape) ? (*tiles_)[*kept]
                                                                           : executionTile(shape));
        sources.push_back(ExecutionTileSource::of(shape));
    }
    tiles_ = std::make_shared<const std::vector<ExecutionTrajectoryTileData>>(std::move(tiles));
    tileSources_ = std::move(sources);
    tilePlaces_.clear();
    return tiles_;
}

void EditorPage::syncExecutionOrderWithShapes() {
    // Runs after a change of the shapes' lists: keep it linear.
    const ShapeList shapes = controller_.allShapes();
    std::vector<QString> ids;
    ids.reserve(shapes.size());
    QSet<QString> present;
    present.reserve(static_cast<qsizetype>(shapes.size()));
    for (const ShapePtr& shape : shapes) {
        if (isExecutionShape(shape)) {
            ids.push_back(shape->id());
            present.insert(shape->id());
        }
    }
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    std::erase_if(order, [&](const QString& id) { return !present.contains(id); });
    QSet<QString> listed(order.begin(), order.end());
    for (const QString& id : ids) {
        if (!listed.contains(id)) {
            order.push_back(id);
            listed.insert(id);
        }
    }
}

void EditorPage::reorderExecution(int oldIndex, int newIndex) {
    HistoryTransaction transaction(history_);
    if (moveInExecutionOrder(controller_.document.executionOrderShapeIds,
                             orderedShapesForExecution(), oldIndex, newIndex)) {
        controller_.refresh();
    }
}

void EditorPage::focusShapeFromExecutionTile(const QString& id) {
    for (const ShapePtr& shape : controller_.shapes()) {
        if (shape->id() == id) {
            controller_.select(shape);
            return;
        }
    }
}

void EditorPage::toggleAllToolpaths() {
    showAllToolpaths_ = !showAllToolpaths_;
    rebuildToolpathsPreview();
    rebuild();
}

PreviewContourList EditorPage::buildCachedToolpathPreview(
    const ShapeList& shapes, const ShapeList& context, bool includeZLifts,
    const std::function<void(const ShapePtr&, const QString&)>& onError) {
    return previewCache_.build(
        shapes, context, includeZLifts, onError, controller_.gcodeOriginMm(),
        [](const ShapeItem& shape) { return toolpathPreviewSignature(shape); },
        controller_.editedSince(synced_.preview));
}

void EditorPage::rebuildToolpathsPreview() {
    if (tools_.isShapeGesture()) {
        toolpathPreview_.clear();
        toolpathZLiftMarkers_.clear();
        return;
    }
    toolpathPreviewError_.reset();
    toolpathZLiftMarkers_.clear();
    if (!showAllToolpaths_) {
        toolpathPreview_.clear();
        return;
    }
    // The kept order as it stands: no copy of thousands of shapes per edit.
    ShapeList made;
    const ShapeList& ordered = currentExecutionOrder(made);
    ShapeList candidates;
    for (const ShapePtr& shape : ordered) {
        if (shape->machining.toolType != ToolType::laser) {
            candidates.push_back(shape);
        }
    }
    if (candidates.empty()) {
        toolpathPreview_.clear();
        return;
    }
    QStringList errors;
    toolpathPreview_ = buildCachedToolpathPreview(
        candidates, ordered, true, [&errors](const ShapePtr& shape, const QString& error) {
            errors.push_back(shape->name + QStringLiteral(": ") + error);
        });
    toolpathZLiftMarkers_ = previewCache_.zLiftMarkers;
    if (!errors.isEmpty()) {
        toolpathPreviewError_ = errors.join(QLatin1Char('\n'));
    }
}

void EditorPage::openWorkspace3dViewer() {
    const ShapeList ordered = orderedShapesForExecution();
    QStringList errors;
    const PreviewContourList preview = buildCachedToolpathPreview(
        ordered, ordered, false, [&errors](const ShapePtr& shape, const QString& error) {
            errors.push_back(shape->name + QStringLiteral(": ") + error);
        });
    if (!errors.isEmpty()) {
        flowDialogs_.showToolpathErrors(errors);
        return;
    }
    auto previews = std::make_shared<std::vector<ToolpathPreviewContour>>();
    previews->reserve(preview.size());
    for (const auto& contour : preview) {
        previews->push_back(*contour);
    }
    flowDialogs_.showWorkspace3dViewer({.shapes = controller_.shapes(),
                                        .previews = std::move(previews),
                                        .workAreaMm = controller_.workAreaMm(),
                                        .plateThicknessMm = controller_.plateThicknessMm(),
                                        .gcodeOriginMm = controller_.gcodeOriginMm()});
}

PreviewContourList EditorPage::effectiveToolpaths() const {
    if (tools_.isShapeGesture()) {
        return {};
    }
    return toolpathPreview_;
}

}  // namespace quarv
