#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/board_painter.h"

class QPainter;

namespace quarv {

// Keeps the board's scene (BoardPainter::paintScene) in an image, so that a
// frame whose document, view and settings are unchanged is the image and
// the overlay painted over it. A frame of the same view and settings whose
// shapes, selection or toolpaths changed paints anew only the areas where
// the drawing changed: the kept scene notes what each shape looked like and
// the part of the world its drawing covers. While the view moves (pan or
// zoom), a frame may show the kept image moved and scaled to the new view
// instead; the caller asks for the exact scene again once the view rests. A
// view that rests at the kept zoom, moved by whole device pixels, is the
// kept image moved, with the strips it uncovers painted anew. A frame
// painted exactly is the frame BoardPainter::paint gives, but for
// anti-aliased pixels off by a level or two where an area painted anew
// meets the rest or where the world's coordinates round otherwise.
class BoardSceneCache {
  public:
    enum class Quality { exact, viewMayLag };

    // Paints one frame of `input` over a canvas of `size` device-independent
    // pixels at `devicePixelRatio`. Returns whether the frame is exact.
    bool paint(QPainter& painter, const BoardPaintInput& input, const QSize& size,
               qreal devicePixelRatio, Quality quality);
    // Forgets the kept scene; the pictures kept of its labels, and what was
    // found of its toolpath contours, stay for the scenes to come.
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
    // What it depends on besides the view, the shapes of the plateaus, the
    // selection, the toolpaths and the Z-lift markers.
    static bool sameSettings(const BoardPaintInput& a, const BoardPaintInput& b);
    static bool sameView(const BoardPaintInput& a, const BoardPaintInput& b);
    void render(const BoardPaintInput& input, const QSize& size, qreal devicePixelRatio);
    // Keeps `input` as what the image shows.
    void keep(const BoardPaintInput& input);

  public:
    // What the kept scene shows of one shape (or toolpath contour): a digest
    // of everything its drawing depends on, the part of the world
    // (millimetres of the active plateau) its drawing may cover, and a
    // digest of how a shape is drawn besides its outline.
    struct Seen {
        const void* item = nullptr;
        std::uint64_t look = 0;
        QRectF reach;
        std::uint64_t style = 0;
    };

  private:
    // What it shows of a plateau other than the active one.
    struct PlateauSeen {
        const void* plateau = nullptr;
        QString id;
        QPointF offset;
        QSizeF size;
        std::optional<FoamStock> stock;
        std::vector<Seen> shapes;
    };
    struct SceneSeen {
        std::vector<Seen> shapes;
        std::vector<PlateauSeen> plateaus;
        std::vector<Seen> toolpaths;
        double pocketDepthScale = 0;
        // Whether every reach is a finite rectangle: a scene with one that
        // is not is painted whole.
        bool finite = true;
    };
    // What `input` shows; the reach of a shape that looks as it did in
    // `before`, a scene of the same view and settings, is taken from there.
    // Written into `room`, whose lists are used again. Its steps are those
    // of a SceneLook. The bounds, label boxes and toolpath geometry are
    // taken from `measured`, a painter of all of `input`'s shapes that
    // prepared its scene, when given; with `onThisThread` the look stays on
    // the caller's thread (the pool is busy with other work).
    static SceneSeen seenIn(const BoardPaintInput& input, const SceneSeen* before, SceneSeen room,
                            const BoardPainter* measured = nullptr, bool onThisThread = false);
    struct SceneLook;
    // Keeps `now` as what the image shows; the lists of what it showed
    // before are kept for the next look.
    void keepSeen(SceneSeen now);
    // The world areas whose drawing differs between the kept scene and
    // `input`, seen as `now`; none when the whole scene is to be painted.
    std::optional<std::vector<QRectF>> changedAreas(const BoardPaintInput& input,
                                                    const SceneSeen& now) const;
    // Paints the scene of `input`, seen as `now`, anew over the areas of
    // the kept image, drawing only the shapes that reach them; false,
    // having painted nothing, when painting the whole scene would do
    // better.
    bool repaintAreas(const BoardPaintInput& input, const std::vector<QRectF>& areas,
                      const SceneSeen& now);
    // Paints the scene of `input`, seen as `now`, anew over the device
    // rectangles of the kept image, drawing only the shapes that reach them.
    void paintRects(const BoardPaintInput& input, const std::vector<QRect>& rects,
                    const SceneSeen& now);
    // Paints with `painter` (prepared here) over the device rectangles of
    // `target`, an image of the kept canvas.
    void paintRectsWith(BoardPainter painter, QImage& target, const std::vector<QRect>& rects);
    // Keeps what `painter`, prepared, found of the toolpath contours for the
    // scenes to come.
    void keepToolpaths(const BoardPainter& painter);

