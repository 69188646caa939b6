#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarv {

// The program of one plateau, or why there is none.
struct PlateauProgram {
    QString plateauId;
    // The program text; none when nothing was written.
    std::optional<std::string> program;
    // With a program: what the export adds for skipped shapes (usually
    // empty). Without one: the refusal or failure, as the export says it.
    QString message;
};

// The G-code programs of a project file without a window: for each plateau,
// the one program the export button writes when that plateau is active
// (same shapes, order, eligibility, V-carve check, context, planner and writer).
// The project is read as Open reads it, its tool library kept in throw-away
// preferences. `step` is told after each stage (for timing). Throws a
// FormatError when the file cannot be opened.
std::vector<PlateauProgram> exportProjectPrograms(
    const QByteArray& projectBytes, const std::function<void(const QString&)>& step = {});

}  // namespace quarv
