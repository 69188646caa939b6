// The kept scene of the board: a frame at rest is pixel for pixel the frame
// painted from nothing, the overlay is painted every frame, and a moved view
// or a changed document is painted anew.

#include "ui/board_scene_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "bench_boards.h"
#include "frame_compare.h"
#include "shapes/circle_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "ui/kept_coverage.h"
#include "ui/theme.h"
#include "ui/toolpath_render_geometry.h"
#include "utils/math.h"

namespace quarv {
namespace {

const QSize kCanvas(640, 400);

QImage paintedFromNothing(const BoardPaintInput& board) {
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    BoardPainter(board).paint(p, QSizeF(kCanvas));
    return image;
}

QImage paintedThrough(BoardSceneCache& cache, const BoardPaintInput& board,
                      BoardSceneCache::Quality quality = BoardSceneCache::Quality::exact,
                      bool* exact = nullptr) {
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const bool painted = cache.paint(p, board, kCanvas, 1, quality);
    if (exact) {
        *exact = painted;
    }
    return image;
}

// The frame of `board` through `cache` on a canvas of that size and pixel
// ratio, as exact as the scene is kept.
QImage paintedThrough(BoardSceneCache& cache, const BoardPaintInput& board, QSize canvas,
                      qreal ratio) {
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    cache.paint(p, board, canvas, ratio, BoardSceneCache::Quality::exact);
    return image;
}

// The frame of `board` on a canvas of that size and pixel ratio, painted in
// one piece by the painter or anew through a scene cache (in parts).
QImage paintedWhole(const BoardPaintInput& board, QSize canvas, qreal ratio = 1) {
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    BoardPainter(board).paint(p, QSizeF(canvas));
    return image;
}

QImage paintedInParts(const BoardPaintInput& board, QSize canvas, qreal ratio = 1) {
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter p(&image);
    BoardSceneCache().paint(p, board, canvas, ratio, BoardSceneCache::Quality::exact);
    return image;
}

using testing::anyPixelNear;
using testing::nearlySameFrame;
using testing::nearRgb;

class BoardSceneCacheTest : public ::testing::Test {
  protected:
    BoardPaintInput board = bench::boardOfShapes(60);
    BoardSceneCache cache;
};

TEST_F(BoardSceneCacheTest, FramesAtRestAreThoseOfThePainter) {
    const QImage expected = paintedFromNothing(board);
    EXPECT_EQ(paintedThrough(cache, board), expected);
    EXPECT_EQ(paintedThrough(cache, board), expected) << "the kept scene";
}

// The frame at rest as the painter drew it before the scene was kept (names
// off: the labels' font is the system's), at the usual zoom and at a far and
// a near one with a pan off the pixel grid. A new picture is written beside
// a stored one when they differ.
TEST_F(BoardSceneCacheTest, FrameAtRestKeepsItsPixels) {
    struct View {
        const char* picture;
        double ppm;
        QPointF pan;
    };
    const View views[] = {
        {"board_at_rest.png", 1.8, QPointF(20, 20)},
        {"board_at_rest_far.png", 0.45, QPointF(300.5, 120.25)},
        {"board_at_rest_near.png", 6.3, QPointF(-900.7, -410.3)},
    };
    board.showShapeNames = false;
    for (const View& view : views) {
        SCOPED_TRACE(view.picture);
        board.ppm = view.ppm;
        board.pan = view.pan;
        const QImage frame = paintedThrough(cache, board).convertToFormat(QImage::Format_ARGB32);
        const QString stored = QStringLiteral(QUARV_TEST_DATA_DIR "/golden/") + view.picture;
        const QImage expected = QImage(stored).convertToFormat(QImage::Format_ARGB32);
        if (frame != expected) {
            frame.save(stored + QStringLiteral(".out.png"));
        }
        EXPECT_EQ(frame, expected);
    }
}

// The scene is painted in as many parts as the shared pool has threads: the
// part tests give it eight, whatever the machine.
class BoardSceneCacheParts : public ::testing::Test {
  protected:
    void SetUp() override { QThreadPool::globalInstance()->setMaxThreadCount(8); }
    void TearDown() override { QThreadPool::globalInstance()->setMaxThreadCount(threads_); }

