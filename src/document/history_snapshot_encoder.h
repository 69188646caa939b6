#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/history_listing.h"
#include "document/history_snapshot.h"
#include "document/order_text.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/undo_history.h"
#include "shapes/shape_item.h"

namespace quarv {

class EditorController;
class ExecutionOrder;

// The undo snapshot's text, made whole: the document and the view's display
// flags, without save time and view state, as compact JSON text. Equal
// documents give equal texts. The encoder below gives the same text, byte
// for byte, by its changes.
std::string encodeHistorySnapshot(const Document& document, const ViewState& view);

// The encoder's record of one shape: its state key, its text and flags,
// and where the lists of its passes hold it.
struct HistoryShapeEntry {
    // Empty while the shape has none.
    std::string key;
    bool keyed = false;
    HistorySnapshot::Piece text;
    HistorySnapshot::ShapeFlags flags;
    // The pass that last keyed the shape.
    std::uint64_t pass = 0;
    // How many lists of the last pass hold the shape.
    std::size_t listings = 0;
    // Where the lists held the shape when it was last looked for (a
    // list and a place in it), and in which pass: places move when
    // shapes before them come or go, so they are checked before use.
    std::vector<std::pair<std::size_t, std::size_t>> places;
    std::uint64_t placesPass = 0;
};

// Gives the texts of encodeHistorySnapshot, byte for byte, at a fraction of
// the cost when called again after a few shapes changed: it keeps the
// encoded text of every shape with the shape's state key and encodes again
// only the shapes whose key changed. The snapshot holds the texts of the
// shapes as shared pieces in shared chunks, so snapshots share the texts of
// the shapes that did not change between them (and the chunks of shapes that
// did not).
//
// What it trusts, and when it lets go:
// - A shape's entry (its key, text and flags) is found by the shape's
//   address: it is trusted while the shape's state key reads the same, and
//   dropped once no list of a pass holds the shape. A new shape at a reused
//   address is keyed anew, or named as added.
// - The listing of each list (listed_) is the last pass's, followed beside
//   the new list (see ListFollow). It trusts the caller's word: with
//   `edited`, no shape came or went; with `added`, the shapes already
//   listed did not change. Without either, every shape is keyed again.
// - The texts between shapes (literals_) and the order's chunks (order_)
//   are reused where they read the same.
// - After a read-back (see expect), the pass its notification records takes
//   the lists the read-back made as they stand, with the snapshot's texts,
//   and writes the order by the change the read-back made to it: it trusts
//   that each listing it kept was found by its text. It checks
//   that the document's lists hold those shapes, each listing taken once,
//   and that the shapes the notification names read as the snapshot says.
// A pass that fails halfway drops everything (forgetAll): the next encodes
// every shape. The random-edit tests hold each snapshot against a full
// encodeHistorySnapshot.
class HistorySnapshotEncoder {
  public:
    // With `edited`, the document differs from the one of the last call by
    // the values of those shapes alone (see EditorController::refreshShapes):
    // only their pieces are looked at again. With `added` instead, by those
    // shapes added to its lists and by values other than those of the shapes
    // already there (see EditorController::refreshAdded): the text of every
    // other shape is taken as it stands, and each added shape is written
    // once.
    HistorySnapshot encode(const Document& document, const ViewState& view,
                           const ShapeList* edited = nullptr, const ShapeList* added = nullptr);

    // The snapshot of the last call.
    const HistorySnapshot& last() const { return last_; }

    // A run of a plateau's list as a read-back made it (see ListedRun).
    using Run = ListedRun;
    // What a read-back of `snapshot` made of the document, for the pass
    // that follows its notification: each plateau's list is its `lists`
    // runs in order, and its text the snapshot's list at its place. The
    // notification names the shapes read anew and the kept shapes at
    // `named` (a list and a place in it, in the lists made), which may have
    // changed (see ProjectApplying::notify). That pass then takes those
    // lists over instead of following and cutting them again, where the
    // document's lists hold those shapes, the named ones reading as the
    // snapshot says; any other call lets go of it. With `order`, the
    // read-back applied that change to the order of the last pass, and the
    // order is written by it.
    void expect(const HistorySnapshot& snapshot, std::vector<std::vector<Run>> lists,
                std::vector<std::pair<std::size_t, std::size_t>> named,
                std::optional<OrderChange> order);

    using ShapeFlags = HistorySnapshot::ShapeFlags;
    using ListedShape = quarv::ListedShape;
    // The shapes of each list of the last pass, in order: the plateaus'
    // lists, then the top-level one (empty where it repeats the first
    // plateau's).
    const std::vector<std::vector<ListedShape>>& listed() const { return listed_; }
    // The text of the last pass's execution order.
    const OrderText& orderText() const { return order_; }
    // The last pass, as a read-back reads a snapshot over it.
    LastPass lastPass() const { return {last_, listed_, order_}; }

  private:
    using Entry = HistoryShapeEntry;

