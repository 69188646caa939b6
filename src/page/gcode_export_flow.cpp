/*
 * Runs one G-code export from planning to the final message and stops at the first refusal or
 * cancel. The plan made at the start feeds the later steps: its tool groups decide whether the
 * split is asked, and its shape lists go to the exporter in writePrograms. Dialogs run the event
 * loop, in which the page may go away, so exportGcodeAll tests a shared flag after them before it
 * touches a member again.
 */
#include "page/gcode_export_flow.h"

#include <QStringList>
#include <exception>

#include "cam/gcode_exporter.h"
#include "document/editor_controller.h"
#include "page/frame_on_screen.h"
#include "ui/dialogs/long_work_progress.h"
#include "utils/path_names.h"

namespace quarv {
namespace {

const QString kExportedPrefix = QStringLiteral("GCode exported: ");

// Keeps the order and does not look for duplicates: a shape in both lists appears twice.
void append(ShapeList& to, const ShapeList& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

GcodeExportFlow::GcodeExportFlow(const PageContext& context, const ToolpathPlanner& planner,
                                 std::function<ShapeList()> orderedShapesForExecution,
                                 std::function<void(bool)> setBusy, QWidget* window)
    : context_(context),
      controller_(context.controller),
      planner_(planner),
      fileDialogs_(context.fileDialogs),
      flowDialogs_(context.flowDialogs),
      orderedShapesForExecution_(std::move(orderedShapesForExecution)),
      setBusy_(std::move(setBusy)),
      window_(window) {}

GcodeExportFlow::~GcodeExportFlow() {
    *alive_ = false;
}

void GcodeExportFlow::exportGcodeAll() {
    // This copy shares ownership of the flag, so it can still be read once the flow is destroyed;
    // the destructor writes false through the same pointer.
    const std::shared_ptr<bool> alive = alive_;
    std::optional<ExportPlan> planned;
    try {
        // The V-carve plans are checked first: they may take a while.
        const LongWorkProgress progress(window_, context_.tr);
        planned = planExport(planner_, orderedShapesForExecution_());
    } catch (const PlanningCancelled&) {
        if (*alive) {
            // Planning writes no file, so the empty list selects the "no file written" text.
            context_.showSnack(cancelledMessage({}));
        }
        return;
    }
    if (!*alive) {
        return;
    }
    const ExportPlan& plan = *planned;
    if (plan.refusal) {
        context_.showSnack(*plan.refusal);
        return;
    }
    // The order of the operands matters: the flag is read after the dialog has closed, since the
    // page may go away while it is open.
    if (!flowDialogs_.confirmGcodeResponsibility() || !*alive) {
        return;
    }
    bool perTool = false;
    // With a single group one program per tool is one program anyway, so the question is skipped
    // and perTool stays false.
    if (plan.groups.size() >= 2) {
        const std::optional<bool> choice =
            flowDialogs_.askGcodeToolSplit(static_cast<int>(plan.groups.size()));
        // This tests whether there is an answer, not its value: an answer of false means one
        // program and goes on, no answer cancels.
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
    // Planning and writing a large job takes a while: the window says it
    // works meanwhile, once the closed dialog has left the screen.
    if (setBusy_) {
        setBusy_(true);
        awaitFrameOnScreen();
        if (!*alive) {
            return;
        }
    }
    // Declared outside the try block so that the handler can still list the programs finished
    // before a cancel.
    std::vector<QString> written;
    try {
        const LongWorkProgress progress(window_, context_.tr);
        writePrograms(plan, perTool, ensureExtension(*chosen, QStringLiteral(".gcode")), written);
    } catch (const PlanningCancelled&) {
        // The program being written was never put in place: its file, if
        // there was one, is as it was.
        if (*alive) {
            context_.showSnack(cancelledMessage(written));
        }
    }
    if (setBusy_ && *alive) {
        setBusy_(false);
    }
}

QString GcodeExportFlow::text(const QString& french, const QString& english) const {
    // Calling an empty std::function throws, so without a translator the French text is used.
    return context_.tr ? context_.tr(french, english) : french;
}

QString GcodeExportFlow::cancelledMessage(const std::vector<QString>& written) const {
    // A cancelled single program lands here too, because writePrograms fills the list only in its
    // per-tool loop.
    if (written.empty()) {
        return text(QString::fromUtf8("Export G-code annulé : aucun fichier écrit."),
                    QStringLiteral("G-code export cancelled: no file written."));
    }
    QStringList names;
    for (const QString& path : written) {
        names << path;
    }
    return text(QString::fromUtf8("Export G-code annulé ; déjà écrits : %1"),
                QStringLiteral("G-code export cancelled; already written: %1"))
        .arg(names.join(QStringLiteral(", ")));
}

void GcodeExportFlow::writePrograms(const ExportPlan& plan, bool perTool, const QString& path,
                                    std::vector<QString>& written) {
    // Every shape of the plateau is context: a member of a contour group
    // whose own machining is off still keeps the others' tools clear of it.
    const QPointF origin = controller_.gcodeOriginMm();
    if (!perTool) {
        ExportedProgram program;
        try {
            program = exportProgramToFile(path, planner_, plan.eligible, plan.ordered, origin);
        } catch (const std::exception& error) {
            context_.showSnack(exportFailedMessage(error));
            return;
        }
        // Joins the shapes the plan had already set aside with those found over budget during the
        // export, in a copy because the plan is const, so that one notice names both.
        ShapeList tooManyPasses = plan.tooManyPasses;
        append(tooManyPasses, program.shapesOverBudget);
        context_.showSnack(
            kExportedPrefix + path +
            skippedShapesNotice(tooManyPasses, program.shapesWithoutToolpath, context_.tr));
        return;
    }
    const std::vector<ToolGroup>& groups = plan.groups;
    // The loop pairs paths[j] with groups[j], so there must be at least one path per group.
    const std::vector<QString> paths = perToolProgramPaths(path, groups.size());
    ShapeList tooManyPasses = plan.tooManyPasses;
    ShapeList withoutToolpath;
    for (std::size_t j = 0; j < groups.size(); ++j) {
        ExportedProgram program;
        try {
            program =
                exportProgramToFile(paths[j], planner_, groups[j].shapes, plan.ordered, origin);
        } catch (const std::exception& error) {
            // Programs written before the failure stay; the rest are not tried.
            context_.showSnack(exportFailedMessage(error));
            return;
        }
        // Recorded only after the export has returned: if the second of three programs is
        // cancelled, the list holds just paths[0].
        written.push_back(paths[j]);
        append(tooManyPasses, program.shapesOverBudget);
        append(withoutToolpath, program.shapesWithoutToolpath);
    }
    const QString skipped = skippedShapesNotice(tooManyPasses, withoutToolpath, context_.tr);
    // A failure has already returned, so the count equals the number of groups: three groups give
    // "GCode exported: 3 fichiers." and then the notice.
    if (written.size() == 1) {
        context_.showSnack(kExportedPrefix + written.front() + skipped);
    } else if (written.size() > 1) {
        context_.showSnack(kExportedPrefix + QString::number(written.size()) +
                           QStringLiteral(" fichiers.") + skipped);
    } else {
        context_.showSnack(QStringLiteral("Aucun fichier GCode genere."));
    }
}

}  // namespace quarv
