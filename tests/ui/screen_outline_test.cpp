// The board strokes detailed outlines from points simplified to the
// screen's resolution, with round joins of its own: its pictures are those
// of the exact strokes but for anti-aliasing.

#include "ui/screen_outline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench_drawings.h"
#include "shapes/path_item.h"
#include "shapes/text_item.h"
#include "svg/svg_importer.h"
#include "ui/board_painter.h"

namespace quarv {
namespace {

double distanceToPolyline(QPointF p, const std::vector<QPointF>& line, bool closed) {
    double best = INFINITY;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        const QPointF a = line[i];
        const QPointF b = line[(i + 1) % n];
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        const double t =
            length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF d = p - (a + ab * t);
        best = std::min(best, std::hypot(d.x(), d.y()));
    }
    return best;
}

// A contour keeps the points that move its line by more than the tolerance
// on the device: a circle of many points keeps few, a spike its tip, a
// polygon its corners; every point left out lies within the tolerance.
TEST(ScreenOutline, KeepsThePointsThatShowOnTheDevice) {
    std::vector<QPointF> circle;
    for (int i = 0; i < 400; ++i) {
        circle.emplace_back(10 * std::cos(i * 2 * M_PI / 400), 10 * std::sin(i * 2 * M_PI / 400));
    }
    const std::vector<QPointF> spike{{0, 0}, {1, 0}, {2, 0}, {2.01, 5}, {2.02, 0}, {3, 0}};
    const std::vector<QPointF> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool closed;
        double devicePerWorld;
        std::size_t mostKept;
        std::vector<QPointF> kept;
    };
    const Case cases[] = {
        // 10 px across: chords of 0.05 px sagitta span about 11 degrees.
        {"circle of 400 points", circle, true, 1, 50, {}},
        {"circle a fifth of a pixel across", circle, true, 0.01, 4, {}},
        {"spike thinner than a pixel", spike, false, 1, 6, {{2.01, 5}, {0, 0}, {3, 0}}},
        {"square", square, true, 0.5, 4, square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path2D path;
        path.addPolygon(c.points, c.closed);
        const ScreenOutline outline(path, c.devicePerWorld);
        ASSERT_EQ(outline.contours().size(), 1U);
        const std::vector<QPointF>& kept = outline.contours()[0].points;
        EXPECT_LE(kept.size(), c.mostKept);
        for (const QPointF& p : c.kept) {
            EXPECT_NE(std::find(kept.begin(), kept.end(), p), kept.end()) << p.x() << ", " << p.y();
        }
        for (const QPointF& p : c.points) {
            EXPECT_LE(distanceToPolyline(p, kept, c.closed) * c.devicePerWorld,
                      ScreenOutline::kDefaultTolerancePx + 1e-9);
        }
    }
}

// A path drawn again at the same zoom is drawn from the outline kept of it;
// a path whose geometry or zoom differs, however little, gets its own.
TEST(ScreenOutline, KeptOutlineIsThatOfTheSameGeometryAndZoom) {
    auto pathThrough = [](QPointF tip) {
        Path2D path;
        path.addPolygon({{0, 0}, {10, 0}, tip, {0, 10}}, true);
        return path;
    };
    const auto first = ScreenOutline::kept(pathThrough({10, 10}), 2);
    EXPECT_EQ(ScreenOutline::kept(pathThrough({10, 10}), 2), first);
    const auto moved = ScreenOutline::kept(pathThrough({10, 10.001}), 2);
    ASSERT_NE(moved, first);
    EXPECT_EQ(moved->contours()[0].points[2], QPointF(10, 10.001));
    EXPECT_NE(ScreenOutline::kept(pathThrough({10, 10}), 2.001), first);
}

// The largest difference of a channel between the two frames' pixels
// averaged over each 3 x 3 neighbourhood. Anti-aliasing spreads a line's
// ink differently over the pixels it crosses but keeps the ink of a
// neighbourhood; a line moved by a pixel changes it by a third of the
// line's contrast.
int largestNeighbourhoodDifference(const QImage& frame, const QImage& expected) {
    const QImage a = frame.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    auto meanAround = [](const QImage& image, int x, int y, int shift) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, image.width() - 1);
                const int py = std::clamp(y + dy, 0, image.height() - 1);
                sum += static_cast<int>((image.pixel(px, py) >> shift) & 0xFF);
            }
        }
        return sum / 9;
    };
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16}) {
                largest = std::max(
                    largest, std::abs(meanAround(a, x, y, shift) - meanAround(b, x, y, shift)));
            }
        }
    }
    return largest;
}

