#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "document/history_listing.h"
#include "document/history_snapshot.h"
#include "document/order_change.h"
#include "document/project_reader.h"

namespace quarv {

// An undo step read back into the document, list by list: a snapshot the
// encoder laid out, over the document of the encoder's last pass.
//
// - The head of the snapshot (its texts, every list left empty) is decoded
//   and applied by the project reader's own steps, with its checks and
//   notices.
// - Each plateau's list is walked beside the list of the last pass at its
//   place (see ListReading in the .cpp): a chunk both snapshots share keeps
//   the shapes of the document where that chunk stood; in another chunk, a
//   text that is the one of a shape nearby, or of a shape some list passed
//   over, keeps that shape. Kept are the shapes whose text holds all they
//   are (`ShapeFlags::asItIs`); every other text is read by
//   readPlateauShape, the one function that reads a shape.
// - The execution order is told by its difference from the document's (see
//   OrderText::readDifference), or read whole where that cannot be told.
// - It returns what it made (how the lists made stand beside the encoder's
//   last pass, and how the order changed) before any listener hears of the
//   change: its owner gives that to the encoder, so that the snapshot the
//   notification records takes the lists over as they are (see
//   HistorySnapshotEncoder::expect), and the order change to the kept
//   execution order, then calls notify.
// - The listeners hear of the shapes read and the kept shapes linked to a
//   tool preset alone: every other shape is the document's own, unchanged.
// - A list whose shapes no other list takes is made over the one it
//   replaces: only the shapes between those it starts and ends with at
//   their places move.
//
// It trusts the encoder's listing of its last pass only while each shape
// that listing names stands at its place in the document; else nothing is
// kept, and the snapshot is read from its whole text.
class HistoryReadBack {
  public:
    // `spare` keeps the room of a list one read-back lets go for the next.
    HistoryReadBack(const LastPass& last, const ProjectReader& reader, ShapeList& spare);

    // What a read-back made of the document, for the encoder's next pass:
    // each plateau's list as runs of the last pass's listing and shapes
    // read anew, and the shapes the notification names (a list and a place
    // in it, in the lists made). With `order`, the change made to the
    // execution order of the last pass, which then holds one id for each
    // shape; without, the order was synced with the shapes.
    struct Made {
        std::vector<std::vector<ListedRun>> runs;
        std::vector<std::pair<std::size_t, std::size_t>> named;
        std::optional<OrderChange> order;
    };

    // Replaces the document by `snapshot`, the listeners not told yet (see
    // notify). None, with the document left as it was, when the snapshot
    // was not laid out by the encoder or the document is not the one of its
    // last pass: read the whole text then. Raises what reading the whole
    // text would (a FormatError, a JsonTextError), with the document left as
    // it was.
    std::optional<Made> apply(const HistorySnapshot& snapshot);
    // After an apply that made the document: the listeners hear of it.
    void notify();

    // Where a run of shapes taken as they are lies in the document: the
    // index of its plateau and the place of the first in that plateau's
    // list.
    struct Place {
        std::size_t plateau = 0;
        std::size_t place = 0;
    };
    // A part of a plateau's list read back: shapes of the document that
    // follow one another in one list, taken as they are, or else the text
    // of one shape to read.
    struct Item {
        HistorySnapshot::Piece text;
        std::optional<Place> place;
        // Of the shapes taken: how many (from `place` on), how many of them
        // are no watermark, and which (counted from the first) are linked
        // to a tool preset.
        std::size_t count = 0;
        std::size_t execution = 0;
        std::vector<std::size_t> linked;
    };
    using Items = std::vector<Item>;

  private:
    // The snapshot's text without its shapes: each list empty, the order
    // an empty array.
    static std::string headText(const HistorySnapshot& snapshot);
    // Whether some place of the document is taken twice, or lies past its
    // plateau's list: never, as ListReading makes the lists.
    bool takesAPlaceTwice(const std::vector<Items>& lists) const;
    // The order of `snapshot` by its difference from the document's; none
    // when its chunks do not read as an order.
    std::optional<OrderChange> orderOf(const HistorySnapshot& snapshot) const;
    // Reads the text of every item that is one, holding each shape within
    // its bounds (the notices go to `data`) and checking its id.
    void readTexts(const std::vector<Items>& lists, ProjectData& data);
    // Fills the plateaus of `data` with the shapes of `lists`: those read,
    // and those taken from the document.
    void fillLists(const std::vector<Items>& lists, ProjectData& data);
    // Appends the shapes of `item` of the `list`th list to `into`, whose
    // first shape takes `offset` in the list made: the next shape read, or
    // those taken from the document, moved out of the `replaced` lists.
    void append(const Item& item, std::size_t list, std::vector<ShapeList>& replaced,
                ShapeList& into, std::size_t offset);
    // Notes the run of shapes `item` keeps, at `start` of the `list`th list
    // made, for the encoder, with its shapes linked to a tool preset (from
    // `shapes`, the first one kept).
    void noteKept(const Item& item, std::size_t list, std::size_t start, const ShapePtr* shapes);
    // The `list`th list made over the `j`th plateau's, which it replaces
    // and no other list takes from.
    ShapeList fillOver(const Items& items, std::size_t list, std::size_t j,
                       std::vector<ShapeList>& replaced);
    // The order changed as `change` says, synced with the shapes unless it
    // holds one id for each already; false where it was synced.
    bool applyOrder(const OrderChange& change) const;

    LastPass last_;
    const ProjectReader& reader_;
    EditorController& controller_;
    ShapeList& spare_;
    // The head read, and the reader's steps that replace the document by
    // it, held from apply to notify.
    std::optional<ProjectData> data_;
    std::optional<ProjectApplying> applying_;
    // The shapes read from their texts, in the order of their items, and
    // the next one a list takes.
    ShapeList read_;
    std::size_t nextRead_ = 0;
    // The shapes that are no watermark, and the kept shapes linked to a
    // tool preset.
    std::size_t execution_ = 0;
    ShapeList linked_;
    // How the lists made stand beside the last pass's, and where the
    // shapes the notification names stand in them, for the encoder.
    std::vector<std::vector<ListedRun>> runs_;
    std::vector<std::pair<std::size_t, std::size_t>> named_;
};

}  // namespace quarv
