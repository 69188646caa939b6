/*
 * Stands in for the receiver of the inspector's commands, so that a test can watch or answer each
 * one with a lambda. A call comes in through an InspectorCommands override, which passes its
 * arguments unchanged and in order to the matching handler. The overrides make no check of their
 * own, and an empty std::function throws std::bad_function_call when called, so a caller has to
 * ask offers() first or the test has to set the handler. The one piece of recorded data is the
 * shape list of the latest shapesEdited, stored before its handler runs.
 */
#pragma once

#include <functional>

#include "ui/side_panel/panel_commands.h"

namespace quarv::testing {

// The inspector's commands as one handler per command, each left empty or
// set by a test; a command is offered while its handler is set.
class FakeInspectorCommands final : public InspectorCommands {
  public:
    // Handler names do not always mirror the command names: setWorkArea, for instance, goes to
    // onWorkAreaChanged and shapesEdited to onChanged. The pairing is written out twice, in
    // offers() and in the override, and both must name the same handler, or a command would be
    // offered on the strength of one handler and then call another.
    std::function<void()> onFoamSetup;
    std::function<void()> onFoamOutline;
    std::function<void(QSizeF)> onWorkAreaChanged;
    std::function<void(double)> onPlateThicknessChanged;
    std::function<void(double)> onGridStepChanged;
    std::function<void(bool)> onShowGridChanged;
    std::function<void(bool)> onSnapToGridChanged;
    std::function<void(bool)> onShowShapeNamesChanged;
    std::function<void(bool)> onShowShapeDepthsChanged;
    std::function<void(std::uint32_t)> onContourFillColorChanged;
    std::function<void(bool)> onChoosingGcodeOriginChanged;
    // Serves shapesEdited but takes no arguments; a handler that needs the shapes reads
    // lastEdited, which already holds them when this runs.
    std::function<void()> onChanged;
    // The shapes named by the last shapesEdited.
    ShapeList lastEdited;
    std::function<void()> onDeleteSelected;
    std::function<void()> onExportSelected;
    std::function<void()> onToggleToolpaths;
    // Receives the optional preset id just as the caller gave it, so a handler has to deal with
    // std::nullopt itself.
    std::function<void(const ShapeList&, const std::optional<QString>&)> onApplyToolPreset;
    std::function<void(bool)> onPathPointEditingChanged;
    std::function<void(bool)> onContourTabEditModeChanged;
    std::function<void(bool)> onSegmentLinkModeChanged;
    std::function<void()> onClearSegmentLinkPick;
    std::function<void(bool)> onPointMergeModeChanged;
    std::function<void()> onClearPointMergePick;
    std::function<void(int, int)> onReorderExecution;
    std::function<void(const QString&)> onFocusExecutionShape;
    std::function<void()> onCreateContourGroup;
    std::function<void()> onUngroupContourGroup;
    std::function<void(double)> onContourJoinToleranceChanged;
    std::function<void()> onJoinEntities;
    std::function<void()> onTrimAtIntersections;
    std::function<void(double)> onContourOffsetDistanceChanged;
    std::function<void()> onOffsetOutward;
    std::function<void()> onOffsetInward;
    std::function<void(double)> onAutoMergeDistanceChanged;
    std::function<void()> onAutoMergePoints;

    // Reads the handler afresh on each call, so a test may set or clear one at any time and the
    // next call answers accordingly. With only onFoamSetup set, foamSetup gives true and
    // foamOutline gives false. The casts are needed because std::function converts to bool only
    // explicitly, which a plain return would not do.
    bool offers(InspectorCommand command) const override {
        // Has no default case, so that a compiler that checks switches over enums can point out an
        // enumerator added without a case here. A new command needs a handler, a case and an
        // override together.
        switch (command) {
            case InspectorCommand::foamSetup:
                return static_cast<bool>(onFoamSetup);
            case InspectorCommand::foamOutline:
                return static_cast<bool>(onFoamOutline);
            case InspectorCommand::setWorkArea:
                return static_cast<bool>(onWorkAreaChanged);
            case InspectorCommand::setPlateThickness:
                return static_cast<bool>(onPlateThicknessChanged);
            case InspectorCommand::setGridStep:
                return static_cast<bool>(onGridStepChanged);
            case InspectorCommand::setShowGrid:
                return static_cast<bool>(onShowGridChanged);
            case InspectorCommand::setSnapToGrid:
                return static_cast<bool>(onSnapToGridChanged);
            case InspectorCommand::setShowShapeNames:
                return static_cast<bool>(onShowShapeNamesChanged);
            case InspectorCommand::setShowShapeDepths:
                return static_cast<bool>(onShowShapeDepthsChanged);
            case InspectorCommand::setContourFillColor:
                return static_cast<bool>(onContourFillColorChanged);
            case InspectorCommand::setChoosingGcodeOrigin:
                return static_cast<bool>(onChoosingGcodeOriginChanged);
            // Depends on onChanged alone: a test that only wants to read lastEdited still has to
            // set onChanged, if need be to an empty lambda, for the command to be offered.
            case InspectorCommand::shapesEdited:
                return static_cast<bool>(onChanged);
            case InspectorCommand::deleteSelected:
                return static_cast<bool>(onDeleteSelected);
            case InspectorCommand::exportSelected:
                return static_cast<bool>(onExportSelected);
            case InspectorCommand::toggleToolpaths:
                return static_cast<bool>(onToggleToolpaths);
            case InspectorCommand::applyToolPreset:
                return static_cast<bool>(onApplyToolPreset);
            case InspectorCommand::setPathPointEditing:
                return static_cast<bool>(onPathPointEditingChanged);
            case InspectorCommand::setContourTabEditMode:
                return static_cast<bool>(onContourTabEditModeChanged);
            case InspectorCommand::setSegmentLinkMode:
                return static_cast<bool>(onSegmentLinkModeChanged);
            case InspectorCommand::clearSegmentLinkPick:
                return static_cast<bool>(onClearSegmentLinkPick);
            case InspectorCommand::setPointMergeMode:
                return static_cast<bool>(onPointMergeModeChanged);
            case InspectorCommand::clearPointMergePick:
                return static_cast<bool>(onClearPointMergePick);
            case InspectorCommand::reorderExecution:
                return static_cast<bool>(onReorderExecution);
            case InspectorCommand::focusExecutionShape:
                return static_cast<bool>(onFocusExecutionShape);
            case InspectorCommand::createContourGroup:
                return static_cast<bool>(onCreateContourGroup);
            case InspectorCommand::ungroupContourGroup:
                return static_cast<bool>(onUngroupContourGroup);
            case InspectorCommand::setContourJoinTolerance:
                return static_cast<bool>(onContourJoinToleranceChanged);
            case InspectorCommand::joinEntities:
                return static_cast<bool>(onJoinEntities);
            case InspectorCommand::trimAtIntersections:
                return static_cast<bool>(onTrimAtIntersections);
            case InspectorCommand::setContourOffsetDistance:
                return static_cast<bool>(onContourOffsetDistanceChanged);
            case InspectorCommand::offsetOutward:
                return static_cast<bool>(onOffsetOutward);
            case InspectorCommand::offsetInward:
                return static_cast<bool>(onOffsetInward);
            case InspectorCommand::setAutoMergeDistance:
                return static_cast<bool>(onAutoMergeDistanceChanged);
            case InspectorCommand::autoMergePoints:
                return static_cast<bool>(onAutoMergePoints);
        }
        // Reached only by a value that matches none of the cases, which then counts as not
        // offered.
        return false;
    }

