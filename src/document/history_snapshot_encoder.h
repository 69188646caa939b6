#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/project_writer.h"

namespace quarv {

class ShapeItem;

// Gives the texts of encodeHistorySnapshot, byte for byte, at a fraction of
// the cost when called again after a few shapes changed: it keeps the
// encoded text of every shape with the shape's state key and encodes again
// only the shapes whose key changed.
class HistorySnapshotEncoder {
  public:
    std::string encode(const EditorController& controller, const ProjectPageValues& page);

  private:
    struct Entry {
        std::string key;
        std::string text;
        std::uint64_t pass = 0;
        std::size_t piece = 0;
    };
    std::unordered_map<const ShapeItem*, Entry> entries_;
    std::uint64_t pass_ = 0;
    std::string scratchKey_;
    std::size_t lastLength_ = 0;
};

}  // namespace quarv
