#include "cam/toolpath_simulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

#include "cam/contour_ops.h"
#include "cam/contour_tabs.h"
#include "cam/shape_program_writer.h"

namespace quarv {
namespace {

// Two heights, distances or points closer than this are the same.
constexpr double kSameMm = 0.000001;
constexpr double kSafeZMm = 5;

bool differ(double a, double b) {
    return std::abs(a - b) > kSameMm;
}
bool differ(QPointF a, QPointF b) {
    return pointDistance(a, b) > kSameMm;
}

QPointF lerpPoint(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}

// The walk of the tool through the job: where it is, how far it went.
class SimulationWalk {
  public:
    SimulationWalk(std::vector<SimulationSegment>& segments, QPointF start)
        : segments_(segments), position_(start) {}

    void beginGroup(double toolDiameterMm, const SimulationSegmentMarks& marks) {
        toolDiameterMm_ = toolDiameterMm;
        marks_ = marks;
    }

    QPointF position() const { return position_; }
    double z() const { return z_; }
    double distance() const { return distance_; }

    void rapidUp() { move(position_, kSafeZMm, true); }
    void rapidTo(QPointF p) { move(p, kSafeZMm, true); }
    void cutTo(QPointF p, double z) { move(p, z, false); }
    // Cuts the contour from the tool's place at `cutZ`, over the spans at
    // `top`, as the program writer does: the tool rises and descends
    // vertically at the ends of each span, and the whole crossing (rise, top,
    // descent) is marked as tab. The tool stays at the height of the end.
    void cutContour(std::span<const QPointF> points, bool closed, const std::vector<TabSpan>& spans,
                    double cutZ, double top) {
        SimulationSegmentMarks tab = marks_;
        tab.isTab = true;
        forEachTabbedStretch(points, closed, spans, [&](const TabbedStretch& stretch) {
            const double z = stretch.overTab ? top : cutZ;
            if (differ(z_, z)) {
                move(position_, z, false, tab);
            }
            move(stretch.to, z, false, stretch.overTab ? tab : marks_);
        });
    }

  private:
    void move(QPointF p, double z, bool rapid) { move(p, z, rapid, marks_); }
    void move(QPointF p, double z, bool rapid, const SimulationSegmentMarks& marks) {
        distance_ = appendSimulationSegment(segments_, position_, p, distance_, z_, z,
                                            toolDiameterMm_, rapid, marks);
        position_ = p;
        z_ = z;
    }

