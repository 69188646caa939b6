/*
 * Places holding tabs on a contour and cuts around them at a raised height. tabSpansOnContour
 * turns tab points into spans, measured in millimetres along the contour from its first point;
 * forEachTabbedStretch walks the same contour and splits it where spans begin and end;
 * writeContourWithTabs turns those stretches into moves. The spans fit only the points and the
 * closed flag they were computed from, so a contour rotated or reversed afterwards needs new ones.
 */
#include "cam/contour_tabs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/contour_ops.h"
#include "shapes/shape_item.h"
#include "utils/tolerances.h"
#include "utils/vector2d.h"

namespace quarv {
namespace {

bool heightsDiffer(double a, double b) {
    return std::abs(a - b) > kSameHeightMm;
}

// Segment k of the contour: points k and k + 1, the last one of a closed
// contour running back to the first point.
std::size_t segmentCount(std::size_t pointCount, bool closed) {
    if (pointCount < 2) {
        return 0;
    }
    return closed ? pointCount : pointCount - 1;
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

// Each tab is projected onto its nearest segment and spread by half the width to both sides. The
// spans returned are in increasing order, do not overlap and lie between 0 and the contour's
// length.
std::vector<TabSpan> tabSpansOnContour(std::span<const QPointF> points, bool closed,
                                       const std::vector<QPointF>& tabs, double width) {
    const std::size_t n = points.size();
    const std::size_t segments = segmentCount(n, closed);
    if (segments == 0 || tabs.empty() || !(width > 0) || !std::isfinite(width)) {
        return {};
    }
    // Entry k is the distance from the first point to point k, and the last entry is the full
    // length: a closed 10 mm square gives 0, 10, 20, 30, 40.
    std::vector<double> startOf(segments + 1, 0.0);
    for (std::size_t k = 0; k < segments; ++k) {
        startOf[k + 1] = startOf[k] + pointDistance(points[k], points[(k + 1) % n]);
    }
    const double length = startOf[segments];
    if (!(length > kSamePointMm) || !std::isfinite(length)) {
        return {};
    }
    const double half = width / 2;
    // A tab farther from the contour than this is ignored: a width of 2 allows 1 mm, a width of 6
    // allows 2.1 mm.
    const double snap = std::max(1.0, 0.35 * width);
    std::vector<TabSpan> found;
    auto keep = [&](double start, double end) {
        if (end - start > kSamePointMm) {
            found.push_back({start, end});
        }
    };
    for (const QPointF& tab : tabs) {
        double nearest = std::numeric_limits<double>::infinity();
        double at = 0;
        for (std::size_t k = 0; k < segments; ++k) {
            const QPointF a = points[k], b = points[(k + 1) % n];
            const double t = projectPointOnSegmentT(tab, a, b);
            const double d = pointDistance(tab, lerp(a, b, t));
            // A later segment must be nearer by more than the tie margin, so a tab on a corner
            // stays with the earlier of its two segments instead of being decided by rounding.
            if (d + kNearTieMm < nearest) {
                nearest = d;
                at = startOf[k] + t * (startOf[k + 1] - startOf[k]);
            }
        }
        if (!(nearest <= snap)) {
            continue;
        }
        const double start = at - half, end = at + half;
        if (!closed) {
            keep(std::max(start, 0.0), std::min(end, length));
        } else if (end - start >= length) {
            keep(0, length);
        } else if (start < 0) {
            keep(start + length, length);
            keep(0, end);
        } else if (end > length) {
            keep(start, length);
            keep(0, end - length);
        } else {
            keep(start, end);
        }
    }
    if (found.empty()) {
        return {};
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TabSpan& l, const TabSpan& r) { return l.startMm < r.startMm; });
    std::vector<TabSpan> merged;
    TabSpan current = found.front();
    for (std::size_t k = 1; k < found.size(); ++k) {
        if (found[k].startMm > current.endMm + kSamePointMm) {
            merged.push_back(current);
            current = found[k];
        } else {
            // The larger end is kept because a span may lie wholly inside the one before it: 0 to
            // 10 followed by 2 to 5 stays 0 to 10.
            current.endMm = std::max(current.endMm, found[k].endMm);
        }
    }
    merged.push_back(current);
    return merged;
}

// Looking at the first span is enough because the spans are sorted.
bool startsOnTab(const std::vector<TabSpan>& spans) {
    return !spans.empty() && spans.front().startMm <= kSamePointMm;
}

// Capped at Z 0: a cut at -5 with a lift of 2 gives -3, while a cut at -1 gives 0.
double tabTopZ(double cutZ, double lift) {
    return std::min(0.0, cutZ + lift);
}

// Visits the contour in order, so a 10 mm segment with a span from 4 to 6 gives 0 to 4, 4 to 6
// over the tab, and 6 to 10. The span counter only moves forward, which requires sorted spans
// without overlap.
void forEachTabbedStretch(std::span<const QPointF> points, bool closed,
                          const std::vector<TabSpan>& spans,
                          const std::function<void(const TabbedStretch&)>& visit) {
    const std::size_t n = points.size();
    const std::size_t segments = segmentCount(n, closed);
    std::size_t span = 0;
    double segmentStart = 0;
    for (std::size_t k = 0; k < segments; ++k) {
        const QPointF a = points[k], b = points[(k + 1) % n];
        const double length = pointDistance(a, b);
        const double segmentEnd = segmentStart + length;
        if (!(length > kSamePointMm)) {
            // A skipped segment still adds its length, or later distances would drift from those
            // the spans were measured with.
            segmentStart = segmentEnd;
            continue;
        }
        double at = segmentStart;
        QPointF from = a;
        while (at < segmentEnd - kSamePointMm) {
            while (span < spans.size() && spans[span].endMm <= at + kSamePointMm) {
                ++span;
            }
            const bool overTab = span < spans.size() && spans[span].startMm <= at + kSamePointMm;
            // The next change of height or the segment's end, whichever comes first. It lies more
            // than kSamePointMm past `at`, so each pass advances and the loop ends.
            const double next =
                span == spans.size()
                    ? segmentEnd
                    : std::min(overTab ? spans[span].endMm : spans[span].startMm, segmentEnd);
            const bool reachesEnd = next >= segmentEnd - kSamePointMm;
            // The corner itself is used at a segment's end, so rounding in lerp cannot shift it.
            const QPointF to = reachesEnd ? b : lerp(a, b, (next - segmentStart) / length);
            visit({from, to, overTab});
            from = to;
            at = reachesEnd ? segmentEnd : next;
        }
        segmentStart = segmentEnd;
    }
}

// `position` and `currentZ` carry the tool's state in and out, so successive calls continue from
// where the last one ended.
void writeContourWithTabs(ToolpathOutput& output, std::span<const QPointF> points, bool closed,
                          const std::vector<TabSpan>& spans, double cutZ,
                          const MachiningSettings& settings, QPointF& position, double& currentZ) {
    if (points.empty()) {
        return;
    }
    const double feed = settings.feedRateMmMin;
    const double plunge = settings.plungeRateMmMin;
    const double top = tabTopZ(cutZ, settings.contourTabLiftMm);
    auto cutTo = [&](QPointF p) { output.move(1, {.x = p.x(), .y = p.y(), .feed = feed}); };
    auto moveZ = [&](double z) {
        if (heightsDiffer(currentZ, z)) {
            output.move(1, {.z = z, .feed = plunge});
            currentZ = z;
        }
    };
    forEachTabbedStretch(points, closed, spans, [&](const TabbedStretch& stretch) {
        const double z = stretch.overTab ? top : cutZ;
        // When the tool is not yet at the stretch's start, it takes the stretch's height where it
        // stands and then feeds across at that height.
        if (pointDistance(position, stretch.from) > kSamePositionMm) {
            moveZ(z);
            cutTo(stretch.from);
        }
        // The height changes on the spot between stretches: the tool rises before it crosses a tab
        // and plunges again behind it. Nothing is written when the height already fits.
        moveZ(z);
        cutTo(stretch.to);
        position = stretch.to;
    });
    // Taken from the points, not from the last stretch, since a tiny final segment is never
    // visited.
    position = closed && points.size() >= 2 ? points.front() : points.back();
}

}  // namespace quarv
