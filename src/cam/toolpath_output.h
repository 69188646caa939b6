#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    // A shape over its planning budget: writes "; Skip <id>: too many
    // passes" and remembers the shape.
    void skipOverBudget(const ShapeItem& shape) {
        writeln("; Skip " + shape.id().toStdString() + ": too many passes");
        shapesOverBudget_.push_back(&shape);
    }
    const std::vector<const ShapeItem*>& shapesOverBudget() const { return shapesOverBudget_; }

  private:
    std::vector<const ShapeItem*> shapesWithoutToolpath_;
    std::vector<const ShapeItem*> shapesOverBudget_;
};

// The G-code text sink: every line ends with a single line feed. It holds
// the whole program, or, given a part writer, hands the text on in parts of
// about a megabyte as it is made.
class GcodeOutput : public ToolpathOutput {
  public:
    using PartWriter = std::function<void(std::string_view part)>;

    GcodeOutput() = default;
    explicit GcodeOutput(PartWriter writePart) : writePart_(std::move(writePart)) {}

    void writeln(const std::string& line) override;
    void beginShape(const ShapeItem& shape, bool laser = false) override;
    void move(int g, const MoveWords& words) override;

    // Hands the text not yet handed on to the part writer.
    void flush();
    // The program, or with a part writer the text not yet handed on.
    const std::string& toString() const { return buffer_; }

  private:
    PartWriter writePart_;
    std::string buffer_;
};

}  // namespace quarv
