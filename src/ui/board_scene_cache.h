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
    // Forgets the kept scene; the pictures kept of its labels stay for the
    // scenes to come.
    void clear();
    // The pictures kept of the scene's labels.
    const LabelPictures& labelPictures() const { return labels_; }

    // The scene of a canvas of `size` without the overlay, painted anew
    // into an image of `imagePx` pixels whose top-left corner shows the
    // canvas point `origin`, at `scale` image pixels per canvas pixel; in
    // parts on the thread pool, with the pixels of one whole paint. Pixels
    // past the canvas's edge are left unpainted. A null image when it
    // cannot be allocated.
    static QImage paintArea(const BoardPaintInput& input, const QSizeF& size, QPointF origin,
                            double scale, const QSize& imagePx);

  private:
    // What a kept scene depends on besides the view.
    static bool sameSceneContent(const BoardPaintInput& a, const BoardPaintInput& b);
    static bool sameView(const BoardPaintInput& a, const BoardPaintInput& b);
    void render(const BoardPaintInput& input, const QSize& size, qreal devicePixelRatio);

    // How many parts of the canvas are painted at once, each on its own
    // thread, and the painting of those parts.
    static int partCount(const QSize& size, qreal devicePixelRatio);
    static int partCountForRows(int rows);
    // Paints the scene of a canvas of `size` into `target`, whose top-left
    // corner shows the canvas point `origin` at the target's device pixel
    // ratio, in `parts` bands of the target's rows. False when a band could
    // not be allocated: its rows keep what they held.
    static bool paintInParts(const BoardPainter& painter, const QSizeF& size, QImage& target,
                             QPointF origin, int parts);

    static constexpr int kMaxParts = 8;
    static constexpr int kMinPartRows = 64;
    // Rows painted below a part and thrown away, in canvas pixels.
    static constexpr int kPartMargin = 16;

    QImage image_;
    LabelPictures labels_;
    std::optional<BoardPaintInput> drawn_;  // what image_ shows (overlay ignored)
    QSize size_;
    qreal devicePixelRatio_ = 1;
};

}  // namespace quarv
