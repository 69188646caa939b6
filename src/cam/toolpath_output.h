#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

// The words of one motion line; an absent word is not written.
struct MoveWords {
    std::optional<double> x = std::nullopt;
    std::optional<double> y = std::nullopt;
    std::optional<double> z = std::nullopt;
    std::optional<double> i = std::nullopt;
    std::optional<double> j = std::nullopt;
    std::optional<double> feed = std::nullopt;
    std::optional<int> power = std::nullopt;
};

// Where the program writers send their lines.
class ToolpathOutput {
  public:
    virtual ~ToolpathOutput() = default;
    virtual void writeln(const std::string& line) = 0;
    virtual void beginShape(const ShapeItem& shape, bool laser = false) = 0;
    virtual void move(int g, const MoveWords& words) = 0;

    // A shape that gives nothing to cut: writes "; Skip <id>: <reason>" and
    // remembers the shape, so that the export can name it.
    void skipWithoutToolpath(const ShapeItem& shape, const std::string& reason) {
        writeln("; Skip " + shape.id().toStdString() + ": " + reason);
        shapesWithoutToolpath_.push_back(&shape);
    }
    // Those shapes in program order.
    const std::vector<const ShapeItem*>& shapesWithoutToolpath() const {
        return shapesWithoutToolpath_;
    }

  private:
    std::vector<const ShapeItem*> shapesWithoutToolpath_;
};

// The G-code text sink: every line ends with a single line feed.
class GcodeOutput : public ToolpathOutput {
  public:
    void writeln(const std::string& line) override;
    void beginShape(const ShapeItem& shape, bool laser = false) override;
    void move(int g, const MoveWords& words) override;

    const std::string& toString() const { return buffer_; }

  private:
    std::string buffer_;
};

}  // namespace quarv