  private:
    const int threads_ = QThreadPool::globalInstance()->maxThreadCount();
};

// A scene painted anew is painted in parts on several threads; the parts
// join into the frame painted in one piece, labels and selection included,
// at zooms and pans that put strokes across the parts' edges, but for
// anti-aliased pixels off by two levels at most.
TEST_F(BoardSceneCacheParts, ScenePaintedInPartsIsThePaintersFrame) {
    struct View {
        double ppm;
        QPointF pan;
        qreal ratio;
    };
    const View views[] = {
        {1.8, QPointF(20, 20), 1},
        {0.7, QPointF(20.37, 20.81), 1},
        {3.3, QPointF(-130.6, 44.2), 1},
        {7.77, QPointF(-905.13, -333.9), 1},
        {2.2, QPointF(-10.5, -200.3), 2},
        // One-pixel lines come out a hair over a pixel wide at this zoom.
        {6.3, QPointF(300.3, 75.2), 1},
    };
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::boardOfShapes(200);
    board.showShapeDepths = true;
    board.zLiftMarkers = {{QPointF(58, 20)}, {QPointF(400, 104)}};
    for (const View& view : views) {
        SCOPED_TRACE(view.ppm);
        board.ppm = view.ppm;
        board.pan = view.pan;
        EXPECT_TRUE(nearlySameFrame(paintedInParts(board, canvas, view.ratio),
                                    paintedWhole(board, canvas, view.ratio)));
    }
}

// A part of the canvas painted anew at a fractional scale, as for a print,
// is the same part of the scene painted in one piece at that scale, without
// the overlay.
TEST_F(BoardSceneCacheParts, AreaPaintedInPartsIsThePaintersScene) {
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::boardOfShapes(200);
    board.showShapeDepths = true;
    board.ppm = 1.3;
    board.pan = QPointF(25.4, 12.7);
    board.overlay.selectionBoxMm = QRectF(10, 10, 60, 40);
    const QPointF origin(25.4, 12.7);
    const double scale = 3.781;
    const QSize imagePx(1905, 2117);  // 504 x 560 canvas pixels

    QImage whole(imagePx, QImage::Format_RGB32);
    whole.setDevicePixelRatio(scale);
    {
        QPainter p(&whole);
        p.translate(-origin);
        BoardPainter(board).paintScene(p, QSizeF(canvas));
    }
    const QImage area = BoardSceneCache::paintArea(board, QSizeF(canvas), origin, scale, imagePx);
    ASSERT_EQ(area.size(), imagePx);
    EXPECT_EQ(area, whole);
}

// A thin tool's direction arrow reaches further from its path than the tool:
// a path just above a part's edge still has its arrow drawn across it.
TEST_F(BoardSceneCacheParts, DirectionArrowCrossesThePartsEdge) {
    const QSize canvas(960, 600);
    BoardPaintInput board;
    board.workAreaMm = QSizeF(90, 60);
    board.ppm = 10;
    board.pan = QPointF(0, 0);
    board.showToolpaths = true;
    ToolpathPreviewContour path;
    path.shapeId = QStringLiteral("line");
    path.contour.points = {QPointF(10, 14), QPointF(60, 14)};
    path.toolDiameterMm = 0.1;
    board.toolpaths.push_back(std::make_shared<const ToolpathPreviewContour>(path));
    EXPECT_EQ(paintedInParts(board, canvas), paintedWhole(board, canvas));
}

// A scene painted again at the view before, or at that view moved by whole
// pixels, lays each toolpath contour down from pictures kept of its layers:
// the painter's frame but for anti-aliased pixels off by two levels at most,
// with every shape, label and toolpath still showing.
TEST_F(BoardSceneCacheParts, SceneAgainAtTheSameViewLaysKeptPicturesDown) {
    struct View {
        double ppm;
        QPointF pan;
        qreal ratio;
    };
    const View views[] = {
        {1.8, QPointF(20, 20), 1},
        {0.7, QPointF(20.37, 20.81), 1},
        {6.3, QPointF(-130.6, 44.2), 1},
        {2.2, QPointF(-10.5, -200.3), 2},
    };
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::boardOfShapes(200);
    board.showShapeDepths = true;
    for (const View& view : views) {
        SCOPED_TRACE(view.ppm);
        board.ppm = view.ppm;
        board.pan = view.pan;
        paintedInParts(board, canvas, view.ratio);
        EXPECT_TRUE(nearlySameFrame(paintedInParts(board, canvas, view.ratio),
                                    paintedWhole(board, canvas, view.ratio)));
        board.pan += QPointF(37, -14);
        EXPECT_TRUE(nearlySameFrame(paintedInParts(board, canvas, view.ratio),
                                    paintedWhole(board, canvas, view.ratio)));
        const QRectF visible(
            screenToWorld(QPointF(0, 0), board.pan, board.ppm),
            screenToWorld(QPointF(canvas.width(), canvas.height()), board.pan, board.ppm));
        int kept = 0;
        for (const auto& contour : board.toolpaths) {
            const auto geometry = ToolpathRenderGeometry::of(contour);
            kept += geometry->bounds.intersects(visible) && geometry->pictures ? 1 : 0;
        }
        EXPECT_GT(kept, 20) << "contours laid down from pictures";
    }

    // Every shape's outline, name and toolpath shows on the frame.
    board.ppm = 1.8;
    board.pan = QPointF(20, 20);
    paintedInParts(board, canvas);
    const QImage frame = paintedInParts(board, canvas);
    auto onCanvas = [&](QPointF world) { return world * board.ppm + board.pan; };
    const QRectF canvasRect(QPointF(8, 8), QSizeF(canvas) - QSizeF(16, 16));
    int checked = 0;
    for (const ShapePtr& shape : board.shapes) {
        const QRectF label = BoardPainter::nameLabelRect(*shape, board.ppm);
        if (!canvasRect.contains(onCanvas(label.topLeft())) ||
            !canvasRect.contains(onCanvas(shape->worldBounds().bottomRight()))) {
            continue;
        }
        ++checked;
        const bool selected = shape == board.shapes[3] || shape == board.shapes[4];
        const QRgb stroke = selected ? theme::kAccent : 0xFF222222;
        // The right end of the outline's widest row, clear of the label.
        const QRectF bounds = shape->worldBounds();
        EXPECT_TRUE(anyPixelNear(frame, onCanvas(QPointF(bounds.right(), bounds.center().y())), 2,
                                 [&](QRgb p) { return nearRgb(p, stroke, 64); }))
            << shape->id().toStdString() << " outline";
        EXPECT_TRUE(anyPixelNear(frame, onCanvas(label.center()), 4,
                                 [](QRgb p) { return nearRgb(p, 0xFF0F172A, 48); }))
            << shape->id().toStdString() << " name";
    }
    EXPECT_GT(checked, 100);
    for (const auto& contour : board.toolpaths) {
        const QPointF point = onCanvas(contour->contour.points.front());
        if (canvasRect.contains(point)) {
            EXPECT_TRUE(
                anyPixelNear(frame, point, 1, [](QRgb p) { return qBlue(p) - qRed(p) > 100; }))
                << contour->shapeId.toStdString() << " toolpath";
        }
    }
}

// Rectangles, circles and the grid's lines are painted the first time a
// frame shows them at a place on the pixel grid, and laid down from the
// coverage they keep from the second time on: the frames are the same to
// the pixel, at zooms, off the pixel grid, with turned shapes and at a
// ratio of two, and the scene painted in parts gives them too.
TEST_F(BoardSceneCacheParts, ShapesAndGridSeenAgainAreLaidDownAsPainted) {
    BoardPaintInput board = bench::boardOfShapes(200);
    board.showShapeNames = false;
    for (std::size_t i = 0; i < board.shapes.size(); i += 3) {
        board.shapes[i]->rotationDeg = 7.5 * static_cast<double>(i);
    }
    struct View {
        double ppm;
        QPointF pan;
        qreal ratio;
    };
    const View views[] = {
        {1.8, QPointF(20.13, 19.71), 1},
        {4.4, QPointF(-310.37, 12.9), 1},
        {2.2, QPointF(-10.55, -200.3), 2},
    };
    const QSize canvas(960, 600);
    for (const View& view : views) {
        SCOPED_TRACE(view.ppm);
        board.ppm = view.ppm;
        board.pan = view.pan;
        const std::size_t kept = KeptCoverage::keptBytes();
        const QImage first = paintedWhole(board, canvas, view.ratio);
        EXPECT_EQ(paintedWhole(board, canvas, view.ratio), first);
        EXPECT_GT(KeptCoverage::keptBytes(), kept + 100'000) << "coverages kept";
        EXPECT_EQ(paintedWhole(board, canvas, view.ratio), first);
        EXPECT_TRUE(nearlySameFrame(paintedInParts(board, canvas, view.ratio), first));
    }
}

// Label boxes seen again at the same view, or at that view moved by whole
// pixels, are laid down from pictures kept of them: the painter's frame but
// for anti-aliased pixels off by two levels at most, every name and depth
// showing. A label that changes is painted anew.
TEST_F(BoardSceneCacheParts, LabelsSeenAgainAreLaidDownFromKeptPictures) {
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::boardOfShapes(200);
    board.showShapeDepths = true;
    BoardSceneCache cache;
    auto throughCache = [&] {
        cache.clear();
        return paintedThrough(cache, board, canvas, 1);
    };
    EXPECT_EQ(throughCache(), paintedWhole(board, canvas)) << "labels seen once";
    EXPECT_EQ(cache.labelPictures().size(), 0u);
    EXPECT_TRUE(nearlySameFrame(throughCache(), paintedWhole(board, canvas)));
    EXPECT_GT(cache.labelPictures().size(), 200u);
    board.pan += QPointF(37, -14);
    const QImage panned = throughCache();
    EXPECT_TRUE(nearlySameFrame(panned, paintedWhole(board, canvas)));

    auto onCanvas = [&](QPointF world) { return world * board.ppm + board.pan; };
    const QRectF canvasRect(QPointF(8, 8), QSizeF(canvas) - QSizeF(16, 16));
    int checked = 0;
    for (const ShapePtr& shape : board.shapes) {
        for (const QRectF& label : {BoardPainter::nameLabelRect(*shape, board.ppm),
                                    BoardPainter::depthLabelRect(*shape, board.ppm)}) {
            if (canvasRect.contains(onCanvas(label.center()))) {
                ++checked;
                EXPECT_TRUE(anyPixelNear(panned, onCanvas(label.center()), 4, [](QRgb p) {
                    return nearRgb(p, 0xFF0F172A, 48);
                })) << shape->id().toStdString();
            }
        }
    }
    EXPECT_GT(checked, 150);

    // A renamed shape's label is painted for its new name.
    board.shapes[30]->name = QStringLiteral("renamed");
    ++board.documentRevision;
    EXPECT_TRUE(nearlySameFrame(throughCache(), paintedWhole(board, canvas)));
}

// A board of thousands of labels has their texts and kept pictures looked
// up in several runs at once: every label is drawn as the painter draws it,
// those whose texts were never measured before included.
TEST_F(BoardSceneCacheParts, LabelsOfThousandsOfShapesAreEachDrawnOnce) {
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::wholeBoardOfShapes(2600);
    board.showShapeDepths = true;
    BoardSceneCache cache;
    auto throughCache = [&] {
        cache.clear();
        return paintedThrough(cache, board, canvas, 1);
    };
    EXPECT_EQ(throughCache(), paintedWhole(board, canvas)) << "labels seen once";
    EXPECT_TRUE(nearlySameFrame(throughCache(), paintedWhole(board, canvas)));
    EXPECT_GT(cache.labelPictures().size(), 1000u);
    // Names and depths no label had before, spread over the runs: painted
    // the first time, laid down from their pictures the next.
    for (std::size_t i = 0; i < board.shapes.size(); i += 97) {
        board.shapes[i]->name = QStringLiteral("first seen %1").arg(i);
        board.shapes[i]->machining.depthMm = 1 + static_cast<double>(i) / 1000;
    }
    ++board.documentRevision;
    EXPECT_TRUE(nearlySameFrame(throughCache(), paintedWhole(board, canvas)));
    EXPECT_TRUE(nearlySameFrame(throughCache(), paintedWhole(board, canvas)));
}

// Whether two paths have the same contours, segment for segment, to the bit.
bool samePath(const Path2D& a, const Path2D& b) {
    if (a.contours().size() != b.contours().size()) {
        return false;
    }
    for (std::size_t c = 0; c < a.contours().size(); ++c) {
        const PathContour& x = a.contours()[c];
        const PathContour& y = b.contours()[c];
        if (x.start != y.start || x.closed != y.closed || x.segments.size() != y.segments.size()) {
            return false;
        }
        for (std::size_t k = 0; k < x.segments.size(); ++k) {
            const PathSegment& s = x.segments[k];
            const PathSegment& t = y.segments[k];
            if (s.kind != t.kind || s.start != t.start || s.control1 != t.control1 ||
                s.control2 != t.control2 || s.end != t.end || s.center != t.center ||
                s.radius != t.radius || s.startAngle != t.startAngle ||
                s.sweepAngle != t.sweepAngle) {
                return false;
            }
        }
    }
    return true;
}

// Thousands of texts of one TrueType font, none outlined yet, painted once
// through the scene cache: the preparation measures them in runs on the
// pool, each run outlining its texts through the font's one face. Each
// text's outline is the one a twin made alone on this thread has.
TEST_F(BoardSceneCacheParts, FreshTextsOutlinedOnThePoolAreThoseMadeAlone) {
    constexpr int kTexts = 8192;
    constexpr int kColumns = 128;
    const auto textAt = [](int i) {
        return std::make_shared<TextItem>(
            QStringLiteral("text_%1").arg(i),
            QPointF(10 + (i % kColumns) * 12, 10 + (i / kColumns) * 8),
            QStringLiteral("Quarv %1 gëo").arg(i * 7919), 5, TextVectorFont::robotoRegular,
            i % 3 == 0, (i % 7) * 10.0);
    };
    BoardPaintInput board;
    board.workAreaMm = QSizeF(1600, 560);
    board.ppm = 0.6;
    board.pan = QPointF(10, 10);
    for (int i = 0; i < kTexts; ++i) {
        board.shapes.push_back(textAt(i));
    }
    BoardSceneCache cache;
    paintedThrough(cache, board, QSize(960, 600), 1);
    int differing = 0;
    for (int i = 0; i < kTexts; ++i) {
        const auto& text = static_cast<const TextItem&>(*board.shapes[static_cast<std::size_t>(i)]);
        const auto twin = textAt(i);
        if (!samePath(text.outlinePathWorld(), twin->outlinePathWorld()) ||
            text.worldBounds() != twin->worldBounds()) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(board.shapes.front()->outlinePathWorld().isEmpty());
}

TEST_F(BoardSceneCacheTest, OverlayIsPaintedOverTheKeptSceneEveryFrame) {
    const QImage rest = paintedThrough(cache, board);
    board.overlay.selectionBoxMm = QRectF(10, 10, 60, 40);
    board.overlay.measureStartMm = QPointF(0, 0);
    board.overlay.measureEndMm = QPointF(120, 80);
    const QImage gesture = paintedThrough(cache, board);
    EXPECT_NE(gesture, rest);
    EXPECT_EQ(gesture, paintedFromNothing(board));
    board.overlay = CanvasOverlay{};
    EXPECT_EQ(paintedThrough(cache, board), rest);
}

TEST_F(BoardSceneCacheTest, MovingViewLagsThenRestsExact) {
    paintedThrough(cache, board);
    bool exact = true;
    for (int step = 0; step < 5; ++step) {
        board.pan += QPointF(13.5, -4);
        board.ppm *= 1.1;
        paintedThrough(cache, board, BoardSceneCache::Quality::viewMayLag, &exact);
        EXPECT_FALSE(exact);
    }
    const QImage rested = paintedThrough(cache, board, BoardSceneCache::Quality::exact, &exact);
    EXPECT_TRUE(exact);
    EXPECT_EQ(rested, paintedFromNothing(board));
}

// A board of shapes and paths on the first of two plateaus, the second in
// view beside it with shapes of its own, names, depths, toolpaths and
// Z-lift markers shown.
BoardPaintInput boardOnTwoPlateaus() {
    BoardPaintInput board = bench::boardOfShapes(120, 12);
    board.showShapeDepths = true;
    board.zLiftMarkers = {{QPointF(58, 20)}, {QPointF(400, 104)}};
    for (int i = 0; i < 12; ++i) {
        const QPointF at(30 + 37 * i, 300 + 3 * (i % 4));
        std::vector<QPointF> teeth;
        for (int k = 0; k < 6; ++k) {
            teeth.push_back(at + QPointF(2 * k, 0));
            teeth.push_back(at + QPointF(2 * k + 0.6, -9 - (k % 3)));
        }
        teeth.push_back(at + QPointF(12, 2));
        teeth.push_back(at + QPointF(0, 2));
        board.shapes.push_back(
            PathItem::fromWorldPoints(QStringLiteral("path_%1").arg(i), teeth, true));
    }
    auto first = std::make_shared<FoamPlateau>(QStringLiteral("a"), QStringLiteral("A"),
                                               QSizeF(500, 420), 30, std::nullopt);
    first->shapes = board.shapes;
    auto second = std::make_shared<FoamPlateau>(QStringLiteral("b"), QStringLiteral("B"),
                                                QSizeF(200, 300), 30, std::nullopt);
    second->offset = QPointF(540, 0);
    for (int i = 0; i < 6; ++i) {
        second->shapes.push_back(std::make_shared<CircleItem>(
            QStringLiteral("other_%1").arg(i), QPointF(30 + 25 * i, 40 + 30 * i), 9));
    }
    board.foamPlateaus = PlateauList{first, second};
    board.activePlateauId = first->id;
    board.workAreaMm = first->size;
    return board;
}

// The frame through a kept scene after each edit of a sequence, at rest, is
// the painter's frame of the edited board but for anti-aliased pixels off by
// two levels at most: the areas painted anew join the rest of the kept
// scene, whatever the view, and what an edit changed shows.
struct View {
    double ppm;
    QPointF pan;
    qreal ratio;
};
// Each edit as the page makes it, on the board `b` and its plateaus.
using Edit = std::function<void(BoardPaintInput& b)>;
struct Step {
    const char* name;
    Edit edit;
};

// The step that hides what keeps the scene under a drag from being kept.
Step labelsAndToolpathsHidden() {
    return {"labels and toolpaths hidden", [](BoardPaintInput& b) {
                b.showShapeNames = false;
                b.showShapeDepths = false;
                b.showToolpaths = false;
            }};
}

// Runs `steps` on the board on two plateaus at each of `views`: the frame
// through a kept scene after each step, at rest, is the painter's frame of
// the board but for anti-aliased pixels off by two levels at most. At a
// view of fewer than `showsBelowPpm` pixels a millimetre, each step shows on
// the board.
void expectFramesAfterStepsAsPainted(const std::vector<View>& views, const std::vector<Step>& steps,
                                     double showsBelowPpm) {
    const QSize canvas(640, 400);
    for (const View& view : views) {
        SCOPED_TRACE(view.ppm);
        BoardPaintInput board = boardOnTwoPlateaus();
        board.ppm = view.ppm;
        board.pan = view.pan;
        BoardSceneCache cache;
        auto throughCache = [&] {
            QImage image(canvas * view.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(view.ratio);
            QPainter p(&image);
            cache.paint(p, board, canvas, view.ratio, BoardSceneCache::Quality::exact);
            return image;
        };
        throughCache();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const QImage before = paintedWhole(board, canvas, view.ratio);
            step.edit(board);
            ++board.documentRevision;
            const QImage expected = paintedWhole(board, canvas, view.ratio);
            if (view.ppm < showsBelowPpm) {
                EXPECT_NE(expected, before) << "the step shows on the board";
            }
            EXPECT_TRUE(nearlySameFrame(throughCache(), expected));
        }
    }
}

TEST(BoardSceneCacheEdits, FrameAfterEachEditIsThePaintersFrame) {
    const std::vector<View> views = {
        {1.1, QPointF(20, 20), 1},
        {0.55, QPointF(20.37, 20.81), 1},
        {3.3, QPointF(-130.6, -660.2), 1},
        {1.4, QPointF(-10.5, 10.3), 2},
    };
    auto plateau = [](BoardPaintInput& b, int i) { return (*b.foamPlateaus)[i]; };
    auto setShapes = [&](BoardPaintInput& b, ShapeList shapes) {
        plateau(b, 0)->shapes = shapes;
        b.shapes = std::move(shapes);
    };
    const std::vector<Step> steps = {
        {"select a shape", [](BoardPaintInput& b) { b.selection = {b.shapes[13]}; }},
        {"select another one", [](BoardPaintInput& b) { b.selection = {b.shapes[40]}; }},
        {"move the selection",
         [](BoardPaintInput& b) {
             b.shapes[40]->translate({7.3, -4.1});
         }},
        {"drag on, the toolpaths hidden",
         [](BoardPaintInput& b) {
             b.shapes[40]->translate({3.3, 9.1});
             b.toolpaths.clear();
             b.showToolpaths = false;
             b.zLiftMarkers.clear();
         }},
        // The shapes the drag passes over are drawn again, frame after frame.
        {"drag on a little",
         [](BoardPaintInput& b) {
             b.shapes[40]->translate({0.7, 0.4});
         }},
        {"and a little more",
         [](BoardPaintInput& b) {
             b.shapes[40]->translate({0.6, -0.3});
         }},
        {"and back",
         [](BoardPaintInput& b) {
             b.shapes[40]->translate({-1.3, -0.1});
         }},
        {"edit a path's point",
         [](BoardPaintInput& b) {
             auto* path = dynamic_cast<PathItem*>(b.shapes[122].get());
             path->setWorldPoint(3, path->worldPointAt(3) + QPointF(4, 6));
         }},
        {"bring a shape to the top",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             std::rotate(shapes.begin() + 30, shapes.begin() + 31, shapes.end());
             setShapes(b, shapes);
             b.selection = {shapes.back()};
         }},
        {"delete the selection",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             shapes.erase(std::find(shapes.begin(), shapes.end(), b.selection.front()));
             setShapes(b, shapes);
             b.selection.clear();
         }},
        {"rename a shape, turn one's machining off",
         [](BoardPaintInput& b) {
             b.shapes[8]->name = QStringLiteral("a much longer name");
             b.shapes[9]->isMachiningEnabled = false;
         }},
        {"toolpaths back, with tabs and a contour less",
         [&](BoardPaintInput& b) {
             const BoardPaintInput before = bench::boardOfShapes(120, 12);
             b.toolpaths = before.toolpaths;
             b.toolpaths.erase(b.toolpaths.begin() + 5);
             b.showToolpaths = true;
             b.zLiftMarkers = {{QPointF(70, 30)}};
             b.shapes[2]->machining.contourTabsMm = {b.shapes[2]->position + QPointF(15, 0)};
         }},
        {"move a shape to the other plateau",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             const ShapePtr moved = shapes[50];
             shapes.erase(shapes.begin() + 50);
             setShapes(b, shapes);
             moved->translate(QPointF(-60, 0));
             plateau(b, 1)->shapes.push_back(moved);
         }},
        {"a shape undone as a new one",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             shapes[60] = std::make_shared<RectItem>(
                 QStringLiteral("again"), shapes[60]->position + QPointF(2, 1), 30, 20, 0);
             setShapes(b, shapes);
         }},
        {"a pocket deeper than all",
         [](BoardPaintInput& b) { b.shapes[10]->machining.depthMm = 25; }},
        // More shapes selected than an area draws: the frames of those it
        // draws are drawn again, the others' stay.
        {"select forty shapes",
         [](BoardPaintInput& b) { b.selection.assign(b.shapes.begin(), b.shapes.begin() + 40); }},
        {"drag one of them",
         [](BoardPaintInput& b) {
             b.shapes[20]->translate({1.2, 0.8});
         }},
    };
    expectFramesAfterStepsAsPainted(views, steps, 1);
}

