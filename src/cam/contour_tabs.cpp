#include "cam/contour_tabs.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "shapes/shape_item.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

bool heightsDiffer(double a, double b) {
    return std::abs(a - b) > 0.000001;
}

}  // namespace

bool hasContourTabs(const ShapeItem& shape) {
    const MachiningSettings& m = shape.machining;
    // A width or lift that is no finite number would put no number into the
    // program; such tabs are left out rather than written.
    return (m.area == CutArea::contour || m.area == CutArea::contourOutside) &&
           !m.contourTabsMm.empty() && m.contourTabWidthMm > 0 &&
           std::isfinite(m.contourTabWidthMm) && m.contourTabLiftMm > 0 &&
           std::isfinite(m.contourTabLiftMm);
}

std::vector<TabInterval> tabIntervalsOnSegment(QPointF a, QPointF b,
                                               const std::vector<QPointF>& tabs, double width) {
    const double length = pointDistance(a, b);
    if (!(length > 0.000001) || tabs.empty() || !(width > 0)) {
        return {};
    }
    const double half = (width / 2) / length;
    if (!(half > 0)) {
        return {};
    }
    const double snap = std::max(1.0, 0.35 * width);
    std::vector<TabInterval> found;
    for (const QPointF& p : tabs) {
        const double t = projectPointOnSegmentT(p, a, b);
        if (t <= 0.001 || t >= 0.999 || pointDistance(p, lerp(a, b, t)) > snap) {
            continue;
        }
        const TabInterval interval{std::clamp(t - half, 0.0, 1.0), std::clamp(t + half, 0.0, 1.0)};
        if (interval.endT - interval.startT > 0.00001) {
            found.push_back(interval);
        }
    }
    if (found.empty()) {
        return {};
    }
    std::stable_sort(found.begin(), found.end(), [](const TabInterval& l, const TabInterval& r) {
        return l.startT < r.startT;
    });
    std::vector<TabInterval> merged;
    TabInterval current = found.front();
    for (std::size_t k = 1; k < found.size(); ++k) {
        if (found[k].startT > current.endT + 0.000001) {
            merged.push_back(current);
            current = found[k];
        } else {
            current.endT = std::max(current.endT, found[k].endT);
        }
    }
    merged.push_back(current);
    return merged;
}

void writeSegmentWithTabs(ToolpathOutput& output, bool applyTabs,
                          const std::vector<QPointF>& tabPoints, QPointF position, QPointF a,
                          double currentZ, double cutZ, const MachiningSettings& settings,
                          QPointF b) {
    if (!(pointDistance(a, b) > 0.000001)) {
        return;
    }
    const double feed = settings.feedRateMmMin;
    const double plunge = settings.plungeRateMmMin;
    auto cutTo = [&](QPointF p) { output.move(1, {.x = p.x(), .y = p.y(), .feed = feed}); };
    auto moveZ = [&](double z) {
        output.move(1, {.z = z, .feed = plunge});
        currentZ = z;
    };
    if (pointDistance(position, a) > 0.000001) {
        if (heightsDiffer(currentZ, cutZ)) {
            moveZ(cutZ);
        }
        cutTo(a);
    }
    const std::vector<TabInterval> intervals =
        applyTabs ? tabIntervalsOnSegment(a, b, tabPoints, settings.contourTabWidthMm)
                  : std::vector<TabInterval>{};
    if (intervals.empty()) {
        if (heightsDiffer(currentZ, cutZ)) {
            moveZ(cutZ);
        }
        cutTo(b);
        return;
    }
    if (heightsDiffer(currentZ, cutZ)) {
        moveZ(cutZ);
    }
    const double top = std::min(0.0, cutZ + settings.contourTabLiftMm);
    double done = 0;
    for (const TabInterval& interval : intervals) {
        if (interval.startT > done + 0.000001) {
            cutTo(lerp(a, b, interval.startT));
        }
        if (heightsDiffer(currentZ, top)) {
            moveZ(top);
        }
        cutTo(lerp(a, b, interval.endT));
        done = interval.endT;
        if (heightsDiffer(currentZ, cutZ)) {
            moveZ(cutZ);
        }
    }
    if (done < 0.999999) {
        cutTo(b);
    }
}

}  // namespace quarv
