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
    const QFontMetricsF metrics(font, painter.device());
    painter.drawText(QPointF(0, y + metrics.ascent()), text);
    return y + metrics.height();
}

}  // namespace

double pdfCapturePixelRatio(double devicePixelRatio) {
    return std::clamp(devicePixelRatio, 1.0, 3.0);
}

QRectF workspaceCropRect(QSize imageSizePx, double ratio, QPointF pan, double ppm,
                         QSizeF workAreaMm) {
    const QRectF workArea(QPointF(pan.x() * ratio, pan.y() * ratio),
                          QPointF((workAreaMm.width() * ppm + pan.x()) * ratio,
                                  (workAreaMm.height() * ppm + pan.y()) * ratio));
    return workArea.normalized().intersected(QRectF(QPointF(0, 0), QSizeF(imageSizePx)));
}

QByteArray cropWorkspacePng(const QImage& capture, double ratio, QPointF pan, double ppm,
                            QSizeF workAreaMm) {
    const QRectF crop = workspaceCropRect(capture.size(), ratio, pan, ppm, workAreaMm);
    if (!(crop.width() > 1) || !(crop.height() > 1)) {
        throw WorkspacePdfError(QStringLiteral(
            "Workspace non visible sur la vue actuelle. Ajustez zoom/pan puis recommencez."));
    }
    QImage cropped(static_cast<int>(std::ceil(crop.width())),
                   static_cast<int>(std::ceil(crop.height())), QImage::Format_ARGB32_Premultiplied);
    cropped.fill(Qt::transparent);
    {
        QPainter painter(&cropped);
        QImage source = capture;
        source.setDevicePixelRatio(1);
        painter.drawImage(QRectF(QPointF(0, 0), crop.size()), source, crop);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!cropped.save(&buffer, "PNG") || png.isEmpty()) {
        throw WorkspacePdfError(QStringLiteral("Failed to convert workspace crop to PNG."));
    }
    return png;
}

QString workspacePdfOptionsLine(const PdfExportOptions& options) {
    return QStringLiteral("Options: GCode=") + yesNo(options.includeToolpaths) +
           QStringLiteral(", Profondeur=") + yesNo(options.includeShapeDepths) +
           QStringLiteral(", Noms=") + yesNo(options.includeShapeNames);
}

QRectF workspacePdfImageRect(QSizeF imagePx) {
    const QRectF box(kMarginPt, kMarginPt + kHeaderPt, kBoxWidthPt, kBoxHeightPt);
    if (imagePx.isEmpty()) {
        return QRectF(box.center(), QSizeF(0, 0));
    }
    const double scale = std::min(box.width() / imagePx.width(), box.height() / imagePx.height());
    QRectF placed(QPointF(0, 0), imagePx * scale);
    placed.moveCenter(box.center());
    return placed;
}

QByteArray buildWorkspacePdfBytes(const QByteArray& png, const PdfExportOptions& options) {
    QImage image;
    if (!image.loadFromData(png, "PNG")) {
        throw WorkspacePdfError(QStringLiteral("Failed to convert workspace crop to PNG."));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // One device unit per point, so the layout reads in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginPt, kMarginPt, kMarginPt, kMarginPt),
                                         QPageLayout::Point));
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter's origin is the top-left corner inside the margins.
        QFont title;
        title.setPointSizeF(16);
        title.setBold(true);
        QFont body;
        body.setPointSizeF(10);
        double y = drawLine(painter, title, 0, QStringLiteral("QUARV - Workspace")) + 6;
        y = drawLine(painter, body, y,
                     QStringLiteral("Vue exportee: zoom/pan actuel du workspace"));
        drawLine(painter, body, y, workspacePdfOptionsLine(options));

        const QPointF origin(kMarginPt, kMarginPt);
        painter.drawImage(workspacePdfImageRect(QSizeF(image.size())).translated(-origin), image);
        painter.setPen(QPen(QColor::fromRgbF(0.87f, 0.87f, 0.87f), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(0, kHeaderPt, kBoxWidthPt, kBoxHeightPt));
    }
    return bytes;
}

}  // namespace quarv
