#include "document/execution_order.h"

#include <QHash>
#include <algorithm>
#include <unordered_set>

#include "cam/gcode_export_plan.h"
#include "document/order_change.h"
#include "utils/list_follow.h"

namespace quarv {
namespace {

bool isExecutionShape(const ShapePtr& shape) {
    return shape->type() != ShapeType::watermark;
}

bool sameIds(const std::vector<QString>& a, const std::vector<QString>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameId);
}

}  // namespace

void syncExecutionOrderWithShapes(EditorController& controller) {
    // Runs after a change of the shapes' lists: keep it linear.
    const ShapeList shapes = controller.allShapes();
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
    std::vector<QString>& order = controller.document.executionOrderShapeIds;
    std::erase_if(order, [&](const QString& id) { return !present.contains(id); });
    QSet<QString> listed(order.begin(), order.end());
    for (const QString& id : ids) {
        if (!listed.contains(id)) {
            order.push_back(id);
            listed.insert(id);
        }
    }
}

ShapeList orderedShapesForExecution(const EditorController& controller) {
    return orderShapesForExecution(controller.shapes(), controller.document.executionOrderShapeIds);
}

// What one follow of the basis found, step by step.
struct ExecutionOrder::Follow {
    // The ids between those both orders start and end with.
    OrderChange change;
    bool sameOrder = false;
    // A shape found in a list, with the place of that list and whether it
    // lies on the active plateau.
    struct Found {
        ShapePtr shape;
        std::size_t list = 0;
        bool onActive = false;
    };
    // The shapes of the basis passed over in the walk of the lists, and the
    // shapes of the lists found elsewhere than at their place.
    std::unordered_set<const ShapeItem*> passed;
    std::vector<Found> elsewhere;
    // The shapes found elsewhere that are new to the basis.
    std::vector<Found> unknown;
    // The shapes found on a plateau of the other kind than the one the basis
    // holds them on (moved to or from the active plateau, or read anew by an
    // undo that moved them back), with whether they lie on the active one
    // now.
    std::vector<std::pair<ShapePtr, bool>> crossed;
    // The shapes gone, by id: a new shape must take the id and the place of
    // one of them; what is left once they are matched was removed.
    QHash<QString, std::pair<const ShapeItem*, bool>> gone;
    std::unordered_map<const ShapeItem*, ShapePtr> replaced;
    std::unordered_set<const ShapeItem*> removed;
    struct Added {
        ShapePtr shape;
        bool active = false;
        bool listed = false;
    };
    QHash<QString, Added> added;
    // The added shapes of the active plateau with the places of their ids
    // in the order, in turn.
    std::vector<std::pair<std::size_t, ShapePtr>> activeAdded;
};

void ExecutionOrder::documentChanged() {
    // An edit of shapes' values keeps the order: no id comes or goes.
    if (!controller_.editedSince(syncedAt_)) {
        keep();
    }
    insideNotification_ = true;
}

void ExecutionOrder::notificationEnded() {
    insideNotification_ = false;
    heldAt_ = controller_.notificationCount();
    heldStamp_ = listsStamp();
}

const ShapeList& ExecutionOrder::current(ShapeList& made) const {
    if (standsUnlooked() || basisHolds()) {
        return kept_;
    }
    made = orderedShapesForExecution(controller_);
    return made;
}

void ExecutionOrder::keep() {
    ++counts_.follows;
    // The order and its sync stand while the shapes, their ids and the
    // order's ids do: a selection or a move leaves them, a removal takes
    // its shapes out.
    if (followBasis()) {
        return;
    }
    if (!syncedByReader_) {
        syncExecutionOrderWithShapes(controller_);
    }
    kept_ = orderedShapesForExecution(controller_);
    ++counts_.changes;
    noteBasis();
}

ExecutionOrder::ListsStamp ExecutionOrder::listsStamp() const {
    ListsStamp stamp;
    stamp.activePlateauId = controller_.view.activePlateauId;
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        stamp.lists.emplace_back(plateau->shapes.data(), plateau->shapes.size());
    }
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    stamp.order = {order.data(), order.size()};
    return stamp;
}

