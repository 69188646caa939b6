#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "ui/side_panel/panel_inputs.h"

namespace quarv {

// The tiles of the sequence tab, one per shape of the execution order, kept
// between page builds so that an edit of a few shapes among thousands does
// not make every tile again.
//
// The key of a kept tile is the tile itself: a tile stands only while it
// equals what `executionTile` makes of the shape at its place. What it
// trusts, and when it is dropped:
// - While the execution order is the kept one and stands unlooked, tiles
//   checked at this notification stand as they are.
// - Tiles made from the kept order at the notification before trust the
//   controller's record of the shapes the edits named
//   (`EditorController::changedSince`): a shape not named holds its tile.
//   With none named and the kept order the same list
//   (`ExecutionOrder::changeCount`), every tile holds. Any other case looks
//   at every shape.
// - A tile whose shape left its place moves with the shape; a tile whose
//   shape no longer makes it is made again. In an order of the same length,
//   a shape replaced by one that makes the same tile (an undo reads shapes
//   anew) keeps it.
// - The tiles are held in runs; the runs before and after the tiles that
//   changed are shared with the list before, so the sequence tab and the
//   lists of earlier builds share them.
class SequenceTiles {
  public:
    SequenceTiles(const EditorController& controller, const ExecutionOrder& order)
        : controller_(controller), order_(order) {}
    SequenceTiles(const SequenceTiles&) = delete;
    SequenceTiles& operator=(const SequenceTiles&) = delete;

    // The tiles of the current execution order: the list of the call
    // before while no tile changed.
    ExecutionTileList current();

  private:
    struct Pass;
    struct Build;

    // The notification the tiles were checked at against the kept order,
    // while that order has not moved on since; else 0.
    std::uint64_t checkedAt() const;
    void setCheckedAt(std::uint64_t notification);
    Pass startPass(bool keptOrder, std::uint64_t now);
    // Whether `shape`, at tile `place`, makes that tile.
    bool holdsValues(const Pass& pass, std::size_t place, const ShapeItem& shape) const;
    bool holdsAt(const Pass& pass, const ShapeList& order, std::size_t place) const;
    // Whether the few shapes named by the edit each hold their tile.
    bool namedHoldTheirTiles(const Pass& pass) const;
    // Whether the tiles are trusted with a few shapes named: a shape at the
    // place of its tile then holds it unless named, and the places are
    // compared by address, the named shapes looked at after.
    bool byAddress(const Pass& pass) const;
    // The places from `begin` to `end` of a named shape whose tile it no
    // longer makes.
    std::vector<std::size_t> namedChanged(const Pass& pass, std::size_t begin,
                                          std::size_t end) const;
    // The first place from `from` on whose tile does not stand.
    std::size_t holdingFrom(const Pass& pass, const ShapeList& order, std::size_t from) const;
    // How many tiles from the start stand, shapes replaced in place
    // included; then how many from the end, short of those.
    std::size_t keptHead(const Pass& pass, const ShapeList& order);
    std::size_t keptTail(const Pass& pass, const ShapeList& order, std::size_t head) const;
    // Makes the tiles between the runs of the kept head and tail again.
    void remake(const Pass& pass, const ShapeList& order, std::size_t head, std::size_t tail);
    void walkBetween(const Pass& pass, Build& build, const ShapeList& order);
    bool foundWhole(const Pass& pass, const ShapeList& order, std::size_t i, std::size_t start,
                    std::size_t length, std::size_t end) const;

    // The tiles of a plateau left, with the shapes of its tiles, and the
    // notification they were last known to hold at.
    struct SetAside {
        std::optional<QString> plateauId;
        ExecutionTileList tiles;
        std::vector<const ShapeItem*> shapes;
        std::uint64_t syncedAt = 0;
    };
    // Sets the tiles aside when the active plateau is not theirs, and takes
    // back those set aside for the plateau now active when its order holds
    // the very shapes of their tiles, in turn; false when none were.
    bool switchPlateau(const ShapeList& order, std::uint64_t now);
    // Drops the tiles set aside that a notification since may have changed:
    // all of a plateau's after one that named many shapes or may have
    // changed anything, else the tiles of the shapes it named.
    void followSetAside(std::uint64_t now);
    static void dropTilesOf(SetAside& kept, const ShapeList& named);

    const EditorController& controller_;
    const ExecutionOrder& order_;
    // The plateau whose tiles are held, and those of a few plateaus left.
    std::optional<QString> plateauId_;
    static constexpr std::size_t kMaxSetAside = 3;
    std::vector<SetAside> setAside_;
    ExecutionTileList tiles_;
    // The shape of each tile by its place.
    std::vector<const ShapeItem*> shapes_;
    // The notification whose kept order the tiles were checked against,
    // and how far the order had moved on then: they stand until the next
    // notification, with the order.
    std::uint64_t checkedAt_ = 0;
    std::uint64_t checkedFollow_ = 0;
    // The changes of the kept order at that check.
    std::uint64_t checkedChanges_ = 0;
    // The notification the tiles were last made current at, and whether
    // they were the tiles of the kept order then.
    std::uint64_t syncedAt_ = 0;
    bool ofKeptOrder_ = false;
};

}  // namespace quarv
