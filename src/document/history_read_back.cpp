#include "document/history_read_back.h"

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "utils/format_error.h"
#include "utils/json_text.h"
#include "utils/list_follow.h"

namespace quarv {

namespace {

using Item = HistoryReadBack::Item;
using Items = HistoryReadBack::Items;

// How the plateau lists of a snapshot stand beside the lists of the
// encoder's last pass, read over the document of that pass: for each list,
// the runs of the document's shapes it holds as they are and the texts to
// read. Each plateau list of the snapshot is walked beside the list of the
// last pass at its place: a chunk both snapshots share holds the shapes of
// the last pass where that chunk stood, taken without a look at each text;
// in another chunk, a text at the place after the last one found, or the
// place after that, is that shape's. A text found nowhere near is looked
// for among the shapes passed over, and else read.
class ListReading {
  public:
    ListReading(const LastPass& last, const PlateauList& plateaus, const HistorySnapshot& snapshot)
        : listed_(last.listed), plateaus_(plateaus), snapshot_(snapshot), last_(last.snapshot) {}

    // None when a shape taken is not at its place in the document: the
    // document is not the one of the last pass.
    std::optional<std::vector<Items>> run() {
        const std::size_t lists = snapshot_.lists().size() - 1;
        lists_.resize(lists);
        for (std::size_t list = 0; list < lists; ++list) {
            follow(list);
        }
        for (std::size_t p = lists; p < plateaus_.size(); ++p) {
            for (std::size_t place = 0; place < listed_[p].size(); ++place) {
                passOver(p, place);
            }
        }
        matchElsewhere();
        if (!sameDocument_) {
            return std::nullopt;
        }
        return std::move(lists_);
    }

  private:
    void passOver(std::size_t p, std::size_t place) {
        passedOver_.emplace(listed_[p][place].text.get(), std::pair(p, place));
    }

    static Item toRead(const HistorySnapshot::Piece& text) {
        Item item;
        item.text = text;
        return item;
    }

    // Keeps the `count` shapes of the last pass's `p`th list from `first`
    // on. A shape is taken as it is, by its place in the document, when its
    // text holds all it is: it ends the run of shapes taken before it when
    // it follows them in the same list. The text of any other is read.
    void keep(Items& items, std::size_t p, std::size_t first, std::size_t count) {
        const ListedShape* listing = listed_[p].data() + first;
        const ShapePtr* shapes = plateaus_[p]->shapes.data() + first;
        bool same = true;
        for (std::size_t k = 0; k < count;) {
            if (!listing[k].flags.asItIs) {
                same &= shapes[k].get() == listing[k].shape;
                items.push_back(toRead(listing[k].text));
                ++k;
                continue;
            }
            Item& run = runTo(items, p, first + k);
            const std::size_t from = k;
            std::size_t execution = 0;
            for (; k < count && listing[k].flags.asItIs; ++k) {
                same &= shapes[k].get() == listing[k].shape;
                if (listing[k].flags.linked) {
                    run.linked.push_back(run.count + k - from);
                }
                execution += listing[k].flags.execution ? 1 : 0;
            }
            run.count += k - from;
            run.execution += execution;
        }
        sameDocument_ = sameDocument_ && same;
    }

    // The run of `items` that `place` of the `p`th list goes on: the last
    // one when it ends just before, else a new one.
    static Item& runTo(Items& items, std::size_t p, std::size_t place) {
        if (items.empty() || !items.back().place || items.back().place->plateau != p ||
            items.back().place->place + items.back().count != place) {
            items.emplace_back();
            items.back().place = HistoryReadBack::Place{p, place};
        }
        return items.back();
    }

