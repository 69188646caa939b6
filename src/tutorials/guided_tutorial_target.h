#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace quarv {

// Chooses the French or the English text of a pair; the page's translation
// follows the interface language.
using Translate = std::function<QString(const QString& french, const QString& english)>;

// Always the French text: files store French default locations whatever the
// interface language.
QString identityTr(const QString& french, const QString& english);

// The controls a guided tutorial step can point at, in their fixed order.
// Files store a target by its name (`guidedTutorialTargetName`), never by its
// index.
enum class GuidedTutorialTarget {
    newProject,
    openProject,
    saveProject,
    importFile,
    contourDetection,
    cameraCalibration,
    exportDxf,
    exportPdf,
    tutorials,
    settings,
    workspaceCanvas,
    workspaceSelectShape,
    addRectangle,
    addCircle,
    addLine,
    addPath,
    addText,
    contourBank,
    inspectorCanvasTab,
    inspectorEditTab,
    inspectorMachiningTab,
    inspectorSequenceTab,
    inspectorCanvasWorkArea,
    inspectorCanvasGrid,
    inspectorCanvasDisplay,
    inspectorEditGroups,
    inspectorEditName,
    inspectorEditGeometry,
    inspectorEditLabelSettings,
    inspectorEditShapeDimensions,
    inspectorEditPathCorner,
    inspectorEditPathClosed,
    inspectorEditPathBezier,
    inspectorEditPathSimplification,
    inspectorEditPathPointTools,
    inspectorEditExportSelected,
    inspectorEditDeleteSelected,
    inspectorMachiningOrigin,
    inspectorMachiningResetOrigin,
    inspectorMachiningWorkspace3d,
    inspectorMachining3d,
    inspectorMachiningPreviewAll,
    inspectorMachiningRealGcodePreview,
    inspectorMachiningToolLibrary,
    inspectorMachiningTool,
    inspectorMachiningIncludeGcode,
    inspectorMachiningToolDiameter,
    inspectorMachiningToolOverlap,
    inspectorMachiningDepth,
    inspectorMachiningPassDepth,
    inspectorMachiningSpeeds,
    inspectorMachiningSpindlePower,
    inspectorMachiningFeedRate,
    inspectorMachiningPlungeRate,
    inspectorMachiningAllowances,
    inspectorMachiningStockAllowance,
    inspectorMachiningContourAllowance,
    inspectorMachiningContourTabs,
    inspectorMachiningContourTabWidth,
    inspectorMachiningContourTabLift,
    inspectorMachiningOperation,
    inspectorMachiningDirection,
    inspectorMachiningPocketOptions,
    inspectorMachiningKeepToolDown,
    inspectorMachiningPocketFinish,
    inspectorMachiningPocketFinishThickness,
    inspectorMachiningSelectedPreview,
    inspectorMachiningExportGcode,
    inspectorSequenceList
};

constexpr int kGuidedTutorialTargetCount = 69;

// Every target in index order.
const std::vector<GuidedTutorialTarget>& allGuidedTutorialTargets();

QString guidedTutorialTargetName(GuidedTutorialTarget target);
// The target whose name is exactly `name` (case-sensitive, no trimming).
std::optional<GuidedTutorialTarget> targetFromName(const QString& name);

QString targetLabel(GuidedTutorialTarget target, const Translate& tr);
// Where the control sits on screen, in words.
QString defaultTargetLocation(GuidedTutorialTarget target, const Translate& tr);

// Families group the targets in the step editor. Keys in listing order,
// "none" (no target) first.
const QStringList& guidedTargetFamilyKeys();
// "none" for no target.
QString targetFamilyForTarget(std::optional<GuidedTutorialTarget> target);
// "Aucune cible" / "No target" for "none" and unknown keys.
QString targetFamilyLabel(const QString& familyKey, const Translate& tr);
// Members in index order; empty for "none" and unknown keys.
std::vector<GuidedTutorialTarget> targetsForFamily(const QString& familyKey);

// The inspector tab that holds the target: 0 canvas, 1 edit, 2 machining,
// 3 sequence; nothing for targets outside the inspector (and for the
// machining family's buttons in the tool bars).
std::optional<int> inspectorTabIndexForGuidedTarget(GuidedTutorialTarget target);

}  // namespace quarv