// A board of detailed outlines: a drawing of small combs (teeth thinner
// than a pixel at most zooms, about 120 points each), a smoothed star and
// one with rounded corners, a text, two of them selected, and more combs
// faded on the other plateau.
BoardPaintInput detailedBoard() {
    auto active = std::make_shared<FoamPlateau>(QStringLiteral("p1"), QStringLiteral("P1"),
                                                QSizeF(300, 200), 30, std::nullopt);
    auto other = std::make_shared<FoamPlateau>(QStringLiteral("p2"), QStringLiteral("P2"),
                                               QSizeF(100, 100), 30, std::nullopt);
    other->offset = QPointF(0, 120);
    active->shapes = SvgImporter().import(bench::makeSvgOfSmallClosedPaths(120));
    other->shapes = SvgImporter().import(bench::makeSvgOfSmallClosedPaths(40, 500));
    std::vector<QPointF> star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 != 0 ? 8 : 20;
        star.emplace_back(r * std::cos(i * M_PI / 5), r * std::sin(i * M_PI / 5));
    }
    PathItemOptions smooth;
    smooth.useBezierInterpolation = true;
    PathItemOptions rounded;
    rounded.cornerRadiiMm = std::vector<double>(star.size(), 2.0);
    active->shapes.push_back(
        std::make_shared<PathItem>(QStringLiteral("s1"), QPointF(40, 60), star, true, smooth));
    active->shapes.push_back(
        std::make_shared<PathItem>(QStringLiteral("s2"), QPointF(90, 60), star, true, rounded));
    active->shapes.push_back(std::make_shared<TextItem>(QStringLiteral("t1"), QPointF(60, 100),
                                                        QStringLiteral("Quarv 123"), 12));
    BoardPaintInput in;
    in.foamPlateaus = PlateauList{active, other};
    in.activePlateauId = active->id;
    in.workAreaMm = active->size;
    in.shapes = active->shapes;
    in.selection = {in.shapes[3], in.shapes[in.shapes.size() - 2]};
    in.showGrid = false;
    return in;
}