    // Holds the chunks of the last snapshot's `list`th list by their
    // address, with where each starts, while that list is the one of the
    // last pass: an open table of at least twice as many slots as chunks,
    // made without a node for each.
    void holdLastChunks(std::size_t list, std::size_t held) {
        lastChunks_.clear();
        if (list >= last_.lists().size() || last_.lists()[list].count != held) {
            return;
        }
        const HistorySnapshot::List& before = last_.lists()[list];
        slotBits_ = 4;
        while ((std::size_t{1} << slotBits_) < 2 * before.chunks.size()) {
            ++slotBits_;
        }
        lastChunks_.assign(std::size_t{1} << slotBits_, ChunkSlot{});
        for (std::size_t c = 0; c < before.chunks.size(); ++c) {
            const std::uintptr_t key = address(before.chunks[c]);
            std::size_t slot = firstSlot(key);
            while (lastChunks_[slot].address != 0 && lastChunks_[slot].address != key) {
                slot = (slot + 1) & (lastChunks_.size() - 1);
            }
            // A chunk the list holds twice is where it starts first.
            if (lastChunks_[slot].address == 0) {
                lastChunks_[slot] = {key, before.starts[c]};
            }
        }
    }

    // Where `chunk` starts in the last snapshot's list held.
    std::optional<std::size_t> lastStart(const HistorySnapshot::Chunk& chunk) const {
        const std::uintptr_t key = address(chunk);
        if (lastChunks_.empty() || key == 0) {
            return std::nullopt;
        }
        for (std::size_t slot = firstSlot(key); lastChunks_[slot].address != 0;
             slot = (slot + 1) & (lastChunks_.size() - 1)) {
            if (lastChunks_[slot].address == key) {
                return lastChunks_[slot].start;
            }
        }
        return std::nullopt;
    }

    static std::uintptr_t address(const HistorySnapshot::Chunk& chunk) {
        return reinterpret_cast<std::uintptr_t>(chunk.get());
    }
    // The slot an address is looked for first: its bits mixed, the top
    // ones taken.
    std::size_t firstSlot(std::uintptr_t key) const {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15u) >>
                                        (64 - slotBits_));
    }

    // Takes the shapes of a chunk both snapshots share, from `start` on in
    // the list of the last pass; false when the walk took one already.
    template <class Walk>
    bool keepShared(std::size_t list, std::size_t start, std::size_t count, Walk& walk) {
        if (!walk.takeRun(start, count)) {
            return false;
        }
        keep(lists_[list], list, start, count);
        return true;
    }

    // The `list`th plateau list.
    void follow(std::size_t list) {
        const HistorySnapshot::List& now = snapshot_.lists()[list];
        Items& items = lists_[list];
        const std::size_t held = list < plateaus_.size() ? listed_[list].size() : 0;
        holdLastChunks(list, held);
        auto walk = followList(
            [this, list](std::size_t place) { return listed_[list][place].text.get(); }, 0, held);
        for (std::size_t c = 0; c < now.chunks.size(); ++c) {
            const HistorySnapshot::Chunk& chunk = now.chunks[c];
            // The sizes come from the list's starts: a shared chunk is
            // taken without a look at it, far away in memory.
            const std::size_t size =
                (c + 1 < now.chunks.size() ? now.starts[c + 1] : now.count) - now.starts[c];
            const std::optional<std::size_t> shared = lastStart(chunk);
            if (shared && keepShared(list, *shared, size, walk)) {
                continue;
            }
            for (const HistorySnapshot::Shape& shape : *chunk) {
                if (const std::optional<std::size_t> found = walk.find(shape.text.get())) {
                    keep(items, list, *found, 1);
                } else {
                    unmatched_.emplace_back(list, items.size());
                    items.push_back(toRead(shape.text));
                }
            }
        }
        walk.forEachPassedOver([&](std::size_t place) { passOver(list, place); });
    }

    // A text found elsewhere takes the place of its item, as a run of one.
    void matchElsewhere() {
        for (const auto& [list, place] : unmatched_) {
            Item& item = lists_[list][place];
            const auto found = passedOver_.find(item.text.get());
            if (found != passedOver_.end()) {
                Items one;
                keep(one, found->second.first, found->second.second, 1);
                item = std::move(one.front());
                passedOver_.erase(found);
            }
        }
    }

    const std::vector<std::vector<ListedShape>>& listed_;
    const PlateauList& plateaus_;
    const HistorySnapshot& snapshot_;
    const HistorySnapshot& last_;
    std::vector<Items> lists_;
    // The chunks of the last snapshot's list followed, by address: no
    // chunk is at address 0, which marks a free slot.
    struct ChunkSlot {
        std::uintptr_t address = 0;
        std::size_t start = 0;
    };
    std::vector<ChunkSlot> lastChunks_;
    unsigned slotBits_ = 4;
    // The items of texts found nowhere near (a list and a place among its
    // items), and the texts of the shapes the walks passed over.
    std::vector<std::pair<std::size_t, std::size_t>> unmatched_;
    std::unordered_map<const std::string*, std::pair<std::size_t, std::size_t>> passedOver_;
    bool sameDocument_ = true;
};

}  // namespace