// While only the selection on top of the list changes, as in a drag, the
// scene under it is kept and each frame paints the selection over it: every
// frame is the painter's, the selection a small shape, a long outline of
// many points, a rectangle over the whole canvas or two shapes, passing
// over the G-code origin, after an edit under it, and once the selection is
// no longer on top or the labels are shown again.
TEST(BoardSceneCacheEdits, FrameOfEachDragMoveOfTheShapesOnTopIsThePaintersFrame) {
    const std::vector<View> views = {
        {1.1, QPointF(20, 20), 1},
        {0.55, QPointF(20.37, 20.81), 1},
        {1.4, QPointF(-10.5, 10.3), 2},
    };
    auto setShapes = [](BoardPaintInput& b, ShapeList shapes) {
        (*b.foamPlateaus)[0]->shapes = shapes;
        b.shapes = std::move(shapes);
    };
    // Brings `shape` to the top of the list and selects it, as a click does.
    // Taken by value: the caller's may be an element of the list replaced.
    auto selectOnTop = [&](BoardPaintInput& b, ShapePtr shape) {
        ShapeList shapes = b.shapes;
        shapes.erase(std::find(shapes.begin(), shapes.end(), shape));
        shapes.push_back(shape);
        setShapes(b, shapes);
        b.selection = {shape};
    };
    auto dragSelection = [](QPointF by) {
        return [by](BoardPaintInput& b) {
            for (const ShapePtr& shape : b.selection) {
                shape->translate(by);
            }
        };
    };
    std::vector<QPointF> wave;
    for (int i = 0; i < 600; ++i) {
        wave.push_back(QPointF(10 + 0.7 * i, 150 + 25 * std::sin(i / 9.0)));
    }
    const std::vector<Step> steps = {
        labelsAndToolpathsHidden(),
        {"a shape selected", [&](BoardPaintInput& b) { selectOnTop(b, b.shapes[30]); }},
        {"dragged", dragSelection({7.3, -4.1})},
        {"dragged on a little", dragSelection({0.7, 0.4})},
        {"dragged onto the G-code origin",
         [](BoardPaintInput& b) {
             b.selection.front()->translate(b.gcodeOriginMm -
                                            b.selection.front()->worldBounds().center());
         }},
        {"dragged on over it", dragSelection({1.1, 0.3})},
        {"a shape under it edited",
         [](BoardPaintInput& b) {
             b.shapes[29]->translate({-3, 2});
         }},
        {"dragged after the edit", dragSelection({-4.2, 3.3})},
        {"and on", dragSelection({0.5, -0.5})},
        {"a long outline added on top and selected",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             shapes.push_back(PathItem::fromWorldPoints(QStringLiteral("wave"), wave, false));
             setShapes(b, shapes);
             b.selection = {shapes.back()};
         }},
        {"the outline dragged", dragSelection({3.1, 2.2})},
        {"and on", dragSelection({-0.6, 1.4})},
        {"a rectangle over the whole canvas added and selected",
         [&](BoardPaintInput& b) {
             ShapeList shapes = b.shapes;
             shapes.push_back(std::make_shared<RectItem>(QStringLiteral("frame"), QPointF(250, 200),
                                                         560, 460, 4));
             setShapes(b, shapes);
             b.selection = {shapes.back()};
         }},
        {"the rectangle dragged", dragSelection({2.3, -1.7})},
        {"and on", dragSelection({0.4, 0.9})},
        {"the two shapes on top selected",
         [](BoardPaintInput& b) {
             b.selection = {b.shapes[b.shapes.size() - 1], b.shapes[b.shapes.size() - 2]};
         }},
        {"both dragged", dragSelection({-1.9, 2.6})},
        {"and on", dragSelection({0.8, 0.3})},
        {"a shape not on top selected", [](BoardPaintInput& b) { b.selection = {b.shapes[5]}; }},
        {"it dragged", dragSelection({3.5, 1.5})},
        {"the shape on top selected again",
         [](BoardPaintInput& b) { b.selection = {b.shapes.back()}; }},
        {"dragged once more", dragSelection({-1.3, 0.6})},
        {"names shown", [](BoardPaintInput& b) { b.showShapeNames = true; }},
        {"dragged with them", dragSelection({1.7, -2.1})},
    };
    expectFramesAfterStepsAsPainted(views, steps, 1);
}

