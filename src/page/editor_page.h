#pragma once

#include <QColor>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "cam/toolpath_planner.h"
#include "cam/toolpath_preview_cache.h"
#include "cam/z_lift_output.h"
#include "config/app_language.h"
#include "config/user_preferences.h"
#include "document/editor_controller.h"
#include "document/execution_order.h"
#include "document/history_snapshot_encoder.h"
#include "document/project_writer.h"
#include "document/tool_library.h"
#include "document/undo_history.h"
#include "page/board_revision.h"
#include "page/camera_flows.h"
#include "page/canvas_tools.h"
#include "page/contour_bank_flow.h"
#include "page/contour_commands.h"
#include "page/drawing_import_flow.h"
#include "page/dxf_export_flow.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "page/foam_preview_flow.h"
#include "page/gcode_export_flow.h"
#include "page/interface_settings_flow.h"
#include "page/page_commands.h"
#include "page/page_context.h"
#include "page/page_panel_commands.h"
#include "page/pdf_export_flow.h"
#include "page/plateau_controls.h"
#include "page/project_file_flows.h"
#include "page/sequence_tiles.h"
#include "page/shortcut_commands.h"
#include "page/tool_library_flow.h"
#include "page/tutorial_flows.h"
#include "ui/app_window_close_guard.h"
#include "ui/board_canvas.h"
#include "ui/side_panel/panel_inputs.h"

class QBoxLayout;

namespace quarv {

class CamOverlay;
class InspectorPanel;
class PlateauOverlay;
class SnackBar;
class BusyIndicator;

// The one page of the window, a coordinator. It owns the document controller
// and its undo history, the tool library and the toolpath planner, and the
// collaborators that do the work, each with its own state: the canvas tools
// (gestures), the file, import and export flows, the contour commands,
// plateaus, camera, bank, tutorials, settings, tool library and keys. Every
// collaborator gets the page's one context (`PageContext`) in its
// constructor, with the few services only it needs beside it; nothing is
// wired into a collaborator afterwards. The page runs the follow-up work of
// every document change and rebuilds the widgets, the painter's and the
// inspector's inputs made by the free functions of page_inputs.h. Its own
// operations are in editor_page.cpp (life cycle, layout, rebuild),
// editor_page_canvas.cpp (canvas input and keyboard shortcuts),
// editor_page_editing.cpp (editing commands) and editor_page_preview.cpp
// (execution order, toolpath preview); the commands of its bars are the
// table of editor_page_commands.cpp. The execution order kept between edits
// is an `ExecutionOrder`, the sequence tiles a `SequenceTiles`: the page
// brings them up to date in `onControllerChanged`, the undo history's
// snapshots included (its `ControllerSnapshots`, made with `historyReader`).
class EditorPage : public QWidget, private CanvasHandler {
    Q_OBJECT

  public:
    // `settings` is the preference store and the dialogs answer the flows'
    // questions; the page makes the user's own and the native ones for those
    // not given (tests give their own).
    explicit EditorPage(QWidget* parent = nullptr, QSettings* settings = nullptr,
                        FileDialogs* fileDialogs = nullptr, FlowDialogs* flowDialogs = nullptr);
    ~EditorPage() override;

    // The French or the English text, by the interface language.
    QString tr(const QString& french, const QString& english) const;
    void showSnack(const QString& text);

    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);

    // The window is wide from 1100 logical pixels on.
    static constexpr int kWideWidth = 1100;
    bool isWide() const { return wide_; }

    EditorController& controller() { return controller_; }
    UndoHistory& history() { return history_; }
    CanvasTools& canvasTools() { return tools_; }
    const CanvasTools& canvasTools() const { return tools_; }
    const PageContext& context() const { return context_; }
    ContourCommands& contourCommands() { return contourCommands_; }
    BoardCanvas* canvas() const { return canvasWidget_; }

    // Ends every transient canvas state (plateau change, new or loaded
    // document) and rebuilds the page; the gesture itself and its handle
    // stay.
    void resetTransientUiState();
    // Brings the widgets up to date with the document and the page state.
    void rebuild();

    // Test access to the bars.
    QWidget* fileGroup() const { return fileGroup_; }
    QToolButton* gcodeButton() const { return gcodeButton_; }
    QLabel* logo() const { return logo_; }
    SnackBar* snackBar() const { return snackBar_; }
    CamOverlay* camOverlay() const { return camOverlay_; }
    // Shown over the canvas while long work holds the window.
    BusyIndicator* busyIndicator() const { return busyIndicator_; }
    std::vector<QToolButton*> commandButtons() const;
    std::vector<QToolButton*> addShapeButtons() const;
    // The button of a command of the table, by its id.
    QToolButton* commandButton(std::string_view id) const;
    // Shapes may be added: there is a plateau to add them to.
    bool canAddShapes() const;

