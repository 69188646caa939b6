#include "page/gcode_export_flow.h"

#include <exception>

#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/path_names.h"

namespace quarv {
namespace {

const QString kExportedPrefix = QStringLiteral("GCode exported: ");

// Throws a FormatError with the platform's text when the file is not written.
void writeProgram(const QString& path, const std::string& program) {
    if (const std::optional<QString> error =
            writeFileAtomically(path, QByteArray::fromStdString(program))) {
        throw FormatError(*error);
    }
}

}  // namespace

GcodeExportFlow::GcodeExportFlow(EditorController& controller, const ToolpathPlanner& planner,
                                 FileDialogs& fileDialogs, FlowDialogs& flowDialogs,
                                 std::function<ShapeList()> orderedShapesForExecution,
                                 std::function<void(const QString&)> showSnack)
    : controller_(controller),
      planner_(planner),
      fileDialogs_(fileDialogs),
      flowDialogs_(flowDialogs),
      orderedShapesForExecution_(std::move(orderedShapesForExecution)),
      showSnack_(std::move(showSnack)) {}

GcodeExportFlow::~GcodeExportFlow() {
    *alive_ = false;
}

void GcodeExportFlow::exportGcodeAll() {
    const std::shared_ptr<bool> alive = alive_;
    const ExportPlan plan = planExport(planner_, orderedShapesForExecution_());
    if (plan.refusal) {
        showSnack_(*plan.refusal);
        return;
    }
    if (!flowDialogs_.confirmGcodeResponsibility() || !*alive) {
        return;
    }
    bool perTool = false;
    if (plan.groups.size() >= 2) {
        const std::optional<bool> choice =
            flowDialogs_.askGcodeToolSplit(static_cast<int>(plan.groups.size()));
        if (!choice || !*alive) {
            return;
        }
        perTool = *choice;
    }
    const std::optional<QString> chosen = fileDialogs_.chooseSaveLocation(
        {FileTypeGroup{QStringLiteral("GCode"), {QStringLiteral("gcode")}}},
        QStringLiteral("program.gcode"));
    if (!chosen || !*alive) {
        return;
    }
    writePrograms(plan, perTool, ensureExtension(*chosen, QStringLiteral(".gcode")));
}

void GcodeExportFlow::writePrograms(const ExportPlan& plan, bool perTool, const QString& path) {
    // Every shape of the plateau is context: a member of a contour group
    // whose own machining is off still keeps the others' tools clear of it.
    const QPointF origin = controller_.gcodeOriginMm();
    if (!perTool) {
        ExportedProgram program;
        try {
            program = exportProgram(planner_, plan.eligible, plan.ordered, origin);
            writeProgram(path, program.gcode);
        } catch (const std::exception& error) {
            showSnack_(exportFailedMessage(error));
            return;
        }
        showSnack_(kExportedPrefix + path +
                   skippedShapesNotice(plan.tooManyPasses, program.shapesWithoutToolpath));
        return;
    }
    const std::vector<ToolGroup>& groups = plan.groups;
    const std::vector<QString> paths = perToolProgramPaths(path, groups.size());
    std::vector<QString> written;
    ShapeList withoutToolpath;
    for (std::size_t j = 0; j < groups.size(); ++j) {
        ExportedProgram program;
        try {
            program = exportProgram(planner_, groups[j].shapes, plan.ordered, origin);
            writeProgram(paths[j], program.gcode);
        } catch (const std::exception& error) {
            // Programs written before the failure stay; the rest are not tried.
            showSnack_(exportFailedMessage(error));
            return;
        }
        written.push_back(paths[j]);
        withoutToolpath.insert(withoutToolpath.end(), program.shapesWithoutToolpath.begin(),
                               program.shapesWithoutToolpath.end());
    }
    const QString skipped = skippedShapesNotice(plan.tooManyPasses, withoutToolpath);
    if (written.size() == 1) {
        showSnack_(kExportedPrefix + written.front() + skipped);
    } else if (written.size() > 1) {
        showSnack_(kExportedPrefix + QString::number(written.size()) +
                   QStringLiteral(" fichiers.") + skipped);
    } else {
        showSnack_(QStringLiteral("Aucun fichier GCode genere."));
    }
}

}  // namespace quarv