HistoryReadBack::HistoryReadBack(const LastPass& last, const ProjectReader& reader,
                                 ShapeList& spare)
    : last_(last), reader_(reader), controller_(reader.controller()), spare_(spare) {}

std::optional<HistoryReadBack::Made> HistoryReadBack::apply(const HistorySnapshot& snapshot) {
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    const auto& listed = last_.listed;
    // The lists of the last pass are the plateaus' and then the top-level
    // one; the document is the one of that pass.
    if (!snapshot.hasLists() || !last_.snapshot.hasLists() ||
        listed.size() != plateaus.size() + 1) {
        return std::nullopt;
    }
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        if (listed[p].size() != plateaus[p]->shapes.size()) {
            return std::nullopt;
        }
    }
    std::optional<std::vector<Items>> lists = ListReading(last_, plateaus, snapshot).run();
    if (!lists) {
        return std::nullopt;
    }
    // The walks take each place they find once, and a text found elsewhere
    // takes a place no walk found, once: no shape moves twice.
    assert(!takesAPlaceTwice(*lists));
    std::optional<OrderChange> order = orderOf(snapshot);
    if (!order) {
        return std::nullopt;
    }
    // Everything that can refuse the snapshot, with no change to the
    // document: the head, then the texts of the shapes.
    ProjectData& data = data_.emplace(reader_.decode(parseJsonText(headText(snapshot))));
    if (data.plateaus.size() != lists->size()) {
        return std::nullopt;
    }
    readTexts(*lists, data);
    if (order->from > order->to || order->to > controller_.document.executionOrderShapeIds.size()) {
        throw FormatError(invalidHistorySnapshotReason());
    }
    // The document is replaced from here on; nothing below can fail.
    ProjectApplying& applying = applying_.emplace(reader_, data);
    applying.begin();
    fillLists(*lists, data);
    applying.takePlateausOver();
    applying.applySettings();
    const bool orderAsRead = applyOrder(*order);
    applying.takeShapesRead(read_);
    return Made{std::move(runs_), std::move(named_), orderAsRead ? std::move(order) : std::nullopt};
}

void HistoryReadBack::notify() {
    ShapeList named = std::move(read_);
    named.insert(named.end(), linked_.begin(), linked_.end());
    applying_->notify(std::move(named));
}

std::string HistoryReadBack::headText(const HistorySnapshot& snapshot) {
    std::string text;
    for (const HistorySnapshot::Part& part : snapshot.parts()) {
        switch (part.kind) {
            case HistorySnapshot::Part::Kind::text:
                text += *part.text;
                break;
            case HistorySnapshot::Part::Kind::list:
                break;
            case HistorySnapshot::Part::Kind::order:
                text += "[]";
                break;
        }
    }
    return text;
}

bool HistoryReadBack::takesAPlaceTwice(const std::vector<Items>& lists) const {
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    // A place is taken twice where a run starts before the one before it in
    // its plateau ends, the runs in the order of their plateau and their
    // first place: sorting the runs, far fewer than the places and mostly
    // in that order already, costs less than marking each place.
    struct Run {
        std::size_t plateau = 0;
        std::size_t place = 0;
        std::size_t end = 0;
        auto operator<=>(const Run&) const = default;
    };
    std::vector<Run> runs;
    for (const Items& items : lists) {
        for (const Item& item : items) {
            if (!item.place) {
                continue;
            }
            const auto [plateau, place] = *item.place;
            if (item.count == 0 || plateau >= plateaus.size() ||
                place + item.count > plateaus[plateau]->shapes.size()) {
                return true;
            }
            runs.push_back({plateau, place, place + item.count});
        }
    }
    if (!std::is_sorted(runs.begin(), runs.end())) {
        std::sort(runs.begin(), runs.end());
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
        if (runs[r].plateau == runs[r - 1].plateau && runs[r].place < runs[r - 1].end) {
            return true;
        }
    }
    return false;
}

