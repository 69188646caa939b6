#include "document/history_snapshot_encoder.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "document/document.h"
#include "document/editor_controller.h"
#include "document/shape_json.h"
#include "document/shape_state_key.h"
#include "document/view_state.h"
#include "shapes/path_item.h"
#include "utils/json_pieces.h"
#include "utils/json_values.h"
#include "utils/list_follow.h"

namespace quarv {

namespace {

// Whether reading the shape's text back gives the shape as it is: its text
// holds all its state. A path keeps the source of a simplification beside
// its text, a text its outlines and a watermark its image.
bool readsBackAsItIs(const ShapeItem& shape) {
    switch (shape.type()) {
        case ShapeType::rect:
        case ShapeType::circle:
        case ShapeType::line:
            return true;
        case ShapeType::path: {
            const auto& path = static_cast<const PathItem&>(shape);
            return !path.hasSimplificationSource() && path.simplificationPercent() == 0;
        }
        case ShapeType::text:
        case ShapeType::watermark:
            return false;
    }
    return false;
}

// What the read-back needs to know of a shape, noted when its text is
// written: its text changes whenever any of these may.
HistorySnapshotEncoder::ShapeFlags flagsOf(const ShapeItem& shape) {
    HistorySnapshotEncoder::ShapeFlags flags;
    flags.asItIs = readsBackAsItIs(shape);
    flags.execution = shape.type() != ShapeType::watermark;
    const std::optional<QString>& tool = shape.machining.toolPresetId;
    flags.linked = tool && !tool->isEmpty();
    return flags;
}

}  // namespace

std::string encodeHistorySnapshot(const Document& document, const ViewState& view) {
    return encodeJson(serializeProject(document, view, {false, false}), false);
}

HistorySnapshot HistorySnapshotEncoder::encode(const Document& document, const ViewState& view,
                                               const ShapeList* edited, const ShapeList* added) {
    if (edited && !last_.empty()) {
        return encodeEdited(*edited);
    }
    Pass pass;
    pass.onlyAdded = added && !last_.empty();
    if (pass.onlyAdded) {
        for (const ShapePtr& shape : *added) {
            pass.added.insert(shape.get());
        }
        // The shapes named as added that the last pass listed already:
        // their texts are written anew wherever they stand.
        for (const ShapeItem* shape : pass.added) {
            if (const auto found = entries_.find(shape);
                found != entries_.end() && found->second.listings > 0) {
                pass.addedKnown.insert(shape);
            }
        }
    }
    ++pass_;
    // Each list of shapes is one placeholder, numbered in order; the one of
    // the execution order comes after them all.
    std::vector<const ShapeList*> lists;
    const auto listWriter = [&lists](const ShapeList& shapes) {
        lists.push_back(&shapes);
        return Json::binary({}, lists.size() - 1);
    };
    constexpr std::uint64_t kOrderPiece = std::numeric_limits<std::uint64_t>::max();
    const auto orderWriter = [](const std::vector<QString>&) {
        return Json::binary({}, kOrderPiece);
    };
    const Json value = serializeProjectWith(
        document, view, {false, false}, std::chrono::system_clock::now(), listWriter, orderWriter);
    pass.listed.resize(lists.size());
    pass.aliases.resize(lists.size());
    std::string text;
    // A pass that fails halfway (out of memory) has taken listings over
    // already: the next one starts afresh.
    struct ForgetOnFailure {
        HistorySnapshotEncoder& encoder;
        bool done = false;
        ~ForgetOnFailure() {
            if (!done) {
                encoder.forgetAll();
            }
        }
    } forget{*this};
    encodeJsonWithPieces(
        value, false,
        [&](std::uint64_t piece, int, std::string& out) {
            if (piece == kOrderPiece) {
                takeLiteral(out, pass);
                order_.write(document.executionOrderShapeIds);
                pass.parts.push_back({HistorySnapshot::Part::Kind::order, nullptr, 0});
                return;
            }
            out += '[';
            takeLiteral(out, pass);
            writeList(piece, lists, pass);
            pass.parts.push_back({HistorySnapshot::Part::Kind::list, nullptr, piece});
            out += ']';
        },
        text);
    takeLiteral(text, pass);
    finishPass(lists, pass);
    forget.done = true;
    return last_;
}

void HistorySnapshotEncoder::writeList(std::size_t list, const std::vector<const ShapeList*>& lists,
                                       Pass& pass) {
    // A list the document writes twice (the first plateau's, as the
    // top-level list) gives the texts of its first writing again.
    for (std::size_t k = 0; k < list; ++k) {
        if (lists[k] == lists[list]) {
            pass.aliases[list] = k;
            return;
        }
    }
    follow(list, *lists[list], pass);
}

void HistorySnapshotEncoder::finishPass(const std::vector<const ShapeList*>& lists, Pass& pass) {
    // A list of the last pass that is gone altogether.
    for (std::size_t list = lists.size(); list < listed_.size(); ++list) {
        for (const ListedShape& listing : listed_[list]) {
            drop(listing, pass);
        }
    }
    // Entries are found by address: one whose shape no list holds goes now
    // (a new shape at a reused address is named as added or keyed anew).
    for (const ShapeItem* shape : pass.dropped) {
        const auto found = entries_.find(shape);
        if (found != entries_.end() && found->second.listings == 0) {
            entries_.erase(found);
        }
    }
    // Each list is cut in chunks, those of the last snapshot's list at its
    // place kept where they hold the same shapes.
    std::vector<HistorySnapshot::List> made(lists.size());
    for (std::size_t list = 0; list < lists.size(); ++list) {
        if (pass.aliases[list]) {
            made[list] = made[*pass.aliases[list]];
            continue;
        }
        cut_.clear();
        for (const ListedShape& listing : pass.listed[list]) {
            cut_.push_back(&listing);
        }
        const std::vector<HistorySnapshot::List>& before = last_.lists();
        made[list] = HistorySnapshot::listOf(cut_, list < before.size() ? &before[list] : nullptr);
    }
    cut_.clear();
    last_ = HistorySnapshot(std::move(pass.parts), std::move(made), order_.chunks());
    literals_ = std::move(pass.literals);
    listed_ = std::move(pass.listed);
    aliases_ = std::move(pass.aliases);
}

void HistorySnapshotEncoder::takeLiteral(std::string& text, Pass& pass) {
    if (text.empty()) {
        return;
    }
    // The text between shapes: mostly a comma, shared by all; a longer one
    // is the one of the last pass at the same place when it reads the same.
    if (text == ",") {
        pass.parts.push_back({HistorySnapshot::Part::Kind::text, comma_});
    } else {
        std::deque<HistorySnapshot::Piece>& literals = pass.literals;
        const std::size_t index = literals.size();
        literals.push_back(index < literals_.size() && *literals_[index] == text
                               ? literals_[index]
                               : std::make_shared<const std::string>(text));
        pass.parts.push_back({HistorySnapshot::Part::Kind::text, literals.back()});
    }
    text.clear();
}

void HistorySnapshotEncoder::drop(const ListedShape& listing, Pass& pass) {
    if (--listing.entry->listings == 0) {
        pass.dropped.push_back(listing.shape);
    }
}

void HistorySnapshotEncoder::keyEntry(const ShapeItem& shape, Entry& entry, bool anew) {
    // A shape is keyed once per pass, and its text encoded again only when
    // its state key changed (an added one's always). A shape listed twice
    // (its plateau and the top-level list) is keyed once.
    if (entry.pass == pass_) {
        return;
    }
    entry.pass = pass_;
    scratchKey_.clear();
    appendShapeEditKey(shape, scratchKey_);
    if (!anew && entry.keyed && scratchKey_ == entry.key) {
        return;
    }
    entry.key.swap(scratchKey_);
    entry.keyed = true;
    entry.flags = flagsOf(shape);
    // The kept piece stays when it reads the same, but for an added shape.
    HistorySnapshot::Piece text = shapeText(shape);
    if (anew || !entry.text || *entry.text != *text) {
        entry.text = std::move(text);
    }
}

const std::vector<HistorySnapshotEncoder::ListedShape>& HistorySnapshotEncoder::follow(
    std::size_t list, const ShapeList& shapes, Pass& pass) {
    // The listing of a list is made from its listing of the last pass.
    // With a record of additions, the shapes that stand at the same places
    // at the start and at the end keep their listings as they are; the
    // ones between are followed beside the last listing and take their
    // listings over; any other is looked for in the map of entries.
    // Without one, every shape is keyed again.
    std::vector<ListedShape> none;
    std::vector<ListedShape>& before = list < listed_.size() ? listed_[list] : none;
    const std::size_t count = shapes.size();
    const std::size_t held = before.size();
    const auto stands = [&](std::size_t i, std::size_t j) {
        return before[j].shape == shapes[i].get() &&
               (pass.addedKnown.empty() || !pass.addedKnown.contains(before[j].shape));
    };
    std::size_t prefix = 0;
    std::size_t suffix = 0;
    if (pass.onlyAdded) {
        while (prefix < count && prefix < held && stands(prefix, prefix)) {
            ++prefix;
        }
        while (suffix < count - prefix && suffix < held - prefix &&
               stands(count - 1 - suffix, held - 1 - suffix)) {
            ++suffix;
        }
    }
    const std::size_t heldEnd = held - suffix;
    // The room of the last middle is reused: a fresh one of tens of
    // thousands of listings costs its pages again.
    std::vector<ListedShape>& middle = middle_;
    middle.clear();
    middle.reserve(count - prefix - suffix);
    auto walk =
        followList([&before](std::size_t place) { return before[place].shape; }, prefix, heldEnd);
    for (std::size_t i = prefix; i < count - suffix; ++i) {
        const ShapeItem* shape = shapes[i].get();
        // Every entry a listing of the last pass holds was keyed (a pass
        // that failed left none).
        bool keyed = true;
        if (const std::optional<std::size_t> place = walk.find(shape)) {
            middle.push_back(std::move(before[*place]));
        } else {
            Entry& entry = entries_[shape];
            ++entry.listings;
            if (entry.placesPass != pass_) {
                entry.places.clear();
                entry.placesPass = pass_;
            }
            entry.places.emplace_back(list, i);
            middle.push_back({{entry.text, entry.flags}, shape, &entry});
            keyed = entry.keyed;
        }
        ListedShape& listing = middle.back();
        const bool isAdded = !pass.added.empty() && pass.added.contains(shape);
        if (!pass.onlyAdded || !keyed || isAdded) {
            keyEntry(*shape, *listing.entry, isAdded);
            listing.text = listing.entry->text;
            listing.flags = listing.entry->flags;
        }
    }
    walk.forEachPassedOver([&](std::size_t place) { drop(before[place], pass); });
    // The middle takes the place of the last listing's.
    std::vector<ListedShape>& now = pass.listed[list];
    now = std::move(before);
    const auto from = now.begin() + static_cast<std::ptrdiff_t>(prefix);
    if (middle.size() == heldEnd - prefix) {
        std::move(middle.begin(), middle.end(), from);
    } else {
        now.erase(from, now.begin() + static_cast<std::ptrdiff_t>(heldEnd));
        now.insert(now.begin() + static_cast<std::ptrdiff_t>(prefix),
                   std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    }
    return now;
}

void HistorySnapshotEncoder::forgetAll() {
    entries_.clear();
    listed_.clear();
    middle_.clear();
    cut_.clear();
    aliases_.clear();
    literals_.clear();
    order_.clear();
    last_ = HistorySnapshot();
}

HistorySnapshot HistorySnapshotEncoder::encodeEdited(const ShapeList& edited) {
    // No shape came or went since the last call: every shape of the
    // document has its entry, and the text between shapes stays.
    std::vector<HistorySnapshot::Replaced> replaced;
    // Many edited shapes find their places in one walk over the lists.
    constexpr std::size_t kLookedForAlone = 8;
    if (edited.size() > kLookedForAlone) {
        findAllPlaces();
    }
    for (const ShapePtr& shape : edited) {
        const auto found = shape ? entries_.find(shape.get()) : entries_.end();
        if (found == entries_.end()) {
            continue;  // not in the document
        }
        Entry& entry = found->second;
        scratchKey_.clear();
        appendShapeEditKey(*shape, scratchKey_);
        if (entry.keyed && scratchKey_ == entry.key) {
            continue;
        }
        entry.key.swap(scratchKey_);
        entry.keyed = true;
        entry.flags = flagsOf(*shape);
        entry.text = shapeText(*shape);
        for (const auto& [list, place] : placesOf(shape.get(), entry)) {
            listed_[list][place].text = entry.text;
            listed_[list][place].flags = entry.flags;
            replaced.push_back({list, place, {entry.text, entry.flags}});
            for (std::size_t again = 0; again < aliases_.size(); ++again) {
                if (aliases_[again] == list) {
                    replaced.push_back({again, place, {entry.text, entry.flags}});
                }
            }
        }
    }
    if (!replaced.empty()) {
        last_ = last_.withShapes(replaced);
    }
    return last_;
}

void HistorySnapshotEncoder::findAllPlaces() {
    ++pass_;
    for (std::size_t list = 0; list < listed_.size(); ++list) {
        for (std::size_t place = 0; place < listed_[list].size(); ++place) {
            Entry& entry = *listed_[list][place].entry;
            if (entry.placesPass != pass_) {
                entry.places.clear();
                entry.placesPass = pass_;
            }
            entry.places.emplace_back(list, place);
        }
    }
}

std::vector<std::pair<std::size_t, std::size_t>> HistorySnapshotEncoder::placesOf(
    const ShapeItem* shape, Entry& entry) {
    const auto holds = [&](const std::pair<std::size_t, std::size_t>& at) {
        return at.first < listed_.size() && at.second < listed_[at.first].size() &&
               listed_[at.first][at.second].shape == shape;
    };
    if (entry.places.size() == entry.listings &&
        std::all_of(entry.places.begin(), entry.places.end(), holds)) {
        return entry.places;
    }
    // Shapes before it came or went since it was looked for.
    entry.places.clear();
    for (std::size_t list = 0; list < listed_.size(); ++list) {
        for (std::size_t place = 0; place < listed_[list].size(); ++place) {
            if (listed_[list][place].shape == shape) {
                entry.places.emplace_back(list, place);
            }
        }
    }
    return entry.places;
}

HistorySnapshot::Piece HistorySnapshotEncoder::shapeText(const ShapeItem& shape) {
    scratchText_.clear();
    appendCompactShapeText(shape, scratchText_);
    return std::make_shared<const std::string>(scratchText_);
}

const HistorySnapshot::Piece* HistorySnapshotEncoder::textOf(const ShapeItem* shape) const {
    const auto found = entries_.find(shape);
    return found == entries_.end() || !found->second.text ? nullptr : &found->second.text;
}

namespace {

// The keys of the stand-in objects for a shape, a list of shapes and the
// execution order; no object of a document has them.
const std::string& standInKey() {
    static const std::string key(1, '\0');
    return key;
}
const std::string& listStandInKey() {
    static const std::string key(1, '\1');
    return key;
}
const std::string& orderStandInKey() {
    static const std::string key(1, '\2');
    return key;
}

// The number a stand-in object holds under `key`.
std::optional<std::size_t> standInNumber(const Json& object, const std::string& key) {
    if (!object.is_object() || object.size() != 1) {
        return std::nullopt;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<std::size_t>();
}

}  // namespace

void ControllerSnapshots::forgetReadBack() {
    kept_.clear();
    keptLists_.clear();
    orderKept_.reset();
}

HistorySnapshot ControllerSnapshots::encode() {
    // A read-back is over once the document it was read into is encoded.
    forgetReadBack();
    bool added = false;
    const ShapeList* changed = controller_.changedSince(syncedAt_, added);
    return encoder_.encode(controller_.document, controller_.view, added ? nullptr : changed,
                           added ? changed : nullptr);
}

HistorySnapshot ControllerSnapshots::encodeNotified() {
    if (encoder_.last().empty() || controller_.notifiedSince(syncedAt_)) {
        return encode();
    }
    forgetReadBack();
    return encoder_.last();
}

Json ControllerSnapshots::readBack(const HistorySnapshot& snapshot) {
    forgetReadBack();
    if (const std::optional<std::string> text = textWithKeptLists(snapshot)) {
        return parseJsonText(*text);
    }
    std::unordered_map<const std::string*, std::size_t> owners;
    for (const PlateauPtr& plateau : controller_.document.foamPlateaus) {
        for (const ShapePtr& shape : plateau->shapes) {
            const HistorySnapshot::Piece* text = encoder_.textOf(shape.get());
            if (text && readsBackAsItIs(*shape) &&
                owners.emplace(text->get(), kept_.size()).second) {
                kept_.push_back(shape);
            }
        }
    }
    std::string text;
    for (const HistorySnapshot::Piece& piece : snapshot.pieces()) {
        const auto owner = owners.find(piece.get());
        if (owner == owners.end()) {
            text += *piece;
        } else {
            text += "{\"\\u0000\":";
            text += std::to_string(owner->second);
            text += '}';
        }
    }
    return parseJsonText(text);
}

ShapePtr ControllerSnapshots::keptShape(const Json& object) const {
    const std::optional<std::size_t> index = standInNumber(object, standInKey());
    return index && *index < kept_.size() ? kept_[*index] : nullptr;
}

const KeptList* ControllerSnapshots::keptList(const Json& object) const {
    const std::optional<std::size_t> index = standInNumber(object, listStandInKey());
    return index && *index < keptLists_.size() ? &keptLists_[*index] : nullptr;
}

const OrderChange* ControllerSnapshots::keptOrder(const Json& value) const {
    if (!orderKept_ || !standInNumber(value, orderStandInKey())) {
        return nullptr;
    }
    return &*orderKept_;
}

// How the plateau lists of a snapshot stand beside the lists of the
// encoder's last pass, read over the document of that pass: for each list,
// the runs of the document's shapes it holds as they are and the texts to
// read. Each plateau list of the snapshot is walked beside the list of the
// last pass at its place: a chunk both snapshots share holds the shapes of
// the last pass where that chunk stood, taken without a look at each text;
// in another chunk, a text at the place after the last one found, or the
// place after that, is that shape's. A text found nowhere near is looked
// for among the shapes passed over, and else read.
class ControllerSnapshots::ListReading {
  public:
    using ListedShape = HistorySnapshotEncoder::ListedShape;

    ListReading(const HistorySnapshotEncoder& encoder, const PlateauList& plateaus,
                const HistorySnapshot& snapshot)
        : listed_(encoder.listed_),
          plateaus_(plateaus),
          snapshot_(snapshot),
          last_(encoder.last()) {}

    // None when a shape taken is not at its place in the document: the
    // document is not the one of the last pass.
    std::optional<std::vector<KeptList>> run() {
        const std::size_t lists = snapshot_.lists().size() - 1;
        keptLists_.resize(lists);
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
        return std::move(keptLists_);
    }

  private:
    void passOver(std::size_t p, std::size_t place) {
        passedOver_.emplace(listed_[p][place].text.get(), std::pair(p, place));
    }

    static KeptListItem toRead(const HistorySnapshot::Piece& text) {
        KeptListItem item;
        item.text = text;
        return item;
    }

    // A shape is taken as it is, by its place in the document, when its
    // text holds all it is: it ends the run of shapes taken before it when
    // it follows them in the same list.
    void keep(KeptList& items, std::size_t p, std::size_t place,
              const HistorySnapshot::Piece& text) {
        const ListedShape& listing = listed_[p][place];
        sameDocument_ = sameDocument_ && plateaus_[p]->shapes[place].get() == listing.shape;
        if (!listing.flags.asItIs) {
            items.push_back(toRead(text));
            return;
        }
        if (items.empty() || !items.back().place || items.back().place->plateau != p ||
            items.back().place->place + items.back().count != place) {
            items.emplace_back();
            items.back().place = KeptListItem::Place{p, place};
        }
        KeptListItem& run = items.back();
        if (listing.flags.linked) {
            run.linked.push_back(run.count);
        }
        run.execution += listing.flags.execution ? 1 : 0;
        ++run.count;
    }

    // Where each chunk of the last snapshot's `list`th list starts, while
    // that list is the one of the last pass.
    std::unordered_map<const void*, std::size_t> lastChunks(std::size_t list,
                                                            std::size_t held) const {
        std::unordered_map<const void*, std::size_t> starts;
        if (list < last_.lists().size() && last_.lists()[list].count == held) {
            const HistorySnapshot::List& before = last_.lists()[list];
            starts.reserve(before.chunks.size());
            for (std::size_t c = 0; c < before.chunks.size(); ++c) {
                starts.emplace(before.chunks[c].get(), before.starts[c]);
            }
        }
        return starts;
    }

    // The `list`th plateau list.
    void follow(std::size_t list) {
        const HistorySnapshot::List& now = snapshot_.lists()[list];
        KeptList& items = keptLists_[list];
        const std::size_t held = list < plateaus_.size() ? listed_[list].size() : 0;
        const std::unordered_map<const void*, std::size_t> lastStarts = lastChunks(list, held);
        auto walk = followList(
            [this, list](std::size_t place) { return listed_[list][place].text.get(); }, 0, held);
        for (const HistorySnapshot::Chunk& chunk : now.chunks) {
            const auto shared = lastStarts.find(chunk.get());
            if (shared != lastStarts.end()) {
                const std::size_t start = shared->second;
                bool free = true;
                for (std::size_t k = 0; k < chunk->size() && free; ++k) {
                    free = !walk.taken(start + k);
                }
                if (free) {
                    for (std::size_t k = 0; k < chunk->size(); ++k) {
                        walk.take(start + k);
                        keep(items, list, start + k, listed_[list][start + k].text);
                    }
                    continue;
                }
            }
            for (const HistorySnapshot::Shape& shape : *chunk) {
                if (const std::optional<std::size_t> found = walk.find(shape.text.get())) {
                    keep(items, list, *found, shape.text);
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
            KeptListItem& item = keptLists_[list][place];
            const auto found = passedOver_.find(item.text.get());
            if (found != passedOver_.end()) {
                KeptList one;
                keep(one, found->second.first, found->second.second, item.text);
                item = std::move(one.front());
                passedOver_.erase(found);
            }
        }
    }

    const std::vector<std::vector<ListedShape>>& listed_;
    const PlateauList& plateaus_;
    const HistorySnapshot& snapshot_;
    const HistorySnapshot& last_;
    std::vector<KeptList> keptLists_;
    // The items of texts found nowhere near (a list and a place among its
    // items), and the texts of the shapes the walks passed over.
    std::vector<std::pair<std::size_t, std::size_t>> unmatched_;
    std::unordered_map<const std::string*, std::pair<std::size_t, std::size_t>> passedOver_;
    bool sameDocument_ = true;
};

std::optional<std::string> ControllerSnapshots::textWithKeptLists(const HistorySnapshot& snapshot) {
    const PlateauList& plateaus = controller_.document.foamPlateaus;
    const auto& listed = encoder_.listed_;
    // The lists of the last pass are the plateaus' and then the top-level
    // one; the document is the one of that pass.
    if (!snapshot.hasLists() || !encoder_.last().hasLists() ||
        listed.size() != plateaus.size() + 1) {
        return std::nullopt;
    }
    for (std::size_t p = 0; p < plateaus.size(); ++p) {
        if (listed[p].size() != plateaus[p]->shapes.size()) {
            return std::nullopt;
        }
    }
    std::optional<std::vector<KeptList>> keptLists =
        ListReading(encoder_, plateaus, snapshot).run();
    if (!keptLists) {
        return std::nullopt;
    }
    std::optional<std::string> text = textWithStandIns(snapshot);
    if (text) {
        keptLists_ = std::move(*keptLists);
    }
    return text;
}

std::optional<std::string> ControllerSnapshots::textWithStandIns(const HistorySnapshot& snapshot) {
    // A stand-in for each plateau's list, nothing in the top-level list,
    // and a stand-in for an order that stands as it was.
    const std::size_t lists = snapshot.lists().size() - 1;
    std::string text;
    for (const HistorySnapshot::Part& part : snapshot.parts()) {
        switch (part.kind) {
            case HistorySnapshot::Part::Kind::text:
                text += *part.text;
                break;
            case HistorySnapshot::Part::Kind::list:
                if (part.list < lists && snapshot.lists()[part.list].count > 0) {
                    text += "{\"\\u0001\":";
                    text += std::to_string(part.list);
                    text += '}';
                }
                break;
            case HistorySnapshot::Part::Kind::order:
                if (!keepOrder(snapshot)) {
                    return std::nullopt;
                }
                text += "{\"\\u0002\":0}";
                break;
        }
    }
    return text;
}

bool ControllerSnapshots::keepOrder(const HistorySnapshot& snapshot) {
    // The order by its difference from the document's: nothing when it
    // stands as it was, else the ids of the chunks that differ from the
    // order of the last pass, or all of them where the difference cannot
    // tell. Like every order the encoder wrote, it lists each shape of the
    // snapshot once.
    const std::vector<HistorySnapshot::Piece>& now = snapshot.order();
    const std::vector<HistorySnapshot::Piece>& before = encoder_.last().order();
    const std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    if (now == before) {
        orderKept_.emplace();
    } else if (before == encoder_.order_.chunks() && encoder_.order_.ids().size() == order.size()) {
        orderKept_ = encoder_.order_.readDifference(now);
    }
    if (!orderKept_) {
        std::string whole = "[";
        for (std::size_t i = 0; i < now.size(); ++i) {
            whole += i > 0 ? "," : "";
            whole += *now[i];
        }
        whole += ']';
        const Json ids = parseJsonText(whole);
        if (!ids.is_array()) {
            return false;
        }
        OrderChange& all = orderKept_.emplace();
        all.to = order.size();
        all.ids = readOrderIds(ids);
    }
    return true;
}

std::function<HistorySnapshot()> controllerSnapshots(const EditorController& controller) {
    return [state = std::make_shared<ControllerSnapshots>(controller)] { return state->encode(); };
}

}  // namespace quarv
