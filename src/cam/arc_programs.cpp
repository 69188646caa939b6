/*
 * Turns rounded rectangles and open paths with rounded corners into chains of line and arc
 * segments, and samples such chains back into points for drawing. The two planner methods at the
 * end test whether a shape qualifies, have its geometry built and map it to machine coordinates.
 * Each arc's turning sense is settled only after that mapping, because the mapping can mirror the
 * y axis. Segments no longer than kSamePointMm are dropped on the way, and an empty result means
 * that the shape gets no arc program.
 */
#include "cam/arc_programs.h"

#include <algorithm>
#include <cmath>

#include "cam/contour_ops.h"
#include "cam/toolpath_contours.h"
#include "cam/toolpath_planner.h"
#include "shapes/rect_item.h"
#include "utils/math.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// A zero vector stays zero instead of being divided by its length.
QPointF unit(QPointF v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

// Walks from point i along one direction for as long as the steps keep the
// direction of the first real step (within about 5 degrees).
struct Run {
    QPointF end;
    double length = 0;
};

// A result of zero length, its end still at p[i], means that there is no real step on that side,
// as at the ends of an open line; the corner is then left sharp.
Run walk(const std::vector<QPointF>& p, std::size_t i, bool closed, bool forward) {
    const std::size_t n = p.size();
    Run run{p[i], 0};
    std::optional<QPointF> direction;
    std::size_t current = i;
    for (std::size_t steps = 0; steps < n; ++steps) {
        std::size_t next;
        if (forward) {
            if (current + 1 < n) {
                next = current + 1;
            } else if (closed) {
                next = 0;
            } else {
                break;
            }
        } else {
            if (current > 0) {
                next = current - 1;
            } else if (closed) {
                next = n - 1;
            } else {
                break;
            }
        }
        // On a closed line the walk ends on coming back to its start, so no step is counted twice.
        if (next == i) {
            break;
        }
        const QPointF delta = p[next] - p[current];
        const double length = std::hypot(delta.x(), delta.y());
        // Repeated points are stepped over: they have no usable direction and add no length.
        if (length > kSamePointMm) {
            const QPointF u = delta / length;
            if (!direction) {
                direction = u;
            } else if (!(dot(*direction, u) > 0.996)) {
                // The turn is measured from the first step, so it adds up along a gentle bend:
                // with 3 degrees between steps the second step passes, but the third, 6 degrees
                // off with a cosine of 0.9945, ends the run.
                break;
            }
            run.length += length;
            run.end = p[next];
        }
        current = next;
    }
    return run;
}

}  // namespace

ArcContourSegment ArcContourSegment::reversed() const {
    ArcContourSegment r{end, start, center, clockwise};
    // A line has no turning sense, so only an arc's is flipped when its ends are swapped.
    if (clockwise) {
        r.clockwise = !*clockwise;
    }
    return r;
}

bool ArcContourProgram::hasArc() const {
    return std::any_of(segments.begin(), segments.end(),
                       [](const ArcContourSegment& s) { return s.isArc(); });
}

// Rotates about the rectangle's centre, then moves that centre to its position: with a rotation of
// 90 degrees and position (100, 50), the local point (18, 0) lands on (100, 68).
QPointF rectLocalToWorldPoint(const RectItem& rect, QPointF local) {
    const double theta = rect.rotationDeg * kPi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    return QPointF(local.x() * c - local.y() * s + rect.position.x(),
                   local.x() * s + local.y() * c + rect.position.y());
}

RectPointMapping rectWorldMapping() {
    return {rectLocalToWorldPoint, false};
}

// Measures from the origin and mirrors y: with the origin at (0, 600), the world point (10, 590)
// becomes (10, 10). The true flag tells the program builder about the mirroring.
RectPointMapping rectCncMapping(QPointF origin) {
    return {[origin](const RectItem& rect, QPointF local) {
                const QPointF w = rectLocalToWorldPoint(rect, local);
                return QPointF(w.x() - origin.x(), -(w.y() - origin.y()));
            },
            true};
}

// The material lies on the other side of the tool when cutting outside, so the same milling
// direction needs the opposite turn: conventional gives true outside, climb gives true for the
// other areas.
bool desiredClockwise(const MachiningSettings& settings) {
    return settings.area == CutArea::contourOutside
               ? settings.direction == CutDirection::conventional
               : settings.direction == CutDirection::climb;
}

// Holds for arcs of less than half a turn in coordinates with y up: about the centre (0, 0), going
// from (1, 0) to (0, -1) gives a cross product of -1, hence clockwise.
bool arcIsClockwise(QPointF start, QPointF end, QPointF center) {
    return cross(start - center, end - center) < 0;
}

double rectProfileClearance(const MachiningSettings& settings) {
    return DerivedMachiningValues::from(settings).profileOffset;
}

