#include "document/history_snapshot_encoder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/document.h"
#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "document/history_read_back.h"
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
        expected_.reset();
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
    takeExpected(lists, pass);
    encodeJsonWithPieces(
        value, false,
        [&](std::uint64_t piece, int, std::string& out) {
            if (piece == kOrderPiece) {
                takeLiteral(out, pass);
                order_.write(document.executionOrderShapeIds, pass.order ? &*pass.order : nullptr);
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
    if (list < pass.known.size()) {
        return;  // taken over from a read-back
    }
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
        if (list < pass.known.size()) {
            made[list] = std::move(pass.known[list]);
            continue;
        }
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
    // Copied at its length: the scratch keeps its room for the next shape.
    entry.key.assign(scratchKey_);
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
    const ListEnds ends =
        pass.onlyAdded
            ? equalEnds(held, count, [&](std::size_t j, std::size_t i) { return stands(i, j); })
            : ListEnds{};
    const std::size_t prefix = ends.prefix;
    const std::size_t suffix = ends.suffix;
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
    spliceMiddle(now, prefix, heldEnd, middle);
    return now;
}

void HistorySnapshotEncoder::expect(const HistorySnapshot& snapshot,
                                    std::vector<std::vector<Run>> lists,
                                    std::vector<std::pair<std::size_t, std::size_t>> named,
                                    std::optional<OrderChange> order) {
    Expected expected;
    const std::vector<HistorySnapshot::List>& texts = snapshot.lists();
    if (texts.size() < lists.size()) {
        expected_.reset();
        return;
    }
    expected.texts.assign(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(lists.size()));
    expected.lists = std::move(lists);
    expected.named = std::move(named);
    expected.order = std::move(order);
    expected_ = std::move(expected);
}

bool HistorySnapshotEncoder::takeExpected(const std::vector<const ShapeList*>& lists, Pass& pass) {
    std::optional<Expected> expected = std::exchange(expected_, std::nullopt);
    std::vector<Span> spans;
    std::vector<std::string> keys;
    if (!expected || !followsReadBack(*expected, lists, pass) ||
        !holdsExpected(*expected, lists, spans) || !namedReadAsExpected(*expected, lists, keys)) {
        return false;
    }
    takeMiddles(*expected, spans);
    dropUntaken(spans, pass);
    spliceMiddles(spans, pass);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto [list, place] = expected->named[k];
        Entry& entry = *pass.listed[list][place].entry;
        entry.key = std::move(keys[k]);
        entry.keyed = true;
        entry.pass = pass_;
    }
    pass.known = std::move(expected->texts);
    pass.order = std::move(expected->order);
    return true;
}

bool HistorySnapshotEncoder::followsReadBack(const Expected& expected,
                                             const std::vector<const ShapeList*>& lists,
                                             const Pass& pass) {
    // The pass follows the read-back's notification when it names the
    // shapes the read-back named, and no other.
    if (!pass.onlyAdded || lists.size() != expected.lists.size() + 1 ||
        expected.named.size() != pass.added.size()) {
        return false;
    }
    return std::all_of(expected.named.begin(), expected.named.end(), [&](const auto& at) {
        const auto [list, place] = at;
        return list < expected.lists.size() && place < lists[list]->size() &&
               pass.added.contains((*lists[list])[place].get());
    });
}

bool HistorySnapshotEncoder::namedReadAsExpected(const Expected& expected,
                                                 const std::vector<const ShapeList*>& lists,
                                                 std::vector<std::string>& keys) {
    // The named shapes may have changed since they were read or kept (a
    // tool preset synced): they must read as the snapshot says.
    keys.assign(expected.named.size(), {});
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto [list, place] = expected.named[k];
        const ShapeItem& shape = *(*lists[list])[place];
        const HistorySnapshot::Shape& text = expected.texts[list].at(place);
        scratchText_.clear();
        appendCompactShapeText(shape, scratchText_);
        if (scratchText_ != *text.text || !(flagsOf(shape) == text.flags)) {
            return false;
        }
        appendShapeEditKey(shape, keys[k]);
    }
    return true;
}

void HistorySnapshotEncoder::takeMiddles(const Expected& expected, const std::vector<Span>& spans) {
    // The middle of each list: the listings of the last pass move out of
    // their lists, their entries let go there to mark them taken; a shape
    // read takes an entry of its own with the snapshot's text.
    const std::size_t count = expected.lists.size();
    middles_.resize(std::max(middles_.size(), count));
    for (std::size_t list = 0; list < count; ++list) {
        std::vector<ListedShape>& middle = middles_[list];
        middle.clear();
        if (spans[list].turn) {
            continue;
        }
        std::size_t place = spans[list].prefix;
        const std::vector<Run>& runs = expected.lists[list];
        for (std::size_t r = spans[list].first; r < spans[list].last; ++r) {
            const Run& run = runs[r];
            if (run.read) {
                const HistorySnapshot::Shape& text = expected.texts[list].at(place++);
                Entry& entry = entries_[run.read];
                ++entry.listings;
                entry.text = text.text;
                entry.flags = text.flags;
                middle.push_back({text, run.read, &entry});
                continue;
            }
            for (std::size_t k = 0; k < run.count; ++k, ++place) {
                ListedShape& from = listed_[run.list][run.place + k];
                middle.push_back(std::move(from));
                from.entry = nullptr;
            }
        }
    }
}

