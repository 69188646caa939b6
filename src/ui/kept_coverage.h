#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;

namespace quarv {

// The coverage of the pixels one paint in one opaque colour covers (a
// stroke, a fill), 0 to 255, kept for the places on the pixel grid it was
// last painted at: painted there again, in any opaque colour, it is laid
// down as the painter blends that colour over the pixels it covers, which
// gives the pixels painting it anew gives, for far less than stroking or
// filling again. Kept for two places at most, within one budget of bytes
// for every kept coverage together.
class KeptCoverage {
  public:
    // What the paint is (a pen's width, say), told apart from other paints
    // of the same thing by the caller.
    using Tag = double;
    // `paint` paints on the painter it is given, in the colour it is given,
    // what the coverage is kept of.
    using Paint = std::function<void(QPainter&, const QColor&)>;

    // Whether a paint on `p` in `color` can be laid down from a coverage:
    // on a painter of pixels (a vector device, a PDF say, keeps what it is
    // given), in an opaque colour, at full opacity, blended over, with
    // anti-aliasing and a world that is not in perspective.
    static bool laysDownOn(const QPainter& p, const QColor& color);

    KeptCoverage() = default;
    ~KeptCoverage();
    KeptCoverage(const KeptCoverage&) = delete;
    KeptCoverage& operator=(const KeptCoverage&) = delete;

    // Paints what `paint` paints on `p` in `color`, `reach` (world units of
    // `p`) holding every pixel it touches but for a pen's antialiasing, by
    // laying down the coverage kept for `tag` and the painter's transform,
    // or the coverage `paint` makes on a picture there; false, having
    // painted nothing, where laysDownOn() says no or the coverage would be
    // more than `mostPixels` pixels. With `onSecondSight`, the coverage is
    // made only at a place the same paint was seen at before (the first
    // time returns false): a paint seen once, at one step of a zoom, say,
    // costs no more than painting it.
    bool paint(QPainter& p, const QColor& color, Tag tag, const QRectF& reach, double mostPixels,
               const Paint& paint, bool onSecondSight = false) const;

    // Bytes taken by every kept coverage together.
    static std::size_t keptBytes();

  private:
    // Where a coverage was made: the painter's transform without its
    // translation, and the fraction of a pixel the painter's origin lies
    // past a whole pixel.
    struct Place {
        Tag tag = 0;
        QTransform linear;
        QPointF phase;
        bool operator==(const Place& other) const;
    };
    // The coverage at `place`, on the rectangle `rect` of the device from
    // the whole pixel of the painter's origin.
    struct Coverage {
        Place place;
        QRect rect;
        QImage alpha;  // Format_Alpha8
    };

    std::shared_ptr<const Coverage> make(const Place& place, const QRectF& reach,
                                         double mostPixels, const Paint& paint) const;
    void keep(std::shared_ptr<const Coverage> coverage) const;

    mutable std::mutex mutex_;
    mutable std::array<std::shared_ptr<const Coverage>, 2> coverages_;  // the latest first
    mutable std::size_t bytes_ = 0;
    mutable std::optional<Place> seen_;
};

// The coverages kept for paints named by a 64-bit key (a shape's geometry,
// its pen and the view's scale, say): equal for the same paint and, but for
// a collision of 64-bit values, different for different ones. Keeps a few
// ten thousand; may be called from several threads at once.
std::shared_ptr<const KeptCoverage> keptCoverageOf(std::uint64_t key);

}  // namespace quarv
