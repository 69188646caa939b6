#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "utils/json_text.h"

namespace quarv {

// One undo step: the document as the history keeps it. Its text is the
// compact JSON of the document (see encodeHistorySnapshot), made of parts in
// order: texts written as they stand (the head of the document, between its
// lists), lists of shapes and the execution order.
//
// A list holds the text of each shape with what reading it back needs to
// know, in chunks (cut by ChunkPolicy); the order holds its ids in chunks of
// their text. A snapshot taken after an edit shares with the one before the
// chunks and texts the edit left alone: a step costs about the text of what
// changed, not a whole document, and undo finds what it can keep by the
// chunks both snapshots share.
class HistorySnapshot {
  public:
    using Piece = std::shared_ptr<const std::string>;

    // What reading a shape's text back needs to know of the shape: whether
    // the text holds all it is, whether it is no watermark (it stands in the
    // execution order), and whether it is linked to a tool preset.
    struct ShapeFlags {
        bool asItIs = false;
        bool execution = true;
        bool linked = false;
        bool operator==(const ShapeFlags&) const = default;
    };
    struct Shape {
        Piece text;
        ShapeFlags flags;
    };
    using Chunk = std::shared_ptr<const std::vector<Shape>>;
    // A list of shapes, written between commas.
    struct List {
        std::vector<Chunk> chunks;
        // The place of each chunk's first shape, and the length of its
        // text.
        std::vector<std::size_t> starts;
        std::vector<std::size_t> lengths;
        std::size_t count = 0;
        // The length of the whole list's text, commas included.
        std::size_t length = 0;
        // The chunk that holds the shape at `place` (fewer than count).
        std::size_t chunkOf(std::size_t place) const;
        const Shape& at(std::size_t place) const;
    };
    // A part of the text: a text as it stands, the `list`th list, or the
    // execution order, a JSON array of its chunks between commas.
    struct Part {
        enum class Kind { text, list, order };
        Kind kind = Kind::text;
        Piece text;
        std::size_t list = 0;
    };

    HistorySnapshot() = default;
    // The whole text as one part.
    HistorySnapshot(std::string text);  // NOLINT(google-explicit-constructor)
    // The texts of `pieces` one after the other.
    explicit HistorySnapshot(const std::vector<Piece>& pieces);
    // The parts in order, with the lists and the order's chunks they name.
    HistorySnapshot(std::vector<Part> parts, std::vector<List> lists, std::vector<Piece> order);

    // A list of `shapes` made of `previous`'s chunks where they hold the
    // same shapes (the same texts and flags) in a row, and of chunks made
    // anew elsewhere, cut as ChunkPolicy says.
    static List listOf(const std::vector<const Shape*>& shapes, const List* previous);

    // One shape replaced: the `place`th of the `list`th list.
    struct Replaced {
        std::size_t list = 0;
        std::size_t place = 0;
        Shape shape;
    };
    // This snapshot with those shapes replaced; the chunks without a
    // replaced shape are shared. Places past the ends are ignored.
    HistorySnapshot withShapes(const std::vector<Replaced>& replaced) const;

    bool empty() const { return length_ == 0; }
    std::size_t length() const { return length_; }
    std::string text() const;
    // Every piece of the text in order: each text part, each shape's text
    // and the commas between them, the order's brackets, chunks and commas.
    std::vector<Piece> pieces() const;

    const std::vector<Part>& parts() const { return body().parts; }
    const std::vector<List>& lists() const { return body().lists; }
    const std::vector<Piece>& order() const { return body().order; }
    // Whether the snapshot names its lists, as the encoder's do.
    bool hasLists() const { return !lists().empty(); }

    // Equal texts, however they are cut into parts.
    friend bool operator==(const HistorySnapshot& a, const HistorySnapshot& b);

  private:
    // What a snapshot holds, never changed once made: copies of a snapshot
    // (the history keeps several of the same one) share it.
    struct Body {
        std::vector<Part> parts;
        std::vector<List> lists;
        std::vector<Piece> order;
    };
    explicit HistorySnapshot(Body body);
    const Body& body() const { return body_ ? *body_ : kNoBody; }
    static const Body kNoBody;
    // Calls `piece(text)` for each piece of the text, in order.
    template <class OnPiece>
    void forEachPiece(OnPiece&& piece) const;
    void measure();

    std::shared_ptr<const Body> body_;
    std::size_t length_ = 0;
};

// What an undo says of a snapshot that cannot be read: "Invalid history
// snapshot.".
QString invalidHistorySnapshotReason();

// The whole text of `snapshot` parsed, for a reader to read it whole: a
// FormatError "Invalid history snapshot." when it is no JSON object.
Json parseHistorySnapshot(const HistorySnapshot& snapshot);

}  // namespace quarv
