/*
 * Resolves a canvas point to a shape and turns clicks into selection changes on the controller.
 * The hit tests walk the shape list from its end, so the shape drawn last wins, and hitTestShape()
 * tries outlines before insides. Inside a multiple selection the smallest shape wins instead.
 * Contour groups are recognised by comparing trimmed group ids, and selection changes go through
 * the controller rather than into its view.
 */
#include "page/canvas_selection.h"

#include <algorithm>
#include <cmath>

#include "shapes/watermark_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

bool isWatermark(const ShapePtr& shape) {
    return shape->type() == ShapeType::watermark;
}

double boundsArea(const ShapeItem& shape) {
    const QRectF b = shape.worldBounds();
    return b.width() * b.height();
}

}  // namespace

ShapePtr CanvasSelection::hitTestOutline(QPointF point, double tolerance) const {
    const ShapeList& shapes = controller_.shapes();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (!isWatermark(*it) && (*it)->hitTestOutline(point, tolerance)) {
            return *it;
        }
    }
    // Watermarks get a second pass, so the outline of another shape wins even when a watermark
    // lies above it. A point inside a watermark counts as an outline hit, not just one near its
    // strokes.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (isWatermark(*it) && ((*it)->containsPoint(point) ||
                                 hitTestPathStroke((*it)->outlinePathWorld(), point, tolerance))) {
            return *it;
        }
    }
    return nullptr;
}

// Because the outline test runs first, a watermark containing the point is returned before the
// inside of other shapes is considered. The loop below can therefore leave watermarks out.
ShapePtr CanvasSelection::hitTestShape(QPointF point, double tolerance) const {
    if (ShapePtr hit = hitTestOutline(point, tolerance)) {
        return hit;
    }
    const ShapeList& shapes = controller_.shapes();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (!isWatermark(*it) && (*it)->containsPoint(point)) {
            return *it;
        }
    }
    return nullptr;
}

ShapePtr CanvasSelection::hitTestSelectedContains(QPointF point) const {
    const ShapeList& shapes = controller_.shapes();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (controller_.isSelected(*it) && (*it)->containsPoint(point)) {
            return *it;
        }
    }
    return nullptr;
}

// Shapes whose outline is near the point take precedence over those that merely contain it, and
// size decides only within one of these two sets. A large shape clicked on its edge thus beats a
// small one clicked in its middle.
ShapePtr CanvasSelection::hitTestWithinSelectedGroup(QPointF point, double tolerance) const {
    const ShapeList& selection = controller_.view.selection;
    if (selection.empty()) {
        return nullptr;
    }
    ShapeList near;
    for (const ShapePtr& shape : selection) {
        if (shape->hitTestOutline(point, tolerance)) {
            near.push_back(shape);
        }
    }
    if (!near.empty()) {
        return pickSmallestShape(near);
    }
    ShapeList inside;
    for (const ShapePtr& shape : selection) {
        if (shape->containsPoint(point)) {
            inside.push_back(shape);
        }
    }
    return inside.empty() ? nullptr : pickSmallestShape(inside);
}

ShapePtr CanvasSelection::pickSmallestShape(ShapeList shapes) const {
    if (shapes.empty()) {
        return nullptr;
    }
    const ShapeList& order = controller_.shapes();
    auto indexOf = [&order](const ShapePtr& shape) {
        return std::find(order.begin(), order.end(), shape) - order.begin();
    };
    // With areas 100, 100 and 400 at list positions 2, 5 and 0, the shape at position 5 comes
    // first: equal areas fall back to the higher position.
    std::stable_sort(shapes.begin(), shapes.end(), [&](const ShapePtr& a, const ShapePtr& b) {
        const double areaA = boundsArea(*a);
        const double areaB = boundsArea(*b);
        if (areaA != areaB) {
            return areaA < areaB;
        }
        return indexOf(a) > indexOf(b);
    });
    return shapes.front();
}

