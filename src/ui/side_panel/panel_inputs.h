#pragma once

#include <QSizeF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cam/tool_preset.h"
#include "shapes/shape_item.h"
#include "tutorials/guided_tutorial_target.h"
#include "ui/guided_keys.h"
#include "ui/side_panel/panel_commands.h"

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

    bool operator==(const ExecutionTrajectoryTileData&) const = default;
};
// The tiles of an execution order, held in runs. A list made from another
// after a few shapes came or went shares the runs they left as they were:
// at tens of thousands of shapes, copying every tile costs more than the
// rest of the edit.
class ExecutionTiles {
  public:
    using Run = std::vector<ExecutionTrajectoryTileData>;
    using RunPtr = std::shared_ptr<const Run>;

    ExecutionTiles() = default;
    // One run of `tiles`.
    explicit ExecutionTiles(Run tiles);
    // These runs, in this order; the empty ones are left out.
    explicit ExecutionTiles(std::vector<RunPtr> runs);

    std::size_t size() const { return starts_.empty() ? 0 : starts_.back(); }
    bool empty() const { return size() == 0; }
    const ExecutionTrajectoryTileData& operator[](std::size_t i) const;

    const std::vector<RunPtr>& runs() const { return runs_; }
    // Where each run starts, and the size after the last.
    const std::vector<std::size_t>& starts() const { return starts_; }
    // The run holding tile `i`, for `i` under `size()`.
    std::size_t runOf(std::size_t i) const;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ExecutionTrajectoryTileData;
        using difference_type = std::ptrdiff_t;
        using pointer = const ExecutionTrajectoryTileData*;
        using reference = const ExecutionTrajectoryTileData&;

        const_iterator() = default;
        reference operator*() const { return (*(*runs_)[run_])[at_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return run_ == other.run_ && at_ == other.at_;
        }

      private:
        friend class ExecutionTiles;
        const_iterator(const std::vector<RunPtr>* runs, std::size_t run) : runs_(runs), run_(run) {}
        const std::vector<RunPtr>* runs_ = nullptr;
        std::size_t run_ = 0;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {&runs_, 0}; }
    const_iterator end() const { return {&runs_, runs_.size()}; }

  private:
    std::vector<RunPtr> runs_;
    std::vector<std::size_t> starts_;
};
// The tiles of an execution order, shared between the inputs of passes.
using ExecutionTileList = std::shared_ptr<const ExecutionTiles>;

// The guided-tutorial target a control stands for, if any; the control
// carries the target's key from the page's map so that the guided overlay
// can find it.
using GuidedTarget = std::optional<GuidedTutorialTarget>;

// Everything the inspector shows, and the commands it reports changes to.
// The page fills one of these after every document change and hands it to
// `InspectorPanel::setInputs`.
struct InspectorInputs {
    // Not owned; it outlives the panel. Without it every control that would
    // report a change is disabled.
    InspectorCommands* commands = nullptr;

    bool offers(InspectorCommand command) const {
        return commands != nullptr && commands->offers(command);
    }
    // The handler of `command` (see `commandHandler`).
    template <typename... Args>
    std::function<void(Args...)> handler(InspectorCommand command,
                                         void (InspectorCommands::*operation)(Args...)) const {
        return commandHandler(commands, command, operation);
    }

    bool isEnglish = false;
    ShapePtr selectedShape;
    ShapeList selectedShapes;
    int selectionCount = 0;
    std::optional<QString> activePlateauName;
    std::optional<QString> activePlateauId;
    // Counts the documents opened or created in the page: a field's
    // unsubmitted text belongs to one document.
    std::uint64_t documentSerial = 0;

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

    std::optional<QString> toolpathPreviewError;
    bool showAllToolpaths = false;

    bool editPathPointsMode = false;
    bool contourTabEditMode = false;
    std::optional<int> selectedPointIndex;
    bool segmentLinkMode = false;
    std::optional<int> segmentLinkFirstIndex;
    bool pointMergeMode = false;
    std::optional<int> pointMergeFirstIndex;

    // Shared: a list handed on again as it was tells that no tile changed.
    ExecutionTileList executionTiles;
    const ExecutionTiles& tiles() const;

    std::optional<QString> selectedContourGroupId;
    int selectedContourGroupMemberCount = 0;
    int selectedPathCount = 0;
    int joinableEntityCount = 0;
    double contourJoinToleranceMm = 0.1;
    bool canTrimAtIntersections = false;
    double contourOffsetDistanceMm = 2;
    double autoMergeDistanceMm = 1;

    QString canvasTabKey;
    QString editTabKey;
    QString machiningTabKey;
    QString sequenceTabKey;
    // The page's map of guided-tutorial keys; not owned, it outlives the
    // panel. Without it no control carries a key.
    const GuidedTutorialKeys* guidedKeys = nullptr;
    // The tab a running guided tutorial wants open.
    std::optional<int> inspectorTabIndex;
};

class EditorController;

// The tile of the sequence tab for `shape`; a kept tile stands while it
// equals the one this makes.
ExecutionTrajectoryTileData executionTile(const ShapeItem& shape);
// The tiles of `orderedShapes`, in one run.
ExecutionTileList executionTiles(const ShapeList& orderedShapes);

// What the inspector shows of the document itself: the selection, the active
// plateau, the work area and canvas settings, the tool library and the
// sequence tiles of `orderedShapes`. The page adds its modes, commands and
// messages on top.
InspectorInputs documentInspectorInputs(const EditorController& controller,
                                        const ShapeList& orderedShapes);
// The same with the tiles of the shapes in execution order made already.
InspectorInputs documentInspectorInputs(const EditorController& controller,
                                        ExecutionTileList tiles);

}  // namespace quarv