bool ExecutionOrder::stillHeld() const {
    return heldAt_ == controller_.notificationCount() && heldStamp_ == listsStamp();
}

void ExecutionOrder::noteBasis() {
    Basis& basis = basis_;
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
        const std::size_t list = basis.lists.size();
        basis.lists.push_back({plateau.get(), plateau->shapes, plateau == active, 0, std::nullopt});
        for (const ShapePtr& shape : plateau->shapes) {
            if (!isExecutionShape(shape)) {
                continue;
            }
            const qsizetype before = ids.size();
            ids.insert(shape->id());
            basis.uniqueIds = basis.uniqueIds && ids.size() != before;
            basis.shapes[shape.get()] = {shape->id(), list};
        }
    }
}

bool ExecutionOrder::basisHolds() const {
    const Basis& basis = basis_;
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
                basis.onActive(found->second) != (plateau == active)) {
                return false;
            }
            ++held;
        }
    }
    return held == basis.shapes.size();
}

bool ExecutionOrder::followBasis() {
    // The basis's ids are the order's as it was before a reading that
    // began while the kept order stood.
    std::optional<OrderChange> read = std::exchange(orderRead_, std::nullopt);
    if (basis_.activePlateauId != controller_.view.activePlateauId && !switchBasis()) {
        return false;
    }
    if (!basisFits()) {
        return false;
    }
    Follow follow;
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    if (read && read->fitsBetween(basis_.orderIds, order)) {
        read->narrowAgainst(basis_.orderIds);
        follow.change = std::move(*read);
    } else {
        follow.change = orderChangeSharing(basis_.orderIds, order);
    }
    follow.sameOrder = follow.change.changesNothing();
    walkLists(follow);
    if (!sortFoundElsewhere(follow)) {
        return false;
    }
    if (follow.sameOrder && follow.unknown.empty() && follow.gone.isEmpty()) {
        return followCrossed(follow);
    }
    if (!matchUnknown(follow) || (!follow.sameOrder && !followOrderIds(follow)) ||
        !updateKeptOrder(follow) || !followCrossed(follow)) {
        return false;
    }
    updateOrderIds(follow);
    updateBasisShapes(follow);
    return true;
}

bool ExecutionOrder::switchBasis() {
    Basis& basis = basis_;
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    const PlateauPtr active = controller_.activePlateau();
    if (!active || !basis.uniqueIds || !basis.uniqueOrder ||
        basis.lists.size() != plateaus.size()) {
        return false;
    }
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        if (basis.lists[p].plateau != plateaus[p].get()) {
            return false;
        }
    }
    // The list left keeps its order aside before the list now active takes
    // its own.
    for (const bool nowActive : {false, true}) {
        for (std::size_t p = 0; p < plateaus.size(); ++p) {
            Basis::List& list = basis.lists[p];
            if ((plateaus[p] == active) != nowActive || list.active == nowActive) {
                continue;
            }
            list.active = nowActive;
            if (!nowActive) {
                list.setAside =
                    Basis::SetAside{std::move(kept_), list.shapesChanges, basis.orderIdsChanges};
                kept_.clear();
                continue;
            }
            if (list.setAside && list.setAside->orderIdsChanges == basis.orderIdsChanges &&
                list.setAside->shapesChanges == list.shapesChanges) {
                kept_ = std::move(list.setAside->order);
            } else {
                // The basis's order lists each of its shapes' ids.
                kept_ = orderShapesForExecution(list.shapes, basis.orderIds);
            }
            list.setAside.reset();
        }
    }
    basis.activePlateauId = controller_.view.activePlateauId;
    ++counts_.changes;
    return true;
}

