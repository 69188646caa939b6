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
    // The program text; none when nothing was written or when it went to a
    // file.
    std::optional<std::string> program;
    // The file the program went to, when programs are written to a folder.
    std::optional<QString> path;
    // With a program: what the export adds for skipped shapes (usually
    // empty). Without one: the refusal or failure, as the export says it.
    QString message;
};

// The G-code programs of a project file without a window: for each plateau,
// the one program the export button writes when that plateau is active
// (same shapes, order, eligibility, V-carve check, context, planner and writer).
// The project is read as Open reads it, its tool library kept in throw-away
// preferences. `step` is told after each stage (for timing). With an
// `outputFolder`, each program is written there as it is made, named by
// plateauProgramFileName, and never held whole; a file that cannot be written
// is that plateau's failure. Throws a FormatError when the file cannot be
// opened.
std::vector<PlateauProgram> exportProjectPrograms(
    const QByteArray& projectBytes, const std::function<void(const QString&)>& step = {},
    const std::optional<QString>& outputFolder = std::nullopt);

}  // namespace quarv