    HistorySnapshot encodeEdited(const ShapeList& edited);
    // A new piece of the shape's text.
    HistorySnapshot::Piece shapeText(const ShapeItem& shape);

    std::unordered_map<const ShapeItem*, Entry> entries_;
    // The shapes of each list of the last pass with their entries and
    // texts, in order: a list that stands as it was, or that lost or gained
    // a shape here and there, finds its entries without a look in the map
    // and its texts without a look at the entries.
    std::vector<std::vector<ListedShape>> listed_;
    // What one pass knows of the edit it follows, and what it makes.
    struct Pass {
        // Whether the document differs from the last pass's by the shapes
        // named as added alone; those shapes, and those of them the last
        // pass listed already.
        bool onlyAdded = false;
        std::unordered_set<const ShapeItem*> added;
        std::unordered_set<const ShapeItem*> addedKnown;
        // The shapes of listings no list holds any more.
        std::vector<const ShapeItem*> dropped;
        // The texts between shapes other than a comma, in order.
        std::deque<HistorySnapshot::Piece> literals;
        std::vector<std::vector<ListedShape>> listed;
        std::vector<std::optional<std::size_t>> aliases;
        std::vector<HistorySnapshot::Part> parts;
        // The plateaus' lists taken over from a read-back, as its snapshot
        // cut them, and the change it made to the order (see expect).
        std::vector<HistorySnapshot::List> known;
        std::optional<OrderChange> order;
    };
    // What a read-back made, for the next pass (see expect).
    struct Expected {
        std::vector<HistorySnapshot::List> texts;
        std::vector<std::vector<Run>> lists;
        std::vector<std::pair<std::size_t, std::size_t>> named;
        std::optional<OrderChange> order;
    };
    std::optional<Expected> expected_;
    // Takes the plateaus' lists over from the read-back expected, where the
    // pass follows its notification; false, with nothing changed, else.
    bool takeExpected(const std::vector<const ShapeList*>& lists, Pass& pass);
    // How a list made by a read-back stands beside the last pass's list at
    // its place: its first `prefix` and last `suffix` shapes are those of
    // that list at the same places, and its runs from `first` to `last`
    // (past the end) make the middle between. Where that middle is the
    // middle of the last pass's list turned about a place (a shape brought
    // to the top, or taken back), that place.
    struct Span {
        std::size_t prefix = 0;
        std::size_t suffix = 0;
        std::size_t first = 0;
        std::size_t last = 0;
        std::optional<std::size_t> turn;
    };
    // Whether the pass follows the notification of the read-back expected:
    // it names the shapes the read-back named, and no other.
    static bool followsReadBack(const Expected& expected,
                                const std::vector<const ShapeList*>& lists, const Pass& pass);
    // Whether the lists hold the shapes the expected runs name, each
    // listing of the last pass taken once; the span of each list.
    bool holdsExpected(const Expected& expected, const std::vector<const ShapeList*>& lists,
                       std::vector<Span>& spans) const;
    // The places of the last pass's lists the middles take: a list and a
    // range in it.
    struct Source {
        std::size_t list;
        std::size_t begin;
        std::size_t end;
        bool operator<(const Source& other) const {
            return std::pair(list, begin) < std::pair(other.list, other.begin);
        }
    };
    // Whether `shapes`, the `list`th list, holds the shapes the expected
    // runs of that list name; its span, and the places its middle takes
    // added to `sources`.
    bool holdsList(const Expected& expected, std::size_t list, const ShapeList& shapes, Span& span,
                   std::vector<Source>& sources) const;
    // How the `runs` of the `list`th list stand beside the last pass's
    // list at its place, of `held` shapes.
    static Span spanOf(const std::vector<Run>& runs, std::size_t list, std::size_t held);
    // Whether the middles take each place once, and none of the first or
    // last shapes of a list kept at their places.
    bool takenOnce(std::vector<Source>& sources, const std::vector<Span>& spans) const;
    // How many shapes the `list`th list of the last pass holds.
    std::size_t heldIn(std::size_t list) const;
    // Whether the named shapes read as the snapshot says; their state keys.
    bool namedReadAsExpected(const Expected& expected, const std::vector<const ShapeList*>& lists,
                             std::vector<std::string>& keys);
    // Moves the listings of each list's middle out of the last pass's lists
    // into middles_, with an entry for each shape read.
    void takeMiddles(const Expected& expected, const std::vector<Span>& spans);
    // Drops the listings of the last pass's middles that no list took.
    void dropUntaken(const std::vector<Span>& spans, Pass& pass);
    // Makes each list of the pass the last pass's, its middle replaced.
    void spliceMiddles(const std::vector<Span>& spans, Pass& pass);
    // The middles of the lists taken over, kept empty between passes for
    // the room they hold.
    std::vector<std::vector<ListedShape>> middles_;
    // Follows the `list`th list, unless it repeats an earlier one.
    void writeList(std::size_t list, const std::vector<const ShapeList*>& lists, Pass& pass);
    // The listing of `shapes`, the `list`th list, made from the last pass's.
    const std::vector<ListedShape>& follow(std::size_t list, const ShapeList& shapes, Pass& pass);
    // Keys the shape's entry, and writes its text again when the key
    // changed or `anew`.
    void keyEntry(const ShapeItem& shape, Entry& entry, bool anew);
    // A listing of the last pass that no list holds any more.
    void drop(const ListedShape& listing, Pass& pass);
    // Takes the text written between shapes as a piece, and empties it.
    void takeLiteral(std::string& text, Pass& pass);
    // Makes the snapshot of the parts and keeps what the pass made.
    void finishPass(const std::vector<const ShapeList*>& lists, Pass& pass);
    // The listings a pass walks in a list, kept empty between lists for
    // the room they hold, and the same for the shapes of a list cut in
    // chunks.
    std::vector<ListedShape> middle_;
    std::vector<const HistorySnapshot::Shape*> cut_;
    // For each list of the last pass that repeats an earlier one (the
    // first plateau's, written again as the top-level list), that list: it
    // has no listing of its own.
    std::vector<std::optional<std::size_t>> aliases_;
    // The lists and places that hold the shape in the last pass.
    std::vector<std::pair<std::size_t, std::size_t>> placesOf(const ShapeItem* shape, Entry& entry);
    // Notes the places of every shape.
    void findAllPlaces();
    // Keeps nothing of the passes before: the next one encodes every shape.
    void forgetAll();
    // The text of the execution order, the piece of the last call while
    // the ids are the same.
    OrderText order_;
    std::uint64_t pass_ = 0;
    std::string scratchKey_;
    // A shape's text is written here, grown once, and copied to a piece of
    // its own length.
    std::string scratchText_;
    // The texts between shapes other than a comma, in order, and the last
    // snapshot, whose blocks the next one reuses.
    std::deque<HistorySnapshot::Piece> literals_;
    HistorySnapshot last_;
    const HistorySnapshot::Piece comma_ = std::make_shared<const std::string>(",");
};

// The snapshots the undo history of the controller's document takes, and
// the document replaced by one of them: during a notification that names
// the edited shapes, only those are encoded again, and a snapshot is read
// back over the document of the last one this gave by what the two share
// (see HistoryReadBack), or else read whole.
class ControllerSnapshots final : public HistorySnapshots {
  public:
    // The snapshots of the controller's document, read back by apply with
    // the reader it is given. With `order`, the kept execution order of the
    // document is told how a read-back changed the order (see
    // ExecutionOrder::orderRead).
    explicit ControllerSnapshots(const EditorController& controller,
                                 ExecutionOrder* order = nullptr)
        : controller_(controller), order_(order) {}
    // Those of the reader's controller's document, loaded by `reader`: the
    // history's. With `order`, a load is a reading of the kept order's too
    // (see ExecutionOrder::ReadingSnapshot).
    explicit ControllerSnapshots(ProjectReader reader, ExecutionOrder* order = nullptr);

