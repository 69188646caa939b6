/*
 * Turns shapes into chains of points and merges chains whose ends meet. joinSelectedEntities
 * accepts mixed shapes, merges the closest pair first and reports one contour if a single chain
 * remains; joinOpenPaths takes open paths only, merges the first ends that meet and returns the
 * chains. Both rely on the same merging and closing helpers, which keep corner radii and linked
 * segments in step with the point indices. Merging chains changes their ends, so both search again
 * after each join.
 */
#include "shapes/contour_joiner.h"

#include <algorithm>
#include <optional>
#include <set>

#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "utils/geo_utils.h"
#include "utils/tolerances.h"

namespace quarv {
namespace {

// Upper limit for the tolerance of joinSelectedEntities; joinOpenPaths uses its distance as given.
constexpr double kMaxToleranceMm = 0.5;
// The outline sampling step of shapes that are neither lines nor paths.
constexpr double kOutlineStepMm = 0.25;

// Each mode names the end of a that touches an end of b. The order in kJoinModes matters, because
// it settles ties between equal distances and decides which meeting ends joinFirstMeetingEnds
// takes.
enum class JoinMode { aEndToBStart, aEndToBEnd, aStartToBStart, aStartToBEnd };
constexpr JoinMode kJoinModes[] = {JoinMode::aEndToBStart, JoinMode::aEndToBEnd,
                                   JoinMode::aStartToBStart, JoinMode::aStartToBEnd};

using IndexPair = std::vector<int>;

struct JoinCandidate {
    std::size_t firstIndex = 0;
    std::size_t secondIndex = 0;
    JoinMode mode = JoinMode::aEndToBStart;
    double distanceMm = 0;
};

// Treats a pair as unordered and stores the smaller index first: {3, 1} and {1, 3} give a single
// {1, 3}. Pairs of one index with itself and incomplete pairs are dropped, and the rest keep the
// order in which they first appear.
std::vector<IndexPair> dedupeIndexPairs(const std::vector<IndexPair>& pairs) {
    std::vector<IndexPair> result;
    std::set<std::pair<int, int>> seen;
    for (const IndexPair& pair : pairs) {
        if (pair.size() < 2 || pair[0] == pair[1]) {
            continue;
        }
        const int a = std::min(pair[0], pair[1]);
        const int b = std::max(pair[0], pair[1]);
        if (seen.insert({a, b}).second) {
            result.push_back({a, b});
        }
    }
    return result;
}

std::vector<QPointF> dedupeConsecutivePoints(const std::vector<QPointF>& points,
                                             bool closed = false) {
    std::vector<QPointF> kept;
    kept.reserve(points.size());
    for (const QPointF& p : points) {
        // The distance is measured from the last kept point, not from the previous input point, so
        // a run of tiny steps still yields a point once it has moved far enough.
        if (kept.empty() || pointDistance(kept.back(), p) > kSamePointMm) {
            kept.push_back(p);
        }
    }
    // In a closed contour the edge back to the start is implied, so trailing points that repeat
    // the first are removed. At least two points remain.
    if (closed && kept.size() > 2) {
        while (kept.size() >= 3 && pointDistance(kept.back(), kept.front()) <= kSamePointMm) {
            kept.pop_back();
        }
    }
    return kept;
}

// Gives nothing when fewer than two distinct points remain, since such a shape has no two ends to
// join. Linked segments are not read here, because joinSelectedEntities does not report them.
std::optional<ContourChain> chainFromShape(const ShapePtr& shape) {
    ContourChain chain;
    chain.shapes = {shape};
    if (const auto path = std::dynamic_pointer_cast<PathItem>(shape)) {
        const std::vector<QPointF> world = path->worldPoints();
        chain.points = dedupeConsecutivePoints(world);
        if (chain.points.size() < 2) {
            return std::nullopt;
        }
        // Radii follow the kept points by position, as the path stores them.
        std::vector<double> radii = path->cornerRadiiMm();
        // If the radii do not match the points one to one, they cannot be assigned and all count
        // as 0.
        if (radii.size() != world.size()) {
            radii.assign(world.size(), 0.0);
        }
        radii.resize(chain.points.size(), 0.0);
        chain.cornerRadiiMm = std::move(radii);
        chain.closed = path->closed();
        return chain;
    }
    if (const auto line = std::dynamic_pointer_cast<LineItem>(shape)) {
        chain.points = dedupeConsecutivePoints(line->worldPoints());
        if (chain.points.size() < 2) {
            return std::nullopt;
        }
        chain.cornerRadiiMm.assign(chain.points.size(), 0.0);
        return chain;
    }
    const std::vector<PolylineContour> outline = shape->outlinePolylines(kOutlineStepMm);
    // Only an outline made of exactly one contour can be a chain; a shape with several or none is
    // left out of the join.
    if (outline.size() != 1) {
        return std::nullopt;
    }
    chain.points = dedupeConsecutivePoints(outline.front().points, outline.front().closed);
    if (chain.points.size() < 2) {
        return std::nullopt;
    }
    chain.cornerRadiiMm.assign(chain.points.size(), 0.0);
    chain.closed = outline.front().closed;
    return chain;
}

double candidateDistance(const ContourChain& a, const ContourChain& b, JoinMode mode) {
    switch (mode) {
        case JoinMode::aEndToBStart:
            return pointDistance(a.points.back(), b.points.front());
        case JoinMode::aEndToBEnd:
            return pointDistance(a.points.back(), b.points.back());
        case JoinMode::aStartToBStart:
            return pointDistance(a.points.front(), b.points.front());
        case JoinMode::aStartToBEnd:
            return pointDistance(a.points.front(), b.points.back());
    }
    return 0;
}

// The closest pair of ends within the tolerance; on equal distances the first
// found (lower indices, then the earlier mode) wins.
std::optional<JoinCandidate> findBestCandidate(const std::vector<ContourChain>& chains,
                                               double tolerance) {
    std::optional<JoinCandidate> best;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        for (std::size_t j = i + 1; j < chains.size(); ++j) {
            for (JoinMode mode : kJoinModes) {
                const double distance = candidateDistance(chains[i], chains[j], mode);
                if (distance > tolerance) {
                    continue;
                }
                if (!best || distance < best->distanceMm) {
                    best = JoinCandidate{i, j, mode, distance};
                }
            }
        }
    }
    return best;
}

// Point k moves to last - k, so a linked pair is mirrored and its two indices swap places to stay
// in ascending order. With 5 points, {0, 1} becomes {3, 4}.
ContourChain reverse(ContourChain chain) {
    std::reverse(chain.shapes.begin(), chain.shapes.end());
    std::reverse(chain.points.begin(), chain.points.end());
    std::reverse(chain.cornerRadiiMm.begin(), chain.cornerRadiiMm.end());
    const int last = static_cast<int>(chain.points.size()) - 1;
    std::vector<IndexPair> pairs;
    for (const IndexPair& pair : chain.linkedSegments) {
        if (pair.size() >= 2) {
            pairs.push_back({last - pair[1], last - pair[0]});
        }
    }
    chain.linkedSegments = dedupeIndexPairs(pairs);
    return chain;
}

// a then b; the meeting ends become one point at their midpoint with the
// larger of their radii (a missing radius counts as 0), and b's linked
// segments shift by a's point count minus one.
ContourChain concatenate(const ContourChain& a, const ContourChain& b) {
    ContourChain joined;
    joined.shapes = a.shapes;
    joined.shapes.insert(joined.shapes.end(), b.shapes.begin(), b.shapes.end());
    // Both chains must have at least one point, as a's last and b's first are replaced by one.
    // Joining (0, 0), (10, 0) with (10.2, 0), (20, 0) gives (0, 0), (10.1, 0), (20, 0).
    joined.points.assign(a.points.begin(), a.points.end() - 1);
    joined.points.push_back((a.points.back() + b.points.front()) / 2);
    joined.points.insert(joined.points.end(), b.points.begin() + 1, b.points.end());
    const double aLast = a.cornerRadiiMm.empty() ? 0 : a.cornerRadiiMm.back();
    const double bFirst = b.cornerRadiiMm.empty() ? 0 : b.cornerRadiiMm.front();
    if (!a.cornerRadiiMm.empty()) {
        joined.cornerRadiiMm.assign(a.cornerRadiiMm.begin(), a.cornerRadiiMm.end() - 1);
    }
    joined.cornerRadiiMm.push_back(std::max(aLast, bFirst));
    if (!b.cornerRadiiMm.empty()) {
        joined.cornerRadiiMm.insert(joined.cornerRadiiMm.end(), b.cornerRadiiMm.begin() + 1,
                                    b.cornerRadiiMm.end());
    }
    // The shared point makes the shift one less than a's count: if a has 4 points, b's index 0
    // becomes 3, the meeting point itself.
    const int shift = static_cast<int>(a.points.size()) - 1;
    std::vector<IndexPair> pairs = a.linkedSegments;
    for (const IndexPair& pair : b.linkedSegments) {
        if (pair.size() >= 2) {
            pairs.push_back({pair[0] + shift, pair[1] + shift});
        }
    }
    joined.linkedSegments = dedupeIndexPairs(pairs);
    return joined;
}

// concatenate can only attach the start of its second chain to the end of its first, so the other
// modes reverse one chain or swap the two. If a runs from 0 to 10 and b from 20 to 10, b is
// reversed to run from 10 to 20.
ContourChain mergeCandidate(const ContourChain& a, const ContourChain& b, JoinMode mode) {
    switch (mode) {
        case JoinMode::aEndToBStart:
            return concatenate(a, b);
        case JoinMode::aEndToBEnd:
            return concatenate(a, reverse(b));
        case JoinMode::aStartToBStart:
            return concatenate(reverse(a), b);
        case JoinMode::aStartToBEnd:
            return concatenate(b, a);
    }
    return a;
}

// The last point merges into the first, which moves to their midpoint.
ContourChain closeChainIfNeeded(ContourChain chain, double tolerance) {
    const std::size_t n = chain.points.size();
    // A chain of two points stays open even when they are close, since merging them would leave a
    // single point.
    if (chain.closed || n < 3 ||
        pointDistance(chain.points.front(), chain.points.back()) > tolerance) {
        return chain;
    }
    chain.points.front() = (chain.points.front() + chain.points.back()) / 2;
    chain.points.pop_back();
    if (!chain.cornerRadiiMm.empty()) {
        chain.cornerRadiiMm.front() =
            std::max(chain.cornerRadiiMm.front(), chain.cornerRadiiMm.back());
        // The last radius is removed only when there is one for each point; a shorter list has no
        // entry for the removed point.
        if (chain.cornerRadiiMm.size() >= n) {
            chain.cornerRadiiMm.pop_back();
        }
    }
    // Links to the removed last point now refer to point 0. With 5 points, {3, 4} becomes {3, 0}
    // and is stored as {0, 3}, while {0, 4} collapses to {0, 0} and is dropped by
    // dedupeIndexPairs.
    const int last = static_cast<int>(n) - 1;
    std::vector<IndexPair> pairs;
    for (IndexPair pair : chain.linkedSegments) {
        for (int& index : pair) {
            if (index == last) {
                index = 0;
            }
        }
        pairs.push_back(pair);
    }
    chain.linkedSegments = dedupeIndexPairs(pairs);
    chain.closed = true;
    return chain;
}

// The first ends of a and b (in the order of kJoinModes) within the distance.
std::optional<ContourChain> joinFirstMeetingEnds(const ContourChain& a, const ContourChain& b,
                                                 double distanceMm) {
    if (a.closed || b.closed || a.points.size() < 2 || b.points.size() < 2) {
        return std::nullopt;
    }
    for (JoinMode mode : kJoinModes) {
        if (candidateDistance(a, b, mode) <= distanceMm) {
            return mergeCandidate(a, b, mode);
        }
    }
    return std::nullopt;
}

}  // namespace