// Offsets the rectangle by c, inwards or outwards, and returns its outline in mapped coordinates
// as a closed chain with the requested turning sense.
std::optional<ArcContourProgram> buildRoundedRectArcProgramForClearance(
    bool clockwise, bool inside, const RectPointMapping& mapping, const RectItem& rect, double c) {
    // std::clamp gives no useful answer for NaN, so such values are refused first.
    if (!std::isfinite(rect.cornerRadiusMm) || !std::isfinite(c)) {
        return std::nullopt;
    }
    const double r0 = std::clamp(rect.cornerRadiusMm, 0.0,
                                 std::max(0.0, std::min(rect.widthMm, rect.heightMm) / 2));
    const double sign = inside ? -1 : 1;
    const double width = rect.widthMm + sign * 2 * c;
    const double height = rect.heightMm + sign * 2 * c;
    // Written as a negation so that a NaN size is refused as well as a rectangle the inward offset
    // has used up.
    if (!(width > kSamePointMm) || !(height > kSamePointMm)) {
        return std::nullopt;
    }
    // The corner keeps its centre while the offset changes its radius. For 36 by 28 with radius 4
    // and c = 1.5, inside gives 33 by 25 with radius 2.5, outside 39 by 31 with radius 5.5. A
    // sharp corner cut outside gets radius c; inside, a radius below c becomes a sharp corner.
    const double radius = std::clamp(r0 + sign * c, 0.0, std::min(width, height) / 2);
    const double w = width / 2, h = height / 2;
    std::vector<ArcContourSegmentData> local;
    if (radius > kSamePointMm) {
        const double R = radius;
        // Sides and corners alternate, each piece starting where the one before ends.
        local = {
            {{-w + R, -h}, {w - R, -h}, std::nullopt},
            {{w - R, -h}, {w, -h + R}, QPointF(w - R, -h + R)},
            {{w, -h + R}, {w, h - R}, std::nullopt},
            {{w, h - R}, {w - R, h}, QPointF(w - R, h - R)},
            {{w - R, h}, {-w + R, h}, std::nullopt},
            {{-w + R, h}, {-w, h - R}, QPointF(-w + R, h - R)},
            {{-w, h - R}, {-w, -h + R}, std::nullopt},
            {{-w, -h + R}, {-w + R, -h}, QPointF(-w + R, -h + R)},
        };
    } else {
        local = {{{-w, -h}, {w, -h}, std::nullopt},
                 {{w, -h}, {w, h}, std::nullopt},
                 {{w, h}, {-w, h}, std::nullopt},
                 {{-w, h}, {-w, -h}, std::nullopt}};
    }
    ArcContourProgram program;
    for (const ArcContourSegmentData& piece : local) {
        ArcContourSegment segment;
        segment.start = mapping.map(rect, piece.start);
        segment.end = mapping.map(rect, piece.end);
        // When the radius is half the width or height, the straight sides between those corners
        // have no length and are left out.
        if (!(pointDistance(segment.start, segment.end) > kSamePointMm)) {
            continue;
        }
        if (piece.center) {
            segment.center = mapping.map(rect, *piece.center);
            segment.clockwise = arcIsClockwise(segment.start, segment.end, *segment.center);
        }
        program.segments.push_back(segment);
    }
    if (program.segments.size() < 2) {
        return std::nullopt;
    }
    // Two start points enclose no area, so the turning sense can only be read from three or more.
    if (program.segments.size() > 2) {
        std::vector<QPointF> starts;
        for (const ArcContourSegment& s : program.segments) {
            // Mirrored points are turned back to y down, so the sign of the area means the same
            // under both mappings.
            starts.push_back(mapping.yUp ? QPointF(s.start.x(), -s.start.y()) : s.start);
        }
        if ((signedArea(starts) < 0) != clockwise) {
            std::vector<ArcContourSegment> reversed;
            // Both the order and each segment are reversed, which keeps every end on the next
            // start.
            for (auto it = program.segments.rbegin(); it != program.segments.rend(); ++it) {
                reversed.push_back(it->reversed());
            }
            program.segments = std::move(reversed);
        }
    }
    return program;
}

