/*
 * Writes shapes of the document to a DXF file and then offers to open it. Both export commands
 * share one routine, which drops the watermarks, builds the whole text in memory, asks for a place
 * and then writes. A dialog or a message button can outlast the flow, so what follows them tests a
 * shared flag first.
 */
#include "page/dxf_export_flow.h"

#include <QDesktopServices>
#include <algorithm>
#include <exception>

#include "document/editor_controller.h"
#include "dxf/dxf_exporter.h"
#include "utils/atomic_file.h"
#include "utils/format_error.h"
#include "utils/path_names.h"

namespace quarv {

DxfExportFlow::DxfExportFlow(const PageContext& context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)) {
    // Filled in here so that openPathInSystem can call it without a test. The other hook,
    // showActionSnack, gets no default and must be set by the page.
    if (!hooks_.openUrl) {
        hooks_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
}

DxfExportFlow::~DxfExportFlow() {
    *alive_ = false;
}

void DxfExportFlow::show(const QString& text) const {
    context_.showSnack(text);
}

ShapeList DxfExportFlow::shapesForDxf(const ShapeList& shapes) {
    ShapeList kept;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(kept),
                 [](const ShapePtr& s) { return s->type() != ShapeType::watermark; });
    return kept;
}

void DxfExportFlow::exportSelected() {
    if (context_.controller.view.selection.empty()) {
        return;
    }
    exportDxfToFile(context_.controller.view.selection, QStringLiteral("selection.dxf"));
}

void DxfExportFlow::exportAll() {
    exportDxfToFile(context_.controller.shapes(), QStringLiteral("export_scene.dxf"));
}

void DxfExportFlow::exportDxfToFile(const ShapeList& shapes, const QString& suggestedName) {
    const ShapeList kept = shapesForDxf(shapes);
    // A selection of nothing but watermarks ends here, with neither dialog nor message.
    if (kept.empty()) {
        return;
    }
    const std::shared_ptr<bool> alive = alive_;
    // Built before the dialog: the shapes may change while it is open.
    std::string text;
    try {
        text = DxfExporter().exportShapes(kept);
    } catch (const std::exception& error) {
        show(QStringLiteral("DXF export failed: ") + errorMessage(error));
        return;
    }
    const std::optional<QString> chosen = context_.fileDialogs.chooseSaveLocation(
        {FileTypeGroup{QStringLiteral("DXF"), {QStringLiteral("dxf")}}}, suggestedName);
    if (!chosen || !*alive) {
        return;
    }
    const QString path = ensureExtension(*chosen, QStringLiteral(".dxf"));
    if (const std::optional<QString> error =
            writeFileAtomically(path, QByteArray::fromStdString(text))) {
        show(QStringLiteral("DXF export failed: ") + *error);
        return;
    }
    showExportSuccessSnackBar(path);
}

void DxfExportFlow::showExportSuccessSnackBar(const QString& path) {
    const QString text = QStringLiteral("DXF") + QStringLiteral(" exported: ") + path;
    const std::shared_ptr<bool> alive = alive_;
    // The message can still stand when the flow is gone, so the action carries its own copies of
    // the flag and the path and tests the flag before it uses the object.
    hooks_.showActionSnack(text, context_.tr(QStringLiteral("Ouvrir"), QStringLiteral("Open")),
                           [this, alive, path] {
                               if (*alive) {
                                   openPathInSystem(path);
                               }
                           });
}

void DxfExportFlow::openPathInSystem(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    // A file URL built this way keeps characters such as # as part of the path instead of reading
    // them as URL syntax.
    if (!hooks_.openUrl(QUrl::fromLocalFile(trimmed))) {
        show(QStringLiteral("Open failed: no program opens ") + trimmed);
    }
}

}  // namespace quarv
