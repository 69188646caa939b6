#pragma once

#include <QString>
#include <functional>

#include "page/page_context.h"
#include "ui/side_panel/panel_commands.h"

namespace quarv {

class CanvasTools;
class ContourCommands;
class DxfExportFlow;
class InterfaceSettingsFlow;
class PlateauControls;
class PointEditGesture;

// The editor page's side of the inspector: carries the inspector's commands
// to the controller, the tool library, the page's collaborators and the
// page's own operations. The page owns it and hands it to the inspector
// with every rebuild.
class PageInspectorCommands final : public InspectorCommands {
  public:
    // The collaborators the commands drive and the page's own operations on
    // the execution order and the contour groups.
    struct Hooks {
        CanvasTools& tools;
        ContourCommands& contours;
        PlateauControls& plateau;
        InterfaceSettingsFlow& settings;
        DxfExportFlow& dxfExport;
        std::function<void()> toggleAllToolpaths;
        std::function<void(int oldIndex, int newIndex)> reorderExecution;
        std::function<void(const QString& id)> focusExecutionShape;
        std::function<bool()> canCreateContourGroup;
        std::function<bool()> canUngroupContourGroup;
        std::function<void()> createContourGroup;
        std::function<void()> ungroupContourGroup;
        // Applies the inspector's typed text before the selection's export.
        std::function<void()> applyTypedText;
    };
    PageInspectorCommands(const PageContext& page, Hooks hooks)
        : page_(page), hooks_(std::move(hooks)) {}

    bool offers(InspectorCommand command) const override;

    void foamSetup() override;
    void foamOutline() override;

    void setWorkArea(QSizeF size) override;
    void setPlateThickness(double mm) override;
    void setGridStep(double mm) override;
    void setShowGrid(bool on) override;
    void setSnapToGrid(bool on) override;
    void setShowShapeNames(bool on) override;
    void setShowShapeDepths(bool on) override;
    void setContourFillColor(std::uint32_t color) override;
    void setChoosingGcodeOrigin(bool on) override;
    void setPathPointEditing(bool on) override;
    void setContourTabEditMode(bool on) override;
    void setSegmentLinkMode(bool on) override;
    void clearSegmentLinkPick() override;
    void setPointMergeMode(bool on) override;
    void clearPointMergePick() override;
    void shapesEdited(const ShapeList& edited) override;
    void deleteSelected() override;
    void toggleToolpaths() override;
    void applyToolPreset(const ShapeList& shapes, const std::optional<QString>& presetId) override;
    void reorderExecution(int oldIndex, int newIndex) override;
    void focusExecutionShape(const QString& id) override;
    void exportSelected() override;
    void createContourGroup() override;
    void ungroupContourGroup() override;
    void setContourJoinTolerance(double mm) override;
    void joinEntities() override;
    void trimAtIntersections() override;
    void setContourOffsetDistance(double mm) override;
    void offsetOutward() override;
    void offsetInward() override;
    void setAutoMergeDistance(double mm) override;
    void autoMergePoints() override;

  private:
    ContourCommands& contours() const;
    PointEditGesture& points() const;

    PageContext page_;
    Hooks hooks_;
};

}  // namespace quarv
