/*
 * Checks the geometry of the guided overlay as pure functions, with no widget involved.
 * guidedPanelRect takes the window size and an optional highlighted rectangle and returns where
 * the panel goes; guidedHolePath takes the highlighted rectangle and returns the shape of the hole
 * around it. The expected rectangles are written out from fixed margins and gaps.
 */
#include "tutorials/guided_overlay_layout.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

struct PanelCase {
    const char* name;
    QSizeF window;
    std::optional<QRectF> highlight;
    QRectF panel;
};

// The panel is centred on the highlight, 18 from it, then held 16 inside the window. Top-bar
// button: centre 120 - 195 gives -75, held at 16, and the top is 80 + 18 = 98. Low control: 700 -
// 18 - 292 = 390. Canvas: neither side has room, so 800 - 292 - 16 = 492. In the 300 x 200 window
// the panel cannot fit, and the left and top margins win.
TEST(GuidedPanelRect, PlacesThePanelBelowAboveOrAgainstTheBottom) {
    const PanelCase cases[] = {
        {"below a top-bar button",
         {1280, 800},
         QRectF(QPointF(100, 40), QPointF(140, 80)),
         QRectF(16, 98, 390, 292)},
        {"above a low control",
         {1280, 800},
         QRectF(QPointF(600, 700), QPointF(700, 740)),
         QRectF(650 - 195, 390, 390, 292)},
        {"against the bottom for the canvas",
         {1280, 800},
         QRectF(QPointF(48, 56), QPointF(935, 800)),
         QRectF(491.5 - 195, 492, 390, 292)},
        {"never smaller than 280 x 220",
         {300, 200},
         QRectF(QPointF(10, 10), QPointF(20, 20)),
         QRectF(16, 16, 280, 220)},
        {"centred without a highlight",
         {1280, 800},
         std::nullopt,
         QRectF(640 - 195, 418.5, 390, 292)},
        {"kept 16 from the right edge",
         {1280, 800},
         QRectF(QPointF(1250, 40), QPointF(1270, 60)),
         QRectF(1280 - 390 - 16, 78, 390, 292)},
    };
    for (const PanelCase& c : cases) {
        EXPECT_EQ(guidedPanelRect(c.window, c.highlight), c.panel) << c.name;
    }
}

TEST(GuidedHolePath, CircleUpToNinetyPixelsElseRoundedRectangle) {
    // A 40 x 40 button: a circle of diameter 64 around its centre.
    const QPainterPath button = guidedHolePath(QRectF(QPointF(100, 40), QPointF(140, 80)));
    // 40 plus 12 on each side gives 64, centred on (120, 60). The point 31 above the centre is
    // inside the radius of 32, while (90, 30) is about 42 away.
    EXPECT_EQ(button.boundingRect(), QRectF(88, 28, 64, 64));
    EXPECT_TRUE(button.contains(QPointF(120, 60 - 31)));
    EXPECT_FALSE(button.contains(QPointF(90, 30))) << "a circle leaves the corners";

    // The canvas: a rounded rectangle 12 larger on every side.
    const QPainterPath canvas = guidedHolePath(QRectF(QPointF(48, 56), QPointF(935, 800)));
    EXPECT_EQ(canvas.boundingRect(), QRectF(QPointF(36, 44), QPointF(947, 812)));
    EXPECT_TRUE(canvas.contains(QPointF(40, 400)));

    // One side over 90 is enough to get the rectangle: 91 + 24 = 115 wide, 40 + 24 = 64 high.
    const QPainterPath wide = guidedHolePath(QRectF(0, 0, 91, 40));
    EXPECT_EQ(wide.boundingRect(), QRectF(-12, -12, 115, 64));
    EXPECT_TRUE(wide.contains(QPointF(-11, 26))) << "a rectangle reaches its sides";

    // Exactly 90 still gives a circle, of diameter 90 + 24 = 114. The point tested below is 56
    // from the centre on both axes, about 79 away, beyond the radius of 57.
    const QPainterPath square = guidedHolePath(QRectF(0, 0, 90, 90));
    EXPECT_EQ(square.boundingRect(), QRectF(45 - 57, 45 - 57, 114, 114));
    EXPECT_FALSE(square.contains(QPointF(-11, -11)));
}

}  // namespace
}  // namespace quarv
