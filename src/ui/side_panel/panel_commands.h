#pragma once

#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "shapes/shape_item.h"

namespace quarv {

// Every way the inspector reports a change or asks for an operation.
enum class InspectorCommand {
    foamSetup,
    foamOutline,
    setWorkArea,
    setPlateThickness,
    setGridStep,
    setShowGrid,
    setSnapToGrid,
    setShowShapeNames,
    setShowShapeDepths,
    setContourFillColor,
    setChoosingGcodeOrigin,
    shapesEdited,
    deleteSelected,
    exportSelected,
    toggleToolpaths,
    applyToolPreset,
    setPathPointEditing,
    setContourTabEditMode,
    setSegmentLinkMode,
    clearSegmentLinkPick,
    setPointMergeMode,
    clearPointMergePick,
    reorderExecution,
    focusExecutionShape,
    createContourGroup,
    ungroupContourGroup,
    setContourJoinTolerance,
    joinEntities,
    trimAtIntersections,
    setContourOffsetDistance,
    offsetOutward,
    offsetInward,
    setAutoMergeDistance,
    autoMergePoints,
};

// The page as the inspector sees it: one object that carries out the
// inspector's commands. A command the page does not offer disables (or
// hides) its control and is never called; the operations do nothing unless
// an implementation overrides them.
class InspectorCommands {
  public:
    virtual ~InspectorCommands() = default;

    // Asked whenever the inspector lays out a control of `command`.
    virtual bool offers(InspectorCommand command) const = 0;

    virtual void foamSetup() {}
    virtual void foamOutline() {}

    virtual void setWorkArea(QSizeF) {}
    virtual void setPlateThickness(double) {}
    virtual void setGridStep(double) {}
    virtual void setShowGrid(bool) {}
    virtual void setSnapToGrid(bool) {}
    virtual void setShowShapeNames(bool) {}
    virtual void setShowShapeDepths(bool) {}
    virtual void setContourFillColor(std::uint32_t) {}
    virtual void setChoosingGcodeOrigin(bool) {}

    // The values of these shapes were edited in place, nothing else.
    virtual void shapesEdited(const ShapeList&) {}
    virtual void deleteSelected() {}
    virtual void exportSelected() {}

    virtual void toggleToolpaths() {}
    virtual void applyToolPreset(const ShapeList&, const std::optional<QString>&) {}

    virtual void setPathPointEditing(bool) {}
    virtual void setContourTabEditMode(bool) {}
    virtual void setSegmentLinkMode(bool) {}
    virtual void clearSegmentLinkPick() {}
    virtual void setPointMergeMode(bool) {}
    virtual void clearPointMergePick() {}

    virtual void reorderExecution(int, int) {}
    virtual void focusExecutionShape(const QString&) {}

    virtual void createContourGroup() {}
    virtual void ungroupContourGroup() {}
    virtual void setContourJoinTolerance(double) {}
    virtual void joinEntities() {}
    virtual void trimAtIntersections() {}
    virtual void setContourOffsetDistance(double) {}
    virtual void offsetOutward() {}
    virtual void offsetInward() {}
    virtual void setAutoMergeDistance(double) {}
    virtual void autoMergePoints() {}
};

// The handler a control calls for `command`: `operation` of `commands`, or
// an empty handler (the control's "disabled") when there are no commands or
// `command` is not offered.
template <typename... Args>
std::function<void(Args...)> commandHandler(InspectorCommands* commands, InspectorCommand command,
                                            void (InspectorCommands::*operation)(Args...)) {
    if (commands == nullptr || !commands->offers(command)) {
        return nullptr;
    }
    return [commands, operation](Args... args) {
        (commands->*operation)(std::forward<Args>(args)...);
    };
}

}  // namespace quarv
