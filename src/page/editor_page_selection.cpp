// Which shape a press on the canvas means, and how the selection changes:
// plain clicks, clicks inside contour groups, additive clicks and boxes.
#include <algorithm>
#include <cmath>

#include "page/editor_page.h"
#include "shapes/watermark_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

// Longest pointer travel, in screen pixels, that still counts as a click. Measured on screen, it
// does not depend on the zoom.
constexpr double kBoxClickPx = 4;

bool isWatermark(const ShapePtr& shape) {
    return shape->type() == ShapeType::watermark;
}

bool contains(const ShapeList& list, const ShapePtr& shape) {
    return std::find(list.begin(), list.end(), shape) != list.end();
}

// Area of the world bounding box, not of the shape itself: a diagonal line spanning 10 by 10
// counts as 100, a horizontal one as 0.
double boundsArea(const ShapeItem& shape) {
    const QRectF b = shape.worldBounds();
    return b.width() * b.height();
}

// Strict overlap: rectangles that only touch do not count.
bool overlaps(const QRectF& a, const QRectF& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
           b.top() < a.bottom();
}

}  // namespace

// Goes from the end of the list, so the later of two overlapping shapes wins. Watermarks come in a
// second pass, which lets the outline of an ordinary shape win over a watermark placed after it.
ShapePtr EditorPage::hitTestOutline(QPointF point, double tolerance) const {
    const ShapeList& shapes = controller_.shapes();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (!isWatermark(*it) && (*it)->hitTestOutline(point, tolerance)) {
            return *it;
        }
    }
    // A watermark is also hit by its interior, so this method can return a shape whose outline is
    // far from the point.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (isWatermark(*it) && ((*it)->containsPoint(point) ||
                                 hitTestPathStroke((*it)->outlinePathWorld(), point, tolerance))) {
            return *it;
        }
    }
    return nullptr;
}

// Outlines come before interiors, so a small shape inside a large one can be picked by its edge
// whatever their order. Since hitTestOutline already covers the inside of watermarks, a watermark
// under the point wins over the interior of an ordinary shape.
ShapePtr EditorPage::hitTestShape(QPointF point, double tolerance) const {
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

// Looks at interiors only, without tolerance, and treats selected watermarks like other shapes.
ShapePtr EditorPage::hitTestSelectedContains(QPointF point) const {
    const ShapeList& shapes = controller_.shapes();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (controller_.isSelected(*it) && (*it)->containsPoint(point)) {
            return *it;
        }
    }
    return nullptr;
}

