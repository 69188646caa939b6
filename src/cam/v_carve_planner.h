#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "cam/v_carve_plan.h"
#include "shapes/machining_settings.h"
#include "utils/polyline_contour.h"

namespace quarv {

// The program lines of V-carve paths cut in `passes` depth passes: each pass
// has its comment, and rises, moves over and plunges to every path before it
// follows it.
double vCarveProgramLines(const std::vector<VCarvePath>& paths, std::size_t passes);

// Whether the plan was refused at one of the limits that bound the work of
// the planning (passes, points, samples, clearing lines or rings; a region
// of too many segments is a drawing to simplify, and stops the export):
// the drawing is too large to plan, as a shape over its planning budget is,
// rather than wrong.
bool isVCarveBoundFailure(const VCarvePlan& plan);

// Plans the V-carving of closed outlines: the bit's axis follows the middle
// of the strokes (the centres of the largest circles that touch the outline)
// and goes just deep enough for the cone to reach the outline at the stock
// top, down to the depth limit, where a flat bottom is cleared instead.
//
// One instance serves one call of `generate`. The tool geometry is set before
// any region is planned and the region state is replaced region by region, so
// `isSafeMove` and `surfaceClearing` work on the region planned last.
class VCarvePlanner {
  public:
    VCarvePlanner() = default;

    // Never throws for a planning failure: a refused input gives a plan with
    // no path and the message as its error. Takes its work and the lines its
    // program will write from the planning budget, region by region, and
    // throws PlanningBudgetExceeded when they do not fit.
    VCarvePlan generate(const std::vector<PolylineContour>& contours,
                        const MachiningSettings& settings);

    // Exact clearance test of a straight move whose depth changes linearly
    // from a to b: its midpoint lies inside the region and the cone, at the
    // stock top, stays clear of every outline segment (1e-8 mm² tolerance).
    bool isSafeMove(const VCarvePoint& a, const VCarvePoint& b) const;

    // Flat-bottom clearing by horizontal scan lines at the depth limit: paths
    // of two points each, alternating in direction. Throws `FormatError`
    // when the region needs more than 10000 lines.
    std::vector<VCarvePath> surfaceClearing() const;

    // Spacing of boundary samples along segments and around reflex corners.
    static constexpr double sampleSpacingMm = 0.15;

    double slope() const { return slope_; }
    // The depth limit after clamping to where the cone reaches the tool size.
    double maxDepthMm() const { return maxDepth_; }
    // The cut radius at the stock top with the tip at the depth limit.
    double maxRadiusMm() const { return maxRadius_; }
    // Distance between clearing lines, and the base of the ring spacing.
    double surfaceStepMm() const { return 1.6 * maxRadius_; }

  private:
    struct Edge {
        QPointF start;
        QPointF end;
        int ringIndex = 0;
        int segmentIndex = 0;
        QRectF bounds;
        // Cached from `bounds` for the distance filter of the tangent search.
        QPointF boundsCenter;
        double boundsExtent = 0;
    };
    using Ring = std::vector<QPointF>;

    std::vector<std::vector<Ring>> independentRegions(const std::vector<Ring>& rings) const;
    std::vector<VCarvePath> generateRegion();
    void validateContours() const;
    std::optional<VCarvePoint> tangentPoint(QPointF p, QPointF n) const;
    bool inside(QPointF p) const;
    double distanceToOutline(QPointF p) const;
    std::optional<VCarvePath> shortSafeLink(const VCarvePoint& a, const VCarvePoint& b,
                                            int level = 0) const;
    std::vector<VCarvePath> joinNearbyPaths(std::vector<VCarvePath> paths) const;
    std::vector<VCarvePath> spiralClearing() const;

    bool useSpiral_ = false;
    double tip_ = 0;
    double slope_ = 1;
    double maxDepth_ = 0;
    double maxRadius_ = 0;

    // The cost of testing one point or move against the region's outline.
    double outlineTestNs() const;

    std::vector<Ring> rings_;
    std::vector<Edge> edges_;
};

}  // namespace quarv
