#pragma once

#include <cstddef>
#include <vector>

#include "document/history_snapshot.h"
#include "document/order_text.h"

namespace quarv {

class ShapeItem;
// The encoder's record of one shape (see HistorySnapshotEncoder).
struct HistoryShapeEntry;

// What the snapshot encoder and the read-back of its snapshots both speak
// of: the shapes of the encoder's last pass, list by list, and the runs a
// read-back makes its lists of.

// A shape of a list of the last pass, with its entry; its text and flags are
// those the snapshot lists.
struct ListedShape : HistorySnapshot::Shape {
    const ShapeItem* shape = nullptr;
    HistoryShapeEntry* entry = nullptr;
};

// What a read-back reads a snapshot over: the encoder's last pass, its
// snapshot, the shapes of each of its lists in order (the plateaus' lists,
// then the top-level one, empty where it repeats the first plateau's), and
// the text of its execution order.
struct LastPass {
    const HistorySnapshot& snapshot;
    const std::vector<std::vector<ListedShape>>& listed;
    const OrderText& order;
};

// A run of a plateau's list as a read-back made it: `count` shapes of the
// last pass's listing, from `place` of its `list`th list, or one shape read
// anew (`read`).
struct ListedRun {
    const ShapeItem* read = nullptr;
    std::size_t list = 0;
    std::size_t place = 0;
    std::size_t count = 1;
};

}  // namespace quarv