// Picks one member of the selection under the pointer. Members whose outline is near are
// preferred, and interiors count only when there are none; in both cases the smallest wins, as a
// hole would over the plate around it.
ShapePtr EditorPage::hitTestWithinSelectedGroup(QPointF point, double tolerance) const {
    const ShapeList& selection = controller_.selection;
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

// Takes the list by value because it is sorted in place. With bounds of 400 and 25 the second
// shape is returned; when areas are equal, as for two horizontal lines with 0, the one later in
// the document wins.
ShapePtr EditorPage::pickSmallestShape(ShapeList shapes) const {
    if (shapes.empty()) {
        return nullptr;
    }
    const ShapeList& order = controller_.shapes();
    auto indexOf = [&order](const ShapePtr& shape) {
        return std::find(order.begin(), order.end(), shape) - order.begin();
    };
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

// Gives the id only when the selection is exactly one whole group of at least two shapes. Shapes
// without a group, or from two groups, give nothing.
std::optional<QString> EditorPage::fullySelectedGroupId() const {
    const ShapeList& selection = controller_.selection;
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
    const ShapeList& shapes = controller_.shapes();
    const auto members = std::count_if(shapes.begin(), shapes.end(), [&](const ShapePtr& s) {
        return trimmedContourGroupId(*s) == group;
    });
    // Every selected shape is known to carry the id by now, so comparing the counts is enough. Two
    // shapes selected out of a group of three give 3 against 2, hence nothing.
    if (members > 1 && static_cast<std::size_t>(members) == selection.size()) {
        return group;
    }
    return std::nullopt;
}

std::optional<QRectF> EditorPage::selectionBounds() const {
    if (controller_.selection.empty()) {
        return std::nullopt;
    }
    return boundsForShapes(controller_.selection);
}

// Selects the whole contour group of the shape and then focuses the shape that was hit. A group id
// carried by one shape alone is treated as no group.
void EditorPage::selectShapeOrGroupFromOutlineHit(const ShapePtr& shape) {
    const QString group = trimmedContourGroupId(*shape);
    if (!group.isEmpty()) {
        ShapeList members;
        for (const ShapePtr& s : controller_.shapes()) {
            if (trimmedContourGroupId(*s) == group) {
                members.push_back(s);
            }
        }
        if (members.size() > 1) {
            controller_.setSelection(members);
            controller_.focusSelectedShape(shape);
            return;
        }
    }
    controller_.select(shape);
}

// Works on a copy and hands it over whole, so the change goes through setSelection. A shape that
// is added goes to the end.
void EditorPage::toggleShapeInSelection(const ShapePtr& shape) {
    ShapeList selection = controller_.selection;
    auto it = std::find(selection.begin(), selection.end(), shape);
    if (it != selection.end()) {
        selection.erase(it);
    } else {
        selection.push_back(shape);
    }
    controller_.setSelection(selection);
}

// The start is kept twice: in millimetres for the box in the document, and in pixels for telling a
// click from a drag on release.
void EditorPage::startSelectionBox(bool additive) {
    canvas_.dragMode = DragMode::selectBox;
    canvas_.selectionBoxAdditive = additive;
    canvas_.selectionBoxStartMm = canvas_.lastPointerMm;
    canvas_.selectionBoxStartPx = canvas_.lastPointerPx;
    canvas_.selectionBoxMm = QRectF(canvas_.lastPointerMm, QSizeF(0, 0));
    canvas_.selectedPointIndex.reset();
    rebuild();
}

void EditorPage::resolveSelectionBox(QPointF releasePx) {
    if (!canvas_.selectionBoxMm || !canvas_.selectionBoxStartPx) {
        return;
    }
    const QPointF d = releasePx - *canvas_.selectionBoxStartPx;
    // A release at (3, 2) from the start is 3.6 pixels away and counts as a click; at (3, 3) it is
    // 4.24 and the box applies. A click clears the selection unless the press was additive.
    if (std::hypot(d.x(), d.y()) <= kBoxClickPx) {
        if (!canvas_.selectionBoxAdditive) {
            controller_.setSelection({});
        }
        return;
    }
    ShapeList hits;
    for (const ShapePtr& shape : controller_.shapes()) {
        // Bounding boxes are compared, so a shape need not lie wholly inside the box, and an empty
        // corner of its bounds is enough to catch it.
        if (overlaps(shape->worldBounds(), *canvas_.selectionBoxMm)) {
            hits.push_back(shape);
        }
    }
    // An additive box only adds: shapes already selected stay so, unlike with an additive click,
    // which toggles. The test keeps them from being listed twice.
    if (canvas_.selectionBoxAdditive) {
        ShapeList result = controller_.selection;
        for (const ShapePtr& hit : hits) {
            if (!contains(result, hit)) {
                result.push_back(hit);
            }
        }
        controller_.setSelection(result);
    } else {
        controller_.setSelection(hits);
    }
}

void EditorPage::additivePress() {
    // The tolerance is set in pixels and divided by the zoom, so it feels the same at any scale: 8
    // pixels at 4 pixels per millimetre make 2 mm.
    const double tolerance = controller_.selectionTolerancePx / controller_.ppm;
    const ShapePtr hit = hitTestShape(canvas_.lastPointerMm, tolerance);
    if (!hit) {
        startSelectionBox(true);
        return;
    }
    toggleShapeInSelection(hit);
    // A press that toggles a shape starts no drag, and what is left of an earlier box is dropped
    // so that resolveSelectionBox finds nothing to resolve.
    canvas_.dragMode = DragMode::none;
    const bool hadPoint = canvas_.selectedPointIndex.has_value();
    canvas_.selectedPointIndex.reset();
    canvas_.selectionBoxAdditive = false;
    canvas_.selectionBoxStartMm.reset();
    canvas_.selectionBoxStartPx.reset();
    canvas_.selectionBoxMm.reset();
    if (hadPoint) {
        rebuild();
    }
}

// Tries the targets from the most to the least specific: a member of the selected group, the
// inside of a selected shape, an outline, then empty space. The first match decides, and each of
// the first three starts a move.
void EditorPage::plainPressSelection(const std::optional<QString>& groupId) {
    const QPointF point = canvas_.lastPointerMm;
    const double tolerance = controller_.selectionTolerancePx / controller_.ppm;
    if (groupId) {
        if (const ShapePtr member = hitTestWithinSelectedGroup(point, tolerance)) {
            canvas_.groupMemberUnderPointer = member;
            controller_.focusSelectedShape(member);
            beginShapeMove(member);
            return;
        }
    }
    auto rememberGroupMember = [&](const ShapePtr& shape) {
        if (groupId && trimmedContourGroupId(*shape) == *groupId) {
            canvas_.groupMemberUnderPointer = shape;
        }
    };
    // Comes before the outline test, so pressing inside a selected shape moves it even where the
    // outline of an unselected one passes.
    if (const ShapePtr inside = hitTestSelectedContains(point)) {
        rememberGroupMember(inside);
        if (controller_.selection.size() > 1) {
            controller_.focusSelectedShape(inside);
        }
        beginShapeMove(inside);
        return;
    }
    if (const ShapePtr hit = hitTestOutline(point, tolerance)) {
        // Pressing a shape of a multiple selection keeps that selection, so that all of it moves
        // together; selecting the shape afresh would drop the others.
        if (controller_.selection.size() > 1 && contains(controller_.selection, hit)) {
            rememberGroupMember(hit);
            controller_.focusSelectedShape(hit);
            beginShapeMove(hit);
        } else {
            // The selection changes before the move begins, because moveStep shifts whatever is
            // selected.
            selectShapeOrGroupFromOutlineHit(hit);
            beginShapeMove(hit);
            // The point index referred to the previous selection and would mark a point of the
            // wrong shape.
            if (canvas_.selectedPointIndex) {
                canvas_.selectedPointIndex.reset();
                rebuild();
            }
        }
        return;
    }
    // The inside of an unselected ordinary shape ends up here too, since only its outline was
    // tested; a box can thus be started within a large shape. additivePress differs in that it
    // accepts interiors.
    controller_.setSelection({});
    startSelectionBox(false);
}

}  // namespace quarv
