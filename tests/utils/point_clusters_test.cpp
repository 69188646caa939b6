/*
 * Compares clusterNearPointsOfDifferentOwners with a plain reference that measures each pair of
 * points. Seeded or computed point sets go through both, and the nested index vectors must be
 * equal, so the order of the clusters and of the points inside them is checked as well as their
 * content. A second test pins the size and first steps of one large cluster by hand, which the
 * comparison alone would not do if both sides changed together.
 */
#include "utils/point_clusters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Clusters = std::vector<std::vector<std::size_t>>;

// The plain form: every pair of points measured, each point's neighbours
// stored in increasing order, then the depth-first walk.
Clusters clustersFromNeighbourLists(const std::vector<QPointF>& points,
                                    const std::vector<int>& owners, double distance) {
    // Points and owners are parallel: index i names the same point in both, so owners must be at
    // least as long as points.
    const std::size_t n = points.size();
    std::vector<std::vector<std::size_t>> neighbours(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Starting at i + 1 measures each pair once. Both lists still come out increasing: point 2
        // first receives 0 and 1 while those are i, then adds 3, 4 and so on during its own turn.
        for (std::size_t j = i + 1; j < n; ++j) {
            // Points of one owner are never linked directly, but can share a cluster through a
            // point of another owner. The limit is inclusive, and a NaN distance compares false,
            // so it links nothing.
            if (owners[i] != owners[j] && pointDistance(points[i], points[j]) <= distance) {
                neighbours[i].push_back(j);
                neighbours[j].push_back(i);
            }
        }
    }
    Clusters clusters;
    std::vector<bool> visited(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        // A point without neighbours gives no cluster at all, so each cluster holds at least two
        // points.
        if (visited[start] || neighbours[start].empty()) {
            continue;
        }
        std::vector<std::size_t> cluster;
        std::vector<std::size_t> stack{start};
        visited[start] = true;
        while (!stack.empty()) {
            // Taking from the back visits the highest-numbered new neighbour first. This decides
            // the order inside a cluster, which the tests compare.
            const std::size_t current = stack.back();
            stack.pop_back();
            cluster.push_back(current);
            for (std::size_t next : neighbours[current]) {
                if (!visited[next]) {
                    // Marked when pushed, not when popped; otherwise a point reached from two
                    // others would be stacked, and listed, twice.
                    visited[next] = true;
                    stack.push_back(next);
                }
            }
        }
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

struct PointSet {
    std::vector<QPointF> points;
    std::vector<int> owners;
};

PointSet scattered(unsigned seed, int count, int ownerCount, double side) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0, side);
    std::uniform_int_distribution<int> owner(0, ownerCount - 1);
    PointSet set;
    for (int i = 0; i < count; ++i) {
        // Braces evaluate left to right, so x is drawn before y and a seed gives the same set on
        // each run.
        set.points.push_back({coordinate(random), coordinate(random)});
        set.owners.push_back(owner(random));
    }
    return set;
}

// Points on a unit lattice, owners in a checkerboard: neighbours lie at
// exactly the distance.
PointSet lattice(QPointF origin, int side) {
    PointSet set;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            set.points.push_back(origin + QPointF(x, y));
            // Side neighbours differ in parity and so in owner; diagonal ones share it. At
            // distance 1 the links are thus the lattice edges alone.
            set.owners.push_back((x + y) % 2);
        }
    }
    return set;
}

// Two drawn strokes side by side, as paths of the auto-merge.
PointSet twoStrokes(int count, double gap) {
    PointSet set;
    for (int owner = 0; owner < 2; ++owner) {
        for (int i = 0; i < count; ++i) {
            // Odd points sit 0.05 higher. With gap 0.5, points of equal index are 0.5 apart and
            // link at 0.52, while those two indices apart are about 0.539 away and do not.
            set.points.push_back({0.1 * i, owner * gap + (i % 2) * 0.05});
            set.owners.push_back(owner);
        }
    }
    return set;
}

TEST(NearPointClusters, SameClustersInTheSameOrderAsMeasuringEveryPair) {
    PointSet repeated = scattered(7, 60, 3, 4);
    for (int k = 0; k < 20; ++k) {
        // Equal points, of the same and of other owners.
        repeated.points.push_back(repeated.points[static_cast<std::size_t>(k)]);
        repeated.owners.push_back(k % 3);
    }
    PointSet withNan = scattered(3, 80, 2, 10);
    // Neither point can come within the finite distance of another, so both must stay out of the
    // clusters without disturbing the rest.
    withNan.points[5] = QPointF(std::numeric_limits<double>::quiet_NaN(), 1);
    withNan.points[9] = QPointF(std::numeric_limits<double>::infinity(), 1);
    const struct {
        const char* name;
        PointSet set;
        double distance;
    } cases[] = {
        {"scattered, three owners", scattered(1, 400, 3, 100), 4},
        {"scattered, many owners", scattered(2, 400, 40, 100), 7},
        {"scattered, one owner", scattered(4, 100, 1, 10), 5},
        {"lattice at exactly the distance", lattice({0, 0}, 12), 1},
        {"lattice far from the origin", lattice({99999.3, -54321.7}, 12), 1},
        {"lattice just short of the distance", lattice({0.5, 0.5}, 8), 0.999999},
        {"repeated points", repeated, 0.05},
        {"repeated points, no distance", repeated, 0},
        {"points that are not finite", withNan, 2},
        {"two strokes within reach", twoStrokes(150, 5), 1000},
        {"two strokes, close points only", twoStrokes(150, 0.5), 0.52},
        {"two strokes out of reach", twoStrokes(150, 5), 1},
    };
    for (const auto& c : cases) {
        const Clusters expected =
            clustersFromNeighbourLists(c.set.points, c.set.owners, c.distance);
        EXPECT_EQ(clusterNearPointsOfDifferentOwners(c.set.points, c.set.owners, c.distance),
                  expected)
            << c.name;
    }
}

TEST(NearPointClusters, EveryPointOfTwoStrokesWithinReachIsOneCluster) {
    const PointSet strokes = twoStrokes(150, 5);
    const Clusters clusters =
        clusterNearPointsOfDifferentOwners(strokes.points, strokes.owners, 1000);
    // The farthest pair is under 16 apart, so at 1000 each point links to the whole other stroke.
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].size(), 300u);
    // The walk starts at point 0 and takes the other stroke's last point next.
    EXPECT_EQ(clusters[0][0], 0u);
    // The second stroke holds indices 150 to 299, pushed in increasing order, so 299 is popped
    // first.
    EXPECT_EQ(clusters[0][1], 299u);
    // The closest pair is 5 - 0.05 = 4.95 apart, beyond a distance of 1.
    EXPECT_TRUE(clusterNearPointsOfDifferentOwners(strokes.points, strokes.owners, 1).empty());
    EXPECT_TRUE(clusterNearPointsOfDifferentOwners({}, {}, 1).empty());
}

}  // namespace
}  // namespace quarv
