#include "page/gestures/rotate_gesture.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "document/shape_json.h"
#include "shapes/shape_limits.h"
#include "utils/import_limits.h"
#include "utils/math.h"

namespace quarv {
namespace {

// Turns one shape by some degrees: about its own position, or about the
// centre of the selection.
using Turn = std::function<void(ShapeItem&, double)>;

// Whether no turn about `pivot` can carry the shape past the bound: every
// place it holds lies in a disc about the pivot that stays inside.
bool surelyStaysWithinLimits(const ShapeItem& shape, QPointF pivot) {
    const QRectF bounds = shape.worldBounds();
    std::vector<QPointF> places{bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(),
                                bounds.bottomRight(), shape.position};
    places.insert(places.end(), shape.machining.contourTabsMm.begin(),
                  shape.machining.contourTabsMm.end());
    double reach = 0;
    for (const QPointF& place : places) {
        reach = std::max(reach, std::hypot(place.x() - pivot.x(), place.y() - pivot.y()));
    }
    reach += 1;
    return std::isfinite(reach) && import_limits::isSanePoint(pivot - QPointF(reach, reach)) &&
           import_limits::isSanePoint(pivot + QPointF(reach, reach));
}

// The shapes the bound concerns through a turn: those within it now that a
// turn might carry out. A shape already beyond may still turn.
std::vector<const ShapeItem*> shapesNearTheBound(const ShapeList& shapes, QPointF pivot) {
    std::vector<const ShapeItem*> near;
    for (const ShapePtr& shape : shapes) {
        if (isShapePlaceWithinLimits(*shape) && !surelyStaysWithinLimits(*shape, pivot)) {
            near.push_back(shape.get());
        }
    }
    return near;
}

// The first of `shapes` that a turn by `degrees`, tried on a copy, carries
// past the bound, named with the value it would take there; none when they
// all stay within.
std::optional<QString> shapeTurnedBeyondLimits(const std::vector<const ShapeItem*>& shapes,
                                               double degrees, const Turn& turn,
                                               const Translate& tr = {}) {
    for (const ShapeItem* shape : shapes) {
        const ShapePtr copy = documentCopyOfShape(*shape);
        if (!copy) {
            return shapeBeyondLimitsName(*shape, QStringLiteral("rotationDeg"), tr);
        }
        turn(*copy, degrees);
        if (const std::optional<QString> key = shapePlaceBeyondLimits(*copy)) {
            return shapeBeyondLimitsName(*shape, *key, tr);
        }
    }
    return std::nullopt;
}

}  // namespace

CanvasGesture::Press RotateGesture::press(const GesturePress& press) {
    const EditorController& controller = tools().controller();
    if (!press.primary() || press.additive) {
        return Press::ignored;
    }
    const QPointF pointer = tools().pointer().lastMm;
    const ShapeList& selection = controller.view.selection;
    if (selection.size() >= 2) {
        const std::optional<QRectF> bounds = tools().selection().selectionBounds();
        if (!bounds) {
            return Press::ignored;
        }
        const auto hit = hitTestHandleBounds(press.event.positionPx, *bounds, controller.view.pan,
                                             controller.view.ppm, false);
        if (!hit || hit->kind != HandleKind::rotate) {
            return Press::ignored;
        }
        tools().page().history.beginHistoryTransaction();
        centerMm_ = bounds->center();
    } else if (selection.size() == 1) {
        const ShapePtr& shape = selection.front();
        const auto hit = hitTestHandles(press.event.positionPx, *shape, controller.view.pan,
                                        controller.view.ppm);
        if (!hit || hit->kind != HandleKind::rotate) {
            return Press::ignored;
        }
        tools().page().history.beginHistoryTransaction();
        startDeg_ = shape->rotationDeg;
        centerMm_ = shape->position;
    } else {
        return Press::ignored;
    }
    const QPointF d = pointer - centerMm_;
    angleRad_ = std::atan2(d.y(), d.x());
    return Press::started;
}

void RotateGesture::move(const GestureMotion& motion) {
    EditorController& controller = tools().controller();
    const ShapeList& selection = controller.view.selection;
    if (selection.size() == 1) {
        const ShapePtr& shape = selection.front();
        const QPointF d = motion.worldMm - shape->position;
        const double angle = std::atan2(d.y(), d.x());
        const double target = normalizeDegrees(startDeg_ + (angle - angleRad_) * 180 / kPi);
        double delta = target - shape->rotationDeg;
        if (delta > 180) {
            delta -= 360;
        } else if (delta < -180) {
            delta += 360;
        }
        shape->rotate(turnWithinLimits(delta, shape->position,
                                       [](ShapeItem& s, double degrees) { s.rotate(degrees); }));
        // Only the shape's values changed.
        controller.refreshShapes(selection);
        return;
    }
    if (selection.size() > 1) {
        const QPointF d = motion.worldMm - centerMm_;
        const double angle = std::atan2(d.y(), d.x());
        double delta = angle - angleRad_;
        delta = std::atan2(std::sin(delta), std::cos(delta));
        const QPointF pivot = centerMm_;
        const double wanted = delta * 180 / kPi;
        const double degrees = turnWithinLimits(
            wanted, pivot,
            [pivot](ShapeItem& s, double degrees) { s.rotateAround(degrees, pivot); });
        // Stopped at the bound, the selection waits for the pointer to come
        // back to the angle it stopped at.
        angleRad_ = degrees == wanted ? angle : angleRad_ + degrees * kPi / 180;
        if (std::abs(degrees) > 1e-9) {
            for (const ShapePtr& shape : selection) {
                shape->rotateAround(degrees, centerMm_);
            }
            controller.refreshShapes(selection);
        }
    }
}

void RotateGesture::reset() {
    boundSaid_ = false;
}

double RotateGesture::turnWithinLimits(double degrees, QPointF pivot,
                                       const std::function<void(ShapeItem&, double)>& turn) {
    const std::vector<const ShapeItem*> near =
        shapesNearTheBound(tools().controller().view.selection, pivot);
    if (near.empty()) {
        return degrees;
    }
    const std::optional<QString> beyond =
        shapeTurnedBeyondLimits(near, degrees, turn, tools().page().tr);
    if (!beyond) {
        return degrees;
    }
    const double within = partWithinLimits(
        [&](double part) { return !shapeTurnedBeyondLimits(near, degrees * part, turn); });
    if (!boundSaid_) {
        boundSaid_ = true;
        const PageContext& page = tools().page();
        page.showSnack(page.tr(QStringLiteral("Rotation arretee, hors limites : "),
                               QStringLiteral("Rotation stopped, beyond the bounds: ")) +
                       *beyond);
    }
    return degrees * within;
}

}  // namespace quarv