QImage frameOf(const BoardPaintInput& in, double tolerancePx) {
    QImage image(QSize(480, 360), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    BoardPainter(in).withOutlineTolerance(tolerancePx).paint(p, QSizeF(image.size()));
    return image;
}

// At every zoom, from a drawing of dots to one of large shapes, the board
// stroked from its simplified outlines is the board stroked exactly but for
// anti-aliasing; outlines simplified to two pixels are not.
// A geometry asked for by several threads at once (the painters of the
// parts a long path crosses) has its outline made by one of them alone: the
// others wait for it and use the same, and none holds a copy of its own.
TEST(ScreenOutline, OutlineAskedByManyThreadsAtOnceIsMadeOnce) {
    constexpr int kThreads = 8;
    Path2D path;
    path.moveTo(QPointF(0, 0));
    for (int i = 1; i < 200; ++i) {
        path.lineTo(QPointF(i, (i % 2) * 3.0));
    }
    // A key no other test uses, for a geometry not kept before.
    const std::uint64_t geometry = 0x5eed0000ull + static_cast<std::uint64_t>(std::rand());
    std::atomic<int> made{0};
    std::latch start(kThreads);
    std::vector<std::shared_ptr<const ScreenOutline>> outlines(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            outlines[static_cast<std::size_t>(t)] = ScreenOutline::kept(
                geometry,
                [&] {
                    ++made;
                    // Long enough for every other thread to ask meanwhile.
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return path;
                },
                2.0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(made.load(), 1);
    for (const auto& outline : outlines) {
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline, outlines.front());
    }
    EXPECT_FALSE(outlines.front()->contours().empty());
}

TEST(ScreenOutline, BoardLooksAsStrokedExactly) {
    constexpr int kAntialiasingLevels = 32;
    BoardPaintInput in = detailedBoard();
    for (double ppm : {0.1, 0.3, 0.8, 2.0, 5.0, 10.0}) {
        SCOPED_TRACE(ppm);
        in.ppm = ppm;
        in.pan = QPointF(10.3, 12.7);
        const QImage exact = frameOf(in, 0);
        EXPECT_LE(
            largestNeighbourhoodDifference(frameOf(in, ScreenOutline::kDefaultTolerancePx), exact),
            kAntialiasingLevels);
        EXPECT_GT(largestNeighbourhoodDifference(frameOf(in, 2), exact), kAntialiasingLevels);
    }
}

Path2D polylinePath(const std::vector<QPointF>& points, bool closed) {
    Path2D path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    if (closed) {
        path.close();
    }
    return path;
}

// The outline stroked on a white image of `size` logical pixels at `ratio`,
// under a pan off the pixels and a zoom, clipped to `clip` when given.
QImage strokedOutline(const Path2D& path, QSize size, qreal ratio, double widthPx,
                      std::optional<QRect> clip = std::nullopt) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (clip) {
        p.setClipRect(*clip);
    }
    p.translate(10.3, 40.6);
    p.scale(2.5, 2.5);
    ScreenOutline(path, 2.5 * ratio).stroke(p, Qt::black, widthPx * ratio);
    return image;
}

// The outline is stroked as the painter strokes a path with a round pen,
// but for anti-aliasing, whatever its turns: sharp turns either way, a
// spike that turns back on itself, points repeated, an end that comes back
// on its start, a loop smaller than the pen, a lone segment.
TEST(ScreenOutline, StrokeIsThatOfARoundPen) {
    constexpr int kAntialiasingLevels = 32;
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        bool closed;
        double widthPx;
    };
    const std::vector<Case> cases = {
        {"zigzag", {{0, 0}, {6, 8}, {12, 0}, {18, 8}, {24, 0}}, false, 4},
        {"star",
         {{10, 0}, {12, 8}, {20, 10}, {12, 12}, {10, 20}, {8, 12}, {0, 10}, {8, 8}},
         true,
         3},
        {"spike", {{0, 10}, {20, 10}, {5, 10.5}, {5, 0}}, false, 5},
        {"repeated points", {{0, 0}, {8, 0}, {8, 0}, {8, 8}, {8, 8}, {0, 8}}, true, 2},
        {"back on its start", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false, 3},
        {"loop smaller than the pen", {{5, 5}, {5.4, 5}, {5.4, 5.3}, {5, 5.3}}, true, 6},
        {"lone segment", {{3, 3}, {20, 14}}, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path2D path = polylinePath(c.points, c.closed);
        QImage expected(QSize(120, 100), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.translate(10.3, 40.6);
            p.scale(2.5, 2.5);
            QPen pen(Qt::black, c.widthPx / 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.strokePath(path.toPainterPath(), pen);
        }
        EXPECT_LE(largestNeighbourhoodDifference(
                      strokedOutline(path, QSize(120, 100), 1, c.widthPx), expected),
                  kAntialiasingLevels);
    }
}

// A small outline stroked again lays down the coverage it kept only where
// that gives the pixels a stroke of its own would: in another colour, over
// other pixels, with its pen and its place on the pixel grid; moved by a
// fraction of a pixel or stroked with another pen, it is stroked anew. Each
// frame is compared with that of an outline of the same path stroked there
// first.
TEST(ScreenOutline, KeptCoverageGivesTheStrokesPixels) {
    std::vector<QPointF> loop;
    for (int i = 0; i < 60; ++i) {
        const double t = 2 * M_PI * i / 60;
        loop.emplace_back(12 + 8 * std::cos(t) + (i % 3) * 0.2, 10 + 6 * std::sin(3 * t));
    }
    const Path2D path = polylinePath(loop, true);
    struct Stroke {
        QPointF origin;
        QColor color;
        double widthPx;
    };
    const auto frame = [](const ScreenOutline& outline, const Stroke& s) {
        QImage image(QSize(90, 70), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x80, 0xA0, 0xC0));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillRect(QRectF(30, 0, 20, 70), QColor(0x20, 0x30, 0x40));
        p.translate(s.origin);
        p.scale(2.5, 2.5);
        outline.stroke(p, s.color, s.widthPx);
        return image;
    };
    const Stroke first{{10.3, 12.6}, Qt::black, 1.5};
    struct Case {
        const char* name;
        Stroke again;
    };
    const std::vector<Case> cases = {
        {"another colour", {{10.3, 12.6}, QColor(0x34, 0x3D, 0x3A), 1.5}},
        {"moved by whole pixels", {{17.3, 9.6}, QColor(0xDC, 0x26, 0x26), 1.5}},
        {"moved by a fraction of a pixel", {{10.55, 12.6}, Qt::black, 1.5}},
        {"another pen", {{10.3, 12.6}, Qt::black, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenOutline outline(path, 2.5);
        frame(outline, first);
        EXPECT_EQ(frame(outline, c.again), frame(ScreenOutline(path, 2.5), c.again));
    }
}

// A long outline of which a painter's clip shows a bit is stroked over that
// bit only: the pixels the clip leaves are those of the whole stroke, at a
// zoom, a pan off the pixels and a ratio of two, the joins and bands
// crossing the clip's edges; a closed one shown where it closes too.
TEST(ScreenOutline, LongOutlineShownInPartIsStrokedAsWhole) {
    std::vector<QPointF> zigzag;
    for (int i = 0; i < 600; ++i) {
        zigzag.emplace_back(0.7 * i, (i % 2 == 0 ? 0.0 : 9.0) + 0.01 * i);
    }
    std::vector<QPointF> ring;
    for (int i = 0; i < 800; ++i) {
        const double t = 2 * M_PI * i / 800;
        ring.emplace_back(80 + 60 * std::cos(t) + (i % 2) * 0.8, 20 + 15 * std::sin(t));
    }
    struct Case {
        const char* name;
        Path2D path;
        QRect clip;
    };
    const std::vector<Case> cases = {
        {"open, shown in its middle", polylinePath(zigzag, false), QRect(203, 37, 61, 80)},
        {"closed, shown where it closes", polylinePath(ring, true), QRect(330, 40, 60, 80)},
        {"closed, shown across its edge", polylinePath(ring, true), QRect(180, 40, 60, 30)},
        {"short, shown in part", polylinePath({{20, 0}, {24, 9}, {30, -2}, {34, 8}}, false),
         QRect(70, 30, 14, 40)},
    };
    const QSize whole(440, 160);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(ratio);
            const QImage expected = strokedOutline(c.path, whole, ratio, 3);
            const QImage clipped = strokedOutline(c.path, whole, ratio, 3, c.clip);
            const QRect device(QPoint(c.clip.topLeft() * ratio), c.clip.size() * ratio);
            EXPECT_EQ(clipped.copy(device), expected.copy(device));
            // The clip shows some of the stroke.
            QImage blank(device.size(), clipped.format());
            blank.fill(Qt::white);
            EXPECT_NE(clipped.copy(device), blank);
        }
    }
}

}  // namespace
}  // namespace quarv
