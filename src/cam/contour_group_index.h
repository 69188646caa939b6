#pragma once

#include <QHash>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <vector>

#include "cam/box_grid.h"
#include "shapes/shape_item.h"

namespace quarv {

// The members of each contour group of a shape list, for the search of a
// shape's islands: the circles and rectangles by their world boxes in a
// grid, so that a sheet around thousands of holes looks, for each hole, at
// the few beside it instead of at every shape of the list. The list must
// not change while the index lives.
class ContourGroupIndex {
  public:
    explicit ContourGroupIndex(const ShapeList& shapes);

    const ShapeList& shapes() const { return shapes_; }

    // The places in the list, in increasing order, of the members of
    // `group` that are no circle or rectangle, and of the circles and
    // rectangles whose world boxes may meet `reach`.
    void membersNear(const QString& group, const QRectF& reach,
                     std::vector<std::size_t>& out) const;
    // The world box of the circle or rectangle at `place`, as found when
    // the index was built.
    const QRectF& boxAt(std::size_t place) const { return boxes_[place]; }

    // The index a ContourGroupScope opened on this thread for exactly that
    // list, or none.
    static const ContourGroupIndex* current(const ShapeList& shapes);

  private:
    struct Group {
        // Members of other kinds, in order.
        std::vector<std::size_t> others;
        // The circles and rectangles: their places, and their boxes in a grid
        // (grid index k is boxed[k]).
        std::vector<std::size_t> boxed;
        BoxGrid grid;
    };

    const ShapeList& shapes_;
    std::vector<QRectF> boxes_;
    QHash<QString, Group> groups_;
};

// Makes an index of `shapes` the one asked for that list on this thread
// while it lives (the planning of a job or of a preview opens one).
class ContourGroupScope {
  public:
    explicit ContourGroupScope(const ShapeList& shapes);
    ~ContourGroupScope();
    ContourGroupScope(const ContourGroupScope&) = delete;
    ContourGroupScope& operator=(const ContourGroupScope&) = delete;

  private:
    ContourGroupIndex index_;
    const ContourGroupIndex* outer_;
};

}  // namespace quarv