// A long outline dragged on top of a kept scene is laid down from a picture
// of its stroke while it moves by whole device pixels, and its outline is
// kept apart from where it lies: every frame is the painter's, through
// moves by whole pixels and by fractions of one, once its points are edited
// between two moves (the picture and the outline kept are of the points
// before), once it is turned, and for a second spiral dragged after it.
TEST(BoardSceneCacheEdits, FrameOfEachDragMoveOfALongOutlineIsThePaintersFrame) {
    const std::vector<View> views = {
        {1.1, QPointF(20, 20), 1},
        {0.55, QPointF(20.37, 20.81), 1},
        {1.4, QPointF(-10.5, 10.3), 2},
    };
    std::vector<QPointF> spiral;
    for (int i = 0; i < 2400; ++i) {
        const double turn = i / 160.0;
        spiral.push_back(QPointF(200, 160) + (8 + 6 * turn) * QPointF(std::cos(turn * 2 * kPi),
                                                                      std::sin(turn * 2 * kPi)));
    }
    auto addOnTop = [](BoardPaintInput& b, const ShapePtr& shape) {
        ShapeList shapes = b.shapes;
        shapes.push_back(shape);
        (*b.foamPlateaus)[0]->shapes = shapes;
        b.shapes = std::move(shapes);
        b.selection = {shape};
    };
    // Moves by `px` canvas pixels, whole device pixels at any ratio.
    auto dragByPixels = [](QPointF px) {
        return [px](BoardPaintInput& b) { b.selection.front()->translate(px / b.ppm); };
    };
    auto path = [](const BoardPaintInput& b) {
        return std::static_pointer_cast<PathItem>(b.selection.front());
    };
    const std::vector<Step> steps = {
        labelsAndToolpathsHidden(),
        {"a spiral added on top and selected",
         [&](BoardPaintInput& b) {
             addOnTop(b, PathItem::fromWorldPoints(QStringLiteral("spiral"), spiral, false));
         }},
        {"dragged by whole pixels", dragByPixels({3, 2})},
        {"and on", dragByPixels({-7, 4})},
        {"dragged by a fraction of a pixel", dragByPixels({0.4, 0.3})},
        {"by whole pixels again", dragByPixels({5, -1})},
        {"its points edited",
         [&](BoardPaintInput& b) {
             for (int i = 1200; i < 1500; ++i) {
                 path(b)->setWorldPoint(i, path(b)->worldPointAt(i) + QPointF(6, -4));
             }
         }},
        {"dragged after the edit", dragByPixels({3, 2})},
        {"and on", dragByPixels({-2, 6})},
        {"turned", [&](BoardPaintInput& b) { path(b)->rotationDeg += 20; }},
        {"dragged turned", dragByPixels({4, 1})},
        {"a second spiral added beside it and selected",
         [&](BoardPaintInput& b) {
             addOnTop(b, PathItem::fromWorldPoints(QStringLiteral("second"), spiral, false));
             b.selection.front()->translate({-90, 40});
         }},
        {"the second dragged", dragByPixels({2, 3})},
        {"and on", dragByPixels({-6, -1})},
    };
    expectFramesAfterStepsAsPainted(views, steps, 1);
}

