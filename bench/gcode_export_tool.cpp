// Development tool: loads a project file with the project reader and writes,
// for each plateau, the G-code program the export button would write for it
// when that plateau is active (same shapes, order, eligibility, V-carve
// check and exporter; one program per plateau, named after the plateau id and
// kept inside the output folder),
// printing the time of every step. For measuring and for checking programs
// outside the editor.
//
//   gcode_export_tool <project.quarv> <output folder>
//
// Exits 1 when the project does not open or a plateau's program fails (a
// plateau with nothing to machine does not), the reason on stderr.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

#include "assets/runtime_assets.h"
#include "document/project_gcode_programs.h"
#include "document/project_reader.h"
#include "step_clock.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

int run(const QString& projectPath, const QString& outputFolder) {
    StepClock clock;
    // The fonts and other runtime files, as the window starts them.
    loadRuntimeAssetsNow(findRuntimeAssetsDirectory(QStringLiteral(QUARV_BUILD_ASSETS_DIR)));
    clock.step(QStringLiteral("runtime assets"));
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "Cannot create %s\n", outputFolder.toUtf8().constData());
        return 1;
    }
    std::vector<PlateauProgram> programs;
    try {
        const QByteArray bytes = readProjectFile(projectPath);
        clock.step(QStringLiteral("read %1 bytes").arg(bytes.size()));
        // Each program goes to its file as it is made.
        programs = exportProjectPrograms(
            bytes, [&clock](const QString& what) { clock.step(what); }, outputFolder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Project open failed: %s\n", errorMessage(error).toUtf8().constData());
        return 1;
    }
    int failures = 0;
    for (const PlateauProgram& result : programs) {
        // A plateau with nothing to machine is no failure; the reason of one
        // goes where errors go, besides the steps.
        if (!result.path && result.message != QStringLiteral("Aucune forme usinable a exporter.")) {
            ++failures;
            std::fprintf(stderr, "%s: %s\n", result.plateauId.toUtf8().constData(),
                         result.message.toUtf8().constData());
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quarv

int main(int argc, char** argv) {
    // A program past the file-size limit fails and is reported, as in the
    // window, instead of ending the tool with its temporary file left behind.
    quarv::ignoreFileSizeLimitSignal();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <project.quarv> <output folder>\n", argv[0]);
        return 2;
    }
    return quarv::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
