#include "page/sequence_tiles.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "utils/list_follow.h"

namespace quarv {
namespace {

// The tiles are held in runs cut as long lists are (`ChunkPolicy`): runs
// of about kItems tiles, a run too short to stand alone taking the next one
// in, up to kMost tiles.
using Runs = ChunkPolicy;
// After a check at the notification before, an edit naming a few shapes
// (kFewInTurn) changes their tiles alone: while those hold, the tiles
// stand.

}  // namespace

// What one call trusts: the shapes the edits named, when the tiles are those
// of the kept order at the notification before, and the run of the tile
// looked at last (the tiles are mostly walked in order).
struct SequenceTiles::Pass {
    bool trusted = false;
    bool added = false;
    const ShapeList* named = nullptr;
    // The shapes named, by address, while the tiles are trusted.
    std::optional<KeysFewInTurn<const ShapeItem*>> namedShapes;
    mutable std::size_t run = 0;

    bool isNamed(const ShapeItem* shape) const { return namedShapes->contains(shape); }
    // The run of tile `place`, from the run looked at last.
    std::size_t runOf(const ExecutionTiles& tiles, std::size_t place) const {
        const std::vector<std::size_t>& starts = tiles.starts();
        if (place < starts[run] || place >= starts[run + 1]) {
            run = tiles.runOf(place);
        }
        return run;
    }
    const ExecutionTrajectoryTileData& tileAt(const ExecutionTiles& tiles,
                                              std::size_t place) const {
        const std::size_t at = runOf(tiles, place);
        return (*tiles.runs()[at])[place - tiles.starts()[at]];
    }
};

// The list being made: the runs so far, the run of fresh tiles under way,
// the shapes of the tiles between the kept head and tail, and where the
// walk of the tiles before stands.
struct SequenceTiles::Build {
    std::vector<ExecutionTiles::RunPtr> runs;
    ExecutionTiles::Run fresh;
    std::vector<const ShapeItem*> shapes;
    // The tiles between are those from `begin` to `limit` before, and the
    // shapes from `begin` to `end` now.
    std::size_t begin = 0;
    std::size_t limit = 0;
    std::size_t end = 0;

