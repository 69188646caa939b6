/*
 * Keeps an execution order as JSON array text cut in chunks, so that a change rewrites only the
 * chunks it touches and the others stay the same shared pieces. A write narrows the change, widens
 * it to whole chunks, encodes those, then brings the ids, the chunks and the piece list up to date
 * together. Reading goes the other way: chunks shared with the kept text are skipped by their
 * counts, and only those between are parsed.
 */
#include "document/order_text.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "utils/json_pieces.h"
#include "utils/json_text.h"
#include "utils/json_values.h"
#include "utils/list_follow.h"

namespace quarv {

namespace {

// Whether the reader reads `id` back as it is from its text.
bool readsBackAsItIs(const QString& id) {
    // Reading drops empty ids and trims the others, and invalid UTF-16 does not survive the
    // conversion to UTF-8.
    return !id.isEmpty() && id.isValidUtf16() && id.trimmed().size() == id.size();
}

}  // namespace

void OrderText::write(const std::vector<QString>& ids, const OrderChange* known) {
    // The ids written are none while there is no text.
    OrderChange change;
    if (known && !pieces_.empty() && known->fitsBetween(ids_, ids)) {
        change = *known;
        change.narrowAgainst(ids_);
    } else {
        change = orderChange(ids_, ids);
    }
    // Without pieces the text is still to be written, even for an empty order, which needs its
    // brackets.
    if (!pieces_.empty() && change.changesNothing()) {
        return;
    }
    // The chunks written anew, from `first` to `last`, held the ids before
    // from `low` to `high`: those of the change and the others of their
    // chunks. Ids added at the end go in the last chunk.
    std::size_t first = 0;
    std::size_t low = 0;
    // A change that starts on a boundary belongs to the chunk after it: with counts 3 and 3 and a
    // change from 3, `first` is 1 and `low` is 3.
    while (first < chunks_.size() && low + chunks_[first].count <= change.from) {
        low += chunks_[first].count;
        ++first;
    }
    if (first == chunks_.size() && first > 0) {
        --first;
        low -= chunks_[first].count;
    }
    std::size_t last = first;
    std::size_t high = low;
    // At least one chunk is taken, since an insertion with `from` equal to `to` also has to
    // rewrite the chunk it falls in. With counts 4, 4, 4 and a change from 5 to 6 giving two ids,
    // chunk 1 is rewritten: `low` is 4, `high` is 8 and the count is 1 + 2 + 2 = 5.
    while (last < chunks_.size() && (last == first || high < change.to)) {
        high += chunks_[last].count;
        ++last;
    }
    std::size_t count = (change.from - low) + change.ids.size() + (high - change.to);
    // A short run is joined with the chunk before it, or with the one after when it starts the
    // order. `low` moves back with `first`, as it is where the encoding below starts.
    if (ChunkPolicy::tooShort(count) && first > 0) {
        --first;
        low -= chunks_[first].count;
        count += chunks_[first].count;
    } else if (ChunkPolicy::tooShort(count) && last < chunks_.size()) {
        count += chunks_[last].count;
        ++last;
    }
    // They are the ids now from `low` on.
    std::vector<Chunk> made;
    if (count > 0) {
        const std::size_t parts = ChunkPolicy::chunksFor(count);
        made.reserve(parts);
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t begin = low + ChunkPolicy::chunkStart(count, parts, part);
            const std::size_t end = low + ChunkPolicy::chunkEnd(count, parts, part);
            std::string text;
            for (std::size_t i = begin; i < end; ++i) {
                if (i > begin) {
                    text += ',';
                }
                appendJsonString(ids[i].toStdString(), text);
            }
            made.push_back({std::make_shared<const std::string>(std::move(text)), end - begin});
        }
    }
    // Counted before the change is applied, while `ids_` still holds the ids that go.
    for (std::size_t i = change.from; i < change.to; ++i) {
        notAsTheyAre_ -= readsBackAsItIs(ids_[i]) ? 0 : 1;
    }
    for (const QString& id : change.ids) {
        notAsTheyAre_ += readsBackAsItIs(id) ? 0 : 1;
    }
    change.applyTo(ids_);
    const auto at = chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                                  chunks_.begin() + static_cast<std::ptrdiff_t>(last));
    chunks_.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    pieces_.clear();
    pieces_.reserve(2 * chunks_.size() + 2);
    pieces_.push_back(open_);
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        if (i > 0) {
            pieces_.push_back(comma_);
        }
        pieces_.push_back(chunks_[i].text);
    }
    pieces_.push_back(close_);
}

std::vector<OrderText::Piece> OrderText::chunks() const {
    std::vector<Piece> texts;
    texts.reserve(chunks_.size());
    for (const Chunk& chunk : chunks_) {
        texts.push_back(chunk.text);
    }
    return texts;
}

std::vector<std::size_t> OrderText::counts() const {
    std::vector<std::size_t> counts;
    counts.reserve(chunks_.size());
    for (const Chunk& chunk : chunks_) {
        counts.push_back(chunk.count);
    }
    return counts;
}

std::optional<OrderChange> OrderText::readDifference(const std::vector<Piece>& chunks) const {
    // A single id that reads back differently, or not at all, would make the chunk counts disagree
    // with the places of the ids read.
    if (notAsTheyAre_ != 0) {
        return std::nullopt;
    }
    // The chunks both start with, and those both end with after them.
    const auto [prefix, suffix] =
        equalEnds(chunks_.size(), chunks.size(),
                  [&](std::size_t i, std::size_t j) { return chunks[j] == chunks_[i].text; });
    std::size_t from = 0;
    for (std::size_t i = 0; i < prefix; ++i) {
        from += chunks_[i].count;
    }
    std::size_t after = 0;
    for (std::size_t i = chunks_.size() - suffix; i < chunks_.size(); ++i) {
        after += chunks_[i].count;
    }
    OrderChange difference;
    difference.from = from;
    difference.to = ids_.size() - after;
    // No given chunk lies between the shared ends, so the difference is at most a removal and
    // nothing needs parsing.
    if (prefix + suffix == chunks.size()) {
        return difference;
    }
    // The chunks between are read as the reader reads the whole order.
    std::string text = "[";
    for (std::size_t i = prefix; i < chunks.size() - suffix; ++i) {
        if (i > prefix) {
            text += ',';
        }
        text += *chunks[i];
    }
    text += ']';
    try {
        const Json ids = parseJsonText(text);
        if (!ids.is_array()) {
            return std::nullopt;
        }
        difference.ids = readOrderIds(ids);
    } catch (const JsonTextError&) {
        return std::nullopt;
    }
    return difference;
}

void OrderText::clear() {
    // The ids go together with the pieces: the next write compares against `ids_` and has to find
    // every id new.
    ids_.clear();
    chunks_.clear();
    pieces_.clear();
    notAsTheyAre_ = 0;
}

}  // namespace quarv
