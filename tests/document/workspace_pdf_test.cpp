#include "document/workspace_pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace quarv {
namespace {

// A capture of a 400 × 300 canvas at `ratio`: blue background, the work area
// (pan (20, 15), 0.4 px/mm, 420 × 650 mm: 168 × 260 logical pixels) in red.
QImage canvasCapture(double ratio, QPointF pan = QPointF(20, 15)) {
    QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(QRectF(pan * ratio, QSizeF(168, 260) * ratio), Qt::red);
    return image;
}

QImage decodePng(const QByteArray& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString wrongText(const std::function<void()>& run) {
    try {
        run();
    } catch (const WorkspacePdfError& error) {
        return error.text();
    }
    return QString();
}

// Runs a Debian tool; its exit status and output.
std::pair<int, QByteArray> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return {-1, "did not finish: " + program.toUtf8()};
    }
    return {process.exitCode(), process.readAll()};
}

TEST(WorkspacePdfTest, CaptureRatioIsTheDisplaysWithinOneToThree) {
    EXPECT_EQ(pdfCapturePixelRatio(4), 3);
    EXPECT_EQ(pdfCapturePixelRatio(0.8), 1);
    EXPECT_EQ(pdfCapturePixelRatio(2), 2);
}

TEST(WorkspacePdfTest, CropIsTheWorkAreaInCapturePixels) {
    // A display ratio of 4 is captured at 3: 168 × 260 logical pixels give
    // 504 × 780, placed 457.4 pt wide in the 547.28 × 707.89 pt box.
    const double ratio = pdfCapturePixelRatio(4);
    const QImage crop = decodePng(
        cropWorkspacePng(canvasCapture(ratio), ratio, QPointF(20, 15), 0.4, QSizeF(420, 650)));
    ASSERT_EQ(crop.size(), QSize(504, 780));
    for (const QPoint p : {QPoint(0, 0), QPoint(503, 779), QPoint(250, 400)}) {
        EXPECT_EQ(crop.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    }
    const QRectF placed = workspacePdfImageRect(QSizeF(crop.size()));
    EXPECT_NEAR(placed.width(), 457.4, 0.01);
    EXPECT_NEAR(placed.height(), 707.89, 1e-9);
    EXPECT_NEAR(placed.left(), 24 + (547.28 - placed.width()) / 2, 1e-9);
    EXPECT_NEAR(placed.top(), 24 + 86, 1e-9);
}

TEST(WorkspacePdfTest, WorkAreaPartlyOffScreenIsCutToItsVisiblePart) {
    const QImage crop = decodePng(cropWorkspacePng(canvasCapture(1, QPointF(-100, 200)), 1,
                                                   QPointF(-100, 200), 0.4, QSizeF(420, 650)));
    EXPECT_EQ(crop.size(), QSize(68, 100));
}

TEST(WorkspacePdfTest, WorkAreaOffScreenIsRefused) {
    const QString notVisible = QStringLiteral(
        "Workspace non visible sur la vue actuelle. Ajustez zoom/pan puis recommencez.");
    for (const QPointF pan : {QPointF(500, 0), QPointF(0, -260), QPointF(399.5, 0)}) {
        EXPECT_EQ(
            wrongText([&] { cropWorkspacePng(canvasCapture(1), 1, pan, 0.4, QSizeF(420, 650)); }),
            notVisible)
            << pan.x() << "," << pan.y();
    }
}

TEST(WorkspacePdfTest, OptionsLineSaysOuiOrNon) {
    EXPECT_EQ(workspacePdfOptionsLine({true, false, true}),
              "Options: GCode=oui, Profondeur=non, Noms=oui");
    EXPECT_EQ(workspacePdfOptionsLine({false, true, false}),
              "Options: GCode=non, Profondeur=oui, Noms=non");
}

TEST(WorkspacePdfTest, DocumentIsValidA4WithTitleOptionsAndTheImage) {
    QTemporaryDir dir;
    const QByteArray png =
        cropWorkspacePng(canvasCapture(3), 3, QPointF(20, 15), 0.4, QSizeF(420, 650));
    const QString pdfPath = dir.filePath(QStringLiteral("workspace.pdf"));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildWorkspacePdfBytes(png, {true, false, true}));
    file.close();

    const auto [checkStatus, checkOutput] = run(QStringLiteral("qpdf"), {"--check", pdfPath});
    EXPECT_EQ(checkStatus, 0) << checkOutput.toStdString();

    const auto [textStatus, text] = run(QStringLiteral("pdftotext"), {pdfPath, "-"});
    ASSERT_EQ(textStatus, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("QUARV - Workspace"));
    EXPECT_TRUE(text.contains("Vue exportee: zoom/pan actuel du workspace"));
    EXPECT_TRUE(text.contains("Options: GCode=oui, Profondeur=non, Noms=oui"));

    // The first page at 72 dpi: one pixel per point.
    const QString raster = dir.filePath(QStringLiteral("page"));
    const auto [rasterStatus, rasterOutput] =
        run(QStringLiteral("pdftoppm"),
            {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdfPath, raster});
    ASSERT_EQ(rasterStatus, 0) << rasterOutput.toStdString();
    const QImage page =
        QImage(raster + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(page.size(), QSize(595, 842));
    const QRectF placed = workspacePdfImageRect(QSizeF(504, 780));
    // Colours within the rasteriser's rounding.
    auto at = [&](QPointF p) {
        const QRgb c = page.pixel(p.toPoint());
        auto level = [](int v) { return v < 8 ? 0 : v > 247 ? 255 : v; };
        return QColor(level(qRed(c)), level(qGreen(c)), level(qBlue(c)));
    };
    for (const QPointF p : {placed.center(), placed.topLeft() + QPointF(4, 4),
                            placed.bottomRight() - QPointF(4, 4)}) {
        EXPECT_EQ(at(p), QColor(Qt::red)) << p.x() << "," << p.y();
    }
    // Beside the image inside the box, and in the margin: white page.
    EXPECT_EQ(at(QPointF(placed.left() - 20, placed.center().y())), QColor(Qt::white));
    EXPECT_EQ(at(QPointF(10, 10)), QColor(Qt::white));
}

}  // namespace
}  // namespace quarv