    void endFresh() {
        if (!fresh.empty()) {
            runs.push_back(std::make_shared<const ExecutionTiles::Run>(std::move(fresh)));
            fresh = {};
        }
    }
};

ExecutionTileList SequenceTiles::current() {
    ShapeList made;
    const ShapeList& order = order_.current(made);
    const bool keptOrder = order_.isKept(order);
    const std::uint64_t now = controller_.notificationCount();
    if (keptOrder && tiles_ && checkedAt() == now && order_.standsUnlooked()) {
        return tiles_;
    }
    if (switchPlateau(order, now)) {
        // The tiles taken back stand for this notification as tiles made
        // now would.
        bool added = false;
        controller_.changedSince(syncedAt_, added);
        ofKeptOrder_ = keptOrder;
        setCheckedAt(keptOrder ? now : 0);
        return tiles_;
    }
    const Pass pass = startPass(keptOrder, now);
    // The kept order holds the shapes it held at the notification before,
    // at their places, and none of them changed its values.
    if (pass.trusted && pass.named->empty() && checkedChanges_ == order_.changeCount() &&
        shapes_.size() == order.size()) {
        setCheckedAt(now);
        return tiles_;
    }
    if (pass.trusted && !pass.added && checkedAt() != 0 && pass.named->size() <= kFewInTurn &&
        shapes_.size() == order.size() && namedHoldTheirTiles(pass)) {
        setCheckedAt(now);
        return tiles_;
    }
    setCheckedAt(keptOrder ? now : 0);
    const std::size_t head = keptHead(pass, order);
    if (tiles_ && head == order.size() && head == shapes_.size()) {
        return tiles_;
    }
    remake(pass, order, head, keptTail(pass, order, head));
    return tiles_;
}

bool SequenceTiles::switchPlateau(const ShapeList& order, std::uint64_t now) {
    const std::optional<QString>& active = controller_.view.activePlateauId;
    if (active != plateauId_ && tiles_) {
        // The tiles held at the last call, the notification before this one.
        setAside_.insert(setAside_.begin(),
                         SetAside{plateauId_, std::move(tiles_), std::move(shapes_), syncedAt_});
        if (setAside_.size() > kMaxSetAside) {
            setAside_.pop_back();
        }
        tiles_ = nullptr;
        shapes_.clear();
        ofKeptOrder_ = false;
    }
    followSetAside(now);
    if (active == plateauId_) {
        return false;
    }
    plateauId_ = active;
    const auto found = std::find_if(setAside_.begin(), setAside_.end(),
                                    [&](const SetAside& kept) { return kept.plateauId == active; });
    if (found == setAside_.end()) {
        return false;
    }
    SetAside kept = std::move(*found);
    setAside_.erase(found);
    if (!std::equal(
            order.begin(), order.end(), kept.shapes.begin(), kept.shapes.end(),
            [](const ShapePtr& shape, const ShapeItem* held) { return shape.get() == held; })) {
        return false;
    }
    tiles_ = std::move(kept.tiles);
    shapes_ = std::move(kept.shapes);
    return true;
}

void SequenceTiles::followSetAside(std::uint64_t now) {
    std::erase_if(setAside_, [&](SetAside& kept) {
        if (kept.syncedAt == now) {
            return false;
        }
        bool added = false;
        const ShapeList* named = controller_.changedSince(kept.syncedAt, added);
        if (named == nullptr || named->size() > kFewInTurn) {
            return true;
        }
        dropTilesOf(kept, *named);
        return false;
    });
}

void SequenceTiles::dropTilesOf(SetAside& kept, const ShapeList& named) {
    // A shape added may take the address of one gone: its tiles go as well.
    std::vector<std::size_t> places;
    for (const ShapePtr& shape : named) {
        for (auto at = std::find(kept.shapes.begin(), kept.shapes.end(), shape.get());
             at != kept.shapes.end(); at = std::find(at + 1, kept.shapes.end(), shape.get())) {
            places.push_back(static_cast<std::size_t>(at - kept.shapes.begin()));
        }
    }
    if (places.empty()) {
        return;
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    // Only the runs of those tiles are made again, without them.
    std::vector<ExecutionTiles::RunPtr> runs = kept.tiles->runs();
    const std::vector<std::size_t>& starts = kept.tiles->starts();
    for (auto place = places.begin(); place != places.end();) {
        const std::size_t run = kept.tiles->runOf(*place);
        ExecutionTiles::Run without;
        std::size_t at = starts[run];
        for (const ExecutionTrajectoryTileData& tile : *runs[run]) {
            if (place != places.end() && *place == at) {
                ++place;
            } else {
                without.push_back(tile);
            }
            ++at;
        }
        runs[run] = std::make_shared<const ExecutionTiles::Run>(std::move(without));
    }
    kept.tiles = std::make_shared<const ExecutionTiles>(std::move(runs));
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        kept.shapes.erase(kept.shapes.begin() + static_cast<std::ptrdiff_t>(*place));
    }
}

std::uint64_t SequenceTiles::checkedAt() const {
    return checkedFollow_ == order_.followCount() ? checkedAt_ : 0;
}

void SequenceTiles::setCheckedAt(std::uint64_t notification) {
    checkedAt_ = notification;
    checkedFollow_ = order_.followCount();
    checkedChanges_ = order_.changeCount();
}

SequenceTiles::Pass SequenceTiles::startPass(bool keptOrder, std::uint64_t now) {
    // Since the tiles of the kept order were made, at the notification
    // before, only the shapes this one names changed their values: a shape
    // at the place of its tile holds it unless named. (The kept order held
    // every shape of those tiles until this notification, so no other
    // shape took its address.)
    Pass pass;
    std::uint64_t synced = syncedAt_;
    pass.named = controller_.changedSince(synced, pass.added);
    pass.trusted = keptOrder && tiles_ && ofKeptOrder_ && pass.named != nullptr;
    syncedAt_ = now;
    ofKeptOrder_ = keptOrder;
    if (pass.trusted) {
        pass.namedShapes.emplace(*pass.named, [](const ShapePtr& shape) { return shape.get(); });
    }
    return pass;
}

bool SequenceTiles::holdsValues(const Pass& pass, std::size_t place, const ShapeItem& shape) const {
    // A shape not named is not looked at when the tiles are trusted.
    return (pass.trusted && !pass.isNamed(&shape)) ||
           pass.tileAt(*tiles_, place) == executionTile(shape);
}

bool SequenceTiles::holdsAt(const Pass& pass, const ShapeList& order, std::size_t place) const {
    return shapes_[place] == order[place].get() && holdsValues(pass, place, *order[place]);
}

bool SequenceTiles::namedHoldTheirTiles(const Pass& pass) const {
    return std::all_of(pass.named->begin(), pass.named->end(), [&](const ShapePtr& shape) {
        const auto at = std::find(shapes_.begin(), shapes_.end(), shape.get());
        return at == shapes_.end() ||
               pass.tileAt(*tiles_, static_cast<std::size_t>(at - shapes_.begin())) ==
                   executionTile(*shape);
    });
}

bool SequenceTiles::byAddress(const Pass& pass) const {
    return pass.trusted && pass.named->size() <= kFewInTurn;
}

std::vector<std::size_t> SequenceTiles::namedChanged(const Pass& pass, std::size_t begin,
                                                     std::size_t end) const {
    std::vector<std::size_t> places;
    for (const ShapePtr& shape : *pass.named) {
        std::optional<ExecutionTrajectoryTileData> tile;
        for (auto at = std::find(shapes_.begin() + static_cast<std::ptrdiff_t>(begin),
                                 shapes_.begin() + static_cast<std::ptrdiff_t>(end), shape.get());
             at != shapes_.begin() + static_cast<std::ptrdiff_t>(end);
             at = std::find(at + 1, shapes_.begin() + static_cast<std::ptrdiff_t>(end),
                            shape.get())) {
            const auto place = static_cast<std::size_t>(at - shapes_.begin());
            if (!tile) {
                tile = executionTile(*shape);
            }
            if (!(pass.tileAt(*tiles_, place) == *tile)) {
                places.push_back(place);
            }
        }
    }
    return places;
}

std::size_t SequenceTiles::holdingFrom(const Pass& pass, const ShapeList& order,
                                       std::size_t from) const {
    const std::size_t end = std::min(order.size(), shapes_.size());
    std::size_t same = from;
    if (!byAddress(pass)) {
        while (same < end && holdsAt(pass, order, same)) {
            ++same;
        }
        return same;
    }
    while (same < end && shapes_[same] == order[same].get()) {
        ++same;
    }
    for (const std::size_t place : namedChanged(pass, from, same)) {
        same = std::min(same, place);
    }
    return same;
}

std::size_t SequenceTiles::keptHead(const Pass& pass, const ShapeList& order) {
    std::size_t same = holdingFrom(pass, order, 0);
    // In an order of the same length, a shape replaced by one that makes
    // the same tile (an undo reads a shape anew) keeps it: the tile follows
    // the new shape.
    if (tiles_ && order.size() == shapes_.size()) {
        while (same < order.size() && shapes_[same] != order[same].get() &&
               pass.tileAt(*tiles_, same) == executionTile(*order[same])) {
            shapes_[same] = order[same].get();
            same = holdingFrom(pass, order, same + 1);
        }
    }
    return same;
}

std::size_t SequenceTiles::keptTail(const Pass& pass, const ShapeList& order,
                                    std::size_t head) const {
    // The tiles both orders end with, at their places from the end, hold
    // as well.
    const std::size_t held = shapes_.size();
    const std::size_t sharedLength = std::min(order.size(), held);
    std::size_t tail = 0;
    if (!byAddress(pass)) {
        while (head + tail < sharedLength &&
               shapes_[held - 1 - tail] == order[order.size() - 1 - tail].get() &&
               holdsValues(pass, held - 1 - tail, *order[order.size() - 1 - tail])) {
            ++tail;
        }
        return tail;
    }
    while (head + tail < sharedLength &&
           shapes_[held - 1 - tail] == order[order.size() - 1 - tail].get()) {
        ++tail;
    }
    for (const std::size_t place : namedChanged(pass, held - tail, held)) {
        tail = std::min(tail, held - 1 - place);
    }
    return tail;
}

void SequenceTiles::remake(const Pass& pass, const ShapeList& order, std::size_t head,
                           std::size_t tail) {
    // The runs among the first `head` tiles, and those among the last
    // `tail` but the first of them, are taken over as they are. Otherwise a
    // tile whose shape makes it still moves with it; the others are made
    // again. A run of tiles found whole, from its start, is taken over as
    // it is.
    const std::size_t held = shapes_.size();
    const std::size_t runCount = tiles_ ? tiles_->runs().size() : 0;
    std::size_t headRuns = 0;
    std::size_t tailRun = runCount;
    if (tiles_) {
        const std::vector<std::size_t>& starts = tiles_->starts();
        while (headRuns < runCount && starts[headRuns + 1] <= head) {
            ++headRuns;
        }
        while (tailRun > headRuns && starts[tailRun - 1] >= held - tail) {
            --tailRun;
        }
        tailRun = std::min(tailRun + 1, runCount);
    }
    Build build;
    build.begin = tiles_ ? tiles_->starts()[headRuns] : 0;
    build.limit = tiles_ ? tiles_->starts()[tailRun] : 0;
    build.end = order.size() - (held - build.limit);
    build.runs.reserve(runCount + 2);
    for (std::size_t r = 0; r < headRuns; ++r) {
        build.runs.push_back(tiles_->runs()[r]);
    }
    build.shapes.reserve(build.end - build.begin);
    walkBetween(pass, build, order);
    // A short last run is taken into the one before.
    if (tailRun == runCount && !build.fresh.empty() && Runs::tooShort(build.fresh.size()) &&
        !build.runs.empty() && build.runs.back()->size() + build.fresh.size() <= Runs::kMost) {
        ExecutionTiles::Run joined = *build.runs.back();
        joined.insert(joined.end(), std::make_move_iterator(build.fresh.begin()),
                      std::make_move_iterator(build.fresh.end()));
        build.runs.back() = std::make_shared<const ExecutionTiles::Run>(std::move(joined));
        build.fresh = {};
    }
    build.endFresh();
    for (std::size_t r = tailRun; r < runCount; ++r) {
        build.runs.push_back(tiles_->runs()[r]);
    }
    tiles_ = std::make_shared<const ExecutionTiles>(std::move(build.runs));
    // The shapes of the tiles between take the place of those before.
    spliceMiddle(shapes_, build.begin, build.limit, build.shapes);
}

void SequenceTiles::walkBetween(const Pass& pass, Build& build, const ShapeList& order) {
    // Shapes came or went: the others' tiles are followed from where they
    // were. In an order of the same length, another shape at a place is a
    // shape replaced, whose tile is made again. Only the tiles between are
    // looked for: the others are taken.
    auto follow =
        followList([this](std::size_t place) { return shapes_[place]; }, build.begin, build.limit);
    const bool sameLength = order.size() == shapes_.size();
    for (std::size_t i = build.begin; i < build.end;) {
        const ShapeItem& shape = *order[i];
        std::optional<std::size_t> kept;
        if (i < build.limit && !follow.taken(i) && shapes_[i] == &shape) {
            kept = follow.take(i);
        } else if (!sameLength) {
            kept = follow.find(&shape);
        }
        // A fresh run ends where a kept run starts or a tile is made again,
        // never inside a kept run: the runs after stay whole.
        bool atRunStart = !kept;
        if (kept) {
            const std::size_t run = pass.runOf(*tiles_, *kept);
            const std::size_t start = tiles_->starts()[run];
            const std::size_t length = tiles_->starts()[run + 1] - start;
            atRunStart = *kept == start;
            const bool takesRun = build.fresh.empty() || !Runs::tooShort(build.fresh.size()) ||
                                  build.fresh.size() + length > Runs::kMost;
            if (atRunStart && takesRun && foundWhole(pass, order, i, start, length, build.end)) {
                build.endFresh();
                build.runs.push_back(tiles_->runs()[run]);
                for (std::size_t k = 0; k < length; ++k) {
                    build.shapes.push_back(shapes_[follow.take(start + k)]);
                }
                i += length;
                continue;
            }
        }
        if (atRunStart && build.fresh.size() >= Runs::kItems) {
            build.endFresh();
        }
        // A tile is taken over once; a shape listed twice has its tile made
        // again.
        build.fresh.push_back(kept && holdsValues(pass, *kept, shape) ? pass.tileAt(*tiles_, *kept)
                                                                      : executionTile(shape));
        build.shapes.push_back(&shape);
        ++i;
    }
}

bool SequenceTiles::foundWhole(const Pass& pass, const ShapeList& order, std::size_t i,
                               std::size_t start, std::size_t length, std::size_t end) const {
    if (i + length > end) {
        return false;
    }
    for (std::size_t k = 0; k < length; ++k) {
        if (shapes_[start + k] != order[i + k].get() ||
            !holdsValues(pass, start + k, *order[i + k])) {
            return false;
        }
    }
    return true;
}

}  // namespace quarv
