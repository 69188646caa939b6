#pragma once

#include <QPointF>
#include <vector>

namespace quarv::testing {

// The corners of the axis-aligned rectangle with its corner at (x, y), w wide
// and h high: (x, y), (x + w, y), (x + w, y + h), (x, y + h).
inline std::vector<QPointF> rectangle(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

}  // namespace quarv::testing
