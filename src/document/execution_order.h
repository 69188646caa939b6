#pragma once

#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/editor_controller.h"
#include "document/order_change.h"

namespace quarv {

// Syncs the document's execution order (`executionOrderShapeIds`) with the
// shapes of every plateau: the ids of shapes gone leave it, the ids of the
// shapes it lacks (watermarks aside) are appended in plateau order, then
// list order. Does not notify.
void syncExecutionOrderWithShapes(EditorController& controller);

// The active plateau's shapes (watermarks aside) in execution order, made
// afresh from the document.
ShapeList orderedShapesForExecution(const EditorController& controller);

// The execution order of the active plateau's shapes, kept between document
// changes so that an edit of thousands of shapes does not make it again.
//
// What it trusts, and when it is dropped:
// - During a notification, from `documentChanged` to `notificationEnded`,
//   the kept order is the document's: `documentChanged` brought it up to
//   date, unless the notification only edited shapes' values in place
//   (`EditorController::refreshShapes`), which changes no id and no list.
// - After a notification, it stands while the lists of the plateaus and the
//   order's ids keep their places and lengths and no notification came.
// - Otherwise it stands while the document still holds what it was made of
//   (its basis: each plateau's list, each shape with its id and plateau, the
//   order's ids), looked at shape by shape.
// - At a notification it follows the basis when the lists differ by shapes
//   removed, moved in the lists or to another plateau, or replaced by
//   shapes of the same id and place, or of the same id on a plateau of the
//   other kind (an undo reads shapes anew, and moves them back), or by
//   shapes added whose ids the order lists (an undo or redo brings them
//   back), with the active plateau switched or not (the basis is then
//   marked for the plateau now active). Any other change (a plateau added,
//   removed or moved in the list, an id listed twice, an order reordered)
//   drops it: the order's ids are synced and the order made afresh.
// - A reading of a snapshot that began while the kept order stood may tell
//   it the change the reader made to the order's ids (see orderRead):
//   the basis's ids, the order's before the reading, and that change then
//   tell how the order differs, only the ids of the change looked at.
// Either way it is the list `orderedShapesForExecution` would make.
class ExecutionOrder {
  public:
    explicit ExecutionOrder(EditorController& controller) : controller_(controller) {}
    ExecutionOrder(const ExecutionOrder&) = delete;
    ExecutionOrder& operator=(const ExecutionOrder&) = delete;

    // The start of the page's handling of a notification: syncs the order's
    // ids with the shapes and brings the kept order up to date.
    void documentChanged();
    // The end of that handling: the kept order stands as long as the lists
    // keep their places.
    void notificationEnded();

    // The execution order: the kept one while it stands, else one made now
    // in `made`.
    const ShapeList& current(ShapeList& made) const;
    // Whether `order` (from `current`) is the kept order.
    bool isKept(const ShapeList& order) const { return &order == &kept_; }
    // Whether the kept order stands without a look at the shapes (inside a
    // notification, or at its end with the lists where they were).
    bool standsUnlooked() const { return insideNotification_ || stillHeld(); }

    // The counters the caches made from the kept order trust (see
    // SequenceTiles), both counted from 0 and never going back:
    // - followCount: the times the kept order was brought up to the
    //   document at a notification; a value made from the kept order is
    //   made again once it moves on.
    // - changeCount: the times the kept order became another list: made
    //   afresh, or followed to shapes replaced, removed or added. While it
    //   stands still, the kept order holds the very shapes it held, at their
    //   places.
    std::uint64_t followCount() const { return counts_.follows; }
    std::uint64_t changeCount() const { return counts_.changes; }

    // While a snapshot is read: the reader syncs the order's ids itself
    // before it notifies.
    class ReadingSnapshot {
      public:
        explicit ReadingSnapshot(ExecutionOrder& order) : order_(order) {
            order_.syncedByReader_ = true;
            order_.readOverHeld_ = order_.stillHeld();
        }
        ~ReadingSnapshot() {
            order_.syncedByReader_ = false;
            order_.readOverHeld_ = false;
            order_.orderRead_.reset();
        }
        ReadingSnapshot(const ReadingSnapshot&) = delete;
        ReadingSnapshot& operator=(const ReadingSnapshot&) = delete;