void HistorySnapshotEncoder::dropUntaken(const std::vector<Span>& spans, Pass& pass) {
    // The listings of the last pass's middles that no list took are
    // dropped; its lists with no list at their place go.
    const std::size_t count = spans.size();
    for (std::size_t list = 0; list < listed_.size(); ++list) {
        const std::size_t held = listed_[list].size();
        const bool turned = list < count && spans[list].turn;
        const std::size_t begin = list < count ? spans[list].prefix : 0;
        const std::size_t end = list < count && !turned ? held - spans[list].suffix : begin;
        for (std::size_t place = begin; place < end; ++place) {
            if (listed_[list][place].entry) {
                drop(listed_[list][place], pass);
            }
        }
        if (list >= count) {
            listed_[list].clear();
        }
    }
}

void HistorySnapshotEncoder::spliceMiddles(const std::vector<Span>& spans, Pass& pass) {
    // Each list is the last pass's at its place, its middle replaced.
    for (std::size_t list = 0; list < spans.size(); ++list) {
        std::vector<ListedShape>& now = pass.listed[list];
        std::vector<ListedShape>& middle = middles_[list];
        const std::size_t from = spans[list].prefix;
        const std::size_t to =
            list < listed_.size() ? listed_[list].size() - spans[list].suffix : 0;
        if (list < listed_.size()) {
            now = std::move(listed_[list]);
        }
        if (const std::optional<std::size_t> turn = spans[list].turn) {
            std::rotate(now.begin() + static_cast<std::ptrdiff_t>(from),
                        now.begin() + static_cast<std::ptrdiff_t>(*turn),
                        now.begin() + static_cast<std::ptrdiff_t>(to));
        } else {
            spliceMiddle(now, from, to, middle);
        }
        middle.clear();
    }
}

bool HistorySnapshotEncoder::holdsExpected(const Expected& expected,
                                           const std::vector<const ShapeList*>& lists,
                                           std::vector<Span>& spans) const {
    const std::size_t count = expected.lists.size();
    spans.assign(count, {});
    std::vector<Source> sources;
    for (std::size_t list = 0; list < count; ++list) {
        if (!holdsList(expected, list, *lists[list], spans[list], sources)) {
            return false;
        }
    }
    return takenOnce(sources, spans);
}

std::size_t HistorySnapshotEncoder::heldIn(std::size_t list) const {
    return list < listed_.size() ? listed_[list].size() : 0;
}

bool HistorySnapshotEncoder::holdsList(const Expected& expected, std::size_t list,
                                       const ShapeList& shapes, Span& span,
                                       std::vector<Source>& sources) const {
    const std::vector<Run>& runs = expected.lists[list];
    const std::size_t held = heldIn(list);
    std::size_t size = 0;
    for (const Run& run : runs) {
        size += run.read ? 1 : run.count;
    }
    if (size != shapes.size() || expected.texts[list].count != size) {
        return false;
    }
    span = spanOf(runs, list, held);
    for (std::size_t i = 0; i < span.prefix; ++i) {
        if (listed_[list][i].shape != shapes[i].get()) {
            return false;
        }
    }
    for (std::size_t k = 1; k <= span.suffix; ++k) {
        if (listed_[list][held - k].shape != shapes[size - k].get()) {
            return false;
        }
    }
    std::size_t i = span.prefix;
    for (std::size_t r = span.first; r < span.last; ++r) {
        const Run& run = runs[r];
        if (run.read) {
            if (shapes[i++].get() != run.read || entries_.contains(run.read)) {
                return false;
            }
            continue;
        }
        if (run.list >= listed_.size() || run.place + run.count > listed_[run.list].size()) {
            return false;
        }
        for (std::size_t k = 0; k < run.count; ++k) {
            if (listed_[run.list][run.place + k].shape != shapes[i++].get()) {
                return false;
            }
        }
        sources.push_back({run.list, run.place, run.place + run.count});
    }
    return true;
}

