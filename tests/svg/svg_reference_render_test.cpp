// Compares the outlines the SVG reader makes with what a reference renderer
// (rsvg-convert) draws from the same files.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "shapes/path_item.h"
#include "svg/svg_importer.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

// Pixels per millimetre of the reference raster: rendered at 254 dpi.
constexpr double kPxPerMm = 10;
// The outlines must agree within this.
constexpr double kToleranceMm = 0.1;
// Stroke width of the drawn outlines, in millimetres.
constexpr double kStrokeMm = 0.1;

struct SvgCase {
    const char* name;
    const char* body;
};

// Every case draws in a 120 x 80 mm page whose user unit is 1 mm (except
// where a nested transform scales it); strokes only.
const SvgCase kCases[] = {
    {"basic shapes",
     "<rect x='5' y='5' width='30' height='20'/>"
     "<rect x='40' y='5' width='30' height='20' rx='6' ry='3'/>"
     "<circle cx='90' cy='15' r='10'/>"
     "<ellipse cx='20' cy='50' rx='15' ry='8'/>"
     "<line x1='40' y1='40' x2='70' y2='60'/>"
     "<polyline points='75,40 85,60 95,40 105,60'/>"
     "<polygon points='10,65 30,78 5,75'/>"},
    {"nested transforms",
     "<g transform='translate(60 40)'><g transform='rotate(30)'>"
     "<rect x='-20' y='-10' width='40' height='20'/>"
     "<g transform='scale(0.5 1.5) skewX(20)'><circle r='8'/></g></g></g>"
     "<g transform='matrix(0.8 0.2 -0.2 0.8 10 10)'><rect width='20' height='10'/></g>"},
    {"arcs",
     "<path d='M10 40 A20 20 0 0 1 50 40'/>"
     "<path d='M60 40 A25 10 30 1 0 100 50'/>"
     "<path d='M10 70 a10 5 -20 0 0 20 0 a10 5 -20 1 1 20 0'/>"},
    {"relative and smooth commands",
     "<path d='m10 10 h20 v10 h-20 z m30 0 l10 10 10 -10 z'/>"
     "<path d='M10 40 c10 -10 20 10 30 0 s20 10 30 0'/>"
     "<path d='M10 60 q10 -15 20 0 t20 0 t20 0 Q90 40 110 60'/>"
     "<path d='M80 10 C90 0 110 20 100 30 S80 40 80 30 Z'/>"},
};

QString document(const char* body) {
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' width='120mm' height='80mm' "
               "viewBox='0 0 120 80'><g fill='none' stroke='black' stroke-width='%1'>%2</g></svg>")
        .arg(kStrokeMm)
        .arg(QString::fromUtf8(body));
}

std::optional<QImage> renderReference(const QString& svg, const QTemporaryDir& dir) {
    const QString in = dir.filePath("case.svg");
    const QString out = dir.filePath("case.png");
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    file.write(svg.toUtf8());
    file.close();
    QProcess rsvg;
    rsvg.start("rsvg-convert", {"-d", "254", "-p", "254", "-o", out, in});
    if (!rsvg.waitForFinished(60000) || rsvg.exitCode() != 0) {
        return std::nullopt;
    }
    QImage image(out);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool inkNear(const QImage& image, QPointF mm, double radiusMm) {
    const double cx = mm.x() * kPxPerMm;
    const double cy = mm.y() * kPxPerMm;
    const int r = static_cast<int>(std::ceil(radiusMm * kPxPerMm));
    for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y) {
        for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
                continue;
            }
            // Pixel centres, to the point within the radius.
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radiusMm * kPxPerMm &&
                qAlpha(image.pixel(x, y)) > 40) {
                return true;
            }
        }
    }
    return false;
}

TEST(SvgReferenceRender, OutlinesMatchTheReferenceRenderer) {
    if (QFileInfo(QStringLiteral("/usr/bin/rsvg-convert")).exists() == false) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    for (const SvgCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString svg = document(c.body);
        const std::optional<QImage> image = renderReference(svg, dir);
        ASSERT_TRUE(image) << "rsvg-convert failed";
        ASSERT_EQ(image->width(), 1200);
        std::vector<PolylineContour> ours;
        for (const ShapePtr& shape : SvgImporter().import(svg)) {
            ours.push_back({std::static_pointer_cast<PathItem>(shape)->worldPoints(), false});
        }
        ASSERT_FALSE(ours.empty());
        // Every point we read lies on the drawn stroke (its half width and
        // half a pixel of raster added to the tolerance)...
        const double reach = kToleranceMm + kStrokeMm / 2 + 0.5 / kPxPerMm;
        for (const PolylineContour& contour : ours) {
            for (const QPointF& p : contour.points) {
                ASSERT_TRUE(inkNear(*image, p, reach)) << p.x() << ", " << p.y();
            }
        }
        // ... and every clearly inked pixel lies near one of our outlines.
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                if (qAlpha(image->pixel(x, y)) < 128) {
                    continue;
                }
                const QPointF mm((x + 0.5) / kPxPerMm, (y + 0.5) / kPxPerMm);
                ASSERT_TRUE(pointNearContours(ours, mm, reach + 0.7 / 2))
                    << mm.x() << ", " << mm.y();
            }
        }
    }
}

}  // namespace
}  // namespace quarv