std::optional<QString> CanvasSelection::fullySelectedGroupId() const {
    const ShapeList& selection = controller_.view.selection;
    if (selection.size() <= 1) {
        return std::nullopt;
    }
    const QString group = trimmedContourGroupId(*selection.front());
    if (group.isEmpty()) {
        return std::nullopt;
    }
    for (const ShapePtr& shape : selection) {
        if (trimmedContourGroupId(*shape) != group) {
            return std::nullopt;
        }
    }
    // The selection is already known to share one group, so comparing counts is enough to prove it
    // complete. Two selected shapes of a three-member group give 3 against 2, hence no group.
    const ShapeList& shapes = controller_.shapes();
    const auto members = std::count_if(shapes.begin(), shapes.end(), [&](const ShapePtr& s) {
        return trimmedContourGroupId(*s) == group;
    });
    if (members > 1 && static_cast<std::size_t>(members) == selection.size()) {
        return group;
    }
    return std::nullopt;
}

std::optional<QRectF> CanvasSelection::selectionBounds() const {
    if (controller_.view.selection.empty()) {
        return std::nullopt;
    }
    return boundsForShapes(controller_.view.selection);
}

void CanvasSelection::selectShapeOrGroupFromOutlineHit(const ShapePtr& shape) {
    const QString group = trimmedContourGroupId(*shape);
    if (!group.isEmpty()) {
        ShapeList members;
        for (const ShapePtr& s : controller_.shapes()) {
            if (trimmedContourGroupId(*s) == group) {
                members.push_back(s);
            }
        }
        // A group id carried by a single shape is treated as no group. For a real group the whole
        // membership is selected first, then the clicked shape is given the focus within it.
        if (members.size() > 1) {
            controller_.setSelection(members);
            controller_.focusSelectedShape(shape);
            return;
        }
    }
    controller_.select(shape);
}

void CanvasSelection::toggleShapeInSelection(const ShapePtr& shape) {
    // Works on a copy, so that the change reaches the controller as one setSelection() call. An
    // added shape goes to the end.
    ShapeList selection = controller_.view.selection;
    auto it = std::find(selection.begin(), selection.end(), shape);
    if (it != selection.end()) {
        selection.erase(it);
    } else {
        selection.push_back(shape);
    }
    controller_.setSelection(selection);
}

double CanvasSelection::toleranceMm() const {
    // Dividing by the pixels per millimetre keeps the click tolerance constant on screen: 6 px at
    // 3 px/mm is 2 mm.
    return controller_.view.selectionTolerancePx / controller_.view.ppm;
}

QPointF CanvasSelection::snapWorldToGrid(QPointF point) const {
    const double step = controller_.view.gridStepMm;
    // Written as a negation so that a NaN step also leaves the point unsnapped, along with zero
    // and negative steps.
    if (!(step > 0)) {
        return point;
    }
    // With a step of 5, 12.4 becomes 2.48 steps and snaps to 10, while 12.6 becomes 2.52 steps and
    // snaps to 15.
    return QPointF(std::round(point.x() / step) * step, std::round(point.y() / step) * step);
}

QRectF CanvasSelection::boundsForShapes(const ShapeList& shapes) {
    std::optional<QRectF> bounds;
    for (const ShapePtr& shape : shapes) {
        const QRectF b = shape->worldBounds();
        if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.right()) ||
            !std::isfinite(b.bottom())) {
            continue;
        }
        // The union is taken edge by edge because QRectF::united() ignores null rectangles. Here a
        // shape of zero width and height still extends the bounds to its position.
        bounds = bounds ? QRectF(QPointF(std::min(bounds->left(), b.left()),
                                         std::min(bounds->top(), b.top())),
                                 QPointF(std::max(bounds->right(), b.right()),
                                         std::max(bounds->bottom(), b.bottom())))
                        : b;
    }
    return bounds.value_or(QRectF(0, 0, 0, 0));
}

}  // namespace quarv
