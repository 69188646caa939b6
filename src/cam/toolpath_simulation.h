#pragma once

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "cam/toolpath_contours.h"
#include "shapes/shape_item.h"

namespace quarv {

// The job as one continuous 3D tool path, played by the 3D workspace viewer.
// It is built from the toolpath previews in their given order and mirrors the
// program writer's depth passes, safe height and tab lifts closely enough to
// show the cut; it neither reorders contours nor tests links. World
// millimetres (y down); Z is 0 at the stock top, negative into it and 5 at the
// safe height.

// One straight move of the simulated tool. Never changed after creation.
struct SimulationSegment {
    QPointF startMm;
    QPointF endMm;
    double startZMm = 0;
    double endZMm = 0;
    double toolDiameterMm = 0;
    bool rapid = false;                  // travel at the safe height or up to it (G0)
    bool isTab = false;                  // part of a tab crossing: rise, top or descent
    double startDistanceMm = 0;          // path distance at the segment's start
    double lengthMm = 0;                 // 3D length
    std::optional<double> vBitAngleDeg;  // V-carve groups only
    std::optional<double> vBitTipDiameterMm;

    bool operator==(const SimulationSegment&) const = default;
};

// Where the tool is, and what it looks like.
struct ToolPose {
    QPointF positionMm;
    double zMm = 0;
    double toolDiameterMm = 0;
    std::optional<double> vBitAngleDeg;
    std::optional<double> vBitTipDiameterMm;

    bool operator==(const ToolPose&) const = default;
};

// The optional marks of an appended segment.
struct SimulationSegmentMarks {
    bool isTab = false;
    std::optional<double> vBitAngleDeg;
    std::optional<double> vBitTipDiameterMm;
};

// Appends the move from (from, fromZ) to (to, toZ) starting at path distance
// `startDistanceMm` and returns the distance after it. A move of 0.000001 mm
// or less appends nothing and returns the distance unchanged.
double appendSimulationSegment(std::vector<SimulationSegment>& segments, QPointF from, QPointF to,
                               double startDistanceMm, double fromZ, double toZ,
                               double toolDiameterMm, bool rapid,
                               const SimulationSegmentMarks& marks = {});

// Consecutive previews of one shape. The values come from the group's first
// preview; `shape` is the shape with that id among the given shapes, if any.
// The previews are borrowed from the list the groups were made from.
struct ShapeSimulationGroup {
    QString shapeId;
    double toolDiameterMm = 0;
    double depthMm = 0;
    double passDepthMm = 0;
    std::vector<const ToolpathPreviewContour*> previews;
    ShapePtr shape;
};

// Groups consecutive previews by shape id, leaving out empty previews and
// single points without per-point depths. A preview of another shape between
// two previews of one shape splits them into two groups.
std::vector<ShapeSimulationGroup> groupPreviewsByShape(
    const std::vector<ToolpathPreviewContour>& previews, const ShapeList& shapes);

class ToolpathSimulation {
  public:
    ToolpathSimulation() = default;

    // The moves of the whole job, starting at the G-code origin at the safe
    // height: groups are joined by rapids at Z 5, each group is cut pass by
    // pass, and V-carve groups follow their per-point depths.
    static ToolpathSimulation build(const std::vector<ToolpathPreviewContour>& previews,
                                    const ShapeList& shapes, QPointF gcodeOriginMm);

    const std::vector<SimulationSegment>& segments() const { return segments_; }
    // The path distance after the last segment.
    double totalLengthMm() const { return totalLengthMm_; }
    bool hasTabSegments() const { return hasTabSegments_; }

    // The tool after `distanceMm` of travel, taken modulo the total length (a
    // distance that is no finite number counts as 0); none without a path.
    std::optional<ToolPose> poseAtDistance(double distanceMm) const;

  private:
    std::vector<SimulationSegment> segments_;
    double totalLengthMm_ = 0;
    bool hasTabSegments_ = false;
};

}  // namespace quarv