std::optional<OrderChange> HistoryReadBack::orderOf(const HistorySnapshot& snapshot) const {
    // Nothing when the order stands as it was, else the ids of the chunks
    // that differ from the order of the last pass, or all of them where the
    // difference cannot tell. Like every order the encoder wrote, it lists
    // each shape of the snapshot once.
    const std::vector<HistorySnapshot::Piece>& now = snapshot.order();
    const std::vector<HistorySnapshot::Piece>& before = last_.snapshot.order();
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    const OrderText& written = last_.order;
    if (now == before) {
        return OrderChange{};
    }
    if (before == written.chunks() && written.ids().size() == order.size()) {
        if (std::optional<OrderChange> change = written.readDifference(now)) {
            return change;
        }
    }
    std::string whole = "[";
    for (std::size_t i = 0; i < now.size(); ++i) {
        whole += i > 0 ? "," : "";
        whole += *now[i];
    }
    whole += ']';
    const Json ids = parseJsonText(whole);
    if (!ids.is_array()) {
        return std::nullopt;
    }
    OrderChange all;
    all.to = order.size();
    all.ids = readOrderIds(ids);
    return all;
}

void HistoryReadBack::readTexts(const std::vector<Items>& lists, ProjectData& data) {
    // The kept shapes are the document's own: within their bounds, and of
    // ids unique among them.
    std::vector<ClampedShapeValues> clamped;
    std::unordered_set<QString> ids;
    for (const Items& items : lists) {
        for (const Item& item : items) {
            if (item.place) {
                execution_ += item.execution;
                continue;
            }
            const Json object = parseJsonText(*item.text);
            ShapePtr shape =
                object.is_object() ? readPlateauShape(object, data.labels, clamped) : nullptr;
            FoamPlateau::checkShapeRead(shape, ids);
            execution_ += shape->type() != ShapeType::watermark ? 1 : 0;
            read_.push_back(std::move(shape));
        }
    }
    data.clampedValues.insert(data.clampedValues.end(), std::make_move_iterator(clamped.begin()),
                              std::make_move_iterator(clamped.end()));
}

void HistoryReadBack::fillLists(const std::vector<Items>& lists, ProjectData& data) {
    // The shapes move over from the lists of the plateaus read replace, and
    // are shared with the others.
    const PlateauList& open = controller_.document.foamPlateaus;
    std::vector<ShapeList> replaced(open.size());
    // The plateau each list read replaces.
    std::vector<std::optional<std::size_t>> own(lists.size());
    for (std::size_t j = 0; j < open.size(); ++j) {
        for (std::size_t list = 0; list < data.plateaus.size(); ++list) {
            if (data.plateaus[list]->id == open[j]->id) {
                replaced[j] = std::move(open[j]->shapes);
                if (list < own.size() && !own[list]) {
                    own[list] = j;
                }
                break;
            }
        }
    }
    // The plateaus some other list takes shapes from.
    std::vector<bool> takenElsewhere(open.size(), false);
    for (std::size_t list = 0; list < lists.size(); ++list) {
        for (const Item& item : lists[list]) {
            if (item.place && item.place->plateau != own[list]) {
                takenElsewhere[item.place->plateau] = true;
            }
        }
    }
    nextRead_ = 0;
    runs_.resize(lists.size());
    for (std::size_t list = 0; list < lists.size(); ++list) {
        ShapeList& shapes = data.plateaus[list]->shapes;
        if (const std::optional<std::size_t> j = own[list];
            j && !takenElsewhere[*j] && !replaced[*j].empty()) {
            shapes = fillOver(lists[list], list, *j, replaced);
            continue;
        }
        std::size_t count = 0;
        for (const Item& item : lists[list]) {
            count += item.place ? item.count : 1;
        }
        if (spare_.capacity() >= count) {
            shapes.swap(spare_);
        }
        shapes.reserve(count);
        for (const Item& item : lists[list]) {
            append(item, list, replaced, shapes, 0);
        }
    }
    // The room of the largest list let go is kept for the next read-back:
    // a fresh list of tens of thousands of slots costs its pages again.
    for (ShapeList& room : replaced) {
        room.clear();
        if (room.capacity() > spare_.capacity()) {
            spare_ = std::move(room);
        }
    }
}

