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
    return orderShapesForExecution(controller_.shapes(), pageValues_.executionOrderShapeIds);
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
    std::vector<QString>& order = pageValues_.executionOrderShapeIds;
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
    std::vector<QString> list;
    for (const ShapePtr& shape : orderedShapesForExecution()) {
        list.push_back(shape->id());
    }
    const int n = static_cast<int>(list.size());
    if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n) {
        return;
    }
    HistoryTransaction transaction(history_);
    const QString moved = list[static_cast<std::size_t>(oldIndex)];
    list.erase(list.begin() + oldIndex);
    list.insert(list.begin() + (oldIndex < newIndex ? newIndex - 1 : newIndex), moved);
    std::size_t next = 0;
    for (QString& id : pageValues_.executionOrderShapeIds) {
        const bool ofThisPlateau =
            std::find(list.begin(), list.end(), id) != list.end() && next < list.size();
        if (ofThisPlateau) {
            id = list[next++];
        }
    }
    controller_.refresh();
}

std::vector<ExecutionTrajectoryTileData> EditorPage::buildExecutionTiles() const {
    std::vector<ExecutionTrajectoryTileData> tiles;
    for (const ShapePtr& shape : orderedShapesForExecution()) {
        ExecutionTrajectoryTileData tile;
        tile.shapeId = shape->id();
        tile.title = shape->name.trimmed().isEmpty() ? shape->id() : shape->name;
        tile.typeLabel = toString(shape->type()).toUpper();
        tile.machiningEnabled = shape->isMachiningEnabled;
        tile.toolDiameterMm = shape->machining.toolDiameterMm;
        tile.depthMm = shape->machining.depthMm;
        tiles.push_back(tile);
    }
    return tiles;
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
        [](const ShapeItem& shape) { return toolpathPreviewSignature(shape); });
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
    const ShapeList ordered = orderedShapesForExecution();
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

PreviewContourList EditorPage::effectiveToolpaths() const {
    if (tools_.isShapeGesture()) {
        return {};
    }
    return toolpathPreview_;
}

}  // namespace quarv
