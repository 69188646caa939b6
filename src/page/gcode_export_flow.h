#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "cam/gcode_export_plan.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "page/page_context.h"

class QWidget;

namespace quarv {

class ToolpathPlanner;

// The G-code button of the top bar: writes the machined shapes of the active
// plateau as one program or one program per tool. It only reads the document.
class GcodeExportFlow {
  public:
    // Besides the page's context: the page's planner, the active plateau's
    // shapes in execution order, and the window's busy indicator, shown while
    // the programs are planned and written. A planning that takes long shows
    // its progress over `window`, where Cancel or Escape stops it.
    GcodeExportFlow(const PageContext& context, const ToolpathPlanner& planner,
                    std::function<ShapeList()> orderedShapesForExecution,
                    std::function<void(bool)> setBusy = {}, QWidget* window = nullptr);
    ~GcodeExportFlow();
    GcodeExportFlow(const GcodeExportFlow&) = delete;
    GcodeExportFlow& operator=(const GcodeExportFlow&) = delete;

    // The whole flow: V-carve check, notice, tool choice, save dialog, writing
    // and the message. Every file is replaced atomically: one whose program
    // is stopped while it is written stays as it was.
    void exportGcodeAll();

    static bool isShapeEligibleForGcode(const ShapeItem& shape) {
        return quarv::isShapeEligibleForGcode(shape);
    }
    static QString toolGroupKey(const ShapeItem& shape) { return quarv::toolGroupKey(shape); }

  private:
    // Adds each program file written to `written`.
    void writePrograms(const ExportPlan& plan, bool perTool, const QString& path,
                       std::vector<QString>& written);
    QString cancelledMessage(const std::vector<QString>& written) const;
    QString text(const QString& french, const QString& english) const;

    PageContext context_;
    EditorController& controller_;
    const ToolpathPlanner& planner_;
    FileDialogs& fileDialogs_;
    FlowDialogs& flowDialogs_;
    std::function<ShapeList()> orderedShapesForExecution_;
    std::function<void(bool)> setBusy_;
    QWidget* window_ = nullptr;
    // Cleared when the flow (with its page) goes away while a dialog is open,
    // so that the flow stops instead of touching what is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
