#pragma once

#include <functional>

#include "page/page_context.h"
#include "ui/dialogs/tool_library_dialog.h"

class QWidget;

namespace quarv {

// The tool library dialog's changes applied to the document: each change is
// stored in the library at once, copied into the linked shapes of every
// plateau and saved in the preferences; closing the dialog notifies once so
// that the page's follow-up work sees the re-applied shapes.
class ToolLibraryFlow {
  public:
    explicit ToolLibraryFlow(const PageContext& context) : context_(context) {}

    // The dialog's view of the library, wired to the operations below.
    ToolLibraryDialogHooks hooks();
    void openToolLibraryDialog(QWidget* parent);

    void savePreset(const ToolPreset& preset);
    void removePreset(const QString& id);
    void setDefaultPresetId(const std::optional<QString>& id);

  private:
    PageContext context_;
};

}  // namespace quarv
