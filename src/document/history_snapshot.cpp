#include "document/history_snapshot.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "utils/format_error.h"
#include "utils/list_follow.h"

namespace quarv {

namespace {

const HistorySnapshot::Piece& commaPiece() {
    static const HistorySnapshot::Piece piece = std::make_shared<const std::string>(",");
    return piece;
}
const HistorySnapshot::Piece& openPiece() {
    static const HistorySnapshot::Piece piece = std::make_shared<const std::string>("[");
    return piece;
}
const HistorySnapshot::Piece& closePiece() {
    static const HistorySnapshot::Piece piece = std::make_shared<const std::string>("]");
    return piece;
}

bool sameShape(const HistorySnapshot::Shape& a, const HistorySnapshot::Shape& b) {
    return a.text == b.text && a.flags == b.flags;
}

// Walks the text of a snapshot piece by piece, and tells where a chunk of a
// list starts, so that two walks passing the same chunk at the same place of
// their texts pass it whole.
class PieceCursor {
  public:
    explicit PieceCursor(const HistorySnapshot& snapshot)
        : parts_(snapshot.parts()), lists_(snapshot.lists()), order_(snapshot.order()) {
        settle();
    }

    // The chunk whose text starts here, none elsewhere.
    const void* chunkHere() const {
        if (part_ == parts().size() || offset_ != 0 || comma_ || shape_ != 0) {
            return nullptr;
        }
        const HistorySnapshot::Part& part = parts()[part_];
        return part.kind == HistorySnapshot::Part::Kind::list ? list().chunks[chunk_].get()
                                                              : nullptr;
    }
    // Passes the chunk that starts here.
    void skipChunk() {
        ++chunk_;
        shape_ = 0;
        comma_ = chunk_ < list().chunks.size();
        if (!comma_) {
            nextPart();
        }
        settle();
    }

    // The shapes of a list's chunk from the one whose text starts here on,
    // none elsewhere.
    std::span<const HistorySnapshot::Shape> shapesHere() const {
        if (part_ == parts().size() || offset_ != 0 || comma_ ||
            parts()[part_].kind != HistorySnapshot::Part::Kind::list ||
            chunk_ >= list().chunks.size()) {
            return {};
        }
        const std::vector<HistorySnapshot::Shape>& shapes = *list().chunks[chunk_];
        return std::span(shapes).subspan(shape_);
    }
    // Passes `count` shapes from the one that starts here, each with the
    // comma after it, within the chunk.
    void skipShapes(std::size_t count) {
        shape_ += count;
        settle();
    }

    // The text left in the current piece, empty at the end.
    std::string_view rest() {
        if (unread_) {
            load();
        }
        return view_.substr(offset_);
    }
    void advance(std::size_t count) {
        offset_ += count;
        if (offset_ == view_.size()) {
            step();
            settle();
        }
    }

  private:
    const std::vector<HistorySnapshot::Part>& parts() const { return parts_; }
    const HistorySnapshot::List& list() const { return lists_[parts_[part_].list]; }
    void nextPart() {
        ++part_;
        chunk_ = 0;
        shape_ = 0;
        comma_ = false;
        token_ = 0;
    }
    // Moves past the current piece.
    void step() {
        const HistorySnapshot::Part& part = parts()[part_];
        switch (part.kind) {
            case HistorySnapshot::Part::Kind::text:
                nextPart();
                return;
            case HistorySnapshot::Part::Kind::list: {
                if (comma_) {
                    comma_ = false;
                    return;
                }
                if (list().chunks.empty()) {
                    nextPart();
                    return;
                }
                const std::size_t size = list().chunks[chunk_]->size();
                if (++shape_ == size) {
                    shape_ = 0;
                    ++chunk_;
                }
                comma_ = chunk_ < list().chunks.size();
                if (!comma_) {
                    nextPart();
                }
                return;
            }
            case HistorySnapshot::Part::Kind::order:
                if (++token_ == orderTokens()) {
                    nextPart();
                }
                return;
        }
    }
    std::size_t orderTokens() const {
        const std::size_t chunks = order_.size();
        return chunks == 0 ? 2 : 2 * chunks + 1;
    }
    // Moves to the start of the current piece. At a chunk's start the
    // piece is left unread: a walk that passes the chunk whole never
    // reads its shapes' texts, which are far apart in memory.
    void settle() {
        offset_ = 0;
        unread_ = part_ < parts().size() &&
                  parts()[part_].kind == HistorySnapshot::Part::Kind::list && !comma_ &&
                  shape_ == 0 && chunk_ < list().chunks.size();
        if (!unread_) {
            load();
        }
    }
    // Loads the current piece, passing empty ones.
    void load() {
        unread_ = false;
        for (; part_ < parts().size(); step()) {
            view_ = current();
            if (!view_.empty()) {
                return;
            }
        }
        view_ = std::string_view();
    }
    std::string_view current() const {
        const HistorySnapshot::Part& part = parts()[part_];
        switch (part.kind) {
            case HistorySnapshot::Part::Kind::text:
                return part.text ? std::string_view(*part.text) : std::string_view();
            case HistorySnapshot::Part::Kind::list:
                if (list().chunks.empty()) {
                    return std::string_view();
                }
                return comma_ ? std::string_view(",")
                              : std::string_view(*(*list().chunks[chunk_])[shape_].text);
            case HistorySnapshot::Part::Kind::order:
                if (token_ == 0) {
                    return "[";
                }
                if (token_ + 1 == orderTokens()) {
                    return "]";
                }
                return token_ % 2 == 0 ? std::string_view(",")
                                       : std::string_view(*order_[(token_ - 1) / 2]);
        }
        return std::string_view();
    }