// Each rounded corner is replaced by an arc touching both legs, with straight lines between the
// arcs. A missing radius counts as zero.
std::vector<ArcContourSegmentData> buildRoundedPathSegmentsWorld(
    const PolylineWithCornerRadii& path) {
    const std::vector<QPointF>& p = path.worldPoints;
    const std::size_t n = p.size();
    std::vector<ArcContourSegmentData> segments;
    if (n < 2) {
        return segments;
    }
    const bool closed = path.closed && n > 2;
    std::optional<QPointF> cursor;
    // The first call only places the cursor; later ones draw from it, and a point that coincides
    // with it adds nothing.
    auto appendLineTo = [&](QPointF q) {
        if (!cursor) {
            cursor = q;
        } else if (pointDistance(q, *cursor) > kSamePointMm) {
            segments.push_back({*cursor, q, std::nullopt});
            cursor = q;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        double r = i < path.cornerRadiiMm.size() ? path.cornerRadiiMm[i] : 0;
        // The ends of an open line have one leg only, so there is nothing to round.
        if (!closed && (i == 0 || i == n - 1)) {
            r = 0;
        }
        if (!(r > kSamePointMm)) {
            appendLineTo(p[i]);
            continue;
        }
        // The legs are measured over whole straight runs, so extra points along a leg do not
        // shrink the radius.
        const Run before = walk(p, i, closed, false);
        const Run after = walk(p, i, closed, true);
        bool rounded = false;
        if (before.length > kSamePointMm && after.length > kSamePointMm &&
            pointDistance(before.end, p[i]) > kSamePointMm &&
            pointDistance(after.end, p[i]) > kSamePointMm) {
            const QPointF u = unit(before.end - p[i]);
            const QPointF v = unit(after.end - p[i]);
            const double theta = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
            // Legs that fold back on each other or run straight on have no usable tangent circle,
            // and the tangent below would approach zero or grow without bound.
            if (theta > kStraightCornerRad && std::abs(kPi - theta) > kStraightCornerRad) {
                rounded = true;
                // The arc may not start beyond the shorter leg: at a right angle with radius 5 and
                // legs of 20 and 3, the radius drops to 3.
                const double limited =
                    std::min(r, std::min(before.length, after.length) * std::tan(theta / 2));
                if (limited > kSamePointMm) {
                    // Distance from the corner to the tangent points. For that right angle it is 3
                    // / tan 45° = 3, and the centre lies 3 / sin 45° = 4.24 along the bisector.
                    const double t = limited / std::tan(theta / 2);
                    const QPointF a = p[i] + u * t;
                    const QPointF b = p[i] + v * t;
                    const QPointF bisector = unit(u + v);
                    const QPointF centre = p[i] + bisector * (limited / std::sin(theta / 2));
                    appendLineTo(a);
                    if (pointDistance(a, b) > kSamePointMm) {
                        segments.push_back({a, b, centre});
                        cursor = b;
                    }
                } else {
                    appendLineTo(p[i]);
                }
            }
        }
        if (!rounded) {
            appendLineTo(p[i]);
        }
    }
    return segments;
}

// Returns points along the arc, with start and end kept exactly as given. A deviation of zero or
// less sets no limit on how far a chord may stray from the arc.
std::vector<QPointF> sampleArcCncPoints(QPointF center, bool clockwise, QPointF end, QPointF start,
                                        double maxChordDeviationMm) {
    // The two radii can differ slightly through rounding, so the points between use their mean.
    const double rho = (pointDistance(start, center) + pointDistance(end, center)) / 2;
    if (!(rho > kSamePointMm)) {
        return {start, end};
    }
    const double a0 = std::atan2(start.y() - center.y(), start.x() - center.x());
    const double a1 = std::atan2(end.y() - center.y(), end.x() - center.x());
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    // Brings the sweep into the positive range; equal start and end angles therefore mean a full
    // turn.
    while (sweep <= 1e-9) {
        sweep += 2 * kPi;
    }
    // At most 0.8 mm of arc per piece: a quarter turn of radius 4 is 6.28 mm long and gets 8
    // pieces. A deviation of 0.01 would raise that to 12.
    double pieces = std::ceil(rho * sweep / 0.8);
    if (maxChordDeviationMm > 0 && maxChordDeviationMm < rho) {
        // A chord spanning the angle 2 acos(1 - e / rho) lies e inside its arc.
        const double widest = 2 * std::acos(1 - maxChordDeviationMm / rho);
        pieces = std::max(pieces, std::ceil(sweep / widest));
    }
    if (!(pieces > 1)) {
        return {start, end};
    }
    const auto k = static_cast<long long>(pieces);
    std::vector<QPointF> points{start};
    for (long long j = 1; j < k; ++j) {
        const double fraction = sweep * static_cast<double>(j) / static_cast<double>(k);
        const double phi = clockwise ? a0 - fraction : a0 + fraction;
        points.push_back(center + rho * QPointF(std::cos(phi), std::sin(phi)));
    }
    points.push_back(end);
    return points;
}

namespace {

// The program's points in cutting order, its arcs sampled, each point mapped.
std::vector<QPointF> sampledProgramPoints(const ArcContourProgram& program,
                                          const std::function<QPointF(QPointF)>& mapping,
                                          double maxChordDeviationMm) {
    std::vector<QPointF> points;
    if (program.segments.empty()) {
        return points;
    }
    points.push_back(mapping(program.segments.front().start));
    for (const ArcContourSegment& s : program.segments) {
        if (s.isArc()) {
            const auto sampled =
                sampleArcCncPoints(*s.center, *s.clockwise, s.end, s.start, maxChordDeviationMm);
            // The first sampled point is the end of the previous segment, already in the list.
            for (std::size_t k = 1; k < sampled.size(); ++k) {
                points.push_back(mapping(sampled[k]));
            }
        } else {
            points.push_back(mapping(s.end));
        }
    }
    return points;
}

}  // namespace

PolylineContour arcProgramToPolyline(const ArcContourProgram& program,
                                     const std::function<QPointF(QPointF)>& mapping) {
    PolylineContour contour{sampledProgramPoints(program, mapping, 0), true};
    // The contour is marked closed, so a last point that repeats the first would add an edge of no
    // length.
    if (contour.points.size() > 1 &&
        pointDistance(contour.points.back(), contour.points.front()) <= kSamePointMm) {
        contour.points.pop_back();
    }
    return contour;
}

PolylineContour arcProgramToWorldPolyline(const ArcContourProgram& program) {
    return arcProgramToPolyline(program, [](QPointF p) { return p; });
}

PolylineContour arcProgramToPreviewPolyline(const ArcContourProgram& program) {
    return arcProgramToPolyline(program, fromCncPoint);
}

PolylineContour openArcProgramToPreviewPolyline(const ArcContourProgram& program) {
    // The ends stay as they are because the line is open, and the deviation limit keeps large arcs
    // smooth when drawn.
    return {sampledProgramPoints(program, fromCncPoint, kDrawnArcDeviationMm), false};
}

namespace {

bool allFinite(const ArcContourProgram& program) {
    auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    return std::all_of(
        program.segments.begin(), program.segments.end(), [&finite](const ArcContourSegment& s) {
            return finite(s.start) && finite(s.end) && (!s.center || finite(*s.center));
        });
}

bool isProfile(const MachiningSettings& settings) {
    return settings.area == CutArea::contour || settings.area == CutArea::contourOutside;
}

}  // namespace

std::optional<ArcContourProgram> ToolpathPlanner::buildRoundedRectArcProgram(
    const ShapeItem& shape, const MachiningSettings& settings, const GcodeJob& job) const {
    const auto* rect = dynamic_cast<const RectItem*>(&shape);
    // The plain offset outline knows nothing of areas the cut must avoid, so one forbidden area is
    // enough to give up the arc program.
    if (rect == nullptr || !isProfile(settings) ||
        !groupForbiddenAreasForShapeIn(job.allShapes, shape).empty()) {
        return std::nullopt;
    }
    auto program = buildRoundedRectArcProgramForClearance(
        desiredClockwise(settings), settings.area == CutArea::contour,
        rectCncMapping(job.gcodeOriginMm), *rect, rectProfileClearance(settings));
    if (program && !allFinite(*program)) {
        return std::nullopt;
    }
    return program;
}

std::optional<ArcContourProgram> ToolpathPlanner::buildRoundedPathArcProgram(
    const ShapeItem& shape, const MachiningSettings& settings, bool tabsActive,
    const GcodeJob& job) const {
    // Tabs rule the arc program out. Unlike for the rectangle, no clearance is applied here: the
    // program follows the drawn line itself, in its drawn order.
    if (tabsActive || shape.type() != ShapeType::path || !isProfile(settings)) {
        return std::nullopt;
    }
    const std::optional<PolylineWithCornerRadii> path = shape.cornerRoundedPolyline();
    // Without one real corner radius there would be no arcs to gain.
    if (!path || path->closed ||
        std::none_of(path->cornerRadiiMm.begin(), path->cornerRadiiMm.end(),
                     [](double r) { return r > kSamePointMm; }) ||
        !groupForbiddenAreasForShapeIn(job.allShapes, shape).empty()) {
        return std::nullopt;
    }
    const auto world = buildRoundedPathSegmentsWorld(*path);
    if (world.size() < 2) {
        return std::nullopt;
    }
    ArcContourProgram program;
    for (const ArcContourSegmentData& piece : world) {
        ArcContourSegment segment{job.toCncPoint(piece.start), job.toCncPoint(piece.end),
                                  std::nullopt, std::nullopt};
        if (!(pointDistance(segment.start, segment.end) > kSamePointMm)) {
            continue;
        }
        if (piece.center) {
            segment.center = job.toCncPoint(*piece.center);
            // Decided from the mapped points, as the sense in world coordinates may be the
            // opposite one.
            segment.clockwise = arcIsClockwise(segment.start, segment.end, *segment.center);
        }
        program.segments.push_back(segment);
    }
    // Counted again, since pieces may have been dropped in the loop.
    if (program.segments.size() < 2 || !allFinite(program)) {
        return std::nullopt;
    }
    return program;
}

}  // namespace quarv
