/*
 * Exports the canvas as a PDF in one long call that stops several times for a dialog or a fresh
 * frame. The state set on the way is what the canvas reads through the getters, and a rebuild
 * makes it follow. After each dialog and each awaited frame the flow checks that it still exists,
 * because the page can be closed meanwhile. Once a path is chosen, success and failure meet at the
 * end, where the busy indicator goes and capture mode is left.
 */
#include "page/pdf_export_flow.h"

#include "document/editor_controller.h"
#include "page/file_dialogs.h"
#include "page/flow_dialogs.h"
#include "page/frame_on_screen.h"
#include "utils/atomic_file.h"

namespace quarv {

PdfExportFlow::PdfExportFlow(const PageContext& context, Hooks hooks)
    : hooks_(std::move(hooks)),
      context_(context),
      controller_(context.controller),
      fileDialogs_(context.fileDialogs) {}

PdfExportFlow::~PdfExportFlow() {
    *alive_ = false;
}

// Changes the state only: the canvas follows at the next rebuild, which leaveCaptureMode adds.
void PdfExportFlow::reset() {
    inProgress_ = false;
    captureMode_ = false;
    showShapeNames_ = false;
    showShapeDepths_ = false;
    toolpaths_.clear();
}

void PdfExportFlow::leaveCaptureMode() {
    reset();
    context_.rebuild();
}

void PdfExportFlow::setBusy(bool busy) const {
    if (hooks_.setBusy) {
        hooks_.setBusy(busy);
    }
}

void PdfExportFlow::exportWorkspacePdf() {
    if (inProgress_) {
        return;
    }
    // Expires together with the flow that owns alive_, so it can be tested after a wait without
    // touching a member that may be gone.
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<PdfExportOptions> options = context_.flowDialogs.askPdfExportOptions(
        {.includeToolpaths = true,
         .includeShapeDepths = controller_.view.showShapeDepths,
         .includeShapeNames = controller_.view.showShapeNames});
    if (!options || alive.expired()) {
        return;
    }

    inProgress_ = true;
    captureMode_ = true;
    showShapeNames_ = options->includeShapeNames;
    showShapeDepths_ = options->includeShapeDepths;
    // Planning the toolpaths of a large drawing takes a while: the window
    // says it works meanwhile, and not behind a modal question.
    setBusy(true);
    awaitFrameOnScreen();
    if (alive.expired()) {
        return;
    }
    // Without toolpaths in the options, the planning is skipped and the list stays empty.
    toolpaths_ = options->includeToolpaths ? hooks_.toolpaths() : PreviewContourList();
    context_.rebuild();
    setBusy(false);

    try {
        const std::optional<QString> path =
            fileDialogs_.chooseSaveLocation({{QStringLiteral("PDF"), {QStringLiteral("pdf")}}},
                                            QStringLiteral("workspace_view.pdf"));
        if (alive.expired()) {
            return;
        }
        if (!path) {
            leaveCaptureMode();
            return;
        }
        // The capture, its encoding and the write: busy until the end, and
        // begun once the canvas on screen shows the capture state.
        setBusy(true);
        awaitFrameOnScreen();
        if (alive.expired()) {
            return;
        }
        const QSizeF canvas = hooks_.canvasSize();
        // QSizeF is empty as soon as one side is zero or less, so 800 by 0 stops here too.
        if (canvas.isEmpty()) {
            throw WorkspacePdfError(QStringLiteral("Workspace capture unavailable."));
        }
        const WorkspacePrint print = workspacePrint(canvas, controller_.view.pan,
                                                    controller_.view.ppm, controller_.workAreaMm());
        const QImage picture = hooks_.paintBoard(print);
        if (picture.isNull()) {
            throw WorkspacePdfError(QStringLiteral("Workspace capture unavailable."));
        }
        const QByteArray pdf = buildWorkspacePdfBytes(picture, *options);
        // A returned error becomes an exception, so a failed write ends in the same message and
        // clean-up as a failed capture.
        if (const std::optional<QString> error = writeFileAtomically(*path, pdf)) {
            throw WorkspacePdfError(*error);
        }
        context_.showSnack(QStringLiteral("PDF exported: ") + *path);
    } catch (const std::exception& error) {
        if (alive.expired()) {
            return;
        }
        context_.showSnack(QStringLiteral("PDF export failed: ") + QString::fromUtf8(error.what()));
    }
    setBusy(false);
    leaveCaptureMode();
}

}  // namespace quarv