ContourJoinResult ContourJoiner::joinSelectedEntities(const ShapeList& shapes, double toleranceMm) {
    // A request of 2 mm is cut to 0.5 and a negative one becomes 0. The result is then raised to
    // at least kSamePointMm, so ends that count as the same point can join even when 0 is asked
    // for.
    const double tolerance = std::max(std::clamp(toleranceMm, 0.0, kMaxToleranceMm), kSamePointMm);
    ContourJoinResult result;
    std::vector<ContourChain> chains;
    for (const ShapePtr& shape : shapes) {
        // Null entries and watermarks are passed over silently, while texts are counted so that
        // the caller can tell they were ignored.
        if (!shape || shape->type() == ShapeType::watermark) {
            continue;
        }
        if (shape->type() == ShapeType::text) {
            ++result.ignoredTextCount;
            continue;
        }
        if (std::optional<ContourChain> chain = chainFromShape(shape)) {
            chains.push_back(std::move(*chain));
        }
    }
    if (chains.empty()) {
        return result;
    }
    // Counted before any merging: one closed contour is enough to turn off joining for the whole
    // selection, including its open chains.
    result.closedChainCount = static_cast<int>(std::count_if(
        chains.begin(), chains.end(), [](const ContourChain& c) { return c.closed; }));
    // Closed contours are never joined with other entities.
    if (result.closedChainCount == 0) {
        // Every pass either stops or removes one chain, so the loop ends after at most one join
        // fewer than there were chains.
        while (chains.size() >= 2) {
            const std::optional<JoinCandidate> best = findBestCandidate(chains, tolerance);
            if (!best) {
                break;
            }
            chains[best->firstIndex] =
                mergeCandidate(chains[best->firstIndex], chains[best->secondIndex], best->mode);
            // The second index is higher than the first, so erasing it does not move the chain
            // just merged.
            chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(best->secondIndex));
            ++result.joinCount;
        }
        if (chains.size() == 1) {
            chains.front() = closeChainIfNeeded(chains.front(), tolerance);
        }
    }
    // The shapes of all remaining chains are listed, even those that joined nothing. The points,
    // radii and closed flag are filled only for a single chain, so chainCount has to be checked
    // before they are used.
    for (const ContourChain& chain : chains) {
        result.consumedShapes.insert(result.consumedShapes.end(), chain.shapes.begin(),
                                     chain.shapes.end());
    }
    result.chainCount = static_cast<int>(chains.size());
    if (chains.size() == 1) {
        result.points = chains.front().points;
        result.cornerRadiiMm = chains.front().cornerRadiiMm;
        result.closed = chains.front().closed;
    }
    return result;
}

