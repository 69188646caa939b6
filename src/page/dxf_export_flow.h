#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "page/file_dialogs.h"
#include "page/page_context.h"
#include "shapes/shape_item.h"

namespace quarv {

// The DXF buttons: the top bar's exports the active plateau's shapes, the
// inspector's the selection. Watermarks are never written. It only reads
// the document; the file is replaced atomically.
class DxfExportFlow {
  public:
    // A message with one action button; the bar stays until it is closed
    // or the action is used.
    using ShowActionSnack = std::function<void(const QString& text, const QString& actionLabel,
                                               std::function<void()> action)>;

    // What the page gives besides its context. Without `openUrl` written
    // files open with the desktop's handler (tests put their own).
    struct Hooks {
        ShowActionSnack showActionSnack;
        std::function<bool(const QUrl&)> openUrl;
    };

    DxfExportFlow(const PageContext& context, Hooks hooks);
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

  private:
    void show(const QString& text) const;
    void showExportSuccessSnackBar(const QString& path);

    PageContext context_;
    Hooks hooks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarv
