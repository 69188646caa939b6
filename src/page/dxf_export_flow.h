#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "page/file_dialogs.h"
#include "shapes/shape_item.h"

namespace quarv {

class EditorController;

// The DXF buttons: the top bar's exports the active plateau's shapes, the
// inspector's the selection. Watermarks are never written. It only reads
// the document; the file is replaced atomically.
class DxfExportFlow {
  public:
    using Translate = std::function<QString(const QString& french, const QString& english)>;
    // A message with one action button; the bar stays until it is closed
    // or the action is used.
    using ShowActionSnack = std::function<void(const QString& text, const QString& actionLabel,
                                               std::function<void()> action)>;

    DxfExportFlow(EditorController& controller, FileDialogs& fileDialogs);
    ~DxfExportFlow();
    DxfExportFlow(const DxfExportFlow&) = delete;
    DxfExportFlow& operator=(const DxfExportFlow&) = delete;

    // The selection in its order, suggested as "selection.dxf"; nothing
    // with an empty selection.
    void exportSelected();
    // The active plateau's shapes, suggested as "export_scene.dxf".
    void exportAll();
    void exportDxfToFile(const ShapeList& shapes, const QString& suggestedName);

    // The shapes a DXF file holds: all but watermarks, in their order.
    static ShapeList shapesForDxf(const ShapeList& shapes);

    // Opens a written file with the desktop's program for it.
    void openPathInSystem(const QString& path);

    // Hooks of the page; empty ones do nothing. `openUrl` defaults to the
    // desktop's handler (tests put their own).
    Translate tr;
    std::function<void(const QString&)> showSnack;
    ShowActionSnack showActionSnack;
    std::function<bool(const QUrl&)> openUrl;

  private:
    void show(const QString& text) const;
    void showExportSuccessSnackBar(const QString& path);

    EditorController& controller_;
    FileDialogs& fileDialogs_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
