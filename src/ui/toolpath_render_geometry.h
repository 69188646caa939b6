#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace quarv {

struct ToolpathPreviewContour;

// What the board needs to draw one preview contour: its path, bounds and the
// segment that carries the direction arrow. Built once per contour object
// and reused for as long as that object lives.
//
// Thread rules: `of` may be called from any thread (the process-wide map of
// the geometries is looked up and swept under its lock). A geometry's path,
// bounds and arrow never change once built. Its stroke outlines are made on
// first use under the geometry's own lock, so that the painters of the parts
// of the board may ask for them at once. Its pictures and last placement
// are written by the board's preparation alone, by the one run that handles
// the contour, before the painters of the parts read them.
struct ToolpathRenderGeometry {
    QPainterPath path;
    QRectF bounds;
    std::optional<QPointF> arrowStart;
    std::optional<QPointF> arrowEnd;

    // The geometry of a contour object, built on first use. Entries follow
    // the life of their contour: a contour that is gone takes its entry along.
    static std::shared_ptr<const ToolpathRenderGeometry> of(
        const std::shared_ptr<const ToolpathPreviewContour>& contour);
    static ToolpathRenderGeometry build(const ToolpathPreviewContour& contour);

    // The outline of `path` stroked `width` millimetres wide with round caps
    // and joins: filling it paints exactly what stroking the path with such
    // a pen paints, without stroking again. The tool's band keeps its width
    // at every zoom and is built once; the centre line is as wide as a few
    // pixels, so its outline follows the zoom and those of the last two
    // zooms are kept. Given by value (a shared copy), as another thread may
    // make another width meanwhile and drop the oldest.
    QPainterPath bandOutline(double width) const;
    QPainterPath lineOutline(double width) const;

    // Fills `outline` (one of the outlines above) with `color`. Qt keeps
    // the converted form of a path it fills inside the path: about 3 KB for
    // a path of a few elements, some 20 bytes an element beyond. A small
    // outline is filled through a copy of its own, whose conversion goes
    // with it, so that the thousands of small contours of a large board
    // hold none; converting it again costs little next to filling it. A
    // large outline is filled in place and keeps its conversion for the
    // frames to come: the board's preparation fills it first, alone, as
    // the painters of the parts then fill it at once (keepsConversion).
    static void fillOutline(QPainter& p, const QPainterPath& outline, const QColor& color);
    static bool keepsConversion(const QPainterPath& outline);

    // Where a picture of the contour was painted: the scale from world
    // millimetres to device pixels, the fraction of a pixel the world's
    // origin lies past a whole pixel, and the widths of the band and the
    // centre line. A picture painted at one placement shows the same pixels
    // at every whole-pixel shift of it. A view panned by whole pixels keeps
    // its fractions but for rounding: fractions that agree within a
    // ten-millionth of a pixel are the same placement.
    struct Placement {
        double scaleX = 0;
        double scaleY = 0;
        double fractionX = 0;
        double fractionY = 0;
        double bandWidth = 0;
        double lineWidth = 0;
        bool operator==(const Placement& other) const {
            return scaleX == other.scaleX && scaleY == other.scaleY &&
                   std::abs(fractionX - other.fractionX) < 1e-7 &&
                   std::abs(fractionY - other.fractionY) < 1e-7 && bandWidth == other.bandWidth &&
                   lineWidth == other.lineWidth;
        }
    };
    // One layer of the contour (band, centre line or direction arrow)
    // painted alone into its own picture, whose top-left pixel lies at
    // `topLeft` from the world origin's whole pixel.
    struct Picture {
        QImage image;
        QPoint topLeft;
    };
    struct Pictures {
        Placement placement;
        std::array<Picture, 3> layers;
    };
    // The pictures of the last placement the board painted the contour at;
    // the board replaces them for a new placement, through setPictures.
    mutable std::optional<Pictures> pictures;
    void setPictures(std::optional<Pictures> replaced) const;
    // Counts the times any contour's pictures were replaced or dropped: a
    // painter that noted which contours had pictures for a placement knows
    // they still have them while the count stays.
    static std::uint64_t pictureChanges();
    // The placement of the last scene the board prepared with the contour.
    mutable std::optional<Placement> lastPlacement;

  private:
    using KeptOutline = std::pair<double, QPainterPath>;
    QPainterPath outline(std::vector<KeptOutline>& kept, std::size_t keep, double width) const;
    // The lock of the kept outlines: a copied geometry gets one of its own.
    struct OutlineLock {
        std::mutex mutex;
        OutlineLock() = default;
        OutlineLock(const OutlineLock&) {}
        OutlineLock& operator=(const OutlineLock&) { return *this; }
    };
    mutable OutlineLock outlineLock_;
    mutable std::vector<KeptOutline> bandOutlines_;
    mutable std::vector<KeptOutline> lineOutlines_;  // oldest first
};

}  // namespace quarv