// A view that comes to rest moved by whole device pixels at the kept zoom
// shows the kept scene moved, the strips it uncovers painted anew: each
// frame is the painter's, across the strips' edges, with labels cut by the
// canvas's left and top edges, the other plateau coming into view, at a
// ratio of two with moves of half a canvas pixel, and after a move of a
// fraction of a device pixel or an edit.
TEST_F(BoardSceneCacheParts, ViewRestingMovedByWholePixelsIsThePaintersFrame) {
    struct Rest {
        QPointF move;
        bool edit;
    };
    const Rest rests[] = {
        {QPointF(37, -14), false}, {QPointF(-23, 9), false},   {QPointF(-120, 0), false},
        {QPointF(0, -50), false},  {QPointF(0.5, 1.5), false}, {QPointF(0.3, 0), false},
        {QPointF(11, 4), true},    {QPointF(-11, -4), false},
    };
    const QSize canvas(640, 400);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        BoardPaintInput board = boardOnTwoPlateaus();
        board.ppm = 1.1;
        board.pan = QPointF(20, 20);
        BoardSceneCache cache;
        paintedThrough(cache, board, canvas, ratio);
        for (const Rest& rest : rests) {
            SCOPED_TRACE(rest.move.x());
            board.pan += rest.move;
            if (rest.edit) {
                board.shapes[40]->translate({5, 3});
                ++board.documentRevision;
            }
            EXPECT_TRUE(nearlySameFrame(paintedThrough(cache, board, canvas, ratio),
                                        paintedWhole(board, canvas, ratio)));
        }
    }
}

