#pragma once

#include <QPointF>
#include <vector>

namespace quarv {

// An ordered list of world points (millimetres) and a closed flag: the common
// currency of outlines, text glyphs, imports, toolpaths and DXF output.
struct PolylineContour {
    std::vector<QPointF> points;
    bool closed = false;

    bool operator==(const PolylineContour&) const = default;
};

}  // namespace quarv