    // Pointer input, as the canvas delivers it (also driven by tests).
    void onPointerDown(const CanvasPointerEvent& event) override;
    void onPointerMove(const CanvasPointerEvent& event) override;
    void onPointerUp(const CanvasPointerEvent& event) override;
    void onPointerCancel(const CanvasPointerEvent& event) override;
    void onPointerHover(const CanvasPointerEvent& event) override;
    void onPointerLeave() override;
    void onScroll(QPointF positionPx, double deltaY) override;
    void onScaleStart(QPointF focalPx, int pointerCount) override;
    void onScaleUpdate(QPointF focalPx, double scale, int pointerCount) override;
    void onScaleEnd() override;
    void onCanvasResized(QSizeF sizePx) override;
    bool onKeyDown(int key, Qt::KeyboardModifiers modifiers,
                   const QString& typedText = QString()) override;

    ProjectFileFlows& projectFlows() { return projectFlows_; }
    // Hands the window's close requests to the close flow; the start-up does
    // it, and the application again once the window's guard is installed.
    void registerCloseHandler();
    GcodeExportFlow& gcodeExport() { return gcodeExport_; }
    DrawingImportFlow& drawingImport() { return drawingImport_; }
    DxfExportFlow& dxfExport() { return dxfExport_; }
    PlateauControls& plateauControls() { return plateauControls_; }
    PlateauOverlay* plateauOverlay() const { return plateauOverlay_; }
    CameraFlows& cameraFlows() { return cameraFlows_; }
    TutorialFlows& tutorials() { return tutorials_; }
    ContourBankFlow& contourBank() { return contourBank_; }
    InterfaceSettingsFlow& settingsFlow() { return settingsFlow_; }
    ShortcutCommands& shortcutCommands() { return shortcutCommands_; }
    ToolLibraryFlow& toolLibraryFlow() { return toolLibraryFlow_; }
    FoamPreviewFlow& foamPreview() { return foamPreview_; }
    PdfExportFlow& pdfExport() { return pdfExport_; }

    // Whether Control (or Meta) is held; tests may force it.
    void setPrimaryShortcutOverride(std::optional<bool> pressed) {
        tools_.setPrimaryShortcutOverride(pressed);
    }

    // Shape creation, clipboard and contour groups.
    QPointF viewportCenterWorld() const;
    void addRect();
    void addCircle();
    void addLine();
    void addPath();
    void addText();
    void copySelectedShapes();
    void pasteCopiedShapes();
    static QString newContourGroupId();
    void createGroupFromSelection();
    void ungroupSelection();
    void toggleSelectedShapesGcodeInclusion();
    // Before a save, an export or the window close: text typed into the
    // inspector and not submitted is applied as Return would apply it, and
    // the fields whose text is still not taken are named in the message bar.
    void applyTypedFieldText();
    bool canCreateContourGroup() const;
    bool canUngroupContourGroup() const;
    std::optional<QString> selectedContourGroupId() const;
    int selectedContourGroupMemberCount() const;

