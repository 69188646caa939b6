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
// chosen options and, in a bordered box, the work area in the canvas's view,
// as a raster picture.

// What the picture shows besides the canvas's usual board.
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
// The picture's resolution on paper: labels and thin strokes stay sharp.
constexpr double kPrintDpi = 300;
}  // namespace workspace_pdf

// The page's picture: the work area as the canvas shows it, cut to the
// canvas, painted anew at print resolution.
struct WorkspacePrint {
    QRectF areaPx;     // the work area on the canvas, cut to it (canvas pixels)
    double scale = 1;  // picture pixels per canvas pixel
    QSize sizePx;      // the picture's size in pixels
};

// The picture for a canvas of `canvasPx` showing the view `pan`, `ppm`:
// fitted to the box, it prints at kPrintDpi, so it is never larger than the
// box at that resolution (2280 x 2949 pixels). Raises a WorkspacePdfError
// when the work area is not on the canvas (1 pixel or less either way).
WorkspacePrint workspacePrint(QSizeF canvasPx, QPointF pan, double ppm, QSizeF workAreaMm);

// "Options: GCode=oui, Profondeur=non, Noms=oui".
QString workspacePdfOptionsLine(const PdfExportOptions& options);

// Where an image of that many pixels lands on the page, in points from the
// page's top-left corner: scaled to fit the box, proportions kept, centred.
QRectF workspacePdfImageRect(QSizeF imagePx);

// The whole document, the picture embedded without loss.
QByteArray buildWorkspacePdfBytes(const QImage& picture, const PdfExportOptions& options);

}  // namespace quarv