    // While only the shapes on top of the list change (the selection, which
    // a click brings to the top, dragged), the scene under them is kept as
    // well: its layers through the shapes, of all shapes but those (see
    // BoardPainter::withLayers). A frame is then painted over its areas from
    // the scene under them, with them and the layers over them painted on
    // it: it costs what they cost, whatever lies under them.
    // How many shapes on top of `input`'s list may be painted so: the
    // selection when it is just those (a few), none of them a watermark, and
    // nothing drawn for all shapes at once over or under them but the
    // G-code origin (no label, hit zone or toolpath shown). None otherwise.
    static std::optional<std::size_t> liftedCount(const BoardPaintInput& input);
    // Whether the kept scene under the shapes is that of `now`, whose top
    // `lifted` shapes are left out: the same shapes on top, and under them
    // the same as in the kept scene.
    bool underKeptFor(const SceneSeen& now, std::size_t lifted) const;
    // Paints the scene of `input`, seen as `now`, over the device
    // rectangles: under its top `lifted` shapes from the shapes reaching
    // them, and keeps the scene under them (the kept image, where they and
    // the layers over them are not, painted anew where they are).
    void paintRectsKeepingUnder(const BoardPaintInput& input, const std::vector<QRect>& rects,
                                const SceneSeen& now, std::size_t lifted);
    // Paints the top `lifted` shapes of `input` and the layers over them
    // over the device rectangles of the kept image, pockets shaded on the
    // frame's `pocketDepthScale`.
    void paintLifted(const BoardPaintInput& input, const std::vector<QRect>& rects,
                     std::size_t lifted, double pocketDepthScale);
    // Forgets the scene under the shapes on top; its pixels' memory is
    // kept for the next one.
    void dropUnder();
    // Makes the scene under the shapes on top a copy of the kept image, in
    // the memory of the one before when it has the image's size; false
    // when none could be allocated.
    bool copyImageUnder();
    static constexpr std::size_t kMaxLiftedShapes = 64;
    // At the zoom of the kept scene, a view moved by whole device pixels
    // shows the kept image moved by them: it is moved, and only the strips
    // it uncovers are painted anew. False, having changed nothing, for any
    // other view or when the strips are too large to be worth it.
    bool scrollKeptScene(const BoardPaintInput& input);
    // How wide, in device pixels, a band along the canvas's left or top edge
    // must be to hold the glyphs that cross the edge.
    int edgeBand(const BoardPaintInput& input) const;
    // The areas on the device's pixels, joined into rectangles that do not
    // come near each other (each is painted in one pass, which goes over
    // every shape once), at most kMaxPaintedRects of them.
    std::vector<QRect> deviceRects(const BoardPaintInput& input,
                                   const std::vector<QRectF>& areas) const;
    // The shapes of `now` whose drawing reaches one of the rectangles,
    // found by their reach in the world: the others cannot change its
    // pixels.
    std::vector<std::size_t> shapesReaching(const BoardPaintInput& input,
                                            const std::vector<QRect>& rects,
                                            const SceneSeen& now) const;

    // How many parts of the canvas are painted at once, each on its own
    // thread, and the painting of those parts.
    static int partCount(const QSize& size, qreal devicePixelRatio);
    static int partCountForRows(int rows);
    // Paints the scene of a canvas of `size` into `target`, whose top-left
    // corner shows the canvas point `origin` at the target's device pixel
    // ratio, in `parts` bands of the target's rows. False when a band could
    // not be allocated: its rows keep what they held.
    // `meanwhile`, when given, runs on the caller's thread as the parts are
    // painted.
    static bool paintInParts(const BoardPainter& painter, const QSizeF& size, QImage& target,
                             QPointF origin, int parts,
                             const std::function<void()>& meanwhile = {});

    static constexpr int kMaxParts = 8;
    static constexpr int kMinPartRows = 64;
    // Rows painted below a part and thrown away, in canvas pixels.
    static constexpr int kPartMargin = 16;

    // When the active plateau changes, the scene shown until then is kept
    // aside for when that plateau is active again, and the scene kept aside
    // for the plateau now active, if any, is taken back: a switch to a
    // plateau and back, at the same view, paints only what changed in
    // between.
    void switchPlateauScenes(const BoardPaintInput& input);
    // A scene kept aside, with the canvas it was painted for.
    struct PlateauScene {
        QImage image;
        std::optional<BoardPaintInput> drawn;
        SceneSeen seen;
        QSize size;
        qreal devicePixelRatio = 1;
    };
    // At most this many scenes are kept aside, the most recent first.
    static constexpr std::size_t kMaxPlateauScenes = 3;
    std::vector<PlateauScene> plateauScenes_;

    QImage image_;
    LabelPictures labels_;
    std::shared_ptr<const BoardPainter::FoundToolpaths> toolpaths_;
    std::optional<BoardPaintInput> drawn_;  // what image_ shows (overlay ignored)
    SceneSeen seen_;                        // what it shows, shape by shape
    SceneSeen spare_;                       // lists of a scene before, to use again
    QImage under_;                          // the scene under the shapes on top, when kept
    std::vector<const void*> underTop_;     // those shapes; empty when none is kept
    QSize size_;
    qreal devicePixelRatio_ = 1;
};

}  // namespace quarv