    // Execution order and the live toolpath preview.
    ShapeList orderedShapesForExecution() const;
    // The sequence tiles handed to the inspector at each build.
    SequenceTiles& sequenceTiles() { return sequenceTiles_; }
    void reorderExecution(int oldIndex, int newIndex);
    void focusShapeFromExecutionTile(const QString& id);
    void toggleAllToolpaths();
    bool showAllToolpaths() const { return showAllToolpaths_; }
    void rebuildToolpathsPreview();
    PreviewContourList effectiveToolpaths() const;
    // Opens the 3D viewer over the active plateau with the toolpaths of its
    // shapes in execution order, or lists the shapes whose toolpaths fail.
    void openWorkspace3dViewer();
    const std::optional<QString>& toolpathPreviewError() const { return toolpathPreviewError_; }
    const std::vector<ToolpathZLiftMarker>& toolpathZLiftMarkers() const {
        return toolpathZLiftMarkers_;
    }
    InspectorPanel* inspector() const { return inspector_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Command {
        const PageCommand* spec;
        QToolButton* button;
    };

    // Life cycle and layout.
    void addCommands(CommandBar bar, QWidget* parent, QBoxLayout* layout);
    void updateCommandStates();
    void buildLayout();
    // Undo and redo keys for the whole window, wherever the focus is.
    void installUndoRedoKeys();
    QWidget* buildCanvasArea();
    void updateTexts();
    void updateWidth();
    void placeOverlays();
    // Shows or hides the busy indicator over the canvas; shown, the window
    // is painted at once, before the work that holds the event loop starts.
    void setBusy(bool busy);
    void startUp();
    void onControllerChanged();
    // Runs onControllerChanged once the long planning that runs has ended.
    void followChangesAfterLongWork();
    // The reader of the undo history's snapshots (see ControllerSnapshots):
    // a reader of the page's document that ends the canvas's transient
    // state and decodes watermark images as the page does. Its notification
    // brings the kept execution order and the rest of the page up to date.
    ProjectReader historyReader();
    // `resetTransientUiState` without its rebuild, for a change whose
    // notification rebuilds the page right after.
    void endTransientUiState();
    void activatePlateau(const PlateauPtr& plateau);
    // The board's frame; with `shapes`, the active plateau's shapes as the
    // page has them already.
    BoardPaintInput boardInput(std::optional<ShapeList> shapes = std::nullopt) const;
    // The board of the PDF page.
    QImage paintBoardForPrint(const WorkspacePrint& print) const;
    InspectorInputs inspectorInputs();
    void addNewShape(ShapePtr shape);
    void normalizeDegeneratePathsToLines();
    PreviewContourList buildCachedToolpathPreview(
        const ShapeList& shapes, const ShapeList& context, bool includeZLifts,
        const std::function<void(const ShapePtr&, const QString&)>& onError);

    AppLanguage language_ = AppLanguage::francais;
    bool wide_ = false;

    std::unique_ptr<UserPreferences> ownPreferences_;
    QSettings* settings_;
    EditorController controller_;
    ToolLibraryStore toolStore_;
    ToolLibrary toolLibrary_;
    // The encoder keeps the texts of unchanged shapes between steps, and an
    // undo or redo reads back only the shapes that differ.
    ControllerSnapshots snapshots_;
    UndoHistory history_;
    BoardRevision boardRevision_;
    // The one planner of the page: preview, 3D viewer, tab hit test and export.
    ToolpathPlanner planner_;
    BasicToolpathPreviewCache<std::shared_ptr<const ToolpathPreviewContour>, ToolpathZLiftMarker>
        previewCache_;
    bool showAllToolpaths_ = false;
    PreviewContourList toolpathPreview_;
    std::vector<ToolpathZLiftMarker> toolpathZLiftMarkers_;
    std::optional<QString> toolpathPreviewError_;
    // A change came while a long planning ran: followed up after it.
    bool changedDuringLongWork_ = false;
    // The notification each follow-up step last ran in
    // (EditorController::editedSince): after an edit that names its shapes,
    // a step that ran at the notification before looks at those alone.
    struct StepsSynced {
        std::uint64_t normalized = 0;
        std::uint64_t preview = 0;
    } synced_;
    // The active plateau and the length of its list when its paths were
    // last looked at in full for degenerate ones.
    std::optional<QString> normalizedPlateau_;
    std::size_t normalizedCount_ = 0;
    // A plateau's list as it stood when it was last found without
    // degenerate paths, and the last geometry stamp given then: while no
    // path was made or changed since, the same list holds none.
    struct NormalizedList {
        std::optional<QString> plateauId;
        std::uint64_t stamp = 0;
        std::vector<const ShapeItem*> shapes;
    };
    std::vector<NormalizedList> normalizedLists_;
    // The frame's list of each plateau left, for the frame of its next turn
    // to follow.
    std::vector<std::pair<const FoamPlateau*, ShapeList>> framesAside_;
    const FoamPlateau* framePlateau_ = nullptr;
    ShapeList frameShapes();
    ExecutionOrder executionOrder_;
    SequenceTiles sequenceTiles_;
    std::vector<Json> copiedShapes_;
    int pasteCount_ = 0;
    int listenerHandle_ = 0;
    AppWindowCloseHandler closeHandler_;
    // The flows come after what they use and are destroyed first.
    std::unique_ptr<FileDialogs> ownFileDialogs_;
    FileDialogs& fileDialogs_;
    std::unique_ptr<FlowDialogs> ownFlowDialogs_;
    FlowDialogs& flowDialogs_;
    PageContext context_;
    CanvasTools tools_;
    ContourCommands contourCommands_;
    ProjectFileFlows projectFlows_;
    GcodeExportFlow gcodeExport_;
    DrawingImportFlow drawingImport_;
    DxfExportFlow dxfExport_;
    PlateauControls plateauControls_;
    CameraFlows cameraFlows_;
    TutorialFlows tutorials_;
    ContourBankFlow contourBank_;
    InterfaceSettingsFlow settingsFlow_;
    ShortcutCommands shortcutCommands_;
    ToolLibraryFlow toolLibraryFlow_;
    FoamPreviewFlow foamPreview_;
    PdfExportFlow pdfExport_;
    PageInspectorCommands inspectorCommands_;

    std::vector<Command> commands_;
    QWidget* fileGroup_ = nullptr;
    QToolButton* gcodeButton_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* title_ = nullptr;
    BoardCanvas* canvasWidget_ = nullptr;
    CamOverlay* camOverlay_ = nullptr;
    PlateauOverlay* plateauOverlay_ = nullptr;
    QWidget* addShapeBar_ = nullptr;
    SnackBar* snackBar_ = nullptr;
    BusyIndicator* busyIndicator_ = nullptr;
    InspectorPanel* inspector_ = nullptr;
    bool rebuilding_ = false;
};

}  // namespace quarv
