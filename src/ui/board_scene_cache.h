#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <optional>

#include "ui/board_painter.h"

class QPainter;

namespace quarv {

// Keeps the board's scene (BoardPainter::paintScene) in an image, so that a
// frame whose document, view and settings are unchanged is the image and
// the overlay painted over it. While the view moves (pan or zoom), a frame
// may show the kept image moved and scaled to the new view instead; the
// caller asks for the exact scene again once the view rests. A frame painted
// exactly is pixel for pixel the frame BoardPainter::paint gives.
class BoardSceneCache {
  public:
    enum class Quality { exact, viewMayLag };

    // Paints one frame of `input` over a canvas of `size` device-independent
    // pixels at `devicePixelRatio`. Returns whether the frame is exact.
    bool paint(QPainter& painter, const BoardPaintInput& input, const QSize& size,
               qreal devicePixelRatio, Quality quality);
    // Forgets the kept scene.
    void clear();

  private:
    // What a kept scene depends on besides the view.
    static bool sameSceneContent(const BoardPaintInput& a, const BoardPaintInput& b);
    static bool sameView(const BoardPaintInput& a, const BoardPaintInput& b);
    void render(const BoardPaintInput& input, const QSize& size, qreal devicePixelRatio);

    // How many parts of the canvas are painted at once, each on its own
    // thread, and the painting of those parts.
    static int partCount(const QSize& size, qreal devicePixelRatio);
    static void parallelFor(int count, const std::function<void(int)>& job);
    void paintInParts(const BoardPainter& painter, const QSize& size, qreal devicePixelRatio,
                      int parts);

    static constexpr int kMaxParts = 8;
    static constexpr int kMinPartRows = 64;
    // Rows painted below a part and thrown away, in canvas pixels.
    static constexpr int kPartMargin = 16;

    QImage image_;
    std::optional<BoardPaintInput> drawn_;  // what image_ shows (overlay ignored)
    QSize size_;
    qreal devicePixelRatio_ = 1;
};

}  // namespace quarv