bool ExecutionOrder::basisFits() const {
    const Basis& basis = basis_;
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    if (!basis.uniqueIds || !basis.uniqueOrder ||
        basis.activePlateauId != controller_.view.activePlateauId ||
        basis.lists.size() != plateaus.size()) {
        return false;
    }
    const PlateauPtr active = controller_.activePlateau();
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        if (basis.lists[p].active != (plateaus[p] == active)) {
            return false;
        }
    }
    return true;
}

void ExecutionOrder::walkLists(Follow& follow) {
    // Each list follows its list in the basis: a shape at its place there,
    // or one place on, is the shape the basis holds, with its id. The
    // shapes passed over in the basis and the shapes found elsewhere are
    // looked at once the walk is done (a failure after it notes the basis
    // anew).
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        Basis::List& list = basis_.lists[p];
        const bool onActive = list.active;
        bool changed = false;
        list.shapes = followShapeList(
            std::move(list.shapes), plateaus[p]->shapes,
            [&](const ShapeItem* shape) {
                follow.passed.insert(shape);
                changed = true;
            },
            [&](const ShapePtr& shape) {
                follow.elsewhere.push_back({shape, p, onActive});
                changed = true;
            });
        list.shapesChanges += changed ? 1 : 0;
    }
}

bool ExecutionOrder::sortFoundElsewhere(Follow& follow) {
    // A shape found elsewhere that the basis holds, passed over at its
    // place, moved (to a plateau of the other kind, it crossed); any other
    // is new to the basis. The basis takes the lists of the shapes moved
    // once they are all sorted.
    std::vector<std::pair<Basis::Held*, std::size_t>> moved;
    for (Follow::Found& found : follow.elsewhere) {
        if (!isExecutionShape(found.shape)) {
            continue;
        }
        const auto held = basis_.shapes.find(found.shape.get());
        if (held != basis_.shapes.end() && follow.passed.contains(found.shape.get())) {
            follow.passed.erase(found.shape.get());
            if (basis_.onActive(held->second) != found.onActive) {
                follow.crossed.emplace_back(found.shape, found.onActive);
            }
            moved.emplace_back(&held->second, found.list);
            continue;
        }
        if (held != basis_.shapes.end() && basis_.onActive(held->second) == found.onActive) {
            return false;  // listed twice
        }
        follow.unknown.push_back(std::move(found));
    }
    for (const ShapeItem* shape : follow.passed) {
        if (const auto held = basis_.shapes.find(shape); held != basis_.shapes.end()) {
            follow.gone.insert(held->second.id, {shape, basis_.onActive(held->second)});
        }
    }
    for (const auto& [held, list] : moved) {
        held->list = list;
    }
    return true;
}

bool ExecutionOrder::matchUnknown(Follow& follow) const {
    // A new shape of another id is one an undo brought back: the order
    // read with it lists its id already.
    // One read anew on a plateau of the other kind (an undo of a move to
    // or from the active plateau) replaces the shape gone and crosses.
    for (const auto& [shape, list, onActive] : follow.unknown) {
        const auto found = follow.gone.find(shape->id());
        // A shape added with the id of one the order lists would list it
        // twice.
        if (found == follow.gone.end() && !follow.sameOrder &&
            !follow.added.contains(shape->id()) && !basis_.orderIdSet.contains(shape->id())) {
            follow.added.insert(shape->id(), {shape, onActive});
            continue;
        }
        if (found == follow.gone.end()) {
            return false;
        }
        if (found.value().second != onActive) {
            follow.crossed.emplace_back(shape, onActive);
        }
        follow.replaced.emplace(found.value().first, shape);
        follow.gone.erase(found);
    }
    // What is left of `gone` was removed: its ids leave the order.
    for (const auto& [shape, onActive] : std::as_const(follow.gone)) {
        follow.removed.insert(shape);
    }
    return true;
}

