/*
 * Turns shape headers and motion words into G-code lines and collects them in one buffer.
 * beginShape and move build a line and pass it to writeln, which adds the line feed and, with a
 * part writer set, flushes once enough text has gathered. The last, shorter part goes out only
 * when the caller runs flush.
 */
#include "cam/toolpath_output.h"

#include "cam/planning_progress.h"
#include "utils/number_format.h"

namespace quarv {

namespace {

constexpr std::size_t kPartBytes = 1 << 20;

}  // namespace

void GcodeOutput::writeln(const std::string& line) {
    buffer_ += line;
    buffer_ += '\n';
    // A long program is a long task of its own.
    PlanningProgress::pulse();
    // Tested after a whole line, so a part never ends mid-line and may run a little over 1,048,576
    // bytes.
    if (writePart_ && buffer_.size() >= kPartBytes) {
        flush();
    }
}

void GcodeOutput::flush() {
    if (writePart_ && !buffer_.empty()) {
        writePart_(buffer_);
        buffer_.clear();
    }
}

void GcodeOutput::beginShape(const ShapeItem& shape, bool laser) {
    std::string line =
        "; Shape " + shape.id().toStdString() + " " + quarv::toString(shape.type()).toStdString();
    if (laser) {
        line += " (LASER)";
    }
    writeln(line);
}

void GcodeOutput::move(int g, const MoveWords& words) {
    std::string line = "G" + std::to_string(g);
    auto word = [&line](const char* letter, const std::optional<double>& value) {
        if (value) {
            line += ' ';
            line += letter;
            line += formatFixed(*value, 3);
        }
    };
    word("X", words.x);
    word("Y", words.y);
    word("Z", words.z);
    word("I", words.i);
    word("J", words.j);
    word("F", words.feed);
    if (words.power) {
        line += " S" + std::to_string(*words.power);
    }
    writeln(line);
}

}  // namespace quarv
