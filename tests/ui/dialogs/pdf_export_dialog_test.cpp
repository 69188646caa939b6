/*
 * Checks the PDF export options dialog in two ways: as a plain object whose boxes are read and
 * ticked, and through the static ask(), which blocks until one of its buttons is clicked.
 */
#include "ui/dialogs/pdf_export_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace quarv {
namespace {

TEST(PdfExportDialogTest, StartsFromTheGivenOptionsAndReturnsTheTickedOnes) {
    // The braces fill the options in the order toolpaths, depths, names.
    PdfExportDialog dialog({true, false, true});
    EXPECT_EQ(dialog.windowTitle(), "Export PDF Workspace");
    EXPECT_EQ(dialog.toolpathsBox()->text(), "Inclure la visualisation GCode");
    EXPECT_EQ(dialog.depthsBox()->text(), "Inclure la profondeur des contours");
    EXPECT_EQ(dialog.namesBox()->text(), "Inclure le nom des contours");
    EXPECT_EQ(dialog.options(), (PdfExportOptions{true, false, true}));
    dialog.toolpathsBox()->setChecked(false);
    dialog.depthsBox()->setChecked(true);
    EXPECT_EQ(dialog.options(), (PdfExportOptions{false, true, true}));
}

TEST(PdfExportDialogTest, AnnulerGivesNothingAndExporterTheOptions) {
    for (const bool exporting : {false, true}) {
        // Must be queued before ask(), which does not return until the dialog closes. The zero
        // timer fires inside the dialog's own event loop, when it is already the active modal
        // widget.
        QTimer::singleShot(0, [exporting] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* pdf = static_cast<PdfExportDialog*>(dialog);
            (exporting ? pdf->exportButton() : pdf->cancelButton())->click();
        });
        const std::optional<PdfExportOptions> result = PdfExportDialog::ask({false, true, false});
        EXPECT_EQ(result,
                  exporting ? std::optional<PdfExportOptions>({false, true, false}) : std::nullopt);
    }
}

}  // namespace
}  // namespace quarv