    const std::vector<HistorySnapshot::Part>& parts_;
    const std::vector<HistorySnapshot::List>& lists_;
    const std::vector<HistorySnapshot::Piece>& order_;
    std::size_t part_ = 0;
    std::size_t chunk_ = 0;
    std::size_t shape_ = 0;
    bool comma_ = false;
    std::size_t token_ = 0;
    std::string_view view_;
    bool unread_ = false;
    std::size_t offset_ = 0;
};

}  // namespace

std::size_t HistorySnapshot::List::chunkOf(std::size_t place) const {
    const auto after = std::upper_bound(starts.begin(), starts.end(), place);
    return static_cast<std::size_t>(after - starts.begin()) - 1;
}

const HistorySnapshot::Shape& HistorySnapshot::List::at(std::size_t place) const {
    const std::size_t chunk = chunkOf(place);
    return (*chunks[chunk])[place - starts[chunk]];
}

HistorySnapshot::HistorySnapshot(Body body) : body_(std::make_shared<const Body>(std::move(body))) {
    measure();
}

HistorySnapshot::HistorySnapshot(std::string text)
    : HistorySnapshot(text.empty() ? Body{}
                                   : Body{{{Part::Kind::text,
                                            std::make_shared<const std::string>(std::move(text))}},
                                          {},
                                          {}}) {}

HistorySnapshot::HistorySnapshot(const std::vector<Piece>& pieces)
    : HistorySnapshot([&pieces] {
          Body body;
          body.parts.reserve(pieces.size());
          for (const Piece& piece : pieces) {
              body.parts.push_back({Part::Kind::text, piece});
          }
          return body;
      }()) {}

HistorySnapshot::HistorySnapshot(std::vector<Part> parts, std::vector<List> lists,
                                 std::vector<Piece> order)
    : HistorySnapshot(Body{std::move(parts), std::move(lists), std::move(order)}) {}

const HistorySnapshot::Body HistorySnapshot::kNoBody;

template <class OnPiece>
void HistorySnapshot::forEachPiece(OnPiece&& piece) const {
    for (const Part& part : parts()) {
        switch (part.kind) {
            case Part::Kind::text:
                if (part.text && !part.text->empty()) {
                    piece(part.text);
                }
                break;
            case Part::Kind::list: {
                bool first = true;
                for (const Chunk& chunk : lists()[part.list].chunks) {
                    for (const Shape& shape : *chunk) {
                        if (!first) {
                            piece(commaPiece());
                        }
                        first = false;
                        piece(shape.text);
                    }
                }
                break;
            }
            case Part::Kind::order:
                piece(openPiece());
                for (std::size_t i = 0; i < order().size(); ++i) {
                    if (i > 0) {
                        piece(commaPiece());
                    }
                    piece(order()[i]);
                }
                piece(closePiece());
                break;
        }
    }
}

void HistorySnapshot::measure() {
    // The lists know their lengths: their shapes are not looked at.
    length_ = 0;
    for (const Part& part : parts()) {
        switch (part.kind) {
            case Part::Kind::text:
                length_ += part.text ? part.text->size() : 0;
                break;
            case Part::Kind::list:
                length_ += lists()[part.list].length;
                break;
            case Part::Kind::order:
                length_ += order().empty() ? 2 : order().size() + 1;
                for (const Piece& chunk : order()) {
                    length_ += chunk->size();
                }
                break;
        }
    }
}

namespace {

using Shape = HistorySnapshot::Shape;
using Chunk = HistorySnapshot::Chunk;

// Shapes of a list being cut, from `begin` to `end`: a chunk of the
// previous list that holds them (`shared`), or shapes to cut anew.
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<std::size_t> shared;
};

// The runs of `shapes`: the chunks of `before` that hold the same shapes
// in a row, and the shapes between them. The chunk after the last one
// found is looked at first, then the one after it (a chunk made anew
// before it), then any by its first shape.
std::vector<Run> runsOf(const std::vector<const Shape*>& shapes, const std::vector<Chunk>& before) {
    const std::size_t count = shapes.size();
    const auto holdsAt = [&](std::size_t chunk, std::size_t place) {
        const std::vector<Shape>& held = *before[chunk];
        return !held.empty() && place + held.size() <= count &&
               std::equal(held.begin(), held.end(),
                          shapes.begin() + static_cast<std::ptrdiff_t>(place),
                          [](const Shape& a, const Shape* b) { return sameShape(a, *b); });
    };
    std::unordered_map<const std::string*, std::size_t> byFirst;
    const auto sharedAt = [&](std::size_t place,
                              std::size_t expected) -> std::optional<std::size_t> {
        if (const std::optional<std::size_t> near = placeNearNext(
                expected, before.size(), [&](std::size_t c) { return holdsAt(c, place); })) {
            return near;
        }
        if (before.empty()) {
            return std::nullopt;
        }
        if (byFirst.empty()) {
            for (std::size_t c = before.size(); c-- > 0;) {
                if (!before[c]->empty()) {
                    byFirst[before[c]->front().text.get()] = c;
                }
            }
        }
        const auto found = byFirst.find(shapes[place]->text.get());
        if (found != byFirst.end() && holdsAt(found->second, place)) {
            return found->second;
        }
        return std::nullopt;
    };
    std::vector<Run> runs;
    std::size_t expected = 0;
    for (std::size_t place = 0; place < count;) {
        if (const std::optional<std::size_t> chunk = sharedAt(place, expected)) {
            const std::size_t end = place + before[*chunk]->size();
            runs.push_back({place, end, chunk});
            expected = *chunk + 1;
            place = end;
        } else if (!runs.empty() && !runs.back().shared) {
            runs.back().end = ++place;
        } else {
            runs.push_back({place, place + 1, std::nullopt});
            ++place;
        }
    }
    return runs;
}

// A run to cut anew too short to stand alone takes in the run after it,
// or else the shared chunk before it; runs to cut anew side by side are
// joined.
std::vector<Run> withoutShortRuns(const std::vector<Run>& runs) {
    std::vector<Run> merged;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        Run run = runs[r];
        if (!run.shared && ChunkPolicy::tooShort(run.end - run.begin)) {
            if (r + 1 < runs.size()) {
                run.end = runs[++r].end;
            } else if (!merged.empty() && merged.back().shared) {
                run.begin = merged.back().begin;
                merged.pop_back();
            }
        }
        if (!run.shared && !merged.empty() && !merged.back().shared) {
            merged.back().end = run.end;
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

}  // namespace

HistorySnapshot::List HistorySnapshot::listOf(const std::vector<const Shape*>& shapes,
                                              const List* previous) {
    // The chunks of `previous` that hold the same shapes in a row are
    // taken as they are; the runs of shapes between them are cut anew.
    const std::size_t count = shapes.size();
    const std::vector<Chunk> none;
    const std::vector<Chunk>& before = previous != nullptr ? previous->chunks : none;
    List list;
    list.count = count;
    list.length = count > 0 ? count - 1 : 0;
    for (const Run& run : withoutShortRuns(runsOf(shapes, before))) {
        if (run.shared) {
            list.starts.push_back(run.begin);
            list.chunks.push_back(before[*run.shared]);
            list.lengths.push_back(previous->lengths[*run.shared]);
            list.length += list.lengths.back();
            continue;
        }
        const std::size_t size = run.end - run.begin;
        const std::size_t chunks = ChunkPolicy::chunksFor(size);
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t begin = run.begin + ChunkPolicy::chunkStart(size, chunks, c);
            const std::size_t end = run.begin + ChunkPolicy::chunkEnd(size, chunks, c);
            auto chunk = std::make_shared<std::vector<Shape>>();
            chunk->reserve(end - begin);
            std::size_t length = 0;
            for (std::size_t i = begin; i < end; ++i) {
                chunk->push_back(*shapes[i]);
                length += shapes[i]->text->size();
            }
            list.starts.push_back(begin);
            list.chunks.push_back(std::move(chunk));
            list.lengths.push_back(length);
            list.length += length;
        }
    }
    return list;
}

HistorySnapshot HistorySnapshot::withShapes(const std::vector<Replaced>& replaced) const {
    std::vector<const Replaced*> sorted;
    sorted.reserve(replaced.size());
    for (const Replaced& r : replaced) {
        if (r.list < lists().size() && r.place < lists()[r.list].count) {
            sorted.push_back(&r);
        }
    }
    std::sort(sorted.begin(), sorted.end(), [](const Replaced* a, const Replaced* b) {
        return a->list != b->list ? a->list < b->list : a->place < b->place;
    });
    Body result = body();
    std::shared_ptr<std::vector<Shape>> editing;
    std::size_t editingList = 0;
    std::size_t editingChunk = 0;
    for (const Replaced* r : sorted) {
        List& list = result.lists[r->list];
        const std::size_t chunk = list.chunkOf(r->place);
        if (!editing || editingList != r->list || editingChunk != chunk) {
            editing = std::make_shared<std::vector<Shape>>(*list.chunks[chunk]);
            list.chunks[chunk] = editing;
            editingList = r->list;
            editingChunk = chunk;
        }
        Shape& shape = (*editing)[r->place - list.starts[chunk]];
        list.lengths[chunk] = list.lengths[chunk] - shape.text->size() + r->shape.text->size();
        list.length = list.length - shape.text->size() + r->shape.text->size();
        shape = r->shape;
    }
    return HistorySnapshot(std::move(result));
}

std::string HistorySnapshot::text() const {
    std::string text;
    text.reserve(length_);
    forEachPiece([&text](const Piece& piece) { text += *piece; });
    return text;
}

std::vector<HistorySnapshot::Piece> HistorySnapshot::pieces() const {
    std::vector<Piece> all;
    forEachPiece([&all](const Piece& piece) { all.push_back(piece); });
    return all;
}

bool operator==(const HistorySnapshot& a, const HistorySnapshot& b) {
    if (a.length_ != b.length_) {
        return false;
    }
    if (a.body_ == b.body_) {
        return true;
    }
    // The texts compared as they come; a chunk both reach at the same place
    // of their texts is passed over whole.
    PieceCursor x(a);
    PieceCursor y(b);
    for (;;) {
        const void* chunk = x.chunkHere();
        if (chunk != nullptr && chunk == y.chunkHere()) {
            x.skipChunk();
            y.skipChunk();
            continue;
        }
        // Shapes of the same text pieces in chunks cut otherwise, each
        // followed by a comma in its chunk on both sides, are passed over
        // without a look at their texts.
        const std::span<const HistorySnapshot::Shape> xs = x.shapesHere();
        const std::span<const HistorySnapshot::Shape> ys = y.shapesHere();
        if (xs.size() > 1 && ys.size() > 1) {
            const std::size_t most = std::min(xs.size(), ys.size()) - 1;
            std::size_t same = 0;
            while (same < most && xs[same].text == ys[same].text) {
                ++same;
            }
            if (same > 0) {
                x.skipShapes(same);
                y.skipShapes(same);
                continue;
            }
        }
        const std::string_view p = x.rest();
        const std::string_view q = y.rest();
        if (p.empty() || q.empty()) {
            return p.empty() && q.empty();
        }
        const std::size_t count = std::min(p.size(), q.size());
        if (p.data() != q.data() && std::memcmp(p.data(), q.data(), count) != 0) {
            return false;
        }
        x.advance(count);
        y.advance(count);
    }
}

QString invalidHistorySnapshotReason() {
    return QStringLiteral("Invalid history snapshot.");
}

Json parseHistorySnapshot(const HistorySnapshot& snapshot) {
    Json decoded;
    try {
        decoded = parseJsonText(snapshot.text());
    } catch (const JsonTextError&) {
        // Reported as a snapshot that is not an object, below.
    }
    if (!decoded.is_object()) {
        throw FormatError(invalidHistorySnapshotReason());
    }
    return decoded;
}

}  // namespace quarv