std::vector<ContourChain> ContourJoiner::joinOpenPaths(
    const std::vector<std::shared_ptr<PathItem>>& paths, double distanceMm) {
    std::vector<ContourChain> chains;
    for (const std::shared_ptr<PathItem>& path : paths) {
        if (!path->closed() && path->pointCount() >= 2) {
            // The points are taken without removing duplicates, because the path's radii and
            // linked segments refer to them by index.
            chains.push_back({{path},
                              path->worldPoints(),
                              path->cornerRadiiMm(),
                              path->linkedSegments(),
                              path->closed()});
        }
    }
    bool joined = chains.size() >= 2;
    while (joined) {
        joined = false;
        // A merge shortens the list and changes the ends, so both loops stop at once and the
        // search starts again from the first chain.
        for (std::size_t i = 0; i < chains.size() && !joined; ++i) {
            for (std::size_t j = i + 1; j < chains.size() && !joined; ++j) {
                if (std::optional<ContourChain> merged =
                        joinFirstMeetingEnds(chains[i], chains[j], distanceMm)) {
                    // A merged chain whose own ends meet is closed right away and then takes no
                    // further part, as joinFirstMeetingEnds refuses closed chains. A path that
                    // merged with nothing is returned open even if its ends touch.
                    chains[i] = closeChainIfNeeded(std::move(*merged), distanceMm);
                    chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
            }
        }
    }
    return chains;
}

}  // namespace quarv
