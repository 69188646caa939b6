#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cam/arc_programs.h"
#include "cam/clearance_clipping.h"
#include "cam/polygon_edge_index.h"
#include "cam/toolpath_output.h"
#include "shapes/machining_settings.h"
#include "utils/tolerances.h"

namespace quarv {

// One contour ready to be cut, in machine coordinates (at least 2 points). A
// closed program cuts its closing segment explicitly. A program with
// `fixedDirection` may start at another vertex but is never reversed.
struct ContourProgram {
    std::vector<QPointF> points;
    bool closed = false;
    bool fixedDirection = false;
};

struct MillingProgramCandidate {
    ContourProgram program;  // already oriented toward the tool
    double distanceMm = 0;
    bool linkable = false;  // reachable without retracting
};

struct IndexedMillingProgramCandidate {
    std::size_t index = 0;
    MillingProgramCandidate candidate;
};

// What a feed move at depth between two contours of a profile must respect,
// in machine coordinates.
struct ContourLinkContext {
    std::vector<std::vector<QPointF>> polygons;
    std::vector<QRectF> polygonBounds;
    std::vector<ForbiddenArea> forbiddenAreas;
    std::vector<QRectF> forbiddenBounds;
    double clearanceMm = kMinClearanceMm;
    bool insideFill = true;  // the tool runs inside the outline
    // Edge indexes of the polygons and forbidden areas, in the same order,
    // once indexContourLinkContext has built them; without them the checks
    // look at every edge (the same answers, far slower on long outlines).
    std::vector<PolygonEdgeIndex> polygonIndexes;
    std::vector<PolygonEdgeIndex> forbiddenIndexes;
};

// Builds the edge indexes of the context's polygons and forbidden areas.
void indexContourLinkContext(ContourLinkContext& context);

// A link's ends in hundredths of a millimetre, the smaller end first, so
// that a link and its reverse share one key.
struct ContourLinkKey {
    long long ax = 0, ay = 0, bx = 0, by = 0;
    bool operator==(const ContourLinkKey&) const = default;
};
struct ContourLinkKeyHash {
    std::size_t operator()(const ContourLinkKey& key) const;
};
// Link safety by direction-independent key, shared by all passes of a shape.
using ContourLinkCache = std::unordered_map<ContourLinkKey, bool, ContourLinkKeyHash>;

// No real job needs more depth passes than this; a shape asking for more (a
// depth of 1e300, a pass depth of 1e-6 mm) is skipped instead of written.
inline constexpr double kMaxDepthPasses = 1000;

// Whether the depth would be cut in more than kMaxDepthPasses passes.
bool hasTooManyDepthPasses(double depthMm, double passDepthMm);

// The Z of every depth pass, the last one exactly the full depth; none when
// there would be too many.
std::vector<double> depthPasses(double depthMm, double passDepthMm);

// How a writer lets the tool choose where a program starts.
struct ProgramStartRule {
    // Another vertex of a closed program becomes its start only when it is
    // nearer than the best so far by more than this. The milling writer asks
    // for a micrometre so that rounding noise between nearly equal distances
    // never moves the start (the first vertex wins near-ties, which keeps the
    // programs stable); the laser writer takes any strictly nearer vertex.
    double closerByMm = 0;
    // The milling writer never reverses a program whose direction is fixed
    // (climb or conventional cut) and keeps the flag on the rotated program;
    // the laser burns the same line either way, reverses any open program
    // and drops the flag of a rotated closed one.
    bool keepFixedDirection = false;
};
inline constexpr ProgramStartRule kMillingStartRule{kNearTieMm, true};
inline constexpr ProgramStartRule kLaserStartRule{0, false};

// Where a program starts when oriented toward a position: the start vertex
// of a closed program, or whether an open one is reversed.
struct ProgramStart {
    std::size_t vertex = 0;
    bool reversed = false;
    QPointF point;  // the first point of the oriented program
};
ProgramStart programStartToward(const ContourProgram& program, QPointF position,
                                ProgramStartRule rule);
// A closed program started at the vertex nearest the position; an open one
// reversed when its end is nearer by more than a micrometre (see the rule).
ContourProgram orientProgramToward(const ContourProgram& program, QPointF position,
                                   ProgramStartRule rule);
inline ContourProgram orientMillingProgramToward(const ContourProgram& program, QPointF position) {
    return orientProgramToward(program, position, kMillingStartRule);
}
MillingProgramCandidate evaluateMillingProgramCandidate(const ContourProgram& program,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance);
// The program to cut next: in list order, the first one stays chosen unless
// a later one is linkable where it is not, or is as linkable and nearer by
// more than kNearTieMm. Only the links that can change that choice are
// checked.
IndexedMillingProgramCandidate selectNextMillingProgram(
    const std::vector<ContourProgram>& remaining, const ContourLinkContext* context,
    ContourLinkCache& cache, QPointF position, double tolerance);
// Nearest-first order, preferring contours reachable at depth. Every program
// is ordered, however many there are.
std::vector<ContourProgram> orderMillingProgramsForPass(const std::vector<ContourProgram>& programs,
                                                        const ContourLinkContext* context,
                                                        ContourLinkCache& cache, QPointF position,
                                                        double tolerance);

bool isPointWithinExpandedRect(QPointF p, const QRectF& rect, double margin);
bool isPointInsideEvenOddFill(const ContourLinkContext& context, QPointF p);
bool isContourLinkPointValid(QPointF p, const ContourLinkContext& context);
bool isContourLinkSegmentSafe(QPointF a, QPointF b, const ContourLinkContext& context);
bool isContourLinkSegmentSafeCached(QPointF a, QPointF b, const ContourLinkContext& context,
                                    ContourLinkCache& cache);
ContourLinkKey contourLinkCacheKey(QPointF a, QPointF b);

struct ArcProgramWriteOptions {
    bool applyTabs = false;
    std::vector<QPointF> contourTabPointsCnc;
    bool linearizeArcs = false;
};
// Cuts an arc program (machine coordinates) pass by pass: true G2/G3 arcs,
// or sampled G1 moves when arcs are linearised or tabs are applied.
void writeArcContourProgram(ToolpathOutput& output, const std::vector<double>& passes,
                            const ArcContourProgram& program, const MachiningSettings& settings,
                            const ArcProgramWriteOptions& options = {});

}  // namespace quarv
