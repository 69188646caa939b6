/*
 * Turns the part of the work area visible on the canvas into a one-page A4 PDF. First
 * workspacePrint clips the work area to the canvas and works out how large a picture to render;
 * the caller then hands such a picture to buildWorkspacePdfBytes, which writes the header lines,
 * places the picture and frames it. Both steps size against the same box of kBoxWidthPt by
 * kBoxHeightPt, so they must change together.
 */
#include "document/workspace_pdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace quarv {
namespace {

using namespace workspace_pdf;

QString yesNo(bool value) {
    return value ? QStringLiteral("oui") : QStringLiteral("non");
}

// Draws one line of text at `y` (its top) and returns the top of the next.
double drawLine(QPainter& painter, const QFont& font, double y, const QString& text) {
    painter.setFont(font);
    // Measured for the painter's device, so heights come in the page's units and not the screen's;
    // drawText takes the baseline, hence the ascent added to the top.
    const QFontMetricsF metrics(font, painter.device());
    painter.drawText(QPointF(0, y + metrics.ascent()), text);
    return y + metrics.height();
}

}  // namespace

WorkspacePrint workspacePrint(QSizeF canvasPx, QPointF pan, double ppm, QSizeF workAreaMm) {
    const QRectF workArea(
        pan, QPointF(workAreaMm.width() * ppm + pan.x(), workAreaMm.height() * ppm + pan.y()));
    const QRectF area = workArea.normalized().intersected(QRectF(QPointF(0, 0), canvasPx));
    // Negated comparisons also refuse a NaN size, which `<= 1` would let through.
    if (!(area.width() > 1) || !(area.height() > 1)) {
        throw WorkspacePdfError(QStringLiteral(
            "Workspace non visible sur la vue actuelle. Ajustez zoom/pan puis recommencez."));
    }
    // The tighter side decides, so the whole area fits the box. `scale` is picture pixels per
    // canvas pixel: 0.5 points per pixel at 144 dpi would give 1.
    const double pointsPerPx = std::min(kBoxWidthPt / area.width(), kBoxHeightPt / area.height());
    const double scale = pointsPerPx * kPrintDpi / 72;
    // Whole pixels within the area: the picture never reaches past the
    // canvas, where the board is not painted.
    auto pixels = [scale](double length) {
        // A thin area still gets one pixel: 1.5 at a scale of 0.5 floors to 0.
        return std::max(1, static_cast<int>(std::floor(length * scale)));
    };
    return {area, scale, QSize(pixels(area.width()), pixels(area.height()))};
}

QString workspacePdfOptionsLine(const PdfExportOptions& options) {
    return QStringLiteral("Options: GCode=") + yesNo(options.includeToolpaths) +
           QStringLiteral(", Profondeur=") + yesNo(options.includeShapeDepths) +
           QStringLiteral(", Noms=") + yesNo(options.includeShapeNames);
}

QRectF workspacePdfImageRect(QSizeF imagePx) {
    const QRectF box(kMarginPt, kMarginPt + kHeaderPt, kBoxWidthPt, kBoxHeightPt);
    // An empty picture would divide by zero below.
    if (imagePx.isEmpty()) {
        return QRectF(box.center(), QSizeF(0, 0));
    }
    const double scale = std::min(box.width() / imagePx.width(), box.height() / imagePx.height());
    QRectF placed(QPointF(0, 0), imagePx * scale);
    placed.moveCenter(box.center());
    return placed;
}

QByteArray buildWorkspacePdfBytes(const QImage& picture, const PdfExportOptions& options) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is destroyed before the writer, and both before `bytes` is returned, so the
        // PDF is complete by then.
        QPdfWriter writer(&buffer);
        // One device unit per point, so the layout reads in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginPt, kMarginPt, kMarginPt, kMarginPt),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        // The picture goes in as it is, compressed without loss: no JPEG.
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::LosslessImageRendering);
        // The painter's origin is the top-left corner inside the margins.
        QFont title;
        title.setPointSizeF(16);
        title.setBold(true);
        QFont body;
        body.setPointSizeF(10);
        double y = drawLine(painter, title, 0, QStringLiteral("QUARV - Workspace")) + 6;
        y = drawLine(painter, body, y,
                     QStringLiteral("Vue exportee: zoom/pan actuel du workspace"));
        // The picture's place comes from kHeaderPt, not from `y`: another line here would not push
        // it down.
        drawLine(painter, body, y, workspacePdfOptionsLine(options));

        // workspacePdfImageRect measures from the page corner, the painter from inside the
        // margins.
        const QPointF origin(kMarginPt, kMarginPt);
        painter.drawImage(workspacePdfImageRect(QSizeF(picture.size())).translated(-origin),
                          picture);
        // Drawn last, so the picture does not cover the frame.
        painter.setPen(QPen(QColor::fromRgbF(0.87f, 0.87f, 0.87f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(0, kHeaderPt, kBoxWidthPt, kBoxHeightPt));
    }
    return bytes;
}

}  // namespace quarv