// A scene cache knows which contours it laid down from pictures at its
// placement; another scene of the same contours at another zoom replaces
// those pictures: the cache's next resting frames are the painter's, and
// paint the contours' pictures for its placement again.
TEST_F(BoardSceneCacheParts, ContoursWhosePicturesAnotherSceneReplacedArePaintedAgain) {
    const QSize canvas(960, 600);
    BoardPaintInput board = bench::boardOfShapes(200);
    BoardSceneCache cache;
    auto picturedAt = [&board](double ppm) {
        int count = 0;
        for (const auto& contour : board.toolpaths) {
            const auto& pictures = ToolpathRenderGeometry::of(contour)->pictures;
            count += pictures && pictures->placement.scaleX == ppm ? 1 : 0;
        }
        return count;
    };
    paintedThrough(cache, board, canvas, 1);
    board.pan += QPointF(37, -14);
    paintedThrough(cache, board, canvas, 1);
    ASSERT_GT(picturedAt(board.ppm), 100);

    BoardPaintInput zoomed = board;
    zoomed.ppm = 1.3;
    paintedInParts(zoomed, canvas);
    paintedInParts(zoomed, canvas);
    ASSERT_GT(picturedAt(zoomed.ppm), 100);

    for (const QPointF move : {QPointF(-23, 9), QPointF(12, 5)}) {
        board.pan += move;
        EXPECT_TRUE(
            nearlySameFrame(paintedThrough(cache, board, canvas, 1), paintedWhole(board, canvas)));
    }
    EXPECT_GT(picturedAt(board.ppm), 100);
}