      private:
        ExecutionOrder& order_;
    };
    // During a reading of a snapshot, the reader changed the order's ids by
    // `change` alone, before its notification: where the kept order stood
    // when the reading began, its notification follows the order by that
    // change, without a look at the other ids. Outside a reading, or where
    // the kept order did not stand, nothing is kept of it.
    void orderRead(const OrderChange& change) {
        if (readOverHeld_) {
            orderRead_ = change;
        }
    }

  private:
    // The lists as they were at the end of a notification.
    struct ListsStamp {
        std::optional<QString> activePlateauId;
        std::vector<std::pair<const ShapePtr*, std::size_t>> lists;
        std::pair<const QString*, std::size_t> order;
        bool operator==(const ListsStamp&) const = default;
    };
    // What the kept order is made of: the active plateau, the order's ids
    // once synced, each plateau's list as it was (held, so that a shape at
    // the same place is the same shape, whose id cannot change) with
    // whether it was the active one, and each shape of every plateau
    // (watermarks aside) with its id and the place of its plateau's list
    // (whose flag tells whether it lies on the active plateau: a switch
    // flips two flags, not one for each shape).
    struct Basis {
        struct Held {
            QString id;
            std::size_t list = 0;
        };
        // The order of a list made while it was active, kept while it is
        // not: while the list holds the same shapes and the order's ids are
        // as they were then, that list's order when it is active again.
        struct SetAside {
            ShapeList order;
            std::uint64_t shapesChanges = 0;
            std::uint64_t orderIdsChanges = 0;
        };
        struct List {
            const FoamPlateau* plateau = nullptr;
            ShapeList shapes;
            bool active = false;
            // Counts the follows that found shapes come into `shapes` or
            // leave it (a list only reordered keeps the order of its ids).
            std::uint64_t shapesChanges = 0;
            std::optional<SetAside> setAside;
        };
        std::optional<QString> activePlateauId;
        std::vector<QString> orderIds;
        // Counts the changes of `orderIds` since the basis was noted.
        std::uint64_t orderIdsChanges = 0;
        // The ids the order lists.
        QSet<QString> orderIdSet;
        std::vector<List> lists;
        std::unordered_map<const ShapeItem*, Held> shapes;
        bool uniqueIds = false;
        // Whether the order lists each id once; the order followed from it
        // does too.
        bool uniqueOrder = false;

        bool onActive(const Held& held) const { return lists[held.list].active; }
    };
    struct Follow;

    ListsStamp listsStamp() const;
    bool stillHeld() const;
    // Syncs the ids and makes the order again, unless it follows its basis.
    void keep();
    void noteBasis();
    bool basisHolds() const;
    // Brings the kept order and the order's ids up to the document when it
    // differs from the basis as the class comment says; false when it
    // differs otherwise. The lists are walked beside those of the basis:
    // only the shapes that are not at their place are looked at.
    bool followBasis();
    // A switch of the active plateau changes no list and no id: the basis
    // is marked for the plateau now active and the kept order made of that
    // plateau's list in the basis, before the lists are followed. False,
    // changing nothing, when the basis's plateaus are not the document's.
    bool switchBasis();
    bool basisFits() const;
    void walkLists(Follow& follow);
    bool sortFoundElsewhere(Follow& follow);
    bool matchUnknown(Follow& follow) const;
    bool followOrderIds(Follow& follow) const;
    bool updateKeptOrder(Follow& follow);
    // Takes the shapes moved off the active plateau out of the kept order
    // and puts those moved onto it in; false when they do not fit the
    // order.
    bool followCrossed(const Follow& follow);
    void updateOrderIds(const Follow& follow);
    void updateBasisShapes(const Follow& follow);

    EditorController& controller_;
    ShapeList kept_;
    Basis basis_;
    bool insideNotification_ = false;
    bool syncedByReader_ = false;
    // Whether the kept order stood when a reading began, and the change
    // the reader made to the order's ids.
    bool readOverHeld_ = false;
    std::optional<OrderChange> orderRead_;
    // The notification the kept order last ran a step in
    // (`EditorController::editedSince`).
    std::uint64_t syncedAt_ = 0;
    // Written only by keep (a follow, and a list made afresh) and
    // updateKeptOrder (a list followed), as followCount and changeCount say.
    struct Counts {
        std::uint64_t follows = 0;
        std::uint64_t changes = 0;
    };
    Counts counts_;
    // The notification at whose end the kept order was current, and the
    // lists as they were then.
    std::uint64_t heldAt_ = 0;
    ListsStamp heldStamp_;
};

}  // namespace quarv
