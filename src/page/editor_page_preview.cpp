// The execution order of the shapes and the live toolpath preview.
#include <QTimer>

#include "cam/gcode_export_plan.h"
#include "cam/planning_progress.h"
#include "cam/planning_share.h"
#include "document/shape_json.h"
#include "page/editor_page.h"
#include "ui/dialogs/long_work_progress.h"

namespace quarv {

ShapeList EditorPage::orderedShapesForExecution() const {
    // The qualifier is needed: the bare name would find this method, which takes no arguments, and
    // not the free function.
    return quarv::orderedShapesForExecution(controller_);
}

// The transaction is opened before the order is touched, so that the change falls inside it. The
// indices count positions in the current execution order, and the refresh is skipped when nothing
// moved.
void EditorPage::reorderExecution(int oldIndex, int newIndex) {
    HistoryTransaction transaction(history_);
    if (moveInExecutionOrder(controller_.document.executionOrderShapeIds,
                             orderedShapesForExecution(), oldIndex, newIndex)) {
        controller_.refresh();
    }
}

// An id that matches no shape leaves the selection as it is.
void EditorPage::focusShapeFromExecutionTile(const QString& id) {
    for (const ShapePtr& shape : controller_.shapes()) {
        if (shape->id() == id) {
            controller_.select(shape);
            return;
        }
    }
}

void EditorPage::toggleAllToolpaths() {
    showAllToolpaths_ = !showAllToolpaths_;
    rebuildToolpathsPreview();
    rebuild();
}

// Builds contours for `shapes`, while `context` gives the cache the wider list they run in.
// Failures are reported shape by shape through onError, and a cancelled planning returns an empty
// list.
PreviewContourList EditorPage::buildCachedToolpathPreview(
    const ShapeList& shapes, const ShapeList& context, bool includeZLifts,
    const std::function<void(const ShapePtr&, const QString&)>& onError) {
    const LongWorkProgress progress(this, context_.tr);
    PlanningShare::weigh(shapes);
    try {
        return previewCache_.build(
            shapes, context, includeZLifts, onError, controller_.gcodeOriginMm(),
            [](const ShapeItem& shape) { return toolpathPreviewSignature(shape); },
            controller_.editedSince(synced_.preview));
    } catch (const PlanningCancelled&) {
        // Stopped while a shape's lifts were planned: the contours built
        // stay in the cache, and the next build tries the lifts again.
        const ShapeItem* stopped = PlanningProgress::current().shape;
        // The progress gives a bare pointer while onError needs the shared one, so the shape is
        // looked up by address. If it is not in `shapes`, nothing is reported.
        for (const ShapePtr& shape : shapes) {
            if (shape.get() == stopped && onError) {
                onError(shape, planner_.cancelledPreviewText());
            }
        }
        return {};
    }
}

void EditorPage::followChangesAfterLongWork() {
    // The long work lets the window's events through while it runs: a
    // change notified meanwhile is followed up once it has ended, never in
    // the middle of a planning that reads the document.
    if (changedDuringLongWork_) {
        return;
    }
    changedDuringLongWork_ = true;
    const auto retry = [this] {
        // Cleared before the check, because followChangesAfterLongWork returns at once while the
        // flag is set and would not start the next wait of 50 ms.
        changedDuringLongWork_ = false;
        if (PlanningProgress::running()) {
            followChangesAfterLongWork();
        } else {
            onControllerChanged();
        }
    };
    // With the page as context, Qt drops the call if the page is destroyed before the timer fires.
    QTimer::singleShot(50, this, retry);
}

// Tries the reasons to stop in order. While a planning runs, the preview shown is left untouched
// and the work is put off; a shape gesture or hidden toolpaths clear it.
void EditorPage::rebuildToolpathsPreview() {
    if (PlanningProgress::running()) {
        followChangesAfterLongWork();
        return;
    }
    if (tools_.isShapeGesture()) {
        toolpathPreview_.clear();
        toolpathZLiftMarkers_.clear();
        return;
    }
    // Errors and markers are reset before the returns below, so that none from an earlier build
    // outlives its contours.
    toolpathPreviewError_.reset();
    toolpathZLiftMarkers_.clear();
    if (!showAllToolpaths_) {
        toolpathPreview_.clear();
        return;
    }
    // The kept order as it stands: no copy of thousands of shapes per edit.
    ShapeList made;
    const ShapeList& ordered = executionOrder_.current(made);
    ShapeList candidates;
    for (const ShapePtr& shape : ordered) {
        // Laser shapes get no contours here, yet they stay in `ordered`, which is passed as the
        // context.
        if (shape->machining.toolType != ToolType::laser) {
            candidates.push_back(shape);
        }
    }
    if (candidates.empty()) {
        toolpathPreview_.clear();
        return;
    }
    QStringList errors;
    toolpathPreview_ = buildCachedToolpathPreview(
        candidates, ordered, true, [&errors](const ShapePtr& shape, const QString& error) {
            errors.push_back(ToolpathPlanner::shapeLabel(*shape) + QStringLiteral(": ") + error);
        });
    // The build returns only the contours; the lift markers are read from the cache afterwards.
    toolpathZLiftMarkers_ = previewCache_.zLiftMarkers;
    // An error does not hide the contours that were built: both are kept, with one line of text
    // for each error.
    if (!errors.isEmpty()) {
        toolpathPreviewError_ = errors.join(QLatin1Char('\n'));
    }
}

// Unlike the live preview, this takes laser shapes too, leaves out the Z lifts and gives up on the
// first sign of trouble: a single error shows the error list in place of the viewer.
void EditorPage::openWorkspace3dViewer() {
    const ShapeList ordered = orderedShapesForExecution();
    QStringList errors;
    const PreviewContourList preview = buildCachedToolpathPreview(
        ordered, ordered, false, [&errors](const ShapePtr& shape, const QString& error) {
            errors.push_back(ToolpathPlanner::shapeLabel(*shape) + QStringLiteral(": ") + error);
        });
    if (!errors.isEmpty()) {
        flowDialogs_.showToolpathErrors(errors);
        return;
    }
    // The contours are copied by value, so the viewer has a list of its own, apart from the
    // objects the preview cache handed out.
    auto previews = std::make_shared<std::vector<ToolpathPreviewContour>>();
    previews->reserve(preview.size());
    for (const auto& contour : preview) {
        previews->push_back(*contour);
    }
    flowDialogs_.showWorkspace3dViewer({.shapes = controller_.shapes(),
                                        .previews = std::move(previews),
                                        .workAreaMm = controller_.workAreaMm(),
                                        .plateThicknessMm = controller_.plateThicknessMm(),
                                        .gcodeOriginMm = controller_.gcodeOriginMm()});
}

PreviewContourList EditorPage::effectiveToolpaths() const {
    // Checked here as well because toolpathPreview_ is cleared only at the next rebuild, which may
    // come after the gesture has begun.
    if (tools_.isShapeGesture()) {
        return {};
    }
    return toolpathPreview_;
}

}  // namespace quarv
