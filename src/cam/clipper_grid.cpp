/*
 * Each operation here takes the same path: toPaths rounds the millimetre lists to whole grid
 * units, one library call solves them inside solveAside, and fromPaths scales the solution back.
 * Both conversions run on the caller's side of solveAside, so a coordinate out of range throws
 * before the library is entered. The solving lambdas own their paths and refer neither to the
 * instance nor to the caller's lists, which lets them run on another thread.
 */
#include "cam/clipper_grid.h"

#include <clipper.hpp>
#include <cmath>
#include <utility>

#include "cam/planning_progress.h"

namespace quarv {
namespace {

// Well inside the library's 62-bit range, so sums and offsets of grid values
// never come near it: 1e15 grid units are 10000 km at a 0.00001 mm grid.
constexpr double kMaxGridUnits = 1e15;

// At a step of 0.001 mm, 12.3456 mm gives 12345.6 units and is stored as 12346, so a value moves
// by at most half a step.
ClipperLib::cInt toGrid(double mm, double gridMm) {
    const double units = std::round(mm / gridMm);
    // The test is made on the double, before the cast, because converting a value the integer type
    // cannot hold is undefined. NaN needs the isfinite test, as it would pass the comparison with
    // the limit.
    if (!std::isfinite(units) || std::abs(units) > kMaxGridUnits) {
        throw ClipperGrid::RangeError("coordinate outside the clipping grid");
    }
    return static_cast<ClipperLib::cInt>(units);
}

// Lists keep their order and an empty list becomes an empty path. One bad coordinate throws for
// the whole set, so no operation runs on part of its input.
ClipperLib::Paths toPaths(const ClipperGrid::PointLists& lists, double gridMm) {
    ClipperLib::Paths paths;
    paths.reserve(lists.size());
    for (const auto& list : lists) {
        ClipperLib::Path path;
        path.reserve(list.size());
        for (const QPointF& p : list) {
            path.emplace_back(toGrid(p.x(), gridMm), toGrid(p.y(), gridMm));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// Points come back as multiples of the grid step, so even a corner the operation left alone can
// differ slightly from the input; compare with a tolerance, not for equality.
ClipperGrid::PointLists fromPaths(const ClipperLib::Paths& paths, double gridMm) {
    ClipperGrid::PointLists lists;
    lists.reserve(paths.size());
    for (const auto& path : paths) {
        ClipperGrid::Points list;
        list.reserve(path.size());
        for (const auto& p : path) {
            list.emplace_back(static_cast<double>(p.X) * gridMm, static_cast<double>(p.Y) * gridMm);
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

std::size_t pointCount(const ClipperLib::Paths& paths) {
    std::size_t points = 0;
    for (const ClipperLib::Path& path : paths) {
        points += path.size();
    }
    return points;
}

// Below this many points an operation takes well under a millisecond,
// less than a thread of its own would: it runs where it is called.
constexpr std::size_t kPointsWorthAThread = 200;

// Runs `solve`, which owns its inputs, aside while a task's progress is
// open (see PlanningProgress::runAside) unless its inputs are tiny: one call
// of the library on the outlines of a drawing of metres can take seconds,
// and a round offset of a few points may make thousands, with no beat of
// their own. Each call is a beat where it is made.
template <typename Solve>
auto solveAside(std::size_t points, Solve solve) -> decltype(solve()) {
    // Stands before the size test so that the tiny operations, which return directly, give their
    // beat too.
    PlanningProgress::pulse();
    if (points < kPointsWorthAThread) {
        return solve();
    }
    return PlanningProgress::runAside(std::move(solve));
}

// A round-join offset of `paths` by `delta` grid units.
ClipperLib::Paths offsetOnGrid(ClipperLib::Paths paths, double delta, ClipperLib::EndType ends,
                               double miterLimit, double arcTolerance) {
    // Counted in a statement of its own because the capture below moves the paths away; inside one
    // call the order of the two would be unspecified.
    const std::size_t points = pointCount(paths);
    return solveAside(points, [paths = std::move(paths), delta, ends, miterLimit, arcTolerance] {
        // The arc tolerance is in grid units here, like delta, and sets how finely round joins are
        // divided. The miter limit has no effect on jtRound joins.
        ClipperLib::ClipperOffset offset(miterLimit, arcTolerance);
        offset.AddPaths(paths, ClipperLib::jtRound, ends);
        ClipperLib::Paths solution;
        offset.Execute(solution, delta);
        return solution;
    });
}

}  // namespace

// The values are stored unchecked. The step is a divisor in each later conversion, so with a step
// of zero toGrid throws for every coordinate.
ClipperGrid::ClipperGrid(double gridMm, double miterLimit, double arcToleranceMm)
    : gridMm_(gridMm), miterLimit_(miterLimit), arcToleranceMm_(arcToleranceMm) {}

// A ring inside another becomes a hole, and one inside that is solid again: a 4 mm square within a
// 10 mm square leaves 84 square millimetres filled. Outlines and holes come back in one flat list,
// told apart only by their orientation.
ClipperGrid::PointLists ClipperGrid::unionEvenOdd(const PointLists& closed) const {
    if (closed.empty()) {
        return {};
    }
    ClipperLib::Paths subject = toPaths(closed, gridMm_);
    const std::size_t points = pointCount(subject);
    return fromPaths(solveAside(points,
                                [subject = std::move(subject)] {
                                    ClipperLib::Clipper clipper;
                                    // The last argument marks the paths as closed; those with
                                    // fewer than three distinct points add nothing to the result.
                                    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
                                    ClipperLib::Paths solution;
                                    clipper.Execute(ClipperLib::ctUnion, solution,
                                                    ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
                                    return solution;
                                }),
                     gridMm_);
}

ClipperGrid::PointLists ClipperGrid::offsetPolygons(const PointLists& closed,
                                                    double distanceMm) const {
    return fromPaths(
        offsetOnGrid(toPaths(closed, gridMm_), distanceMm / gridMm_, ClipperLib::etClosedPolygon,
                     miterLimit_, arcToleranceMm_ / gridMm_),
        gridMm_);
}

// A ring wide enough to stay open gives two outlines: a 10 mm square with a distance of 1 mm
// yields an outer one 12 mm across with rounded corners and an inner one of 8 mm.
ClipperGrid::PointLists ClipperGrid::offsetClosedLines(const PointLists& closed,
                                                       double distanceMm) const {
    return fromPaths(offsetOnGrid(toPaths(closed, gridMm_), distanceMm / gridMm_,
                                  ClipperLib::etClosedLine, miterLimit_, arcToleranceMm_ / gridMm_),
                     gridMm_);
}

// Subject rings that overlap and run the same way count as one solid area, while opposite windings
// cancel out. With an empty clip the subject is still merged by this rule, not returned as it
// came.
ClipperGrid::PointLists ClipperGrid::differenceNonZero(const PointLists& subject,
                                                       const PointLists& clip) const {
    if (subject.empty()) {
        return {};
    }
    ClipperLib::Paths subjectPaths = toPaths(subject, gridMm_);
    ClipperLib::Paths clipPaths = toPaths(clip, gridMm_);
    const std::size_t points = pointCount(subjectPaths) + pointCount(clipPaths);
    return fromPaths(
        solveAside(points,
                   [subjectPaths = std::move(subjectPaths), clipPaths = std::move(clipPaths)] {
                       ClipperLib::Clipper clipper;
                       clipper.AddPaths(subjectPaths, ClipperLib::ptSubject, true);
                       clipper.AddPaths(clipPaths, ClipperLib::ptClip, true);
                       ClipperLib::Paths solution;
                       clipper.Execute(ClipperLib::ctDifference, solution, ClipperLib::pftNonZero,
                                       ClipperLib::pftNonZero);
                       return solution;
                   }),
        gridMm_);
}

std::optional<ClipperGrid::PointLists> ClipperGrid::clipOpenLines(const PointLists& lines,
                                                                  const PointLists& clip) const {
    ClipperLib::Paths linePaths = toPaths(lines, gridMm_);
    ClipperLib::Paths clipPaths = toPaths(clip, gridMm_);
    const std::size_t points = pointCount(linePaths) + pointCount(clipPaths);
    std::optional<ClipperLib::Paths> open =
        solveAside(points,
                   [linePaths = std::move(linePaths),
                    clipPaths = std::move(clipPaths)]() -> std::optional<ClipperLib::Paths> {
                       ClipperLib::Clipper clipper;
                       // False marks the lines as open, which the library accepts for the subject
                       // only; the clip must be closed.
                       clipper.AddPaths(linePaths, ClipperLib::ptSubject, false);
                       clipper.AddPaths(clipPaths, ClipperLib::ptClip, true);
                       // The library delivers open results only through a PolyTree, so the pieces
                       // are taken out of the tree afterwards.
                       ClipperLib::PolyTree tree;
                       if (!clipper.Execute(ClipperLib::ctIntersection, tree,
                                            ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
                           return std::nullopt;
                       }
                       ClipperLib::Paths pieces;
                       ClipperLib::OpenPathsFromPolyTree(tree, pieces);
                       return pieces;
                   });
    // A failed run stays distinct from an empty list, which means that no line reaches into the
    // clip.
    if (!open) {
        return std::nullopt;
    }
    return fromPaths(*open, gridMm_);
}

}  // namespace quarv
