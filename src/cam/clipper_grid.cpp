#include "cam/clipper_grid.h"

#include <clipper.hpp>
#include <cmath>

namespace quarv {
namespace {

// Well inside the library's 62-bit range, so sums and offsets of grid values
// never come near it: 1e15 grid units are 10000 km at a 0.00001 mm grid.
constexpr double kMaxGridUnits = 1e15;

ClipperLib::cInt toGrid(double mm, double gridMm) {
    const double units = std::round(mm / gridMm);
    if (!std::isfinite(units) || std::abs(units) > kMaxGridUnits) {
        throw ClipperGrid::RangeError("coordinate outside the clipping grid");
    }
    return static_cast<ClipperLib::cInt>(units);
}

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

}  // namespace

ClipperGrid::ClipperGrid(double gridMm, double miterLimit, double arcToleranceMm)
    : gridMm_(gridMm), miterLimit_(miterLimit), arcToleranceMm_(arcToleranceMm) {}

ClipperGrid::PointLists ClipperGrid::unionEvenOdd(const PointLists& closed) const {
    if (closed.empty()) {
        return {};
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(closed, gridMm_), ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return fromPaths(solution, gridMm_);
}

ClipperGrid::PointLists ClipperGrid::offsetPolygons(const PointLists& closed,
                                                    double distanceMm) const {
    ClipperLib::ClipperOffset offset(miterLimit_, arcToleranceMm_ / gridMm_);
    offset.AddPaths(toPaths(closed, gridMm_), ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    ClipperLib::Paths solution;
    offset.Execute(solution, distanceMm / gridMm_);
    return fromPaths(solution, gridMm_);
}

ClipperGrid::PointLists ClipperGrid::offsetClosedLines(const PointLists& closed,
                                                       double distanceMm) const {
    ClipperLib::ClipperOffset offset(miterLimit_, arcToleranceMm_ / gridMm_);
    offset.AddPaths(toPaths(closed, gridMm_), ClipperLib::jtRound, ClipperLib::etClosedLine);
    ClipperLib::Paths solution;
    offset.Execute(solution, distanceMm / gridMm_);
    return fromPaths(solution, gridMm_);
}

ClipperGrid::PointLists ClipperGrid::differenceNonZero(const PointLists& subject,
                                                       const PointLists& clip) const {
    if (subject.empty()) {
        return {};
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subject, gridMm_), ClipperLib::ptSubject, true);
    clipper.AddPaths(toPaths(clip, gridMm_), ClipperLib::ptClip, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctDifference, solution, ClipperLib::pftNonZero,
                    ClipperLib::pftNonZero);
    return fromPaths(solution, gridMm_);
}

std::optional<ClipperGrid::PointLists> ClipperGrid::clipOpenLines(const PointLists& lines,
                                                                  const PointLists& clip) const {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(lines, gridMm_), ClipperLib::ptSubject, false);
    clipper.AddPaths(toPaths(clip, gridMm_), ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    if (!clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero,
                         ClipperLib::pftNonZero)) {
        return std::nullopt;
    }
    ClipperLib::Paths open;
    ClipperLib::OpenPathsFromPolyTree(tree, open);
    return fromPaths(open, gridMm_);
}

}  // namespace quarv
