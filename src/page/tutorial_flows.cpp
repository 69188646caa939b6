/*
 * Plays a guided tutorial over the editor page and keeps the forced inspector tab in step with the
 * current target. Starting a guide stores the sequence and its first tab, rebuilds the page and
 * then gives the sequence to the overlay. From there the overlay drives the flow through its
 * hooks: it asks for tab changes and target rectangles, and reports exit or finish. Both endings
 * pass through the same cleanup, and finishing also leads back to the tutorials dialog.
 */
#include "page/tutorial_flows.h"

#include <QSettings>
#include <QWidget>
#include <array>

#include "assets/runtime_assets.h"
#include "document/editor_controller.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "ui/dialogs/tutorials_dialog.h"
#include "ui/side_panel/panel_inputs.h"
#include "utils/math.h"

namespace quarv {
namespace {

// The page's bar buttons that stand for a target.
struct CommandTarget {
    std::string_view command;
    GuidedTutorialTarget target;
};
// The size must match the number of rows: a larger one would compile and leave entries with an
// empty command id at the end.
constexpr std::array<CommandTarget, 20> kCommandTargets{{
    {"project.new", GuidedTutorialTarget::newProject},
    {"project.open", GuidedTutorialTarget::openProject},
    {"project.save", GuidedTutorialTarget::saveProject},
    {"import.drawing", GuidedTutorialTarget::importFile},
    {"export.dxf", GuidedTutorialTarget::exportDxf},
    {"export.pdf", GuidedTutorialTarget::exportPdf},
    {"export.gcode", GuidedTutorialTarget::inspectorMachiningExportGcode},
    {"tutorials", GuidedTutorialTarget::tutorials},
    {"settings", GuidedTutorialTarget::settings},
    {"camera.contours", GuidedTutorialTarget::contourDetection},
    {"camera.calibration", GuidedTutorialTarget::cameraCalibration},
    {"bank.open", GuidedTutorialTarget::contourBank},
    {"foam.view3d", GuidedTutorialTarget::inspectorMachining3d},
    {"preview.view3d", GuidedTutorialTarget::inspectorMachiningWorkspace3d},
    {"tools.library", GuidedTutorialTarget::inspectorMachiningToolLibrary},
    {"add.rect", GuidedTutorialTarget::addRectangle},
    {"add.circle", GuidedTutorialTarget::addCircle},
    {"add.line", GuidedTutorialTarget::addLine},
    {"add.path", GuidedTutorialTarget::addPath},
    {"add.text", GuidedTutorialTarget::addText},
}};

// Around a selected shape the highlight leaves this much room, in mm.
constexpr double kShapeHighlightMarginMm = 8;

}  // namespace

TutorialFlows::TutorialFlows(const PageContext& context, QWidget* page)
    : context_(context), page_(page), guard_(std::make_unique<QObject>()) {}

TutorialFlows::~TutorialFlows() = default;

void TutorialFlows::attachPageKeys(
    const std::function<QWidget*(std::string_view command)>& commandButton, QWidget* canvasArea) {
    for (const CommandTarget& entry : kCommandTargets) {
        if (QWidget* button = commandButton(entry.command)) {
            addGuidedKey(button, keys_.key(entry.target));
        }
    }
    addGuidedKey(canvasArea, keys_.key(GuidedTutorialTarget::workspaceCanvas));
}

void TutorialFlows::fillInspectorInputs(InspectorInputs& inputs) const {
    // The inputs receive a pointer to this object's keys, not a copy, so they must not be used
    // after it is gone.
    inputs.guidedKeys = &keys_;
    inputs.canvasTabKey = keys_.key(GuidedTutorialTarget::inspectorCanvasTab);
    inputs.editTabKey = keys_.key(GuidedTutorialTarget::inspectorEditTab);
    inputs.machiningTabKey = keys_.key(GuidedTutorialTarget::inspectorMachiningTab);
    inputs.sequenceTabKey = keys_.key(GuidedTutorialTarget::inspectorSequenceTab);
    inputs.inspectorTabIndex = inspectorTab_;
}

void TutorialFlows::pageRebuilt() {
    if (overlay_) {
        overlay_->rebuild();
        // The inspector lays its new controls out only after this pass; the
        // highlight follows them once that is done.
        GuidedTutorialOverlay* overlay = overlay_.get();
        // The callback captures the raw pointer because overlay_ may be empty or hold another
        // overlay by the next frame. The overlay is also the context object, which ties the
        // callback to its lifetime.
        afterNextFrame(overlay, [overlay] { overlay->rebuild(); });
    }
}

void TutorialFlows::openTutorialsDialog() {
    const std::optional<GuidedTutorialSequence> sequence =
        context_.flowDialogs.askGuidedTutorial(tutorialsDialogServices());
    // A cancelled dialog and a sequence without steps are treated alike: no guide starts and the
    // page stays as it is.
    if (sequence && !sequence->steps.empty()) {
        startGuidedTutorial(*sequence);
    }
}

TutorialsDialogServices TutorialFlows::tutorialsDialogServices() const {
    // The callbacks outlive this call, so they hold a reference to the context's file dialogs and
    // their own copies of the local type list.
    FileDialogs& files = context_.fileDialogs;
    const std::vector<FileTypeGroup> types{{QStringLiteral("Quarv Didacticiels"), {"qtuto"}}};
    return TutorialsDialogServices{
        context_.tr,
        &context_.settings,
        readTutorialAdminCode(context_.settings),
        findRuntimeAssetsDirectory() + QStringLiteral("/tutorials/default.qtuto"),
        [&files, types] { return files.openFile(types); },
        [&files, types](const QString& name) { return files.chooseSaveLocation(types, name); },
    };
}

void TutorialFlows::startGuidedTutorial(GuidedTutorialSequence sequence) {
    // The sequence is moved into a shared constant object, so that the overlay and
    // runningSequence() use the same steps without copying them.
    sequence_ = std::make_shared<const GuidedTutorialSequence>(std::move(sequence));
    inspectorTab_ = sequence_->steps.empty()
                        ? std::nullopt
                        : inspectorTabIndexForGuidedTarget(sequence_->steps.front().target);
    // A guide started while another one runs reuses the overlay and only replaces its sequence.
    // After a guide has ended, clearGuide has emptied overlay_ and a new one is built.
    if (!overlay_) {
        overlay_ = std::make_unique<GuidedTutorialOverlay>(
            page_, keys_,
            GuidedOverlayHooks{
                context_.tr,
                [this] { closeGuidedTutorial(); },
                [this] { finishGuidedTutorial(); },
                [this](GuidedTutorialTarget target) { syncGuidedTarget(target); },
                [this](GuidedTutorialTarget target) { return guidedTargetRect(target); },
            });
    }
    // The inspector shows the first step's tab before the overlay measures.
    context_.rebuild();
    overlay_->setSequence(sequence_);
}

void TutorialFlows::clearGuide() {
    // The state is cleared before the rebuild at the end, so that fillInspectorInputs no longer
    // passes a forced tab.
    sequence_.reset();
    inspectorTab_.reset();
    // The overlay may be the sender of the click that ends it.
    if (overlay_) {
        overlay_->painter()->hide();
        overlay_->panel()->hide();
        // Releasing empties overlay_ at once, so the rebuild below cannot reach the old overlay
        // through pageRebuilt. The object itself lives until the event loop deletes it, which is
        // why its two widgets are hidden first.
        overlay_.release()->deleteLater();
    }
    context_.rebuild();
}

void TutorialFlows::finishGuidedTutorial() {
    std::optional<QString> title;
    if (sequence_) {
        // The title is copied now because clearGuide drops the sequence before the completion
        // dialog needs it.
        title = sequence_->title.trimmed();
    }
    clearGuide();
    afterNextFrame(guard_.get(), [this, title] { showCompletion(title); });
}

void TutorialFlows::showCompletion(const std::optional<QString>& title) {
    context_.flowDialogs.showGuidedCompletion(title);
    openTutorialsDialog();
}

void TutorialFlows::closeGuidedTutorial() {
    clearGuide();
}

void TutorialFlows::syncGuidedTarget(GuidedTutorialTarget target) {
    const std::optional<int> tab = inspectorTabIndexForGuidedTarget(target);
    // Two steps on the same tab, or two targets outside the inspector (both nothing), compare
    // equal and cost no page rebuild.
    if (tab == inspectorTab_) {
        return;
    }
    inspectorTab_ = tab;
    context_.rebuild();
}

std::optional<QRect> TutorialFlows::guidedTargetRect(GuidedTutorialTarget target) const {
    QWidget* page = page_;
    // The two preview targets borrow the box of the preview-all control, and the origin reset
    // borrows that of the origin. Only the selected shape needs a computed rectangle, so it alone
    // leaves the switch.
    switch (target) {
        case GuidedTutorialTarget::inspectorMachiningRealGcodePreview:
        case GuidedTutorialTarget::inspectorMachiningSelectedPreview:
            return guidedKeyBox(page,
                                keys_.key(GuidedTutorialTarget::inspectorMachiningPreviewAll));
        case GuidedTutorialTarget::inspectorMachiningResetOrigin:
            return guidedKeyBox(page, keys_.key(GuidedTutorialTarget::inspectorMachiningOrigin));
        case GuidedTutorialTarget::workspaceSelectShape:
            break;
        default:
            return std::nullopt;
    }
    const EditorController& c = context_.controller;
    if (c.view.selection.size() != 1) {
        return std::nullopt;
    }
    const QString canvasKey = keys_.key(GuidedTutorialTarget::workspaceCanvas);
    QWidget* canvas = guidedKeyCarrier(page, canvasKey);
    if (canvas == nullptr || !guidedKeyBox(page, canvasKey)) {
        return std::nullopt;
    }
    const double m = kShapeHighlightMarginMm;
    // The margin is added in world units before the conversion, so it grows and shrinks with the
    // zoom. Bounds from 10 to 30 mm become 2 to 38 mm.
    const QRectF bounds = c.view.selection.front()->worldBounds().adjusted(-m, -m, m, m);
    // The conversion may swap the order of the corners, which would give a negative size;
    // normalizing restores it before the rectangle is cut to the visible canvas.
    const QRectF onCanvas = QRectF(worldToScreen(bounds.topLeft(), c.view.pan, c.view.ppm),
                                   worldToScreen(bounds.bottomRight(), c.view.pan, c.view.ppm))
                                .normalized()
                                .intersected(QRectF(QPointF(0, 0), QSizeF(canvas->size())));
    // A shape scrolled wholly out of the canvas leaves an empty intersection and so gets no
    // highlight.
    if (onCanvas.left() >= onCanvas.right() || onCanvas.top() >= onCanvas.bottom()) {
        return std::nullopt;
    }
    // Rounding goes outwards so that no part is cut off: 10.3 to 20.6 becomes 10 to 21. Only the
    // corner is then mapped to the page, since the size is the same in both widgets.
    const QRect rect = onCanvas.toAlignedRect();
    return QRect(canvas->mapTo(page, rect.topLeft()), rect.size());
}

}  // namespace quarv
