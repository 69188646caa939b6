#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_text.h"

namespace quarv {

// A one-pass reader of JSON text that lets the caller walk objects and lists
// itself and build values only where it wants them, instead of building the
// whole tree first. The values it builds are those `parseJsonText` builds:
// integers without a sign stay unsigned, a later member of an object with
// the same key replaces the earlier one in its place, nesting is bounded by
// `kMaxJsonDepth`.
//
// It takes only what it reads quickly and exactly: any text that is no JSON,
// a number out of range, a byte order mark or too deep a nesting raises
// `Unreadable`, and the caller then reads the text the general way to get
// its exact outcome. The text must be valid UTF-8.
class JsonCursor {
  public:
    struct Unreadable {};
    // Appends the next piece of a text to `buffer`; false once the text has
    // ended.
    using Supply = std::function<bool(std::string& buffer)>;

    // A text held whole; `depth` is the nesting it stands at in a larger
    // document, for the bound on nesting.
    explicit JsonCursor(std::string_view text, int depth = 0) : text_(text), depth_(depth) {}
    // A text handed over a piece at a time: only the piece being read is held.
    explicit JsonCursor(Supply supply) : supply_(std::move(supply)) {}

    // Opens an object or a list when one comes next; false (nothing read)
    // for any other value.
    bool enterObject() { return enter('{'); }
    bool enterArray() { return enter('['); }
    // Steps to the next member of the object entered last, reading its key;
    // false at its end, which closes it.
    bool nextMember(bool& first, std::string& key);
    // Steps to the next element of the list entered last; false at its end,
    // which closes it.
    bool nextElement(bool& first);

    // The next value, whole.
    Json value();
    // The same, for a value that should be small: one holding more than
    // `maxValues` values, counting itself and every value inside it, or
    // texts (keys included) of more than `maxTextBytes` in all, raises
    // `TooLarge` before they are all built.
    struct TooLarge {
        bool text = false;  // the texts passed their bound
    };
    Json boundedValue(std::size_t maxValues, std::size_t maxTextBytes);
    // Steps over the next value without building it, checking it as
    // `value` does.
    void skip();
    // In an object just entered: when its text is exactly a member "x" and
    // a member "y" that are numbers, reads them and closes the object;
    // otherwise reads nothing and gives false. Only for a text held whole.
    bool readXY(Json& x, Json& y);
    // Appends the exact text of the object that comes next to `out` and
    // steps past it; false (nothing read) for any other value. Only its
    // strings and brackets are followed, so the text must be read again to
    // know that it is JSON.
    bool copyObject(std::string& out);
    // The same for a text held whole, without a copy: the object's exact
    // text within it.
    std::optional<std::string_view> objectText();
    // Whether the text is held whole, not handed over in pieces.
    bool heldWhole() const { return !supply_; }

    // A list stepped over without building it, checked as `value` checks
    // it: its exact text, the count of its elements that are objects, and
    // whether the text is the one encodeJson writes, indented, for the list
    // of those objects alone standing `depth` levels down in a document.
    // Nothing read and nothing given when the next value is no list. Only
    // for a text held whole.
    // `values`, `members`, `lists` and `texts` count what building the list
    // would make: every value in it, every member of its objects, its lists
    // and objects (itself included), and its strings; `elements` counts the
    // list's own elements, objects or not.
    struct ListText {
        std::string_view text;
        std::size_t elements = 0;
        std::size_t objects = 0;
        bool indented = false;
        std::size_t values = 0;
        std::size_t members = 0;
        std::size_t lists = 0;
        std::size_t texts = 0;
    };
    std::optional<ListText> skipList(int depth);
    // Checks that only blanks are left.
    void finish();

  private:
    // Whether `count` bytes are at hand from the position, taking more of
    // the text as needed.
    bool fill(std::size_t count);
    bool enter(char open);
    bool close(char end, bool& first);
    void skipBlanks();
    void skipBlankRun();
    // Steps past the object at the position, appending its text to `out`
    // when one is given.
    bool stepOverObject(std::string* out);
    [[noreturn]] static void fail() { throw Unreadable{}; }
    void expect(char c);
    void literal(std::string_view word);
    void readString(std::string& out);
    unsigned readHex4();
    Json readNumber();
    // Steps over the value at the position (blanks before it read), as
    // `skipList` does; `indented` turns false once its text is not the
    // indented form at `level`.
    void skipValue(int level, bool& indented, ListText& counts);
    std::string_view blanks();
    Json valueWithin(std::size_t& budget);
    // Whether `text`, read as `scalar`, is the encoder's text of it.
    bool isEncoderText(const Json& scalar, std::string_view text);

    std::string_view text_;
    Supply supply_;
    std::string held_;  // the text at hand when handed over in pieces
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string scratch_;  // the encoder's text of a value, to compare
    std::string skipped_;  // a string stepped over
    // What the strings read may still take, within `boundedValue`.
    std::size_t textLeft_ = SIZE_MAX;
};

}  // namespace quarv
