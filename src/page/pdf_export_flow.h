#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "document/workspace_pdf.h"
#include "page/page_context.h"
#include "ui/board_painter.h"

namespace quarv {

// The top bar's "Exporter PDF Workspace": asks for the options, switches the
// canvas into capture mode (only the active plateau, labels and toolpaths as
// chosen, no Z-lift markers), paints the board of the work area in the
// canvas's view at print resolution, alone (no controls over the canvas, no
// selection handles or gesture marks), and writes a one-page A4 PDF around
// it, atomically.
class PdfExportFlow {
  public:
    struct Hooks {
        // The canvas's size in pixels; empty when there is no canvas.
        std::function<QSizeF()> canvasSize;
        // The board as the canvas draws it now, without what is drawn over
        // the board, painted for `print`; a null image when it cannot be.
        std::function<QImage(const WorkspacePrint& print)> paintBoard;
        // The toolpath preview of the shapes in execution order, without
        // Z-lift markers.
        std::function<PreviewContourList()> toolpaths;
        // Shows (true) or hides the page's busy indicator. Shown, the window
        // is painted at once: the work that follows holds the event loop,
        // and the window must not stay half-painted under a closed dialog.
        std::function<void(bool)> setBusy;
    };

    // The context's rebuild brings the canvas up to date with the capture
    // state.
    PdfExportFlow(const PageContext& context, Hooks hooks);
    ~PdfExportFlow();
    PdfExportFlow(const PdfExportFlow&) = delete;
    PdfExportFlow& operator=(const PdfExportFlow&) = delete;

    void exportWorkspacePdf();

    // The capture state that the canvas follows while it is on.
    bool inProgress() const { return inProgress_; }
    bool captureMode() const { return captureMode_; }
    bool showShapeNames() const { return showShapeNames_; }
    bool showShapeDepths() const { return showShapeDepths_; }
    const PreviewContourList& toolpaths() const { return toolpaths_; }
    // Ends the capture state (the page's transient reset does it too).
    void reset();

  private:
    void leaveCaptureMode();
    void setBusy(bool busy) const;

    Hooks hooks_;

    PageContext context_;
    EditorController& controller_;
    FileDialogs& fileDialogs_;
    bool inProgress_ = false;
    bool captureMode_ = false;
    bool showShapeNames_ = false;
    bool showShapeDepths_ = false;
    PreviewContourList toolpaths_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
