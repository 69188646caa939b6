#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <stdexcept>

namespace quarv {

// The PDF of the workspace: one A4 portrait page with a title, a caption, the
// chosen options and, in a bordered box, the work area as the canvas showed
// it, captured as a raster image.

// What the capture shows besides the canvas's usual picture.
struct PdfExportOptions {
    bool includeToolpaths = true;
    bool includeShapeDepths = false;
    bool includeShapeNames = false;

    bool operator==(const PdfExportOptions&) const = default;
};

// A failure of the capture or the document, with the text the user sees.
class WorkspacePdfError : public std::runtime_error {
  public:
    explicit WorkspacePdfError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// Page geometry in points (1/72 inch).
namespace workspace_pdf {
constexpr double kPageWidthPt = 595.28;
constexpr double kPageHeightPt = 841.89;
constexpr double kMarginPt = 24;
// Room for the title, the caption and the options line above the box.
constexpr double kHeaderPt = 86;
constexpr double kBoxWidthPt = kPageWidthPt - 2 * kMarginPt;                // 547.28
constexpr double kBoxHeightPt = kPageHeightPt - 2 * kMarginPt - kHeaderPt;  // 707.89
}  // namespace workspace_pdf

// The capture's pixel ratio: the display's, kept within 1 .. 3.
double pdfCapturePixelRatio(double devicePixelRatio);

// The work area on a capture of the canvas made at `ratio`, in image pixels,
// cut to the image. `pan` and `ppm` are the canvas's view.
QRectF workspaceCropRect(QSize imageSizePx, double ratio, QPointF pan, double ppm,
                         QSizeF workAreaMm);

// The work area cut out of the capture, as PNG. Raises a WorkspacePdfError
// when the work area is not on screen (1 pixel or less either way) or the
// encoding fails.
QByteArray cropWorkspacePng(const QImage& capture, double ratio, QPointF pan, double ppm,
                            QSizeF workAreaMm);

// "Options: GCode=oui, Profondeur=non, Noms=oui".
QString workspacePdfOptionsLine(const PdfExportOptions& options);

// Where an image of that many pixels lands on the page, in points from the
// page's top-left corner: scaled to fit the box, proportions kept, centred.
QRectF workspacePdfImageRect(QSizeF imagePx);

// The whole document; raises a WorkspacePdfError when the PNG does not decode.
QByteArray buildWorkspacePdfBytes(const QByteArray& png, const PdfExportOptions& options);

}  // namespace quarv