    // From here on each override hands over to its handler synchronously: whatever the handler
    // changes is done by the time the command returns, and an exception it throws reaches the
    // caller.
    void foamSetup() override { onFoamSetup(); }
    void foamOutline() override { onFoamOutline(); }
    void setWorkArea(QSizeF a0) override { onWorkAreaChanged(a0); }
    void setPlateThickness(double a0) override { onPlateThicknessChanged(a0); }
    void setGridStep(double a0) override { onGridStepChanged(a0); }
    void setShowGrid(bool a0) override { onShowGridChanged(a0); }
    void setSnapToGrid(bool a0) override { onSnapToGridChanged(a0); }
    void setShowShapeNames(bool a0) override { onShowShapeNamesChanged(a0); }
    void setShowShapeDepths(bool a0) override { onShowShapeDepthsChanged(a0); }
    void setContourFillColor(std::uint32_t a0) override { onContourFillColorChanged(a0); }
    void setChoosingGcodeOrigin(bool a0) override { onChoosingGcodeOriginChanged(a0); }
    // Keeps only the latest list: after an edit of one shape and then an edit of two others,
    // lastEdited holds those two. A test that needs the whole sequence has to collect it in
    // onChanged.
    void shapesEdited(const ShapeList& a0) override {
        // Stored before the handler is called, so that onChanged sees the shapes of this edit and
        // not those of the one before.
        lastEdited = a0;
        onChanged();
    }
    void deleteSelected() override { onDeleteSelected(); }
    void exportSelected() override { onExportSelected(); }
    void toggleToolpaths() override { onToggleToolpaths(); }
    // Both arguments go on by reference, so a handler that wants to look at them after the call
    // has to take copies.
    void applyToolPreset(const ShapeList& a0, const std::optional<QString>& a1) override {
        onApplyToolPreset(a0, a1);
    }
    void setPathPointEditing(bool a0) override { onPathPointEditingChanged(a0); }
    void setContourTabEditMode(bool a0) override { onContourTabEditModeChanged(a0); }
    void setSegmentLinkMode(bool a0) override { onSegmentLinkModeChanged(a0); }
    void clearSegmentLinkPick() override { onClearSegmentLinkPick(); }
    void setPointMergeMode(bool a0) override { onPointMergeModeChanged(a0); }
    void clearPointMergePick() override { onClearPointMergePick(); }
    // Both parameters are ints, so the compiler would not notice them swapped; the handler gets
    // them in the order of the interface.
    void reorderExecution(int a0, int a1) override { onReorderExecution(a0, a1); }
    void focusExecutionShape(const QString& a0) override { onFocusExecutionShape(a0); }
    void createContourGroup() override { onCreateContourGroup(); }
    void ungroupContourGroup() override { onUngroupContourGroup(); }
    void setContourJoinTolerance(double a0) override { onContourJoinToleranceChanged(a0); }
    void joinEntities() override { onJoinEntities(); }
    void trimAtIntersections() override { onTrimAtIntersections(); }
    void setContourOffsetDistance(double a0) override { onContourOffsetDistanceChanged(a0); }
    void offsetOutward() override { onOffsetOutward(); }
    void offsetInward() override { onOffsetInward(); }
    void setAutoMergeDistance(double a0) override { onAutoMergeDistanceChanged(a0); }
    void autoMergePoints() override { onAutoMergePoints(); }
};

}  // namespace quarv::testing
