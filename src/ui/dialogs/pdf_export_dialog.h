#pragma once

#include <QDialog>
#include <optional>

#include "document/workspace_pdf.h"

class QCheckBox;
class QPushButton;

namespace quarv {

// The options of the workspace PDF: toolpaths, depth labels and name labels
// in the capture. French only.
// Declares no signals or slots of its own, so it needs no meta-object.
class PdfExportDialog : public QDialog {
  public:
    explicit PdfExportDialog(const PdfExportOptions& initial, QWidget* parent = nullptr);

    PdfExportOptions options() const;

    QCheckBox* toolpathsBox() const { return toolpaths_; }
    QCheckBox* depthsBox() const { return depths_; }
    QCheckBox* namesBox() const { return names_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exportButton() const { return export_; }

    // Shows the dialog modally: the ticked options, nothing when cancelled.
    static std::optional<PdfExportOptions> ask(const PdfExportOptions& initial,
                                               QWidget* parent = nullptr);

  private:
    QCheckBox* toolpaths_ = nullptr;
    QCheckBox* depths_ = nullptr;
    QCheckBox* names_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace quarv
