#pragma once

#include <QPointF>
#include <cstddef>
#include <vector>

namespace quarv {

// Groups the points that lie within `distance` (pointDistance, ends
// included) of a point of another owner, linked from neighbour to
// neighbour; points of the same owner are never neighbours of each other,
// and a point without a neighbour belongs to no cluster.
//
// The clusters and their members come in the order of a depth-first walk:
// each cluster starts at the lowest-numbered point not yet taken that has a
// neighbour; every point taken from the stack pushes its neighbours not yet
// reached in increasing order, and the last pushed is taken next.
//
// The neighbours are found through a grid of cells one distance wide and
// never stored, so the memory grows with the points, not with the pairs of
// neighbours; a point leaves the grid once it is reached.
std::vector<std::vector<std::size_t>> clusterNearPointsOfDifferentOwners(
    const std::vector<QPointF>& points, const std::vector<int>& owners, double distance);

}  // namespace quarv
