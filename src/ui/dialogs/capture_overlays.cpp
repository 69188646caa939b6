/*
 * Draws the overlays of the capture preview and applies its display filter, as free functions that
 * keep no state between calls. Contours and calibration marks arrive in image pixels and pass
 * through fitImage, which gives the one scale and offset that place them on the canvas. The heat
 * map and the lens instead stretch the whole photo over the whole canvas, so they line up with the
 * picture only when the canvas has the photo's proportions. Each painting function restores the
 * painter before it returns, so the caller's pen, brush, font and clip survive.
 */
#include "ui/dialogs/capture_overlays.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quarv::capture_overlays {
namespace {

constexpr int kHeatmapColumns = 34;
const QColor kCyan(0x00, 0xE5, 0xFF);

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Linear blend, a at t = 0 and b at t = 1. The result is opaque, so a caller that wants
// transparency sets the alpha afterwards.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

// The smaller ratio wins so that the whole image stays visible, and the spare room is split
// evenly. A 4000 x 3000 image in an 800 x 800 canvas gets scale 0.2 and offset (0, 100). An empty
// image yields scale 0, which the callers test before drawing.
Fit fitImage(QSizeF image, QSizeF canvas) {
    if (!(image.width() > 0) || !(image.height() > 0)) {
        return {};
    }
    const double s = std::min(canvas.width() / image.width(), canvas.height() / image.height());
    return {s, QPointF((canvas.width() - image.width() * s) / 2,
                       (canvas.height() - image.height() * s) / 2)};
}

QImage filtered(const QImage& image, double brightness, double contrastPercent) {
    if (image.isNull() || (brightness == 0 && contrastPercent == 0)) {
        return image;
    }
    const double c = std::clamp(1 + contrastPercent / 100, 0.0, 3.0);
    // Contrast pivots on mid-grey: 128 stays 128 when brightness is 0. With contrast 50, c is 1.5
    // and o is -64, so 100 becomes 86, 200 becomes 236 and 0 is clamped from -64 to 0.
    const double o = (1 - c) * 128 + brightness;
    uchar table[256];
    for (int v = 0; v < 256; ++v) {
        table[v] = static_cast<uchar>(std::clamp(std::lround(c * v + o), 0L, 255L));
    }
    // ARGB32 lets each line be read as QRgb with colours not multiplied by alpha. scanLine
    // detaches shared pixels, so the caller's image is not altered.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(table[qRed(p)], table[qGreen(p)], table[qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

void paintContours(QPainter& painter, QSizeF canvas, QSizeF processedSize,
                   const std::vector<contour_tracing::Contour>& contours, bool closed) {
    const Fit fit = fitImage(processedSize, canvas);
    if (fit.scale <= 0 || contours.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF, 0xD5, 0x4F), 2));
    painter.setBrush(Qt::NoBrush);
    for (const auto& contour : contours) {
        // A closed outline needs three points and an open one two; shorter contours are skipped
        // without stopping the others.
        if (contour.size() < (closed ? 3u : 2u)) {
            continue;
        }
        QPainterPath path(fit.map(contour.front()));
        for (std::size_t i = 1; i < contour.size(); ++i) {
            path.lineTo(fit.map(contour[i]));
        }
        if (closed) {
            path.closeSubpath();
        }
        painter.drawPath(path);
    }
    painter.restore();
}

