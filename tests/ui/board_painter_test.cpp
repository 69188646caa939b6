// The label boxes the board draws and hit-tests, and what a painter measures
// ahead of painting.

#include "ui/board_painter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "bench_boards.h"
#include "frame_compare.h"
#include "shapes/rect_item.h"
#include "ui/board_scene_cache.h"
#include "ui/toolpath_render_geometry.h"

namespace quarv {
namespace {

// Label sizes are measured once per text and size; a new application font
// measures them again.
TEST(BoardPainterLabels, LabelBoxFollowsTheApplicationFont) {
    const RectItem shape(QStringLiteral("rect_7"), QPointF(40, 30), 30, 20, 0);
    const QRectF before = BoardPainter::nameLabelRect(shape, 2);
    ASSERT_GT(before.width(), 0);
    EXPECT_EQ(BoardPainter::nameLabelRect(shape, 2), before);

    const QFont original = QGuiApplication::font();
    QFont spaced = original;
    spaced.setLetterSpacing(QFont::PercentageSpacing, 200);
    QGuiApplication::setFont(spaced);
    const QRectF widened = BoardPainter::nameLabelRect(shape, 2);
    QGuiApplication::setFont(original);

    EXPECT_GT(widened.width(), before.width() + 1);
    EXPECT_EQ(BoardPainter::nameLabelRect(shape, 2), before);
}

// A frame of one rectangle and its name at `ppm` and `pan`.
QImage frameOf(const QString& name, double ppm, QPointF pan, bool showNames) {
    BoardPaintInput in;
    in.workAreaMm = QSizeF(200, 120);
    in.ppm = ppm;
    in.pan = pan;
    in.showShapeNames = showNames;
    in.shapes.push_back(std::make_shared<RectItem>(name, QPointF(60, 50), 30, 20, 0));
    QImage image(QSize(640, 400), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    BoardPainter(in).paint(p, QSizeF(image.size()));
    return image;
}

// Label texts are drawn from glyphs kept per text and size: a frame drawn
// from them is the frame that laid them out, and a new application font
// lays them out again.
TEST(BoardPainterLabels, KeptLabelGlyphsFollowTheApplicationFont) {
    for (const QString& name :
         {QStringLiteral("Tasche \u00dcbergr\u00f6\u00dfe 12"), QStringLiteral("tab\tbed")}) {
        SCOPED_TRACE(name.toStdString());
        const QImage first = frameOf(name, 6.3, QPointF(-100.7, -60.3), true);
        EXPECT_TRUE(frameOf(name, 6.3, QPointF(-100.7, -60.3), true) == first);
        EXPECT_FALSE(frameOf(name, 6.3, QPointF(-100.7, -60.3), false) == first);

        const QFont original = QGuiApplication::font();
        QFont spaced = original;
        spaced.setLetterSpacing(QFont::PercentageSpacing, 200);
        QGuiApplication::setFont(spaced);
        const QImage widened = frameOf(name, 6.3, QPointF(-100.7, -60.3), true);
        QGuiApplication::setFont(original);

        EXPECT_FALSE(widened == first);
        EXPECT_TRUE(frameOf(name, 6.3, QPointF(-100.7, -60.3), true) == first);
    }
}

// The painters of a scene painted in parts draw the label texts found when
// the scene was prepared: those of the application font at that time.
TEST(BoardPainterLabels, LabelsPaintedInPartsFollowTheApplicationFont) {
    BoardPaintInput board = bench::boardOfShapes(120);
    board.showShapeDepths = true;
    const QSize canvas(960, 600);
    auto frame = [&](bool inParts) {
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        if (inParts) {
            BoardSceneCache().paint(p, board, canvas, 1, BoardSceneCache::Quality::exact);
        } else {
            BoardPainter(board).paint(p, QSizeF(canvas));
        }
        return image;
    };
    const QImage first = frame(true);
    EXPECT_TRUE(testing::nearlySameFrame(first, frame(false)));

    const QFont original = QGuiApplication::font();
    QFont spaced = original;
    spaced.setLetterSpacing(QFont::PercentageSpacing, 200);
    QGuiApplication::setFont(spaced);
    const QImage widened = frame(true);
    const QImage widenedWhole = frame(false);
    QGuiApplication::setFont(original);

    EXPECT_FALSE(widened == first);
    EXPECT_TRUE(testing::nearlySameFrame(widened, widenedWhole));
    EXPECT_TRUE(testing::nearlySameFrame(frame(true), first));
}

// What a painter measured when it prepared its scene is what the board
// measures of each shape and contour by itself: the look over the scene
// takes it from there.
TEST(BoardPainterPrepared, MeasuresAreTheShapesBoundsAndLabelBoxes) {
    BoardPaintInput board = bench::boardOfShapes(40);
    board.showShapeDepths = true;
    BoardPainter painter = BoardPainter::borrowing(board);
    EXPECT_FALSE(painter.preparedMeasure(0));
    EXPECT_EQ(painter.preparedToolpath(0), nullptr);
    painter.prepareScene(QSizeF(960, 600), [](int n, const std::function<void(int)>& job) {
        for (int i = 0; i < n; ++i) {
            job(i);
        }
    });
    for (std::size_t i = 0; i < board.shapes.size(); ++i) {
        const ShapeItem& shape = *board.shapes[i];
        const auto measure = painter.preparedMeasure(i);
        ASSERT_TRUE(measure);
        EXPECT_EQ(measure->bounds, shape.worldBounds());
        EXPECT_EQ(measure->nameLabel, BoardPainter::nameLabelRect(shape, board.ppm));
        EXPECT_EQ(measure->depthLabel, BoardPainter::depthLabelRect(shape, board.ppm));
    }
    EXPECT_FALSE(painter.preparedMeasure(board.shapes.size()));
    ASSERT_FALSE(board.toolpaths.empty());
    for (std::size_t i = 0; i < board.toolpaths.size(); ++i) {
        EXPECT_EQ(painter.preparedToolpath(i),
                  ToolpathRenderGeometry::of(board.toolpaths[i]).get());
    }
}

// The faded plateau is painted by each part of a scene painted in parts
// only over the part's own rows; the parts join into the frame painted in
// one piece, at whole and fractional pixels and at two device pixels per
// canvas pixel.
TEST(BoardPainterPlateaus, FadedPlateauPaintedInPartsIsThePaintersFrame) {
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(8);
    BoardPaintInput board = bench::boardOfSmallPaths(900, true);
    const QSize canvas(887, 748);
    for (const auto& [pan, ratio] :
         {std::pair{QPointF(0, 0), 1.0}, std::pair{QPointF(3.3, 7.7), 1.0},
          std::pair{QPointF(-40.5, 20.25), 2.0}}) {
        SCOPED_TRACE(ratio);
        board.pan += pan;
        QImage whole(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
        whole.setDevicePixelRatio(ratio);
        {
            QPainter p(&whole);
            BoardPainter(board).paint(p, QSizeF(canvas));
        }
        QImage parts(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
        parts.setDevicePixelRatio(ratio);
        {
            QPainter p(&parts);
            BoardSceneCache().paint(p, board, canvas, ratio, BoardSceneCache::Quality::exact);
        }
        EXPECT_TRUE(testing::nearlySameFrame(parts, whole));
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

}  // namespace
}  // namespace quarv