bool ExecutionOrder::followOrderIds(Follow& follow) const {
    // An order that changed otherwise than by losing the ids of the shapes
    // gone (as a redo reads it) is made again. An order that gained the ids
    // of the shapes added, once each, is followed as well. Both orders are
    // walked side by side between the ids they start and end with (no id
    // added is among those); an id is looked up only where they part.
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    const std::vector<QString>& was = basis_.orderIds;
    const OrderChange& change = follow.change;
    const auto isGone = [&follow](const QString& id) { return follow.gone.contains(id); };
    std::size_t next = change.from;
    // Each id of a shape gone is in the basis's order once: all of them are
    // passed over, or the order still lists one.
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
        const auto found = follow.added.find(id);
        if (found == follow.added.end() || found->listed) {
            return false;
        }
        found->listed = true;
        if (found->active) {
            follow.activeAdded.emplace_back(place, found->shape);
        }
    }
    while (next < change.to && isGone(was[next])) {
        ++next;
        ++skipped;
    }
    return next == change.to && skipped == follow.gone.size() &&
           std::all_of(follow.added.cbegin(), follow.added.cend(),
                       [](const Follow::Added& a) { return a.listed; });
}

bool ExecutionOrder::updateKeptOrder(Follow& follow) {
    ++counts_.changes;
    if (!follow.replaced.empty()) {
        for (ShapePtr& shape : kept_) {
            if (const auto swap = follow.replaced.find(shape.get());
                swap != follow.replaced.end()) {
                shape = swap->second;
            }
        }
    }
    // The shapes removed are held against the kept order's by address in
    // turn while they are a few (a delete, an undo of an add), in their set
    // beyond.
    if (follow.removed.size() > kFewInTurn) {
        std::erase_if(kept_, [&follow](const ShapePtr& shape) {
            return follow.removed.contains(shape.get());
        });
    } else if (!follow.removed.empty()) {
        const std::vector<const ShapeItem*> few(follow.removed.begin(), follow.removed.end());
        std::erase_if(kept_, [&few](const ShapePtr& shape) {
            return std::find(few.begin(), few.end(), shape.get()) != few.end();
        });
    }
    if (follow.added.isEmpty()) {
        return true;
    }
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    if (kept_.size() + follow.activeAdded.size() == order.size()) {
        // Every id the order lists is of a shape of the active plateau (the
        // kept ones and those added are that many, each listed once): each
        // added shape takes the place of its id.
        for (auto& [place, shape] : follow.activeAdded) {
            kept_.insert(kept_.begin() + static_cast<std::ptrdiff_t>(place), std::move(shape));
        }
        return true;
    }
    // The added shapes of the active plateau take their places by the
    // order, which lists every shape of the kept order in turn.
    ShapeList merged;
    merged.reserve(kept_.size() + static_cast<std::size_t>(follow.added.size()));
    std::size_t next = 0;
    for (const QString& id : order) {
        if (next < kept_.size() && sameId(kept_[next]->id(), id)) {
            merged.push_back(std::move(kept_[next++]));
        } else if (const auto found = follow.added.constFind(id);
                   found != follow.added.cend() && found->active) {
            merged.push_back(found->shape);
        }
    }
    if (next != kept_.size()) {
        // The kept order lost shapes to the merge: it is made again.
        return false;
    }
    kept_ = std::move(merged);
    return true;
}