    std::vector<SimulationSegment>& segments_;
    QPointF position_;
    double z_ = kSafeZMm;
    double distance_ = 0;
    double toolDiameterMm_ = 0;
    SimulationSegmentMarks marks_;
};

bool isVCarveGroup(const ShapeSimulationGroup& group) {
    return std::any_of(
        group.previews.begin(), group.previews.end(),
        [](const ToolpathPreviewContour* p) { return p->pointDepthsMm.has_value(); });
}

// Every pass cuts each V-carve path at its own depths, never below the pass.
void walkVCarveGroup(SimulationWalk& walk, const ShapeSimulationGroup& group) {
    SimulationSegmentMarks marks;
    if (group.shape) {
        marks.vBitAngleDeg = group.shape->machining.vBitAngleDeg;
        marks.vBitTipDiameterMm = group.shape->machining.vBitTipDiameterMm;
    }
    walk.beginGroup(group.toolDiameterMm, marks);
    for (const double pass : depthPasses(group.depthMm, group.passDepthMm)) {
        const double limit = std::abs(pass);
        for (const ToolpathPreviewContour* preview : group.previews) {
            const std::vector<QPointF>& q = preview->contour.points;
            // A path without its own depths (or with too few) is cut at the
            // group's depth where they are missing.
            auto depthAt = [&](std::size_t k) {
                const auto& depths = preview->pointDepthsMm;
                const double depth =
                    depths && k < depths->size() ? (*depths)[k] : std::abs(group.depthMm);
                return -std::min(limit, depth);
            };
            walk.rapidUp();
            walk.rapidTo(q.front());
            walk.cutTo(q.front(), depthAt(0));
            for (std::size_t k = 1; k < q.size(); ++k) {
                walk.cutTo(q[k], depthAt(k));
            }
        }
    }
    walk.rapidUp();
}

// Depth passes over the group's contours, at depth between the contours of
// one pass and at the safe height between passes. A contour that starts
// under a tab is reached at the tab's top, as the program writer enters it.
void walkMilledGroup(SimulationWalk& walk, const ShapeSimulationGroup& group) {
    walk.beginGroup(group.toolDiameterMm, {});
    const MachiningSettings* tabSettings =
        group.shape && hasContourTabs(*group.shape) ? &group.shape->machining : nullptr;
    const double total = std::abs(group.depthMm);
    const double step = std::abs(group.passDepthMm) > kSameMm ? std::abs(group.passDepthMm) : total;
    const std::vector<double> passes = depthPasses(total, step);
    if (passes.empty()) {
        return;
    }
    // The stretches the tabs cover on each contour, the same on every pass.
    std::vector<std::vector<TabSpan>> spans(group.previews.size());
    if (tabSettings) {
        for (std::size_t k = 0; k < group.previews.size(); ++k) {
            const PolylineContour& contour = group.previews[k]->contour;
            spans[k] = tabSpansOnContour(contour.points, contour.closed, tabSettings->contourTabsMm,
                                         tabSettings->contourTabWidthMm);
        }
    }
    const QPointF start = group.previews.front()->contour.points.front();
    if (differ(walk.z(), kSafeZMm)) {
        walk.rapidUp();
    }
    if (differ(walk.position(), start)) {
        walk.rapidTo(start);
    }
    for (const double pass : passes) {
        const double top = tabSettings ? tabTopZ(pass, tabSettings->contourTabLiftMm) : pass;
        auto entryZ = [&](std::size_t k) { return startsOnTab(spans[k]) ? top : pass; };
        if (differ(walk.z(), kSafeZMm)) {
            walk.rapidUp();
        }
        if (differ(walk.position(), start)) {
            walk.rapidTo(start);
        }
        if (differ(walk.z(), entryZ(0))) {
            walk.cutTo(walk.position(), entryZ(0));
        }
        for (std::size_t k = 0; k < group.previews.size(); ++k) {
            const PolylineContour& contour = group.previews[k]->contour;
            if (contour.points.size() < 2) {
                continue;
            }
            if (differ(walk.position(), contour.points.front())) {
                if (entryZ(k) > walk.z() + kSameMm) {
                    walk.cutTo(walk.position(), entryZ(k));
                }
                walk.cutTo(contour.points.front(), walk.z());
            }
            walk.cutContour(contour.points, contour.closed, spans[k], pass, top);
        }
        if (differ(walk.z(), kSafeZMm)) {
            walk.rapidUp();
        }
    }
}

}  // namespace

double appendSimulationSegment(std::vector<SimulationSegment>& segments, QPointF from, QPointF to,
                               double startDistanceMm, double fromZ, double toZ,
                               double toolDiameterMm, bool rapid,
                               const SimulationSegmentMarks& marks) {
    const double dx = to.x() - from.x(), dy = to.y() - from.y(), dz = toZ - fromZ;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > kSameMm)) {
        return startDistanceMm;
    }
    segments.push_back({.startMm = from,
                        .endMm = to,
                        .startZMm = fromZ,
                        .endZMm = toZ,
                        .toolDiameterMm = toolDiameterMm,
                        .rapid = rapid,
                        .isTab = marks.isTab,
                        .startDistanceMm = startDistanceMm,
                        .lengthMm = length,
                        .vBitAngleDeg = marks.vBitAngleDeg,
                        .vBitTipDiameterMm = marks.vBitTipDiameterMm});
    return startDistanceMm + length;
}

