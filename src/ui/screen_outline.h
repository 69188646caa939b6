#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/kept_coverage.h"
#include "utils/path2d.h"
#include "utils/polyline_contour.h"

class QPainter;

namespace quarv {

// A shape's outline at the screen's level of detail, as the board strokes
// it. A detailed outline a few pixels across is mostly points closer
// together than a pixel, and stroking each of them with the painter's
// round joins costs far more than the pixels it changes: this outline
// keeps only the points that move the line by more than a fraction of a
// device pixel, and strokes them as the union of one band per segment and
// one round wedge per join and cap, whose arcs stay within a twentieth of a
// pixel of the circle, laid down as a ribbon along each run of segments and
// filled at once.
class ScreenOutline {
  public:
    // How far, in device pixels, the simplified line may lie from the
    // exact one: a tenth of a pixel changes the coverage of the pixels along
    // the line by a few levels.
    static constexpr double kDefaultTolerancePx = 0.1;

    // The outline of `path` (world units) for a view of `devicePerWorld`
    // device pixels per world unit, its curves flattened and its points
    // simplified within `tolerancePx` device pixels.
    ScreenOutline(const Path2D& path, double devicePerWorld,
                  double tolerancePx = kDefaultTolerancePx);
    ~ScreenOutline();
    ScreenOutline(const ScreenOutline&) = delete;
    ScreenOutline& operator=(const ScreenOutline&) = delete;
    // The same outline, kept from a path of the same geometry simplified
    // before at the same scale and tolerance when there is one: the board
    // draws the same shapes at the same zoom again and again (a plateau
    // switched to and back, a scene painted anew). Keeps the outlines of a
    // few ten thousand paths. Thread rule: may be called from several
    // threads at once (the painters of the parts of the board, on the
    // pool); an outline is made once, by the first thread that asks for it,
    // and the others asking for it meanwhile wait for that one. A kept
    // outline is never changed but for its coverage, under its own lock.
    static std::shared_ptr<const ScreenOutline> kept(const Path2D& path, double devicePerWorld,
                                                     double tolerancePx = kDefaultTolerancePx);
    // The same, kept by `geometry`, a value that names the path's geometry
    // for good (a path's stamp and the placement but for where it lies, see
    // BoardPainter) instead of its points: a shape drawn again, or dragged,
    // is found without its world outline, which `outline` makes only for a
    // shape not kept yet, moved to where the geometry puts it (a path's
    // position at the origin): called by one thread alone for a geometry
    // and scale, while the others asking wait.
    static std::shared_ptr<const ScreenOutline> kept(std::uint64_t geometry,
                                                     const std::function<Path2D()>& outline,
                                                     double devicePerWorld,
                                                     double tolerancePx = kDefaultTolerancePx);

    // Strokes the outline on `p`, whose world units are those of the path
    // at the scale given above, in `color` with a pen `widthPx` device
    // pixels wide, round caps and round joins. A small outline keeps the
    // coverage of the pixels of its stroke, for a pen width and a place on
    // the pixel grid: the same outline stroked there again, in any opaque
    // colour (a plateau switched to shows the shapes that were active faded,
    // where they were), lays that coverage down instead of filling its
    // stroke anew.
    void stroke(QPainter& p, const QColor& color, double widthPx) const;
    // Strokes the outline as stroke() does, a long one too from the
    // coverage it keeps: the shapes dragged over a kept scene are painted at
    // each move, a whole number of device pixels away from where they were
    // painted before, and laying the coverage down there costs far less than
    // filling a stroke of thousands of points. Up to a few megabytes of
    // coverage for one outline.
    void strokeFromPicture(QPainter& p, const QColor& color, double widthPx) const;

    // The simplified contours, in world units.
    const std::vector<PolylineContour>& contours() const { return contours_; }
    // Whether the path had no segment (Path2D::isEmpty).
    bool ofEmptyPath() const { return ofEmptyPath_; }

  private:
    // Strokes as `stroke` does by laying its coverage down; false, having
    // painted nothing, where the painter is not one that allows it or the
    // coverage would be more than `mostPixels` pixels.
    bool strokeFromCoverage(QPainter& p, const QColor& color, double widthPx,
                            double mostPixels) const;
    // The filled outline of the stroke, on `p`.
    void fillStroke(QPainter& p, const QColor& color, double widthPx) const;

    std::vector<PolylineContour> contours_;
    bool ofEmptyPath_ = false;
    double devicePerWorld_ = 1;
    std::size_t pointCount_ = 0;
    QRectF bounds_;          // of the contours' points, world units
    KeptCoverage coverage_;  // of the stroke, by the pen's width
};

}  // namespace quarv