bool ExecutionOrder::followCrossed(const Follow& follow) {
    if (follow.crossed.empty()) {
        return true;
    }
    ++counts_.changes;
    std::unordered_set<const ShapeItem*> left;
    QHash<QString, ShapePtr> came;
    for (const auto& [shape, onActive] : follow.crossed) {
        if (onActive) {
            came.insert(shape->id(), shape);
        } else {
            left.insert(shape.get());
        }
    }
    std::erase_if(kept_, [&left](const ShapePtr& shape) { return left.contains(shape.get()); });
    if (came.isEmpty()) {
        return true;
    }
    // The shapes that came take their places by the order, which lists
    // every shape of the kept order in turn, and theirs (the ids did not
    // change). Once they all took theirs, the ids are no longer looked up;
    // a few are looked for in turn, without a hash of each id.
    std::vector<std::pair<QString, ShapePtr>> few;
    if (static_cast<std::size_t>(came.size()) <= kFewInTurn) {
        for (auto shape = came.cbegin(); shape != came.cend(); ++shape) {
            few.emplace_back(shape.key(), shape.value());
        }
    }
    const auto cameWith = [&](const QString& id, const auto& same) -> const ShapePtr* {
        if (few.empty()) {
            const auto found = came.constFind(id);
            return found == came.cend() ? nullptr : &*found;
        }
        const auto found = std::find_if(few.begin(), few.end(),
                                        [&](const auto& shape) { return same(shape.first, id); });
        return found == few.end() ? nullptr : &found->second;
    };
    // Merges into `merged`, or only tells whether the merge takes every
    // shape when there is none.
    const auto merge = [&](const auto& same, ShapeList* merged) {
        std::size_t next = 0;
        qsizetype placed = 0;
        for (const QString& id : controller_.document.executionOrderShapeIds) {
            if (next < kept_.size() && same(kept_[next]->id(), id)) {
                if (merged != nullptr) {
                    merged->push_back(std::move(kept_[next]));
                }
                ++next;
            } else if (placed < came.size()) {
                if (const ShapePtr* found = cameWith(id, same)) {
                    if (merged != nullptr) {
                        merged->push_back(*found);
                    }
                    ++placed;
                }
            } else if (next == kept_.size()) {
                break;
            }
        }
        return next == kept_.size() && placed == came.size();
    };
    // The order's ids are mostly copies of the shapes' ids: they are told
    // apart as copies where that finds every shape, by their text else.
    const auto copyOf = [](const QString& a, const QString& b) {
        return a.size() == b.size() && a.constData() == b.constData();
    };
    ShapeList merged;
    merged.reserve(kept_.size() + static_cast<std::size_t>(came.size()));
    if (!(merge(copyOf, nullptr) ? merge(copyOf, &merged) : merge(sameId, &merged))) {
        return false;
    }
    kept_ = std::move(merged);
    return true;
}

void ExecutionOrder::updateOrderIds(const Follow& follow) {
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    Basis& basis = basis_;
    if (!follow.sameOrder) {
        // The order lost the ids of the shapes gone and gained those of the
        // shapes added: the basis's copy takes the ids between those both
        // start and end with.
        follow.change.applyTo(basis.orderIds);
        ++basis.orderIdsChanges;
        for (auto gonePlace = follow.gone.cbegin(); gonePlace != follow.gone.cend(); ++gonePlace) {
            basis.orderIdSet.remove(gonePlace.key());
        }
        for (auto addedPlace = follow.added.cbegin(); addedPlace != follow.added.cend();
             ++addedPlace) {
            basis.orderIdSet.insert(addedPlace.key());
        }
        return;
    }
    if (follow.gone.isEmpty()) {
        return;
    }
    // The ids of the shapes removed leave the order, and the basis's copy
    // of it, at the same places. The order's ids are mostly copies of the
    // shapes' ids: they are looked for as copies first, by their text only
    // when one listed is not found so.
    const std::vector<QString> goneIds(follow.gone.keyBegin(), follow.gone.keyEnd());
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
    if (found == 0) {
        return;
    }
    const auto eraseLeaving = [&leaves](std::vector<QString>& ids) {
        std::size_t i = 0;
        std::erase_if(ids, [&](const QString&) { return leaves[i++]; });
    };
    eraseLeaving(order);
    eraseLeaving(basis.orderIds);
    ++basis.orderIdsChanges;
    for (const QString& id : goneIds) {
        basis.orderIdSet.remove(id);
    }
}

void ExecutionOrder::updateBasisShapes(const Follow& follow) {
    for (const ShapeItem* shape : follow.removed) {
        basis_.shapes.erase(shape);
    }
    for (const auto& [before, after] : follow.replaced) {
        basis_.shapes.erase(before);
    }
    for (const auto& [shape, list, onActive] : follow.unknown) {
        basis_.shapes[shape.get()] = {shape->id(), list};
    }
}

}  // namespace quarv
