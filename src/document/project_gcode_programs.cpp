/*
 * Loads project bytes into a controller of its own, then plans and exports one plateau after
 * another, turning each outcome into a PlateauProgram. Loading has to come first, since the
 * plateaus and the execution order are both read from the controller's document. A refusal or an
 * exception during an export stays with its plateau as a message, while an error in decoding or
 * loading leaves the function before any program is made.
 */
#include "document/project_gcode_programs.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <exception>

#include "cam/gcode_export_plan.h"
#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "document/project_reader.h"
#include "document/project_writer.h"
#include "document/tool_library.h"

namespace quarv {
std::vector<PlateauProgram> exportProjectPrograms(const QByteArray& projectBytes,
                                                  const std::function<void(const QString&)>& step,
                                                  const std::optional<QString>& outputFolder) {
    // An empty std::function throws when called, and step is empty by default.
    auto tell = [&step](const QString& what) {
        if (step) {
            step(what);
        }
    };
    // The reader stores the project's tool library in the preferences: keep
    // them in a throw-away file, never the user's.
    QTemporaryDir prefsDir;
    // Declared after prefsDir, so it is destroyed first and can still write its file while the
    // folder exists.
    QSettings settings(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EditorController controller;
    ToolLibraryStore store(settings);
    ToolLibrary tools(controller, store);
    Json root = decodeProjectText(projectBytes);
    const JsonTreeRelease release(root);
    tell(QStringLiteral("decode"));
    ProjectReader reader(controller, tools);
    const std::vector<ClampedShapeValues> clamped = reader.loadProjectFromMap(root);
    tell(QStringLiteral("load %1 plateaus").arg(controller.document.foamPlateaus.size()));
    if (!clamped.empty()) {
        tell(clampedValuesNotice(clamped, {}));
    }

    ToolpathPlanner planner;
    std::vector<PlateauProgram> programs;
    for (const PlateauPtr& plateau : controller.document.foamPlateaus) {
        PlateauProgram result{plateau->id, std::nullopt, std::nullopt, QString()};
        const QString label = plateau->id + QStringLiteral(": ");
        const ExportPlan plan = planExport(
            planner,
            orderShapesForExecution(plateau->shapes, controller.document.executionOrderShapeIds));
        if (plan.refusal) {
            result.message = *plan.refusal;
        } else {
            // Caught inside the loop, so that one plateau's failure does not stop the next.
            try {
                ExportedProgram exported;
                if (outputFolder) {
                    const QString path =
                        QDir(*outputFolder).filePath(plateauProgramFileName(plateau->id));
                    exported = exportProgramToFile(path, planner, plan.eligible, plan.ordered,
                                                   plateau->gcodeOriginMm);
                    // Set once the export has returned: after a failed write the path stays empty
                    // and only the message is reported.
                    result.path = path;
                } else {
                    exported =
                        exportProgram(planner, plan.eligible, plan.ordered, plateau->gcodeOriginMm);
                    result.program = std::move(exported.gcode);
                }
                // Shapes can go over the pass budget in the plan or during the export; one notice
                // names both groups.
                ShapeList tooManyPasses = plan.tooManyPasses;
                tooManyPasses.insert(tooManyPasses.end(), exported.shapesOverBudget.begin(),
                                     exported.shapesOverBudget.end());
                result.message = skippedShapesNotice(tooManyPasses, exported.shapesWithoutToolpath);
            } catch (const std::exception& error) {
                result.message = exportFailedMessage(error);
            }
        }
        if (result.program) {
            tell(label + QStringLiteral("export, %1 bytes%2")
                             .arg(result.program->size())
                             .arg(result.message));
        } else if (result.path) {
            // One arg call fills both places, so a path that itself contains "%2" is left as it
            // is.
            tell(label + QStringLiteral("export to %1%2").arg(*result.path, result.message));
        } else {
            tell(label + result.message);
        }
        programs.push_back(std::move(result));
    }
    return programs;
}

}  // namespace quarv