HistorySnapshotEncoder::Span HistorySnapshotEncoder::spanOf(const std::vector<Run>& runs,
                                                            std::size_t list, std::size_t held) {
    // The runs at their own places in the list at the same place, from the
    // front and from the back.
    Span span;
    span.last = runs.size();
    while (span.first < span.last) {
        const Run& run = runs[span.first];
        if (run.read || run.list != list || run.place != span.prefix ||
            run.place + run.count > held) {
            break;
        }
        span.prefix += run.count;
        ++span.first;
    }
    while (span.last > span.first) {
        const Run& run = runs[span.last - 1];
        if (run.read || run.list != list || run.place < span.prefix ||
            run.place + run.count + span.suffix != held) {
            break;
        }
        span.suffix += run.count;
        --span.last;
    }
    // Two runs of the list that swap places make the middle turned.
    if (span.last == span.first + 2) {
        const Run& front = runs[span.first];
        const Run& back = runs[span.first + 1];
        if (!front.read && !back.read && front.list == list && back.list == list &&
            swapsRuns({front.place, front.count}, {back.place, back.count}, span.prefix,
                      held - span.suffix)) {
            span.turn = front.place;
        }
    }
    return span;
}

bool HistorySnapshotEncoder::takenOnce(std::vector<Source>& sources,
                                       const std::vector<Span>& spans) const {
    // No place is taken twice, nor one of a list's first or last shapes
    // kept at their places.
    std::sort(sources.begin(), sources.end());
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const Source& source = sources[s];
        if (s > 0 && sources[s - 1].list == source.list && sources[s - 1].end > source.begin) {
            return false;
        }
        if (source.list < spans.size() &&
            (source.begin < spans[source.list].prefix ||
             source.end > heldIn(source.list) - spans[source.list].suffix)) {
            return false;
        }
    }
    return true;
}

void HistorySnapshotEncoder::forgetAll() {
    expected_.reset();
    middles_.clear();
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
    if (edited.size() > kFewInTurn) {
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
        entry.key.assign(scratchKey_);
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

ControllerSnapshots::ControllerSnapshots(ProjectReader reader, ExecutionOrder* order)
    : controller_(reader.controller()), order_(order), reader_(std::move(reader)) {}

HistorySnapshot ControllerSnapshots::encode() {
    bool added = false;
    const ShapeList* changed = controller_.changedSince(syncedAt_, added);
    std::optional<PassedOver> passed;
    if (passedOver_) {
        notePassedOver(changed, added);
        passed = std::exchange(passedOver_, std::nullopt);
        changed = passed->everything ? nullptr : &passed->shapes;
        added = passed->added;
    }
    return encoder_.encode(controller_.document, controller_.view, added ? nullptr : changed,
                           added ? changed : nullptr);
}

void ControllerSnapshots::passOver() {
    bool added = false;
    const ShapeList* changed = controller_.changedSince(syncedAt_, added);
    notePassedOver(changed, added);
}

void ControllerSnapshots::notePassedOver(const ShapeList* changed, bool added) {
    if (!passedOver_) {
        passedOver_ = PassedOver{};
        passedOver_->added = added;
    }
    PassedOver& passed = *passedOver_;
    if (passed.everything) {
        return;
    }
    // The encoder takes the shapes named as edited for the only ones whose
    // values changed, and those named as added for the only ones new to the
    // lists: both kinds together are neither.
    if (changed == nullptr || added != passed.added) {
        passed.everything = true;
        passed.shapes.clear();
        passed.named.clear();
        return;
    }
    for (const ShapePtr& shape : *changed) {
        if (passed.named.insert(shape.get()).second) {
            passed.shapes.push_back(shape);
        }
    }
}

HistorySnapshot ControllerSnapshots::encodeNotified() {
    if (encoder_.last().empty() || passedOver_ || controller_.notifiedSince(syncedAt_)) {
        return encode();
    }
    return encoder_.last();
}

bool ControllerSnapshots::apply(const HistorySnapshot& snapshot, const ProjectReader& reader) {
    if (passedOver_) {
        // A read-back starts from the document of the last snapshot.
        encode();
    }
    HistoryReadBack readBack(encoder_.lastPass(), reader, spare_);
    std::optional<HistoryReadBack::Made> made = readBack.apply(snapshot);
    if (!made) {
        return false;
    }
    if (order_ && made->order) {
        order_->orderRead(*made->order);
    }
    encoder_.expect(snapshot, std::move(made->runs), std::move(made->named),
                    std::move(made->order));
    readBack.notify();
    return true;
}

void ControllerSnapshots::load(const HistorySnapshot& snapshot) {
    if (!reader_) {
        throw std::logic_error("snapshots made without a reader load none");
    }
    // The reader syncs the order's ids itself, before its notification.
    std::optional<ExecutionOrder::ReadingSnapshot> reading;
    if (order_) {
        reading.emplace(*order_);
    }
    if (!apply(snapshot, *reader_)) {
        reader_->loadProjectFromMap(parseHistorySnapshot(snapshot));
    }
}

std::function<HistorySnapshot()> controllerSnapshots(const EditorController& controller) {
    return [state = std::make_shared<ControllerSnapshots>(controller)] { return state->encode(); };
}

}  // namespace quarv