// The reach of a shape's drawing holds its widest outline, a selected laser
// cut's, antialiased edge and all: moved away, at a ratio of two, the shape
// leaves no edge behind where it stood.
TEST(BoardSceneCacheEdits, AWideOutlineMovedAwayLeavesNoEdgeBehind) {
    BoardPaintInput board = bench::boardOfShapes(6);
    board.toolpaths.clear();
    board.showShapeNames = false;
    const ShapePtr shape = board.shapes[0];
    shape->machining.toolType = ToolType::laser;
    board.selection = {shape};
    const QSize canvas(320, 200);
    const qreal ratio = 2;
    BoardSceneCache cache;
    paintedThrough(cache, board, canvas, ratio);
    shape->translate({0, 50});
    ++board.documentRevision;
    EXPECT_TRUE(nearlySameFrame(paintedThrough(cache, board, canvas, ratio),
                                paintedWhole(board, canvas, ratio)));
}

// The board of `b` with the plateau at `index` made active as the page makes
// it: its shapes shown, the selection cleared, the pan moved by the change of
// offset so that the plateaus stay where they are on the canvas.
void activatePlateau(BoardPaintInput& b, std::size_t index) {
    const PlateauPtr& plateau = (*b.foamPlateaus)[index];
    b.pan += (plateau->offset - b.activeOffset) * b.ppm;
    b.activeOffset = plateau->offset;
    b.activePlateauId = plateau->id;
    b.workAreaMm = plateau->size;
    b.shapes = plateau->shapes;
    b.selection.clear();
}