std::vector<ShapeSimulationGroup> groupPreviewsByShape(
    const std::vector<ToolpathPreviewContour>& previews, const ShapeList& shapes) {
    std::map<QString, ShapePtr> byId;
    for (const ShapePtr& shape : shapes) {
        if (shape) {
            byId.emplace(shape->id(), shape);
        }
    }
    std::vector<ShapeSimulationGroup> groups;
    for (const ToolpathPreviewContour& preview : previews) {
        const std::size_t n = preview.contour.points.size();
        if (n == 0 || (n == 1 && !preview.pointDepthsMm)) {
            continue;
        }
        if (groups.empty() || groups.back().shapeId != preview.shapeId) {
            const auto found = byId.find(preview.shapeId);
            groups.push_back({.shapeId = preview.shapeId,
                              .toolDiameterMm = preview.toolDiameterMm,
                              .depthMm = preview.depthMm,
                              .passDepthMm = preview.passDepthMm,
                              .previews = {},
                              .shape = found != byId.end() ? found->second : nullptr});
        }
        groups.back().previews.push_back(&preview);
    }
    return groups;
}

ToolpathSimulation ToolpathSimulation::build(const std::vector<ToolpathPreviewContour>& previews,
                                             const ShapeList& shapes, QPointF gcodeOriginMm) {
    ToolpathSimulation simulation;
    const std::vector<ShapeSimulationGroup> groups = groupPreviewsByShape(previews, shapes);
    // Room for every pass over every point with its links, tabs aside: the
    // list is long and is built once.
    std::size_t expected = 0;
    for (const ShapeSimulationGroup& group : groups) {
        std::size_t points = 0;
        for (const ToolpathPreviewContour* preview : group.previews) {
            points += preview->contour.points.size() + 3;
        }
        expected += depthPasses(group.depthMm, group.passDepthMm).size() * points + 4;
    }
    simulation.segments_.reserve(expected);
    SimulationWalk walk(simulation.segments_, gcodeOriginMm);
    for (const ShapeSimulationGroup& group : groups) {
        if (isVCarveGroup(group)) {
            walkVCarveGroup(walk, group);
        } else {
            walkMilledGroup(walk, group);
        }
    }
    simulation.totalLengthMm_ = walk.distance();
    simulation.hasTabSegments_ =
        std::any_of(simulation.segments_.begin(), simulation.segments_.end(),
                    [](const SimulationSegment& s) { return s.isTab; });
    return simulation;
}

std::optional<ToolPose> ToolpathSimulation::poseAtDistance(double distanceMm) const {
    if (segments_.empty() || !(totalLengthMm_ > kSameMm)) {
        return std::nullopt;
    }
    double s = std::isfinite(distanceMm) ? std::fmod(distanceMm, totalLengthMm_) : 0;
    if (s < 0) {
        s += totalLengthMm_;
    }
    // The segments lie end to end, so their end distances never decrease: the
    // first segment ending at or after s is found by bisection.
    auto found = std::partition_point(
        segments_.begin(), segments_.end(),
        [s](const SimulationSegment& seg) { return seg.startDistanceMm + seg.lengthMm < s; });
    const SimulationSegment& seg = found != segments_.end() ? *found : segments_.back();
    const double t =
        seg.lengthMm > kSameMm ? std::clamp((s - seg.startDistanceMm) / seg.lengthMm, 0.0, 1.0) : 0;
    return ToolPose{.positionMm = lerpPoint(seg.startMm, seg.endMm, t),
                    .zMm = seg.startZMm + (seg.endZMm - seg.startZMm) * t,
                    .toolDiameterMm = seg.toolDiameterMm,
                    .vBitAngleDeg = seg.vBitAngleDeg,
                    .vBitTipDiameterMm = seg.vBitTipDiameterMm};
}

}  // namespace quarv
