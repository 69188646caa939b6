#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "document/project_reader.h"
#include "document/shape_json.h"
#include "shapes/shape_item.h"
#include "utils/json_text.h"

namespace quarv {

// The longest string or key a project text may hold, in bytes as written:
// a watermark's picture is the longest the program makes, a few megabytes.
// Checked as the text streams in, before such a string is built.
inline constexpr std::size_t kMaxProjectStringBytes = std::size_t(64) << 20;
// The longest run of blanks between two values: the program writes no more
// than its indentation.
inline constexpr std::size_t kMaxProjectBlankRun = std::size_t(16) << 20;

// The memory the values of a streamed project may take beside its shapes,
// their strings counted: the canvas, the tool library, the order, and the
// one shape being read. A document at its bounds takes a few megabytes.
inline constexpr std::int64_t kMaxStreamedTreeBytes = std::int64_t(512) << 20;

// The label sizes a shape read without its own takes, from the canvas
// object of a project (`{}` when it has none).
ShapeLabelDefaults labelDefaultsOfCanvas(const Json& canvas);

// A project file read as its text streams in, a megabyte at a time: the
// text is never held whole, and no tree of its shapes is kept. Each shape
// of a plateau's list is read the moment its object ends (as
// `readPlateauShape` reads it) and stands in the tree by a placeholder;
// the top-level "shapes" list, which repeats the first plateau for readers
// of files without plateaus, is passed over unbuilt when the file's
// plateaus came before it. Everything else is the tree `parseJsonDocument`
// would give.
struct StreamedProject {
    Json root;
    // The shapes of the placeholders, in file order, each with the values
    // its reading brought to their bounds.
    struct Shape {
        ShapePtr shape;
        std::vector<ClampedShapeValues> clamped;
    };
    std::vector<Shape> shapes;

    // The shape a placeholder stands for, or nullptr for any other value.
    const Shape* placeheld(const Json& value) const;
};

// Reads the project file at `path`. Raises a FormatError as the reading of
// the whole text would ("Invalid UTF-8 text.", "Invalid JSON: ...", "Invalid
// project root."), before anything is built for a file larger than
// `kMaxProjectFileBytes` and as soon as a string passes
// `kMaxProjectStringBytes`, blanks pass `kMaxProjectBlankRun`, the values pass
// `kMaxStreamedTreeBytes` or the shapes pass the document's bounds ("Project too large to open:
// ..."). `readBytes` hears, after every part read, how far the reading is (bytes read, file size);
// it may throw to stop the reading.
StreamedProject readProjectStream(
    const QString& path,
    const std::function<void(std::int64_t read, std::int64_t total)>& readBytes = {});

}  // namespace quarv
