// The auto-merge of close points of the selected paths: points of different
// paths within the merge distance move onto one shared point, points that
// then lie on their neighbour go, and paths whose ends now meet are joined
// into longer paths.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "document/editor_controller.h"
#include "document/undo_history.h"
#include "page/contour_commands.h"
#include "shapes/contour_joiner.h"
#include "shapes/path_item.h"
#include "shapes/shape_common_state.h"
#include "utils/geo_utils.h"
#include "utils/point_clusters.h"

namespace quarv {
namespace {

// The distance is limited to this range when it is used, not when it is set: 0 works as 0.05 and
// 5000 as 1000.
constexpr double kMinMergeDistanceMm = 0.05;
constexpr double kMaxMergeDistanceMm = 1000;
// A moved point this close to its neighbour has collapsed onto it.
constexpr double kCollapsedPointMm = 0.001;
// Where a source path missing from the shape list sorts.
constexpr std::ptrdiff_t kMissingIndex = 1048576;

using PathPtr = std::shared_ptr<PathItem>;

// The position is taken before any point moves, and the index holds only until a point is removed
// from the path.
struct PathPointRef {
    PathPtr path;
    int index = 0;
    QPointF world;
};

// Drops points that lie on their predecessor, but never below three points for a closed path or
// two for an open one. An open path A, A, B loses its second A and then stops at two points.
void removeCollapsedPathPoints(PathItem& path) {
    const int minimum = path.closed() ? 3 : 2;
    if (path.pointCount() <= minimum) {
        return;
    }
    int i = 0;
    while (i < path.pointCount() - 1 && path.pointCount() > minimum) {
        // The removal is the last operand, so when it is refused the loop still moves on to the
        // next point instead of testing the same pair forever.
        if (pointDistance(path.worldPointAt(i), path.worldPointAt(i + 1)) <= kCollapsedPointMm &&
            path.removePointAt(i + 1)) {
            continue;  // test point i again with its new neighbour
        }
        ++i;
    }
    // A closed path also has a segment from its last point to its first, which the loop does not
    // test. At least four points are needed so that three remain.
    if (path.closed() && path.pointCount() >= 4 &&
        pointDistance(path.worldPointAt(0), path.worldPointAt(path.pointCount() - 1)) <=
            kCollapsedPointMm) {
        path.removePointAt(path.pointCount() - 1);
    }
}

void copyPathSpecificState(const PathItem& source, PathItem& target,
                           const std::vector<double>& radii,
                           const std::vector<std::vector<int>>& pairs) {
    target.useBezierInterpolation = source.useBezierInterpolation;
    target.limitBezierTangents = source.limitBezierTangents;
    target.setBezierTangentStabilization(source.bezierTangentStabilization());
    target.setSimplificationAlgorithm(source.simplificationAlgorithm());
    target.setSimplificationMinDistanceMm(source.simplificationMinDistanceMm());
    target.setSimplificationMaxErrorMm(source.simplificationMaxErrorMm());
    target.setSimplificationCornerPreservation(source.simplificationCornerPreservation());
    target.setSimplificationInterpolationOrder(source.simplificationInterpolationOrder());
    // The radii belong to the joined points by index; surplus radii are ignored and negative ones
    // become 0.
    const std::size_t count = std::min(static_cast<std::size_t>(target.pointCount()), radii.size());
    for (std::size_t i = 0; i < count; ++i) {
        target.setCornerRadiusMm(static_cast<int>(i), std::max(radii[i], 0.0));
    }
    target.setLinkedSegments(pairs);
    // Comes last so that the simplification runs with the settings, radii and links already in
    // place. A source that holds simplification data is handled even at 0 percent.
    if (source.hasSimplificationSource() || source.simplificationPercent() > 0) {
        target.applySimplification(source.simplificationPercent(),
                                   source.simplificationInterpolationOrder());
    }
}

}  // namespace

// Works in two halves. First it groups the points and works out all the moves without touching a
// path; then it moves the points, removes collapsed ones and joins the paths. Each early return
// lies in the first half and so leaves the document unchanged.
void ContourCommands::autoMergeSelectedPathPoints() {
    EditorController& controller = context_.controller;
    std::vector<PathPtr> paths;
    for (const ShapePtr& shape : controller.shapes()) {
        if (const auto path = std::dynamic_pointer_cast<PathItem>(shape);
            path && controller.isSelected(shape)) {
            paths.push_back(path);
        }
    }
    if (paths.size() < 2) {
        show(tr("Selectionnez au moins 2 paths.", "Select at least 2 paths."));
        return;
    }
    const double d = std::clamp(autoMergeDistanceMm_, kMinMergeDistanceMm, kMaxMergeDistanceMm);

    // Points of one path are never merged with each other; a path listed
    // twice is still one owner.
    std::vector<PathPointRef> candidates;
    // Runs in step with candidates and owners: entry k of each describes the same point, so the
    // members of a cluster index candidates directly.
    std::vector<QPointF> positions;
    std::vector<int> owners;
    std::map<const PathItem*, int> ownerOf;
    for (const PathPtr& path : paths) {
        // The size is read before the insertion, so new paths are numbered 0, 1, 2 and so on.
        // try_emplace leaves an existing entry alone, which gives a repeated path its first number
        // again.
        const int owner =
            ownerOf.try_emplace(path.get(), static_cast<int>(ownerOf.size())).first->second;
        const std::vector<QPointF> world = path->worldPoints();
        for (std::size_t i = 0; i < world.size(); ++i) {
            candidates.push_back({path, static_cast<int>(i), world[i]});
            positions.push_back(world[i]);
            owners.push_back(owner);
        }
    }
    if (candidates.size() < 2) {
        return;
    }
    const std::vector<std::vector<std::size_t>> clusters =
        clusterNearPointsOfDifferentOwners(positions, owners, d);

    // One point per path moves in a cluster: the one nearest the cluster's
    // mean, to the mean of the points chosen.
    std::map<PathItem*, std::map<int, QPointF>> moves;
    int merged = 0;
    for (const std::vector<std::size_t>& cluster : clusters) {
        // Say a cluster has points of path A at x = 0 and 2 and one of path B at x = 3. The mean
        // is about 1.67, so A is represented by its point at 2. The target is the mean of 2 and 3,
        // and both move to 2.5 while A's point at 0 stays.
        QPointF mean(0, 0);
        for (std::size_t member : cluster) {
            mean += candidates[member].world;
        }
        mean /= static_cast<double>(cluster.size());
        std::vector<std::size_t> chosen;
        for (std::size_t member : cluster) {
            const PathPointRef& ref = candidates[member];
            const auto same = std::find_if(chosen.begin(), chosen.end(), [&](std::size_t c) {
                return candidates[c].path == ref.path;
            });
            // The first point seen of a path is taken at once and gives way only to one strictly
            // nearer the mean, so a tie keeps the earlier point.
            if (same == chosen.end()) {
                chosen.push_back(member);
            } else if (pointDistance(ref.world, mean) <
                       pointDistance(candidates[*same].world, mean)) {
                *same = member;
            }
        }
        QPointF target(0, 0);
        for (std::size_t c : chosen) {
            target += candidates[c].world;
        }
        target /= static_cast<double>(chosen.size());
        for (std::size_t c : chosen) {
            // Only noted here: the targets of later clusters are still worked out from the
            // original positions, whatever the order of the clusters.
            moves[candidates[c].path.get()][candidates[c].index] = target;
        }
        ++merged;
    }
    if (moves.empty()) {
        show(tr("Aucun point a fusionner dans cette tolerance.",
                "No points to merge within this tolerance."));
        return;
    }

    {
        // One transaction spans the moves, the removals and the joining, so they form a single
        // undo step. It closes with this block, before the message is shown.
        HistoryTransaction transaction(context_.history);
        for (const PathPtr& path : paths) {
            const auto found = moves.find(path.get());
            if (found == moves.end()) {
                continue;
            }
            // All moves of a path are made before its collapsed points go, because a removal
            // shifts the indices the moves are stored under.
            for (const auto& [index, position] : found->second) {
                path->setWorldPoint(index, position);
            }
            removeCollapsedPathPoints(*path);
        }
        joinSelectedPathsAfterAutoMerge(paths, d);
        controller.refresh();
    }
    // Counts clusters, not points: three points drawn together add one.
    show(QString::number(merged) + tr(" groupes de points fusionnes.", " point clusters merged."));
}

// Puts one new path in place of each chain of two or more paths and carries the selection over. It
// edits the shape list directly and relies on the caller for the transaction and the refresh.
void ContourCommands::joinSelectedPathsAfterAutoMerge(const std::vector<PathPtr>& paths, double d) {
    EditorController& controller = context_.controller;
    std::vector<ContourChain> chains = ContourJoiner::joinOpenPaths(paths, d);
    ShapeList& shapes = controller.shapes();
    // A copy, because setSelection replaces the original at the end. Its shared pointers also keep
    // the replaced shapes alive while replacedBy looks them up by raw address.
    const ShapeList selectionBefore = controller.view.selection;
    std::map<ShapeItem*, ShapePtr> replacedBy;
    std::set<QString> removedIds;
    for (ContourChain& chain : chains) {
        if (chain.shapes.size() < 2) {
            continue;
        }
        // Searches the list afresh each time, as earlier chains may have changed it. A shape that
        // is not listed gets the large index and so sorts behind the listed ones.
        const auto indexOf = [&](const ShapePtr& shape) {
            const auto it = std::find(shapes.begin(), shapes.end(), shape);
            return it == shapes.end() ? kMissingIndex : it - shapes.begin();
        };
        // Makes the earliest listed path the one that gives its id, place and settings. For
        // sources at indices 7, 2 and 5 the joined path goes to index 2, and the other two are
        // removed. The geometry is unaffected, since it comes from chain.points.
        std::stable_sort(
            chain.shapes.begin(), chain.shapes.end(),
            [&](const ShapePtr& x, const ShapePtr& y) { return indexOf(x) < indexOf(y); });
        // Every shape of the chain is one of the paths.
        const auto first = std::static_pointer_cast<PathItem>(chain.shapes.front());
        const auto path = PathItem::fromWorldPoints(first->id(), chain.points, chain.closed);
        copyShapeCommonState(*first, *path);
        copyPathSpecificState(*first, *path, chain.cornerRadiiMm, chain.linkedSegments);
        const std::ptrdiff_t at = indexOf(first);
        if (at == kMissingIndex) {
            shapes.push_back(path);
        } else {
            // Overwriting the entry keeps the list order, and with it the places of the shapes
            // that are not joined.
            shapes[static_cast<std::size_t>(at)] = path;
        }
        for (const ShapePtr& source : chain.shapes) {
            replacedBy[source.get()] = path;
            // The joined path carries the first source's id, so listing that id for removal would
            // delete the new path as well.
            if (source != first) {
                removedIds.insert(source->id());
            }
        }
    }
    if (replacedBy.empty()) {
        return;
    }
    // Waits until all chains are done, so that no entry shifts while they are being placed.
    std::erase_if(shapes, [&](const ShapePtr& s) { return removedIds.count(s->id()) > 0; });

    ShapeList selection;
    for (const ShapePtr& shape : selectionBefore) {
        // Several selected sources lead to the same joined path, which must be selected once. With
        // A, B and C selected and A and B joined into P, the new selection is P and C. A shape
        // that was not joined stays selected only if it is still listed.
        const auto replaced = replacedBy.find(shape.get());
        if (replaced != replacedBy.end()) {
            if (std::find(selection.begin(), selection.end(), replaced->second) ==
                selection.end()) {
                selection.push_back(replaced->second);
            }
        } else if (std::find(shapes.begin(), shapes.end(), shape) != shapes.end()) {
            selection.push_back(shape);
        }
    }
    controller.setSelection(selection);
}

}  // namespace quarv