void HistoryReadBack::append(const Item& item, std::size_t list, std::vector<ShapeList>& replaced,
                             ShapeList& into, std::size_t offset) {
    if (!item.place) {
        const ShapePtr& shape = read_[nextRead_++];
        runs_[list].push_back({shape.get()});
        named_.emplace_back(list, offset + into.size());
        into.push_back(shape);
        return;
    }
    const PlateauList& open = controller_.document.foamPlateaus;
    const std::size_t plateau = item.place->plateau;
    const bool moves = replaced[plateau].size() > 0;
    ShapeList& from = moves ? replaced[plateau] : open[plateau]->shapes;
    const auto first = from.begin() + static_cast<std::ptrdiff_t>(item.place->place);
    const auto last = first + static_cast<std::ptrdiff_t>(item.count);
    const std::size_t start = into.size();
    if (moves) {
        into.insert(into.end(), std::make_move_iterator(first), std::make_move_iterator(last));
    } else {
        into.insert(into.end(), first, last);
    }
    noteKept(item, list, offset + start, into.data() + start);
}

void HistoryReadBack::noteKept(const Item& item, std::size_t list, std::size_t start,
                               const ShapePtr* shapes) {
    runs_[list].push_back({nullptr, item.place->plateau, item.place->place, item.count});
    for (const std::size_t linked : item.linked) {
        linked_.push_back(shapes[linked]);
        named_.emplace_back(list, start + linked);
    }
}

ShapeList HistoryReadBack::fillOver(const Items& items, std::size_t list, std::size_t j,
                                    std::vector<ShapeList>& replaced) {
    // The list is made over the one it replaces, which no other list takes
    // from: the shapes it starts with at their places, and those it ends
    // with at theirs, stay where they are, and only the middle between is
    // made again (a shape brought to the top, or one deleted, costs the
    // shapes after it, not the whole list).
    ShapeList& shapes = replaced[j];
    const std::size_t held = shapes.size();
    const auto ownRun = [j](const Item& item) { return item.place && item.place->plateau == j; };
    std::size_t first = 0;
    std::size_t last = items.size();
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    if (first < last && ownRun(items[first]) && items[first].place->place == 0) {
        prefix = items[first].count;
        noteKept(items[first++], list, 0, shapes.data());
    }
    if (last > first && ownRun(items[last - 1]) && items[last - 1].place->place >= prefix &&
        items[last - 1].place->place + items[last - 1].count == held) {
        suffix = items[--last].count;
    }
    const auto at = [&shapes](std::size_t place) {
        return shapes.begin() + static_cast<std::ptrdiff_t>(place);
    };
    // Two runs of the list that swap places: the middle is turned.
    const auto run = [](const Item& item) { return PlaceRun{item.place->place, item.count}; };
    const bool turned = last == first + 2 && ownRun(items[first]) && ownRun(items[first + 1]) &&
                        swapsRuns(run(items[first]), run(items[first + 1]), prefix, held - suffix);
    if (turned) {
        const Item& front = items[first];
        const Item& back = items[first + 1];
        noteKept(front, list, prefix, shapes.data() + front.place->place);
        noteKept(back, list, prefix + front.count, shapes.data() + prefix);
        std::rotate(at(prefix), at(front.place->place), at(held - suffix));
    } else if (first < last || prefix + suffix != held) {
        ShapeList middle;
        for (std::size_t k = first; k < last; ++k) {
            append(items[k], list, replaced, middle, prefix);
        }
        spliceMiddle(shapes, prefix, held - suffix, middle);
    }
    if (last < items.size()) {
        noteKept(items[last], list, shapes.size() - suffix, shapes.data() + shapes.size() - suffix);
    }
    return std::move(shapes);
}

bool HistoryReadBack::applyOrder(const OrderChange& change) const {
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    // Within the order's places: they were checked before.
    change.applyTo(order);
    if (order.size() != execution_) {
        syncExecutionOrderWithShapes(controller_);
        return false;
    }
    return true;
}

}  // namespace quarv
