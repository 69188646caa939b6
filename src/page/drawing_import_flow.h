#pragma once

#include <QPointF>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "page/file_dialogs.h"
#include "page/page_context.h"
#include "shapes/shape_item.h"
#include "utils/import_limits.h"
#include "vision/contour_capture.h"

class QWidget;

namespace quarv {

// The shapes of one drawing file, read completely before any of them is
// added to the document.
struct DrawingRead {
    ShapeList shapes;
    ImportReport report;
    bool svg = false;
};

// What an import says of what it left out, one message each, French or
// English by `tr` (French without it): that the drawing was cut short where
// the file's point budget ran out, with the shapes kept and the elements
// left out; the elements skipped for their numbers or their own size; the
// kinds of entity the reader does not draw.
std::vector<QString> drawingImportNotices(
    const DrawingRead& read,
    const std::function<QString(const QString& french, const QString& english)>& tr);

// The import button of the top bar: one DXF or SVG file onto the active
// plateau. The whole file is read first; then every shape is added in one
// undoable step, or none when reading fails.
class DrawingImportFlow {
  public:
    // Hooks of the page; empty ones (and an empty `tr` or `showSnack` of the
    // context) do nothing. `viewportCenterWorld` gives the world point under
    // the canvas centre ((0, 0) when unset).
    struct Hooks {
        std::function<QPointF()> viewportCenterWorld;
        // Shows the contour capture; nothing when it is closed without import.
        // An import that the check (the flow's `cameraImportRefusal`) refuses
        // keeps the capture open.
        std::function<std::optional<contour_capture::ContourDetectionImportResult>(
            const std::function<std::optional<QString>(
                const contour_capture::ContourDetectionImportResult&)>& check)>
            openContourDetection;
        // The window a long import's progress shows over, and how long an
        // import runs before it shows.
        QWidget* progressWindow = nullptr;
        std::chrono::milliseconds progressShowAfter{500};
    };

    DrawingImportFlow(const PageContext& context, Hooks hooks);
    ~DrawingImportFlow();
    DrawingImportFlow(const DrawingImportFlow&) = delete;
    DrawingImportFlow& operator=(const DrawingImportFlow&) = delete;

    // The whole flow: dialog, reading, placing and the messages. A reading
    // that runs longer than `Hooks::progressShowAfter` shows its progress,
    // and Cancel or Escape stop it, leaving the document as it was.
    void importFromFile();

    // Reads and parses a drawing; throws FormatError with the text to show.
    // SVG when the name ends with ".svg" (any case) or the text starts with
    // "<svg" after blanks; DXF otherwise, whatever the extension.
    static DrawingRead readDrawingFile(const QString& path);
    static bool isSvgDrawing(const QString& path, const QString& text);

    // Centres a DXF drawing on the view, gives every shape the default tool
    // and machining profile and appends them to the active shape list, with
    // one notification that names them (also when there is no shape): one
    // undo step.
    void addImportedShapes(const DrawingRead& read);

    // Moves the shapes so that the centre of their joint bounds lands on
    // `target`; returns the move, (0, 0) when nothing moved.
    static QPointF centerShapesAt(const ShapeList& shapes, QPointF target);

    // The camera button: the contour capture's shapes, and its photo as a
    // watermark under them, centred on the work area in one undoable step.
    // Those that would then lie beyond the coordinate bound are left out and
    // named; with no contour left nothing is imported.
    void openContourDetectionDialog();
    void addCameraImport(const contour_capture::ContourDetectionImportResult& result);
    // Why `addCameraImport` would import nothing (every contour beyond the
    // bound once placed), in the interface's language; none when a contour
    // comes in. The result is left as it is.
    std::optional<QString> cameraImportRefusal(
        const contour_capture::ContourDetectionImportResult& result) const;

  private:
    void show(const QString& text) const;
    QString translate(const QString& french, const QString& english) const;
    QString refusedCameraImportText(const QStringList& refused) const;

    PageContext context_;
    EditorController& controller_;
    UndoHistory& history_;
    ToolLibrary& tools_;
    FileDialogs& fileDialogs_;
    Hooks hooks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
