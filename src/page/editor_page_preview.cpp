// The execution order of the shapes and the live toolpath preview.
#include <QSet>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cam/gcode_export_plan.h"
#include "document/order_text.h"
#include "document/shape_json.h"
#include "page/editor_page.h"

namespace quarv {
namespace {

bool isExecutionShape(const ShapePtr& shape) {
    return shape->type() != ShapeType::watermark;
}

bool sameIds(const std::vector<QString>& a, const std::vector<QString>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameId);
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
    basis.lists.clear();
    basis.uniqueIds = true;
    basis.orderIdSet.clear();
    basis.orderIdSet.reserve(static_cast<qsizetype>(basis.orderIds.size()));
    for (const QString& id : basis.orderIds) {
        basis.orderIdSet.insert(id);
    }
    basis.uniqueOrder = static_cast<std::size_t>(basis.orderIdSet.size()) == basis.orderIds.size();
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(basis.orderIds.size()));
    const PlateauPtr active = controller_.activePlateau();
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        basis.lists.push_back({plateau->shapes, plateau == active});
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
        !sameIds(basis.orderIds, controller_.document.executionOrderShapeIds)) {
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
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    const PlateauPtr active = controller_.activePlateau();
    if (!basis.uniqueIds || !basis.uniqueOrder ||
        basis.activePlateauId != controller_.view.activePlateauId ||
        basis.lists.size() != plateaus.size()) {
        return false;
    }
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        if (basis.lists[p].active != (plateaus[p] == active)) {
            return false;
        }
    }
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    // The ids between those both orders start and end with.
    const OrderChange change = orderChange(basis.orderIds, order);
    const bool sameOrder = change.changesNothing();
    // Each list follows its list in the basis: a shape at its place there,
    // or one place on, is the shape the basis holds, with its id. The
    // shapes passed over in the basis and the shapes found elsewhere are
    // looked at once the walk is done (a failure below notes the basis
    // anew).
    std::unordered_set<const ShapeItem*> passed;
    std::vector<std::pair<ShapePtr, bool>> elsewhere;
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        ShapeList& held = basis.lists[p].shapes;
        const bool onActive = basis.lists[p].active;
        held = followShapeList(
            std::move(held), plateaus[p]->shapes,
            [&](const ShapeItem* shape) { passed.insert(shape); },
            [&](const ShapePtr& shape) { elsewhere.emplace_back(shape, onActive); });
    }
    // A shape found elsewhere that the basis holds on a plateau of the same
    // kind, passed over at its place, moved; any other is new to the basis.
    std::vector<std::pair<ShapePtr, bool>> unknown;
    for (auto& [shape, onActive] : elsewhere) {
        if (!isExecutionShape(shape)) {
            continue;
        }
        const auto found = basis.shapes.find(shape.get());
        if (found != basis.shapes.end() && found->second.active == onActive) {
            if (passed.erase(shape.get()) == 0) {
                return false;  // listed twice
            }
            continue;
        }
        unknown.emplace_back(std::move(shape), onActive);
    }
    // The shapes gone, by id: a new shape must take the id and the place of
    // one of them.
    QHash<QString, std::pair<const ShapeItem*, bool>> gone;
    for (const ShapeItem* shape : passed) {
        if (const auto found = basis.shapes.find(shape); found != basis.shapes.end()) {
            gone.insert(found->second.id, {shape, found->second.active});
        }
    }
    if (sameOrder && unknown.empty() && gone.isEmpty()) {
        return true;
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
    // The added shapes of the active plateau with the places of their ids
    // in the order, in turn.
    std::vector<std::pair<std::size_t, ShapePtr>> activeAdded;
    for (const auto& [shape, onActive] : unknown) {
        const auto found = gone.find(shape->id());
        // A shape added with the id of one the order lists would list it
        // twice.
        if (found == gone.end() && !sameOrder && !added.contains(shape->id()) &&
            !basis.orderIdSet.contains(shape->id())) {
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
        // shapes gone (as a redo reads it) is made again. An order that
        // gained the ids of the shapes added, once each, is followed as
        // well. Both orders are walked side by side between the ids they
        // start and end with (no id added is among those); an id is looked
        // up only where they part.
        const std::vector<QString>& was = basis.orderIds;
        std::size_t next = change.from;
        // Each id of a shape gone is in the basis's order once: all of
        // them are passed over, or the order still lists one.
        qsizetype skipped = 0;
        const std::size_t middleEnd = change.from + change.ids.size();
        for (std::size_t place = change.from; place < middleEnd; ++place) {
            const QString& id = order[place];
            while (next < change.to && !sameId(was[next], id) && isGone(was[next])) {
                ++next;
                ++skipped;
            }
            if (next < change.to && sameId(was[next], id)) {
                ++next;
                continue;
            }
            const auto found = added.find(id);
            if (found == added.end() || found->listed) {
                return false;
            }
            found->listed = true;
            if (found->active) {
                activeAdded.emplace_back(place, found->shape);
            }
        }
        while (next < change.to && isGone(was[next])) {
            ++next;
            ++skipped;
        }
        if (next != change.to || skipped != gone.size() ||
            std::any_of(added.cbegin(), added.cend(), [](const Added& a) { return !a.listed; })) {
            return false;
        }
    }
    if (!replaced.empty()) {
        for (ShapePtr& shape : executionOrder_) {
            if (const auto swap = replaced.find(shape.get()); swap != replaced.end()) {
                shape = swap->second;
            }
        }
    }
    if (!removed.empty()) {
        std::erase_if(executionOrder_,
                      [&removed](const ShapePtr& shape) { return removed.contains(shape.get()); });
    }
    if (!added.isEmpty() && executionOrder_.size() + activeAdded.size() == order.size()) {
        // Every id the order lists is of a shape of the active plateau (the
        // kept ones and those added are that many, each listed once): each
        // added shape takes the place of its id.
        for (auto& [place, shape] : activeAdded) {
            executionOrder_.insert(executionOrder_.begin() + static_cast<std::ptrdiff_t>(place),
                                   std::move(shape));
        }
    } else if (!added.isEmpty()) {
        // The added shapes of the active plateau take their places by the
        // order, which lists every shape of the kept order in turn.
        ShapeList merged;
        merged.reserve(executionOrder_.size() + static_cast<std::size_t>(added.size()));
        std::size_t next = 0;
        for (const QString& id : order) {
            if (next < executionOrder_.size() && sameId(executionOrder_[next]->id(), id)) {
                merged.push_back(std::move(executionOrder_[next++]));
            } else if (const auto found = added.constFind(id);
                       found != added.cend() && found->active) {
                merged.push_back(found->shape);
            }
        }
        if (next != executionOrder_.size()) {
            // The kept order lost shapes to the merge: it is made again.
            return false;
        }
        executionOrder_ = std::move(merged);
    }
    if (sameOrder && !gone.isEmpty()) {
        // The ids of the shapes removed leave the order, and the basis's
        // copy of it, at the same places.
        // The order's ids are mostly copies of the shapes' ids: they are
        // looked for as copies first, by their text only when one listed
        // is not found so.
        const std::vector<QString> goneIds(gone.keyBegin(), gone.keyEnd());
        const auto listed = static_cast<std::size_t>(
            std::count_if(goneIds.begin(), goneIds.end(),
                          [&basis](const QString& id) { return basis.orderIdSet.contains(id); }));
        std::vector<bool> leaves(order.size(), false);
        std::size_t found = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            leaves[i] = std::any_of(goneIds.begin(), goneIds.end(), [&](const QString& id) {
                return order[i].constData() == id.constData() && order[i].size() == id.size();
            });
            found += leaves[i] ? 1 : 0;
        }
        if (found != listed) {
            found = 0;
            for (std::size_t i = 0; i < order.size(); ++i) {
                leaves[i] = std::any_of(goneIds.begin(), goneIds.end(),
                                        [&](const QString& id) { return sameId(order[i], id); });
                found += leaves[i] ? 1 : 0;
            }
        }
        const bool any = found > 0;
        if (any) {
            const auto eraseLeaving = [&leaves](std::vector<QString>& ids) {
                std::size_t i = 0;
                std::erase_if(ids, [&](const QString&) { return leaves[i++]; });
            };
            eraseLeaving(order);
            eraseLeaving(basis.orderIds);
            for (const QString& id : goneIds) {
                basis.orderIdSet.remove(id);
            }
        }
    } else if (!sameOrder) {
        // The order lost the ids of the shapes gone and gained those of the
        // shapes added: the basis's copy takes the ids between those both
        // start and end with.
        change.applyTo(basis.orderIds);
        for (auto gonePlace = gone.cbegin(); gonePlace != gone.cend(); ++gonePlace) {
            basis.orderIdSet.remove(gonePlace.key());
        }
        for (auto addedPlace = added.cbegin(); addedPlace != added.cend(); ++addedPlace) {
            basis.orderIdSet.insert(addedPlace.key());
        }
    }
    for (const ShapeItem* shape : removed) {
        basis.shapes.erase(shape);
    }
    for (const auto& [before, after] : replaced) {
        basis.shapes.erase(before);
    }
    for (const auto& [shape, onActive] : unknown) {
        basis.shapes[shape.get()] = {shape->id(), onActive};
    }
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
    const std::uint64_t now = controller_.notificationCount();
    if (keptOrder && tiles_ && tilesCheckedAt_ == now && (orderKept_ || orderStillHeld())) {
        return tiles_;
    }
    // Since the tiles of the kept order were made, at the notification
    // before, only the shapes this one names changed their values: a shape
    // at the place of its tile holds it unless named. (The kept order held
    // every shape of those tiles until this notification, so no other
    // shape took its address.)
    bool added = false;
    std::uint64_t synced = tilesSyncedAt_;
    const ShapeList* named = controller_.changedSince(synced, added);
    const bool trusted = keptOrder && tiles_ && tilesOfKeptOrder_ && named != nullptr;
    tilesSyncedAt_ = now;
    tilesOfKeptOrder_ = keptOrder;
    // The shapes named, looked for among a few by address, else in a set.
    constexpr std::size_t kNamedInTurn = 8;
    std::unordered_set<const ShapeItem*> namedShapes;
    if (trusted && named->size() > kNamedInTurn) {
        for (const ShapePtr& shape : *named) {
            namedShapes.insert(shape.get());
        }
    }
    const auto isNamed = [&](const ShapeItem* shape) {
        if (named->size() <= kNamedInTurn) {
            return std::any_of(named->begin(), named->end(),
                               [shape](const ShapePtr& one) { return one.get() == shape; });
        }
        return namedShapes.contains(shape);
    };
    // Whether `shape`, whose tile is made of `source`, holds its values;
    // a shape not named is not looked at when the tiles are trusted.
    const auto holdsValues = [&](const ExecutionTileSource& source, const ShapeItem& shape) {
        return (trusted && !isNamed(&shape)) || source.holdsValuesOf(shape);
    };
    // Whether `shape`, the shape of `source`, holds its values.
    const auto holdsSource = [&](const ExecutionTileSource& source, const ShapeItem& shape) {
        return source.shape == &shape && holdsValues(source, shape);
    };
    // The source of tile `j`, found from the run of the one looked at
    // before: the tiles are mostly walked in order.
    std::size_t run = 0;
    const auto sourceAt = [&](std::size_t j) -> ExecutionTileSource& {
        const std::vector<std::size_t>& starts = tiles_->starts();
        if (j < starts[run] || j >= starts[run + 1]) {
            run = tiles_->runOf(j);
        }
        return tileSourceRuns_[run][j - starts[run]];
    };
    // After a check at the notification before, an edit naming a few
    // shapes changes their tiles alone: while those hold, the tiles stand.
    constexpr std::size_t kLookedForAlone = 8;
    const auto holdsItsTile = [&](const ShapePtr& shape) {
        const auto at = std::find(tileShapes_.begin(), tileShapes_.end(), shape.get());
        return at == tileShapes_.end() ||
               sourceAt(static_cast<std::size_t>(at - tileShapes_.begin())).holds(*shape);
    };
    if (trusted && !added && tilesCheckedAt_ != 0 && named->size() <= kLookedForAlone &&
        tileShapes_.size() == order.size() &&
        std::all_of(named->begin(), named->end(), holdsItsTile)) {
        tilesCheckedAt_ = now;
        return tiles_;
    }
    tilesCheckedAt_ = keptOrder ? now : 0;
    // The kept tiles stand as they are while each shape holds what its tile
    // was made of, at its place.
    const std::size_t held = tileShapes_.size();
    const auto holdsAt = [&](std::size_t i) {
        // The shape of each tile is its source's.
        return tileShapes_[i] == order[i].get() && holdsValues(sourceAt(i), *order[i]);
    };
    std::size_t same = 0;
    while (same < order.size() && same < held && holdsAt(same)) {
        ++same;
    }
    // In an order of the same length, a shape replaced by one of the same
    // values (an undo reads a shape anew) keeps its tile: the source follows
    // the new shape.
    if (tiles_ && order.size() == held) {
        for (; same < order.size(); ++same) {
            ExecutionTileSource& source = sourceAt(same);
            if (source.shape != order[same].get() && source.holdsValuesOf(*order[same])) {
                source.shape = order[same].get();
                tileShapes_[same] = source.shape;
            } else if (!holdsAt(same)) {
                break;
            }
        }
    }
    if (tiles_ && same == order.size() && same == held) {
        return tiles_;
    }
    // The tiles both orders end with, at their places from the end, hold
    // as well.
    std::size_t tail = 0;
    const std::size_t sharedLength = std::min(order.size(), held);
    while (same + tail < sharedLength &&
           tileShapes_[held - 1 - tail] == order[order.size() - 1 - tail].get() &&
           holdsValues(sourceAt(held - 1 - tail), *order[order.size() - 1 - tail])) {
        ++tail;
    }
    // The runs among the first `same` tiles, and those among the last
    // `tail` but the first of them, are taken over as they are. Otherwise a
    // tile whose shape holds its values moves with it; the others are made
    // again. A run of tiles found whole, from its start, is taken over as
    // it is.
    const std::size_t runCount = tiles_ ? tiles_->runs().size() : 0;
    std::size_t headRuns = 0;
    std::size_t tailRun = runCount;
    if (tiles_) {
        const std::vector<std::size_t>& starts = tiles_->starts();
        while (headRuns < runCount && starts[headRuns + 1] <= same) {
            ++headRuns;
        }
        while (tailRun > headRuns && starts[tailRun - 1] >= held - tail) {
            --tailRun;
        }
        tailRun = std::min(tailRun + 1, runCount);
    }
    // The tiles between are those from `begin` to `limit` before, and the
    // shapes from `begin` to `end` now.
    const std::size_t begin = tiles_ ? tiles_->starts()[headRuns] : 0;
    const std::size_t limit = tiles_ ? tiles_->starts()[tailRun] : 0;
    const std::size_t end = order.size() - (held - limit);
    std::vector<ExecutionTiles::RunPtr> runs;
    std::vector<std::vector<ExecutionTileSource>> sourceRuns;
    runs.reserve(runCount + 2);
    sourceRuns.reserve(runCount + 2);
    for (std::size_t r = 0; r < headRuns; ++r) {
        runs.push_back(tiles_->runs()[r]);
        sourceRuns.push_back(std::move(tileSourceRuns_[r]));
    }
    std::vector<const ShapeItem*> shapes;
    shapes.reserve(end - begin);
    ExecutionTiles::Run fresh;
    std::vector<ExecutionTileSource> freshSources;
    // Runs are made of about `kRun` tiles; a run of fewer than `kShortRun`
    // takes the next one in, up to `kLongRun` tiles.
    constexpr std::size_t kRun = 64;
    constexpr std::size_t kShortRun = 16;
    constexpr std::size_t kLongRun = 2 * kRun;
    const auto endFresh = [&] {
        if (!fresh.empty()) {
            runs.push_back(std::make_shared<const ExecutionTiles::Run>(std::move(fresh)));
            sourceRuns.push_back(std::move(freshSources));
            fresh = {};
            freshSources = {};
        }
    };
    // Shapes came or went: the others' tiles are found where they were,
    // next to the last one found, or else by a look in a map once a few
    // were not found there. In an order of the same length, another shape
    // at a place is a shape replaced, whose tile is made again. Only the
    // tiles between are looked for: the others are taken.
    constexpr std::size_t kMissesBeforeAMap = 8;
    std::size_t next = begin;
    std::size_t misses = 0;
    for (std::size_t i = begin; i < end;) {
        const ShapeItem& shape = *order[i];
        std::optional<std::size_t> kept;
        if (i < limit && tileShapes_[i] == &shape) {
            kept = i;
        } else if (order.size() != held) {
            if (next < limit && tileShapes_[next] == &shape) {
                kept = next;
            } else if (next + 1 < limit && tileShapes_[next + 1] == &shape) {
                kept = next + 1;
            } else if (++misses > kMissesBeforeAMap) {
                if (tilePlaces_.empty()) {
                    for (std::size_t j = begin; j < limit; ++j) {
                        tilePlaces_.emplace(tileShapes_[j], j);
                    }
                }
                // A tile taken over since the map was made is not found.
                if (const auto place = tilePlaces_.find(&shape);
                    place != tilePlaces_.end() && tileShapes_[place->second] == &shape) {
                    kept = place->second;
                }
            }
        }
        // A fresh run ends where a kept run starts or a tile is made again,
        // never inside a kept run: the runs after stay whole.
        bool atRunStart = !kept;
        if (kept) {
            next = *kept + 1;
            sourceAt(*kept);
            const std::size_t start = tiles_->starts()[run];
            const std::size_t length = tiles_->starts()[run + 1] - start;
            atRunStart = *kept == start;
            const bool takesRun =
                fresh.empty() || fresh.size() >= kShortRun || fresh.size() + length > kLongRun;
            const auto foundWhole = [&] {
                if (i + length > end) {
                    return false;
                }
                const std::vector<ExecutionTileSource>& sources = tileSourceRuns_[run];
                for (std::size_t k = 0; k < length; ++k) {
                    if (tileShapes_[start + k] != order[i + k].get() ||
                        !holdsSource(sources[k], *order[i + k])) {
                        return false;
                    }
                }
                return true;
            };
            if (atRunStart && takesRun && foundWhole()) {
                endFresh();
                runs.push_back(tiles_->runs()[run]);
                sourceRuns.push_back(std::move(tileSourceRuns_[run]));
                for (std::size_t k = 0; k < length; ++k) {
                    shapes.push_back(tileShapes_[start + k]);
                    tileShapes_[start + k] = nullptr;
                }
                i += length;
                next = start + length;
                continue;
            }
        }
        if (atRunStart && fresh.size() >= kRun) {
            endFresh();
        }
        // A source is taken over once; a shape listed twice has its tile
        // made again.
        if (kept && holdsSource(sourceAt(*kept), shape)) {
            fresh.push_back((*tiles_->runs()[run])[*kept - tiles_->starts()[run]]);
            freshSources.push_back(std::move(sourceAt(*kept)));
            sourceAt(*kept).shape = nullptr;
            tileShapes_[*kept] = nullptr;
        } else {
            fresh.push_back(executionTile(shape));
            freshSources.push_back(ExecutionTileSource::of(shape));
        }
        shapes.push_back(&shape);
        ++i;
    }
    // A short last run is taken into the one before.
    if (tailRun == runCount && !fresh.empty() && fresh.size() < kShortRun && !runs.empty() &&
        runs.back()->size() + fresh.size() <= kLongRun) {
        ExecutionTiles::Run joined = *runs.back();
        joined.insert(joined.end(), std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        std::vector<ExecutionTileSource>& sources = sourceRuns.back();
        sources.insert(sources.end(), std::make_move_iterator(freshSources.begin()),
                       std::make_move_iterator(freshSources.end()));
        runs.back() = std::make_shared<const ExecutionTiles::Run>(std::move(joined));
        fresh = {};
        freshSources = {};
    }
    endFresh();
    for (std::size_t r = tailRun; r < runCount; ++r) {
        runs.push_back(tiles_->runs()[r]);
        sourceRuns.push_back(std::move(tileSourceRuns_[r]));
    }
    tiles_ = std::make_shared<const ExecutionTiles>(std::move(runs));
    tileSourceRuns_ = std::move(sourceRuns);
    // The shapes of the tiles between take the place of those before.
    const auto at = tileShapes_.erase(tileShapes_.begin() + static_cast<std::ptrdiff_t>(begin),
                                      tileShapes_.begin() + static_cast<std::ptrdiff_t>(limit));
    tileShapes_.insert(at, shapes.begin(), shapes.end());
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
            errors.push_back(ToolpathPlanner::shapeLabel(*shape) + QStringLiteral(": ") + error);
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
            errors.push_back(ToolpathPlanner::shapeLabel(*shape) + QStringLiteral(": ") + error);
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
