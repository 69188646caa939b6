/*
 * Builds a small modal form of three check boxes and turns their state into a PdfExportOptions
 * value. The constructor seeds the boxes from the caller's options, and the two buttons end the
 * dialog through QDialog's accept and reject. ask() runs the whole exchange with a dialog on the
 * stack, so the boxes must be read before it returns.
 */
#include "ui/dialogs/pdf_export_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarv {

PdfExportDialog::PdfExportDialog(const PdfExportOptions& initial, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Export PDF Workspace"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    toolpaths_ = new QCheckBox(QStringLiteral("Inclure la visualisation GCode"), this);
    depths_ = new QCheckBox(QStringLiteral("Inclure la profondeur des contours"), this);
    names_ = new QCheckBox(QStringLiteral("Inclure le nom des contours"), this);
    toolpaths_->setChecked(initial.includeToolpaths);
    depths_->setChecked(initial.includeShapeDepths);
    names_->setChecked(initial.includeShapeNames);
    layout->addWidget(toolpaths_);
    layout->addWidget(depths_);
    layout->addWidget(names_);
    auto* note = new QLabel(
        QStringLiteral("Le PDF capture la zone blanche du workspace selon la vue actuelle."), this);
    note->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annuler"), this);
    export_ = new QPushButton(QStringLiteral("Exporter"), this);
    export_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(export_);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, &QDialog::accept);
}

PdfExportOptions PdfExportDialog::options() const {
    // Filled by position: the order has to follow the members of PdfExportOptions. A swapped pair
    // of bools would still compile.
    return {toolpaths_->isChecked(), depths_->isChecked(), names_->isChecked()};
}

std::optional<PdfExportOptions> PdfExportDialog::ask(const PdfExportOptions& initial,
                                                     QWidget* parent) {
    PdfExportDialog dialog(initial, parent);
    // Escape and the window's close button reject the dialog as well, so they give nullopt like
    // "Annuler". An accepted dialog with no box ticked still returns a value.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.options();
}

}  // namespace quarv