    HistorySnapshot encode() override;
    // The snapshot as the notifications left the document: with none since
    // the last snapshot this gave, that snapshot, without a look at the
    // shapes. For the end of a history transaction, where every edit made
    // in place was followed by a notification or a snapshot taken.
    HistorySnapshot encodeNotified() override;
    // Notes what the notification changed for the next snapshot, which
    // then looks again at the shapes named since the last one (or at every
    // shape, where a notification named none or named shapes of both kinds).
    void passOver() override;
    // Replaces the document by `snapshot`: read back by apply, else read
    // whole by the reader. Of snapshots made with a reader alone.
    void load(const HistorySnapshot& snapshot) override;

    // Replaces the controller's document by `snapshot` through `reader`
    // (a reader of that controller), reading only what differs from the
    // document of the last snapshot this gave. False, with nothing changed,
    // where the document is not that one: read the whole text then. Raises
    // what the reader raises, or a JsonTextError for a part of the text.
    // What the read-back made goes to the encoder, and the order change to
    // the kept order, before the listeners hear of the document read.
    bool apply(const HistorySnapshot& snapshot, const ProjectReader& reader);

  private:
    const EditorController& controller_;
    ExecutionOrder* order_ = nullptr;
    std::optional<ProjectReader> reader_;
    HistorySnapshotEncoder encoder_;
    std::uint64_t syncedAt_ = 0;
    // What the notifications passed over since the last snapshot changed:
    // the shapes they named and of which kind (see
    // EditorController::changedSince), or everything.
    struct PassedOver {
        bool everything = false;
        bool added = false;
        ShapeList shapes;
        std::unordered_set<const ShapeItem*> named;
    };
    std::optional<PassedOver> passedOver_;
    // Adds what the last notification changed to passedOver_.
    void notePassedOver(const ShapeList* changed, bool added);
    // The room of the largest list a read-back let go, for the next one.
    ShapeList spare_;
};

std::function<HistorySnapshot()> controllerSnapshots(const EditorController& controller);

}  // namespace quarv
