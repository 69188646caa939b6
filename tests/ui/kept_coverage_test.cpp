// A paint laid down from the coverage it keeps gives the pixels of the
// paint itself.

#include "ui/kept_coverage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "shapes/circle_item.h"
#include "shapes/rect_item.h"

namespace quarv {
namespace {

// Where and how the board draws a shape: the view's origin and scale, a
// turn of the whole view, the pen and its colour. The pen is wider than a
// device pixel, as the board's are: the painter draws thinner ones by a
// way of its own, which blends them otherwise.
struct Look {
    QPointF origin;
    double scale = 1;
    double turnDeg = 0;
    double penMm = 0.5;
    QColor color = Qt::black;
};

// What a frame's pixels hold before the stroke: two opaque colours, or
// nothing and a band seen through (a faded plateau's layer).
enum class Under { opaque, clear };

// A frame of `shape` stroked at `look` over a background of two colours:
// by the shape itself, or through `kept`, which tells whether it laid the
// stroke down; through `clip` (frame pixels) unless it is empty.
QImage frame(const ShapeItem& shape, const Look& look, const QRect& clip,
             const KeptCoverage* kept = nullptr, bool* laidDown = nullptr,
             Under under = Under::opaque) {
    QImage image(QSize(120, 90), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (under == Under::opaque) {
        image.fill(QColor(0x80, 0xA0, 0xC0));
        p.fillRect(QRectF(40, 0, 25, 90), QColor(0x20, 0x30, 0x40));
    } else {
        image.fill(Qt::transparent);
        p.fillRect(QRectF(40, 0, 25, 90), QColor(0x20, 0x30, 0x40, 0x70));
    }
    if (!clip.isEmpty()) {
        p.setClipRect(clip);
    }
    p.translate(look.origin);
    p.rotate(look.turnDeg);
    p.scale(look.scale, look.scale);
    ShapePaint stroke;
    stroke.color = look.color;
    stroke.strokeWidth = look.penMm;
    const auto paint = [&](QPainter& painter, const QColor& color) {
        ShapePaint colored = stroke;
        colored.color = color;
        shape.paint(painter, colored);
    };
    if (kept == nullptr) {
        paint(p, look.color);
    } else {
        const double m = look.penMm / 2;
        *laidDown = kept->paint(p, look.color, look.penMm,
                                shape.worldBounds().adjusted(-m, -m, m, m), 1e6, paint, true);
        if (!*laidDown) {
            paint(p, look.color);
        }
    }
    return image;
}

// A shape is painted as it paints itself the first time it is seen at a
// place on the pixel grid, and laid down from its coverage from the second
// time on, in any colour, there or whole pixels away, through a clip; a fraction of a pixel
// away, at another scale or with another pen it is a place not seen yet.
// Every frame equals the shape's own paint.
TEST(KeptCoverage, ShapeLaidDownFromItsCoverageIsAsItPaintsItself) {
    struct Case {
        const char* name;
        std::shared_ptr<ShapeItem> shape;
        Look look;
    };
    const std::vector<Case> cases = {
        {"rectangle",
         std::make_shared<RectItem>("r", QPointF(20, 15), 30, 20),
         {{7.3, 4.6}, 1.8, 0, 0.75}},
        {"rounded, turned rectangle",
         std::make_shared<RectItem>("r", QPointF(18, 14), 24, 14, 3, 17),
         {{9.71, 3.2}, 2.2, 0, 0.7}},
        {"circle", std::make_shared<CircleItem>("c", QPointF(15, 12), 11), {{10.5, 6.25}, 2.5}},
        {"circle in a turned view", std::make_shared<CircleItem>("c", QPointF(12, 8), 6, 30),
         {{60.4, 10.1}, 2, 21, 0.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeptCoverage kept;
        bool laidDown = true;
        const auto expectAsItself = [&](const Look& look, bool expectLaidDown,
                                        const QRect& clip = QRect()) {
            EXPECT_EQ(frame(*c.shape, look, clip, &kept, &laidDown), frame(*c.shape, look, clip));
            EXPECT_EQ(laidDown, expectLaidDown);
        };
        Look look = c.look;
        expectAsItself(look, false);
        expectAsItself(look, true);
        look.color = QColor(0xDC, 0x26, 0x26);
        expectAsItself(look, true);
        look.origin += QPointF(-5, 7);
        expectAsItself(look, true);
        expectAsItself(look, true, QRect(31, 17, 23, 9));
        Look off = look;
        off.origin += QPointF(0.25, 0);
        expectAsItself(off, false);
        Look scaled = look;
        scaled.scale *= 1.01;
        expectAsItself(scaled, false);
        Look pen = look;
        pen.penMm *= 1.5;
        expectAsItself(pen, false);
        expectAsItself(pen, true);
    }
}

// A coverage laid down over pixels seen through, and over the frame's
// edges, gives the pixels of the shape's own paint: with no clip it is
// blended into the frame's pixels, through a clip drawn as a picture.
TEST(KeptCoverage, CoverageOverClearPixelsAndPastTheEdgesIsAsTheShapePaintsItself) {
    const RectItem shape("r", QPointF(20, 15), 50, 30, 4, 9);
    const KeptCoverage kept;
    struct Case {
        const char* name;
        QPointF origin;
        QRect clip;
    };
    const std::vector<Case> cases = {
        {"inside", {12.3, 8.6}, QRect()},
        {"past the left and top edges", {-41.7, -28.2}, QRect()},
        {"past the right and bottom edges", {63.45, 47.1}, QRect()},
        {"through a clip over the whole frame", {63.45, 47.1}, QRect(0, 0, 120, 90)},
        {"through a clip of a strip", {12.3, 8.6}, QRect(30, 20, 40, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Look look{c.origin, 1.6, 0, 0.8, QColor(0x34, 0x3D, 0x3A)};
        bool laidDown = false;
        // Seen once at its place, then laid down from its coverage.
        frame(shape, look, c.clip, &kept, &laidDown, Under::clear);
        EXPECT_EQ(frame(shape, look, c.clip, &kept, &laidDown, Under::clear),
                  frame(shape, look, c.clip, nullptr, nullptr, Under::clear));
        EXPECT_TRUE(laidDown);
    }
}

// A painter that cannot take a coverage (a colour seen through, a painter
// without anti-aliasing) is painted as the shape paints itself.
TEST(KeptCoverage, PainterThatCannotTakeItIsLeftToThePaint) {
    QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    EXPECT_TRUE(KeptCoverage::laysDownOn(p, Qt::black));
    EXPECT_FALSE(KeptCoverage::laysDownOn(p, QColor(0, 0, 0, 128)));
    p.setOpacity(0.5);
    EXPECT_FALSE(KeptCoverage::laysDownOn(p, Qt::black));
    p.setOpacity(1);
    p.setRenderHint(QPainter::Antialiasing, false);
    EXPECT_FALSE(KeptCoverage::laysDownOn(p, Qt::black));
}

}  // namespace
}  // namespace quarv
