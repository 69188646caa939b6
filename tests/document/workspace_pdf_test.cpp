/*
 * Checks the workspace PDF in steps: choosing the visible area and its print size, placing the
 * picture on the page, wording the options line, and building the document. The arithmetic is
 * compared with worked numbers, while finished documents are written to a temporary folder and
 * examined by command-line PDF tools or the image-extraction helper. The rectangle from
 * workspacePdfImageRect also tells the raster test where to look for colours.
 */
#include "document/workspace_pdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "file_bytes.h"
#include "pdf_images.h"

namespace quarv {
namespace {

// A picture of the work area: red, with a square of one-pixel black and
// white checks that a lossy encoding would blur.
QImage picture(QSize sizePx) {
    // Both sides must exceed 163 pixels, or the checks would fall outside the image.
    QImage image(sizePx, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 100; y < 164; ++y) {
        for (int x = 100; x < 164; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// An empty result means that nothing was thrown, so comparing it with a message also fails when
// the refusal is missing. Other exception types pass through to the test framework.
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
    // Merging must be set before the start; it puts a tool's error messages into the output that
    // failed expectations print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This is also false when the program cannot be started, so a tool that is not installed gives
    // status -1.
    if (!process.waitForFinished(60000)) {
        return {-1, "did not finish: " + program.toUtf8()};
    }
    return {process.exitCode(), process.readAll()};
}

TEST(WorkspacePdfTest, PictureIsTheVisibleWorkAreaAtPrintResolution) {
    // The pan is the canvas position of the work area's top left corner and ppm is pixels per
    // millimetre; areaPx is the part left after clipping to the canvas.
    struct Case {
        const char* name;
        QSizeF canvasPx;
        QPointF pan;
        double ppm;
        QRectF areaPx;
        QSize sizePx;
    };
    const QSizeF workAreaMm(420, 650);
    // In the second case the area is 168 x 260 pixels from (-100, 200), so a 400 x 300 canvas
    // leaves 68 x 100. Print sizes drop the fraction: 2949.5 * 68 / 100 is 2005.7, giving 2005.
    const std::vector<Case> cases = {
        // Fills the box's height: 707.89 pt at 300 dpi is 2949.5 pixels.
        {"whole work area", {1200, 900}, {30, 20}, 1.2, {30, 20, 504, 780}, {1905, 2949}},
        {"partly off the canvas", {400, 300}, {-100, 200}, 0.4, {0, 200, 68, 100}, {2005, 2949}},
        // Fills the box's width: 547.28 pt at 300 dpi is 2280.3 pixels.
        {"wider than the box", {2000, 600}, {0, 0}, 4, {0, 0, 1680, 600}, {2280, 814}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkspacePrint print = workspacePrint(c.canvasPx, c.pan, c.ppm, workAreaMm);
        EXPECT_EQ(print.areaPx, c.areaPx);
        EXPECT_EQ(print.sizePx, c.sizePx);
        // The size is cut to whole pixels, so scale and size may disagree by up to one pixel.
        EXPECT_NEAR(print.scale * c.areaPx.width(), c.sizePx.width(), 1);
        EXPECT_NEAR(print.scale * c.areaPx.height(), c.sizePx.height(), 1);
        const QRectF placed = workspacePdfImageRect(QSizeF(print.sizePx));
        // Dividing points by 72 gives inches, so this is the resolution on paper.
        EXPECT_NEAR(print.sizePx.width() / (placed.width() / 72), 300, 0.5);
        EXPECT_NEAR(print.sizePx.height() / (placed.height() / 72), 300, 0.5);
    }
}

TEST(WorkspacePdfTest, PictureIsPlacedToFitTheBoxCentred) {
    // The work area of 504 x 780 pixels is placed 457.4 pt wide in the
    // 547.28 x 707.89 pt box.
    const QRectF placed = workspacePdfImageRect(QSizeF(504, 780));
    EXPECT_NEAR(placed.width(), 457.4, 0.01);
    EXPECT_NEAR(placed.height(), 707.89, 1e-9);
    // The height fills the box, so only the width leaves a gap to share: (547.28 - 457.41) / 2 is
    // about 44.94, which puts the left edge near 68.94.
    EXPECT_NEAR(placed.left(), 24 + (547.28 - placed.width()) / 2, 1e-9);
    EXPECT_NEAR(placed.top(), 24 + 86, 1e-9);
}

TEST(WorkspacePdfTest, WorkAreaOffScreenIsRefused) {
    const QString notVisible = QStringLiteral(
        "Workspace non visible sur la vue actuelle. Ajustez zoom/pan puis recommencez.");
    // At 0.4 the area is 168 x 260 pixels. The pans put it right of the canvas, ending exactly at
    // the top edge, and with only half a pixel showing.
    for (const QPointF pan : {QPointF(500, 0), QPointF(0, -260), QPointF(399.5, 0)}) {
        EXPECT_EQ(wrongText([&] { workspacePrint(QSizeF(400, 300), pan, 0.4, QSizeF(420, 650)); }),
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
    const QImage image = picture(QSize(504, 780));
    const QString pdfPath = dir.filePath(QStringLiteral("workspace.pdf"));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(buildWorkspacePdfBytes(image, {true, false, true}));
    // Closing flushes the buffered bytes before other processes open the file.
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
    // With -singlefile the tool adds only .png to the given name, without a page number.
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
    // These points miss the checks, which lie about 91 to 149 pt from the image's left edge.
    for (const QPointF p : {placed.center(), placed.topLeft() + QPointF(4, 4),
                            placed.bottomRight() - QPointF(4, 4)}) {
        EXPECT_EQ(at(p), QColor(Qt::red)) << p.x() << "," << p.y();
    }
    // Beside the image inside the box, and in the margin: white page.
    EXPECT_EQ(at(QPointF(placed.left() - 20, placed.center().y())), QColor(Qt::white));
    EXPECT_EQ(at(QPointF(10, 10)), QColor(Qt::white));
}

TEST(WorkspacePdfTest, PictureIsEmbeddedWithoutLoss) {
    QTemporaryDir dir;
    const QImage image = picture(QSize(504, 780));
    const QString pdfPath = dir.filePath(QStringLiteral("workspace.pdf"));
    ASSERT_TRUE(testing::writeFileBytes(pdfPath, buildWorkspacePdfBytes(image, {})));
    const testing::EmbeddedPdfImage embedded = testing::firstEmbeddedPdfImage(pdfPath);
    EXPECT_EQ(embedded.encoding, "image");  // a Flate stream, not "jpeg"
    ASSERT_EQ(embedded.pixels.size(), image.size());
    // QImage treats different formats as unequal, hence the conversion to the format of the source
    // picture.
    EXPECT_TRUE(embedded.pixels.convertToFormat(QImage::Format_RGB32) == image);
}

}  // namespace
}  // namespace quarv
