// Development tool: loads a project file with the project reader and writes,
// for each plateau, the G-code program the export button would write for it
// when that plateau is active (same shapes, order, eligibility, V-carve
// check and exporter; one program per plateau, named after the plateau id),
// printing the time of every step. For measuring and for checking programs
// outside the editor.
//
//   gcode_export_tool <project.quarv> <output folder>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

#include "cam/gcode_export_plan.h"
#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/tool_library.h"
#include "step_clock.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"

namespace quarv {
namespace {

QString errorText(const std::exception& error) {
    if (const auto* format = dynamic_cast<const FormatError*>(&error)) {
        return format->message();
    }
    return QString::fromUtf8(error.what());
}

int run(const QString& projectPath, const QString& outputFolder) {
    StepClock clock;
    QFile file(projectPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", file.errorString().toUtf8().constData());
        return 1;
    }
    const QByteArray bytes = file.readAll();
    clock.step(QStringLiteral("read %1 bytes").arg(bytes.size()));

    // The reader stores the project's tool library in the preferences: keep
    // them in a throw-away file, never the user's.
    QTemporaryDir prefsDir;
    QSettings settings(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EditorController controller;
    ProjectPageValues page;
    ToolLibraryStore store(settings);
    ToolLibrary tools(controller, page, store);
    try {
        const Json root = decodeProjectText(bytes);
        clock.step(QStringLiteral("decode"));
        ProjectReader reader(controller, page, tools);
        reader.loadProjectFromMap(root);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Project open failed: %s\n", errorText(error).toUtf8().constData());
        return 1;
    }
    clock.step(QStringLiteral("load %1 plateaus").arg(controller.foamPlateaus.size()));

    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "Cannot create %s\n", outputFolder.toUtf8().constData());
        return 1;
    }
    GCodeExporter exporter;
    int failures = 0;
    for (const PlateauPtr& plateau : controller.foamPlateaus) {
        const QString label = plateau->id + QStringLiteral(": ");
        const ShapeList ordered =
            orderShapesForExecution(plateau->shapes, page.executionOrderShapeIds);
        const ShapeList eligible = eligibleShapesForGcode(ordered);
        clock.step(label + QStringLiteral("order and eligibility, %1 of %2 shapes")
                               .arg(eligible.size())
                               .arg(ordered.size()));
        if (const std::optional<QString> error = firstVCarvePlanError(exporter, ordered)) {
            clock.step(label + QStringLiteral("V-carve check failed: ") + *error);
            ++failures;
            continue;
        }
        clock.step(label + QStringLiteral("V-carve check"));
        if (eligible.empty()) {
            clock.step(label + QStringLiteral("Aucune forme usinable a exporter."));
            continue;
        }
        std::string program;
        try {
            program = exporter.exportProgram(eligible, eligible, plateau->gcodeOriginMm);
        } catch (const std::exception& error) {
            clock.step(label + QStringLiteral("GCode export failed: ") + errorText(error));
            ++failures;
            continue;
        }
        clock.step(label + QStringLiteral("export, %1 bytes").arg(program.size()));
        const QString path = QDir(outputFolder).filePath(plateau->id + QStringLiteral(".gcode"));
        if (const std::optional<QString> error =
                writeFileAtomically(path, QByteArray::fromStdString(program))) {
            clock.step(label + QStringLiteral("GCode export failed: ") + *error);
            ++failures;
            continue;
        }
        clock.step(label + QStringLiteral("write ") + path);
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quarv

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <project.quarv> <output folder>\n", argv[0]);
        return 2;
    }
    return quarv::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