void paintCalibrationPoints(QPainter& painter, QSizeF canvas, QSizeF photoSize,
                            const std::vector<QPointF>& points, bool active) {
    const Fit fit = fitImage(photoSize, canvas);
    if (!active || fit.scale <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor shade = withAlpha(Qt::black, 0.55);
    // The joining segment appears only for exactly two points. The 4-wide dark stroke under the
    // 2-wide cyan one leaves a dark edge on both sides, readable on light photos.
    if (points.size() == 2) {
        const QLineF line(fit.map(points[0]), fit.map(points[1]));
        painter.setPen(QPen(shade, 4));
        painter.drawLine(line);
        painter.setPen(QPen(kCyan, 2));
        painter.drawLine(line);
    }
    for (const QPointF& point : points) {
        const QPointF at = fit.map(point);
        // The ring's pen covers radii 5 to 9, so it frames the cyan disc of radius 5 drawn next.
        painter.setPen(QPen(shade, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCyan);
        painter.drawEllipse(at, 5, 5);
    }
    painter.restore();
}

QColor heatColor(double t) {
    const QColor blue(0x1E, 0x88, 0xE5), green(0x00, 0xC8, 0x53), red(0xFF, 0x3D, 0x00);
    // The two halves meet at green for t = 0.5. For t = 0.25 the colour is halfway from blue to
    // green, about (15, 168, 156).
    QColor color = t < 0.5 ? mix(blue, green, 2 * t) : mix(green, red, 2 * (t - 0.5));
    color.setAlpha(87);
    return color;
}

// Chosen to keep the cells nearly square: a 680 x 400 canvas gives 400 * 34 / 680 = 20 rows. The
// canvas width must be above 0, which paintScaleHeatmap checks first.
int heatmapRows(QSizeF canvas) {
    return std::max(
        1, static_cast<int>(std::lround(canvas.height() * kHeatmapColumns / canvas.width())));
}

void paintScaleHeatmap(QPainter& painter, QSizeF canvas, QSizeF photoSize,
                       const std::function<double(QPointF)>& mmPerPixel) {
    if (!mmPerPixel || !(photoSize.width() > 0) || !(photoSize.height() > 0) ||
        !(canvas.width() > 0) || !(canvas.height() > 0)) {
        return;
    }
    const int rows = heatmapRows(canvas);
    std::vector<double> values;
    values.reserve(std::size_t(rows) * kHeatmapColumns);
    // All values are sampled before anything is drawn, because a cell's colour depends on the
    // lowest and highest of the whole grid.
    double low = INFINITY, high = -INFINITY;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < kHeatmapColumns; ++j) {
            // Samples at the centre of the cell, in photo pixels: on a photo 3400 wide, column 0
            // is read at x = 50.
            const double v = mmPerPixel(QPointF((j + 0.5) / kHeatmapColumns * photoSize.width(),
                                                (i + 0.5) / rows * photoSize.height()));
            values.push_back(v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    const double cellW = canvas.width() / kHeatmapColumns, cellH = canvas.height() / rows;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < kHeatmapColumns; ++j) {
            const double v = values[std::size_t(i) * kHeatmapColumns + j];
            // A practically uniform scale would divide by almost zero, so it is shown as plain
            // green.
            const double t =
                high - low > 1e-7 ? std::clamp((v - low) / (high - low), 0.0, 1.0) : 0.5;
            // The extra 0.8 makes neighbours overlap and hides seams where cell edges fall between
            // pixels.
            painter.fillRect(QRectF(j * cellW, i * cellH, cellW + 0.8, cellH + 0.8), heatColor(t));
        }
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const QString legend = QStringLiteral("%1 - %2 mm/px")
                               .arg(QString::number(low, 'f', 4), QString::number(high, 'f', 4));
    const QSizeF text = painter.fontMetrics().size(Qt::TextSingleLine, legend);
    const QRectF box(10, canvas.height() - 10 - (text.height() + 10), text.width() + 16,
                     text.height() + 10);
    painter.setBrush(withAlpha(Qt::black, 0.58));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.topLeft() + QPointF(8, 5), text), legend);
    painter.restore();
}

void paintMagnifier(QPainter& painter, QSizeF canvas, const QImage& photo, QPointF hover) {
    constexpr double kRadius = 66;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(QPointF(0, 0), canvas));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.4));
    painter.drawEllipse(hover + QPointF(0, 4), kRadius + 2, kRadius + 2);
    QPainterPath lens;
    lens.addEllipse(hover, kRadius, kRadius);
    painter.save();
    // Intersecting keeps the canvas clip in force; replacing it would let the lens spill outside
    // the preview near an edge.
    painter.setClipPath(lens, Qt::IntersectClip);
    painter.fillPath(lens, Qt::black);
    // Four times the preview size, so the hovered point sits at the centre.
    painter.drawImage(
        QRectF(-3 * hover.x(), -3 * hover.y(), 4 * canvas.width(), 4 * canvas.height()), photo);
    // The image drawn above maps a canvas position p to 4p - 3 * hover: with hover.x at 100, 100
    // stays at 100 and 110 lands at 140.
    const QLineF vertical(hover.x(), hover.y() - kRadius, hover.x(), hover.y() + kRadius);
    const QLineF horizontal(hover.x() - kRadius, hover.y(), hover.x() + kRadius, hover.y());
    painter.setPen(QPen(withAlpha(Qt::black, 0.65), 3));
    painter.drawLine(vertical);
    painter.drawLine(horizontal);
    painter.setPen(QPen(kCyan, 1.4));
    painter.drawLine(vertical);
    painter.drawLine(horizontal);
    // Drops the lens clip but keeps the canvas clip, so the rim is drawn at its full width.
    painter.restore();
    painter.setPen(QPen(kCyan, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(hover, kRadius, kRadius);
    painter.restore();
}

}  // namespace quarv::capture_overlays
