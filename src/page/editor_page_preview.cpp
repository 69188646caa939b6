// The execution order of the shapes and the live toolpath preview.
#include <QSet>
#include <algorithm>
#include <map>

#include "cam/gcode_export_plan.h"
#include "document/shape_json.h"
#include "page/editor_page.h"

namespace quarv {
namespace {

bool isExecutionShape(const ShapePtr& shape) {
    return shape->type() != ShapeType::watermark;
}

}  // namespace

ShapeList EditorPage::orderedShapesForExecution() const {
    return orderShapesForExecution(controller_.shapes(),
                                   controller_.document.executionOrderShapeIds);
}

ShapeList EditorPage::currentExecutionOrder() const {
    return orderKept_ ? executionOrder_ : orderedShapesForExecution();
}

std::vector<ExecutionTrajectoryTileData> EditorPage::currentExecutionTiles() {
    const ShapeList* edited = controller_.editedSince(synced_.tiles);
    if (!edited || !orderKept_ || tiles_.size() != executionOrder_.size()) {
        tiles_ = executionTiles(currentExecutionOrder());
        tilePlaces_.clear();
        return tiles_;
    }
    if (tilePlaces_.empty()) {
        for (std::size_t i = 0; i < executionOrder_.size(); ++i) {
            tilePlaces_.emplace(executionOrder_[i].get(), i);
        }
    }
    for (const ShapePtr& shape : *edited) {
        const auto place = tilePlaces_.find(shape.get());
        if (place != tilePlaces_.end()) {
            tiles_[place->second] = executionTile(*shape);
        }
    }
    return tiles_;
}

void EditorPage::syncExecutionOrderWithShapes() {
    // Runs after every change, drags included: keep it linear.
    std::vector<QString> ids;
    QSet<QString> present;
    for (const ShapePtr& shape : controller_.allShapes()) {
        if (isExecutionShape(shape)) {
            ids.push_back(shape->id());
            present.insert(shape->id());
        }
    }
    std::vector<QString>& order = controller_.document.executionOrderShapeIds;
    std::erase_if(order, [&](const QString& id) { return !present.contains(id); });
    QSet<QString> listed(order.begin(), order.end());
    for (const QString& id : ids) {
        if (!listed.contains(id)) {
            order.push_back(id);
            listed.insert(id);
        }
    }
}

void EditorPage::reorderExecution(int oldIndex, int newIndex) {
    HistoryTransaction transaction(history_);
    if (moveInExecutionOrder(controller_.document.executionOrderShapeIds,
                             orderedShapesForExecution(), oldIndex, newIndex)) {
        controller_.refresh();
    }
}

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

PreviewContourList EditorPage::buildCachedToolpathPreview(
    const ShapeList& shapes, const ShapeList& context, bool includeZLifts,
    const std::function<void(const ShapePtr&, const QString&)>& onError) {
    return previewCache_.build(
        shapes, context, includeZLifts, onError, controller_.gcodeOriginMm(),
        [](const ShapeItem& shape) { return toolpathPreviewSignature(shape); },
        controller_.editedSince(synced_.preview));
}

void EditorPage::rebuildToolpathsPreview() {
    if (tools_.isShapeGesture()) {
        toolpathPreview_.clear();
        toolpathZLiftMarkers_.clear();
        return;
    }
    toolpathPreviewError_.reset();
    toolpathZLiftMarkers_.clear();
    if (!showAllToolpaths_) {
        toolpathPreview_.clear();
        return;
    }
    // The kept order as it stands: no copy of thousands of shapes per edit.
    ShapeList made;
    const ShapeList& ordered = orderKept_ ? executionOrder_ : (made = orderedShapesForExecution());
    ShapeList candidates;
    for (const ShapePtr& shape : ordered) {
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
            errors.push_back(shape->name + QStringLiteral(": ") + error);
        });
    toolpathZLiftMarkers_ = previewCache_.zLiftMarkers;
    if (!errors.isEmpty()) {
        toolpathPreviewError_ = errors.join(QLatin1Char('\n'));
    }
}

void EditorPage::openWorkspace3dViewer() {
    const ShapeList ordered = orderedShapesForExecution();
    QStringList errors;
    const PreviewContourList preview = buildCachedToolpathPreview(
        ordered, ordered, false, [&errors](const ShapePtr& shape, const QString& error) {
            errors.push_back(shape->name + QStringLiteral(": ") + error);
        });
    if (!errors.isEmpty()) {
        flowDialogs_.showToolpathErrors(errors);
        return;
    }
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
    if (tools_.isShapeGesture()) {
        return {};
    }
    return toolpathPreview_;
}

}  // namespace quarv
