#pragma once

#include <QSizeF>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "shapes/shape_item.h"

namespace quarv {

// One tile of the sequence tab: a shape that takes part in the execution
// order, as the page computes it on every build.
struct ExecutionTrajectoryTileData {
    QString shapeId;
    QString title;
    QString typeLabel;
    bool machiningEnabled = true;
    double toolDiameterMm = 0;
    double depthMm = 0;
};

// Guided-tutorial target name (e.g. "inspectorMachiningOperation") to the
// key the page attached to it. A control built for a target that has a key
// carries the key as its object name so the guided overlay can find it.
using GuidedKeys = std::map<QString, QString>;

// Everything the inspector shows and every way it reports a change. The page
// fills one of these after every document change and hands it to
// `InspectorPanel::setInputs`. A callback left empty disables its control.
struct InspectorInputs {
    bool isEnglish = false;
    ShapePtr selectedShape;
    ShapeList selectedShapes;
    int selectionCount = 0;
    std::optional<QString> activePlateauName;
    std::function<void()> onFoamSetup;
    std::function<void()> onFoamOutline;

    QSizeF workAreaMm{420, 650};
    double plateThicknessMm = 18;
    double gridStepMm = 10;
    bool showGrid = true;
    bool snapToGrid = false;
    bool showShapeNames = false;
    bool showShapeDepths = false;
    std::uint32_t contourFillColor = 0;
    bool choosingGcodeOrigin = false;
    std::vector<ToolPreset> toolLibrary;

    std::function<void(QSizeF)> onWorkAreaChanged;
    std::function<void(double)> onPlateThicknessChanged;
    std::function<void(double)> onGridStepChanged;
    std::function<void(bool)> onShowGridChanged;
    std::function<void(bool)> onSnapToGridChanged;
    std::function<void(bool)> onShowShapeNamesChanged;
    std::function<void(bool)> onShowShapeDepthsChanged;
    std::function<void(std::uint32_t)> onContourFillColorChanged;
    std::function<void(bool)> onChoosingGcodeOriginChanged;

    // Shapes were edited in place: the controller's refresh.
    std::function<void()> onChanged;
    std::function<void()> onDeleteSelected;
    std::function<void()> onExportSelected;

    std::optional<QString> toolpathPreviewError;
    std::function<void()> onToggleToolpaths;
    bool showAllToolpaths = false;
    std::function<void(const ShapeList&, const std::optional<QString>&)> onApplyToolPreset;

    bool editPathPointsMode = false;
    std::function<void(bool)> onPathPointEditingChanged;
    bool contourTabEditMode = false;
    std::function<void(bool)> onContourTabEditModeChanged;
    std::optional<int> selectedPointIndex;
    bool segmentLinkMode = false;
    std::optional<int> segmentLinkFirstIndex;
    std::function<void(bool)> onSegmentLinkModeChanged;
    std::function<void()> onClearSegmentLinkPick;
    bool pointMergeMode = false;
    std::optional<int> pointMergeFirstIndex;
    std::function<void(bool)> onPointMergeModeChanged;
    std::function<void()> onClearPointMergePick;

    std::vector<ExecutionTrajectoryTileData> executionTiles;
    std::function<void(int, int)> onReorderExecution;
    std::function<void(const QString&)> onFocusExecutionShape;

    std::optional<QString> selectedContourGroupId;
    int selectedContourGroupMemberCount = 0;
    std::function<void()> onCreateContourGroup;
    std::function<void()> onUngroupContourGroup;
    int selectedPathCount = 0;
    int joinableEntityCount = 0;
    double contourJoinToleranceMm = 0.1;
    std::function<void(double)> onContourJoinToleranceChanged;
    std::function<void()> onJoinEntities;
    bool canTrimAtIntersections = false;
    std::function<void()> onTrimAtIntersections;
    double contourOffsetDistanceMm = 2;
    std::function<void(double)> onContourOffsetDistanceChanged;
    std::function<void()> onOffsetOutward;
    std::function<void()> onOffsetInward;
    double autoMergeDistanceMm = 1;
    std::function<void(double)> onAutoMergeDistanceChanged;
    std::function<void()> onAutoMergePoints;

    QString canvasTabKey;
    QString editTabKey;
    QString machiningTabKey;
    QString sequenceTabKey;
    GuidedKeys guidedKeys;
    // The tab a running guided tutorial wants open.
    std::optional<int> inspectorTabIndex;
};

}  // namespace quarv