// A plateau switched to, and back, shows through the kept scenes the
// painter's frame, at every step of a sequence of switches and edits on
// either plateau, a shape moved to the other plateau (which the move
// makes active) among them.
TEST(BoardSceneCacheEdits, FrameAfterEachPlateauSwitchIsThePaintersFrame) {
    // Fractions of a pixel in the pan and the scale: a switch there and back
    // leaves the pan off by the rounding of the sums.
    const std::vector<View> views = {{0.93, QPointF(20.37, 20.81), 1},
                                     {0.77, QPointF(-10.53, 10.3), 2}};
    auto plateau = [](BoardPaintInput& b, int i) { return (*b.foamPlateaus)[i]; };
    const std::vector<Step> steps = {
        {"switch to the second plateau", [](BoardPaintInput& b) { activatePlateau(b, 1); }},
        {"and back", [](BoardPaintInput& b) { activatePlateau(b, 0); }},
        {"to the second again", [](BoardPaintInput& b) { activatePlateau(b, 1); }},
        {"move a shape of the second plateau",
         [](BoardPaintInput& b) {
             b.shapes[2]->translate({12.5, -7.25});
             b.selection = {b.shapes[2]};
         }},
        {"back to the first", [](BoardPaintInput& b) { activatePlateau(b, 0); }},
        {"move a shape to the second plateau",
         [&](BoardPaintInput& b) {
             const ShapePtr moved = b.shapes[50];
             ShapeList& first = plateau(b, 0)->shapes;
             first.erase(std::find(first.begin(), first.end(), moved));
             moved->translate(plateau(b, 0)->offset - plateau(b, 1)->offset);
             plateau(b, 1)->shapes.push_back(moved);
             activatePlateau(b, 1);
             b.selection = {moved};
         }},
        {"back to the first once more", [](BoardPaintInput& b) { activatePlateau(b, 0); }},
        {"hide the grid there", [](BoardPaintInput& b) { b.showGrid = false; }},
        {"to the second, its scene kept with the grid",
         [](BoardPaintInput& b) { activatePlateau(b, 1); }},
    };
    expectFramesAfterStepsAsPainted(views, steps, std::numeric_limits<double>::infinity());
}

TEST_F(BoardSceneCacheTest, ChangesOfTheDocumentOrTheSettingsArePaintedAnew) {
    paintedThrough(cache, board);
    // A shape edited in place is seen through the document's revision.
    board.shapes[0]->machining.area = CutArea::pocket;
    board.shapes[0]->machining.depthMm = 9;
    ++board.documentRevision;
    EXPECT_TRUE(nearlySameFrame(paintedThrough(cache, board, BoardSceneCache::Quality::viewMayLag),
                                paintedFromNothing(board)));
    board.selection = {board.shapes[0]};
    EXPECT_TRUE(nearlySameFrame(paintedThrough(cache, board), paintedFromNothing(board)));
    board.showGrid = false;
    EXPECT_TRUE(nearlySameFrame(paintedThrough(cache, board), paintedFromNothing(board)));
}

}  // namespace
}  // namespace quarv
