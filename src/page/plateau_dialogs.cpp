/*
 * Runs each plateau dialog modally, copies its result out and deletes it, with a guarded pointer
 * to notice a dialog that was destroyed along with its parent while it was open.
 */
#include "page/plateau_dialogs.h"

#include <QPointer>

#include "page/file_dialogs.h"
#include "ui/dialogs/foam_setup_dialog.h"

namespace quarv {

std::optional<FoamSetupResult> QtPlateauDialogs::chooseFoam(
    const std::optional<FoamSetupResult>& initialFoam) {
    // The callback captures this reference rather than the object itself, so it does not need
    // these dialogs to outlive the call.
    FileDialogs& files = fileDialogs_;
    QPointer<FoamSetupDialog> dialog = new FoamSetupDialog(
        initialFoam,
        [&files] {
            return files.openFile({FileTypeGroup{QStringLiteral("Contour DXF ou SVG"),
                                                 {QStringLiteral("dxf"), QStringLiteral("svg")}}});
        },
        parent_);
    dialog->exec();
    if (!dialog) {
        return std::nullopt;
    }
    // The result is copied before the dialog that holds it is deleted.
    const std::optional<FoamSetupResult> result = dialog->setupResult();
    delete dialog;
    return result;
}

std::optional<FoamOutlineResult> QtPlateauDialogs::editFoamOutline(
    const FoamOutlineEditorArguments& arguments) {
    QPointer<FoamOutlineEditor> editor = new FoamOutlineEditor(arguments, parent_);
    // The editor covers the whole window.
    if (parent_) {
        editor->setGeometry(parent_->window()->geometry());
    }
    editor->exec();
    if (!editor) {
        return std::nullopt;
    }
    const std::optional<FoamOutlineResult> result = editor->outlineResult();
    delete editor;
    return result;
}

}  // namespace quarv
