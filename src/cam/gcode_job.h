#pragma once

#include <QPointF>
#include <vector>

#include "shapes/shape_item.h"

namespace quarv {

struct BuiltToolpaths;

// What one program, preview or toolpath query is made for. It is passed down
// every call that writes or builds it, so no result depends on which call
// ran before. Holds the context list by reference: a job lives no longer than
// the call that made it.
struct GcodeJob {
    // The shapes among which contour groups (islands to avoid, V-carve
    // islands) are looked up; usually more than the shapes written.
    const ShapeList& allShapes;
    // The world point that becomes machine X0 Y0.
    QPointF gcodeOriginMm;
    // Some written shape is machined with a spindle: the program then rises
    // to the safe height in its header and footer.
    bool hasMillingShapes = true;
    // An invalid V-carve plan stops the export with its message; otherwise
    // (previews) the shape is skipped with a comment.
    bool strictVCarve = true;
    // Toolpaths already built for some of the written shapes over this same
    // context (see `BuiltToolpaths`); the others are built as they are cut.
    const BuiltToolpaths* builtToolpaths = nullptr;

    // World millimetres (y down) to machine coordinates (y up) about the origin.
    QPointF toCncPoint(QPointF world) const {
        return QPointF(world.x() - gcodeOriginMm.x(), -(world.y() - gcodeOriginMm.y()));
    }
    std::vector<QPointF> toCncPoints(const std::vector<QPointF>& world) const {
        std::vector<QPointF> result;
        result.reserve(world.size());
        for (const QPointF& p : world) {
            result.push_back(toCncPoint(p));
        }
        return result;
    }
};

}  // namespace quarv
