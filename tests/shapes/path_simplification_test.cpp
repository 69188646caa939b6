#include "shapes/path_simplification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "shapes/path_item.h"
#include "utils/math.h"

namespace quarv {
namespace {

namespace ps = path_simplification;
using Algorithm = PathSimplificationAlgorithm;
using Pairs = std::vector<std::vector<int>>;

constexpr double kInf = std::numeric_limits<double>::infinity();

const std::vector<Algorithm> kAlgorithms{
    Algorithm::adaptiveCurvature, Algorithm::intelligentContour, Algorithm::ramerDouglasPeucker,
    Algorithm::visvalingamWhyatt};

// A traced circle of radius 50 with a little deterministic noise.
std::vector<QPointF> noisyCircle(int count) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * kPi * i / count;
        const double r = 50 + 0.3 * std::sin(7.0 * i);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return points;
}

// A traced 40 x 40 square: a point every 2 mm with a little noise across the
// sides, the four corners exact.
std::vector<QPointF> noisySquare() {
    std::vector<QPointF> points;
    const QPointF corners[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    for (int side = 0; side < 4; ++side) {
        const QPointF a = corners[side];
        const QPointF b = corners[(side + 1) % 4];
        const QPointF along = (b - a) / 20;
        const QPointF across(-along.y() / 2, along.x() / 2);
        points.push_back(a);
        for (int i = 1; i < 20; ++i) {
            points.push_back(a + along * i + across * (0.02 * std::sin(1.7 * (side * 20 + i))));
        }
    }
    return points;
}

PathItem makePath(std::vector<QPointF> points, bool closed,
                  Algorithm algorithm = Algorithm::adaptiveCurvature,
                  std::optional<Pairs> segments = std::nullopt) {
    PathItemOptions options;
    options.simplificationAlgorithm = algorithm;
    options.linkedSegments = std::move(segments);
    std::vector<double> radii;
    for (std::size_t i = 0; i < points.size(); ++i) {
        radii.push_back(0.1 * static_cast<double>(i));
    }
    options.cornerRadiiMm = radii;
    return PathItem("path_0001", QPointF(), std::move(points), closed, options);
}

bool contains(const std::vector<QPointF>& points, QPointF p) {
    return std::find(points.begin(), points.end(), p) != points.end();
}

TEST(PathSimplification, TooFewPointsKeepTheSourceAtAPercentAndClearAtZero) {
    for (bool closed : {false, true}) {
        const std::vector<QPointF> points = closed ? std::vector<QPointF>{{0, 0}, {10, 0}, {10, 10}}
                                                   : std::vector<QPointF>{{0, 0}, {10, 0}};
        PathItem path = makePath(points, closed);
        path.applySimplification(50, 4);
        EXPECT_EQ(path.basePoints(), points);
        EXPECT_EQ(path.simplificationPercent(), 0);
        EXPECT_TRUE(path.hasSimplificationSource());
        path.applySimplification(0, 4);
        EXPECT_FALSE(path.hasSimplificationSource());
        EXPECT_EQ(path.basePoints(), points);
    }
}

TEST(PathSimplification, ZeroPercentWithoutClosePointsChangesNothing) {
    PathItem path = makePath({{0, 0}, {10, 0}, {10, 10}, {20, 10}}, false);
    path.applySimplification(0, 4);
    EXPECT_EQ(path.pointCount(), 4);
    EXPECT_FALSE(path.hasSimplificationSource());
    EXPECT_FALSE(path.simplificationSourceScaleX().has_value());
}

TEST(PathSimplification, ZeroPercentRemovesTheLessImportantOfTwoClosePoints) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
        std::vector<QPointF> expected;
    };
    const std::vector<Case> cases{
        {"the corner outweighs the point on the straight run",
         {{0, 0}, {10, 0}, {19.6, 0}, {20, 0}, {20, 10}, {0, 10}},
         {{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}}},
        {"equal scores remove the first",
         {{0, 0}, {10, 0}, {10.4, 0}, {20, 0}},
         {{0, 0}, {10.4, 0}, {20, 0}}},
    };
    for (const Case& c : cases) {
        PathItem path = makePath(c.points, false);
        path.applySimplification(0, 4);
        EXPECT_EQ(path.basePoints(), c.expected) << c.name;
        EXPECT_EQ(path.cornerRadiiMm().size(), c.expected.size()) << c.name;
        EXPECT_TRUE(path.hasSimplificationSource()) << c.name;
        EXPECT_EQ(path.simplificationPercent(), 0) << c.name;
    }
}

TEST(PathSimplification, EndsPointZeroAndLinkedSegmentEndsSurviveEveryMethod) {
    for (Algorithm algorithm : kAlgorithms) {
        for (bool closed : {false, true}) {
            const std::vector<QPointF> source = noisyCircle(60);
            PathItem path = makePath(source, closed, algorithm, Pairs{{23, 7}, {40, 41}});
            path.setSimplificationMaxErrorMm(1000);
            path.applySimplification(100, 4);
            const auto points = path.basePoints();
            const std::string label =
                toString(algorithm).toStdString() + (closed ? " closed" : " open");
            EXPECT_LT(points.size(), source.size()) << label;
            EXPECT_EQ(points.front(), source.front()) << label;
            if (!closed) {
                EXPECT_EQ(points.back(), source.back()) << label;
            }
            // The linked segments still join the same source points.
            const Pairs segments = path.linkedSegments();
            ASSERT_EQ(segments.size(), 2u) << label;
            EXPECT_EQ(points[segments[0][0]], source[7]) << label;
            EXPECT_EQ(points[segments[0][1]], source[23]) << label;
            EXPECT_EQ(points[segments[1][0]], source[40]) << label;
            EXPECT_EQ(points[segments[1][1]], source[41]) << label;
            // Radii travel with their points.
            const auto radii = path.cornerRadiiMm();
            ASSERT_EQ(radii.size(), points.size());
            EXPECT_DOUBLE_EQ(radii[segments[0][1]], 2.3) << label;
            EXPECT_EQ(path.simplificationPercent(), 100) << label;
        }
    }
}

TEST(PathSimplification, GreedyMethodsStopAtTheMinimumCountOrTheThreshold) {
    for (Algorithm algorithm : {Algorithm::adaptiveCurvature, Algorithm::visvalingamWhyatt}) {
        for (bool closed : {false, true}) {
            PathItem path = makePath(noisyCircle(40), closed, algorithm);
            path.setSimplificationMaxErrorMm(1000);
            path.applySimplification(100, 4);
            EXPECT_EQ(path.pointCount(), closed ? 3 : 2) << toString(algorithm).toStdString();

            // With a tiny maximum error every point scores above it.
            path.setSimplificationMaxErrorMm(0.001);
            EXPECT_EQ(path.pointCount(), 40) << toString(algorithm).toStdString();
            EXPECT_EQ(path.simplificationPercent(), 100);
        }
    }
}

TEST(PathSimplification, EveryMethodKeepsTheCornersOfATracedSquare) {
    const std::vector<QPointF> source = noisySquare();
    for (Algorithm algorithm : kAlgorithms) {
        PathItem path = makePath(source, true, algorithm);
        path.applySimplification(60, 4);
        const auto points = path.basePoints();
        const std::string label = toString(algorithm).toStdString();
        EXPECT_LT(points.size(), source.size() / 2) << label;
        for (QPointF corner : {QPointF(0, 0), QPointF(40, 0), QPointF(40, 40), QPointF(0, 40)}) {
            EXPECT_TRUE(contains(points, corner))
                << label << " " << corner.x() << "," << corner.y();
        }
    }
}

TEST(PathSimplification, MaximumErrorMakesRamerDouglasPeuckerIndependentOfThePercent) {
    PathItem path = makePath(noisyCircle(120), true, Algorithm::ramerDouglasPeucker);
    path.setSimplificationMinDistanceMm(0);
    path.setSimplificationMaxErrorMm(0.5);
    path.applySimplification(10, 4);
    const auto atTen = path.basePoints();
    path.applySimplification(90, 4);
    EXPECT_EQ(path.basePoints(), atTen);
    EXPECT_LT(atTen.size(), 120u);
    EXPECT_EQ(path.simplificationPercent(), 90);
}

TEST(PathSimplification, ThresholdGrowsWithStrengthAndSize) {
    const std::vector<QPointF> diagonal100{{0, 0}, {60, 80}};
    EXPECT_DOUBLE_EQ(ps::simplificationThresholdMm(diagonal100, 0), 0.02);
    EXPECT_DOUBLE_EQ(ps::simplificationThresholdMm(diagonal100, 1), 2);
    EXPECT_NEAR(ps::simplificationThresholdMm(diagonal100, 0.5), 0.02 + 1.98 * std::pow(0.5, 1.8),
                1e-12);
    EXPECT_DOUBLE_EQ(ps::simplificationThresholdMm({{0, 0}, {1, 0}}, 1), 0.3);
    EXPECT_DOUBLE_EQ(ps::simplificationThresholdMm({}, 1), 0);
    EXPECT_DOUBLE_EQ(ps::resolvedSimplificationThresholdMm(diagonal100, 1, 0.0001), 0.001);
    EXPECT_DOUBLE_EQ(ps::resolvedSimplificationThresholdMm(diagonal100, 1, 5000), 1000);
    EXPECT_DOUBLE_EQ(ps::resolvedSimplificationThresholdMm(diagonal100, 1, 0), 2);
}

TEST(PathSimplification, ScoresOfCornersAndSpikes) {
    const QPointF a(0, 0), b(10, 0), c(10, 10);
    EXPECT_NEAR(ps::pointSimplificationScore(a, b, c, 4, 1), 42.7473, 1e-4);
    EXPECT_NEAR(ps::visvalingamWeightedScore(a, b, c, 4, 1), 22.8201, 1e-4);
    EXPECT_NEAR(ps::turnAngle(a, b, c), kPi / 2, 1e-12);
    // An out-and-back spike: never removed by the adaptive score, removed
    // first by the Visvalingam one.
    EXPECT_EQ(ps::pointSimplificationScore(a, b, a, 4, 1), kInf);
    EXPECT_EQ(ps::visvalingamWeightedScore(a, b, a, 4, 1), 0);
    // A point on a neighbour scores 0; so does a straight run.
    EXPECT_EQ(ps::pointSimplificationScore(a, a, c, 4, 1), 0);
    EXPECT_EQ(ps::pointSimplificationScore(a, b, QPointF(20, 0), 4, 1), 0);
    EXPECT_EQ(ps::turnAngle(a, a, c), 0);
}

TEST(PathSimplification, RamerDouglasPeuckerKeepsTheFarthestBoostedPoint) {
    const std::vector<QPointF> run{{0, 0}, {5, 0.01}, {10, 0}, {10, 10}};
    EXPECT_EQ(ps::rdpKeepIndices(run, 0.5, 1, 4), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(ps::rdpKeepIndices(run, 100, 1, 4), (std::vector<int>{0, 3}));
    EXPECT_EQ(ps::rdpKeepIndices({{0, 0}, {1, 1}}, 0.5, 1, 4), (std::vector<int>{0, 1}));
}

TEST(PathSimplification, ClosePointPruningMeasuresTheScaledPoints) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 10; ++i) {
        points.emplace_back(0.5 * i, 0);
    }
    PathItem wide = makePath(points, false);
    wide.scaleX = 10;
    wide.applySimplification(0, 4);
    EXPECT_EQ(wide.pointCount(), 11);
    EXPECT_FALSE(wide.hasSimplificationSource());

    PathItem narrow = makePath(points, false);
    narrow.applySimplification(0, 4);
    EXPECT_LT(narrow.pointCount(), 11);
    EXPECT_GE(narrow.pointCount(), 2);
    EXPECT_EQ(narrow.basePoints().front(), points.front());
    EXPECT_EQ(narrow.basePoints().back(), points.back());
}

TEST(PathSimplification, OnlyTheIntelligentMethodMeasuresTheScaledPoints) {
    // A fine zigzag: sharp turns at scale 1, a nearly straight line once
    // stretched 100 times along x.
    std::vector<QPointF> zigzag;
    for (int i = 0; i <= 20; ++i) {
        zigzag.emplace_back(i, i % 2 == 0 ? 0.15 : -0.15);
    }
    for (Algorithm algorithm : kAlgorithms) {
        std::vector<std::vector<QPointF>> results;
        for (double scale : {1.0, 100.0}) {
            PathItem path = makePath(zigzag, false, algorithm);
            path.scaleX = scale;
            path.setSimplificationMinDistanceMm(0);
            path.applySimplification(50, 4);
            results.push_back(path.basePoints());
        }
        const std::string label = toString(algorithm).toStdString();
        if (algorithm == Algorithm::intelligentContour) {
            EXPECT_EQ(results[1], (std::vector<QPointF>{zigzag.front(), zigzag.back()})) << label;
            EXPECT_GT(results[0].size(), 2u) << label;
        } else {
            EXPECT_EQ(results[0], results[1]) << label;
        }
    }
}

// A simplified path whose point 0 was then dragged away: a re-application
// starts from the source again and puts it back.
std::unique_ptr<PathItem> simplifiedThenEdited() {
    auto path = std::make_unique<PathItem>("path_0001", QPointF(), noisyCircle(60), true);
    path->applySimplification(50, 4);
    path->setWorldPoint(0, QPointF(500, 500));
    return path;
}

bool editSurvived(const PathItem& path) {
    return path.basePoints()[0] == QPointF(500, 500);
}

TEST(PathSimplification, SettersReapplyOnlyOnARealChange) {
    {
        const auto owner = simplifiedThenEdited();
        PathItem& path = *owner;
        path.setSimplificationCornerPreservation(path.simplificationCornerPreservation() + 1e-10);
        path.setSimplificationMaxErrorMm(path.simplificationMaxErrorMm() + 1e-10);
        path.setSimplificationAlgorithm(Algorithm::adaptiveCurvature);
        path.setSimplificationMinDistanceMm(5);
        path.setBezierTangentStabilization(10);
        EXPECT_TRUE(editSurvived(path));
        EXPECT_EQ(path.simplificationMinDistanceMm(), 5);
        path.applySimplification(path.simplificationPercent(),
                                 path.simplificationInterpolationOrder());
        EXPECT_FALSE(editSurvived(path));
    }
    using Setter = void (*)(PathItem&);
    const std::vector<std::pair<const char*, Setter>> reapplying{
        {"corner preservation", [](PathItem& p) { p.setSimplificationCornerPreservation(2); }},
        {"maximum error", [](PathItem& p) { p.setSimplificationMaxErrorMm(0.2); }},
        {"algorithm",
         [](PathItem& p) { p.setSimplificationAlgorithm(Algorithm::ramerDouglasPeucker); }},
        {"same order", [](PathItem& p) { p.setSimplificationInterpolationOrder(4); }},
    };
    for (const auto& [name, set] : reapplying) {
        const auto owner = simplifiedThenEdited();
        PathItem& path = *owner;
        set(path);
        EXPECT_FALSE(editSurvived(path)) << name;
        EXPECT_EQ(path.basePoints()[0], noisyCircle(60)[0]) << name;
    }
}

TEST(PathSimplification, SettersClampTheirValues) {
    PathItem path = makePath(noisyCircle(10), true);
    path.setSimplificationInterpolationOrder(20);
    path.setSimplificationCornerPreservation(-1);
    path.setSimplificationMaxErrorMm(1e6);
    path.setSimplificationMinDistanceMm(11);
    path.setBezierTangentStabilization(-5);
    EXPECT_EQ(path.simplificationInterpolationOrder(), 12);
    EXPECT_EQ(path.simplificationCornerPreservation(), 0);
    EXPECT_EQ(path.simplificationMaxErrorMm(), 1000);
    EXPECT_EQ(path.simplificationMinDistanceMm(), 10);
    EXPECT_EQ(path.bezierTangentStabilization(), 0);
    // No source state was saved, so nothing was applied.
    EXPECT_FALSE(path.hasSimplificationSource());
    EXPECT_EQ(path.pointCount(), 10);

    path.setSimplificationInterpolationOrder(std::nan(""));
    path.setBezierTangentStabilization(std::nan(""));
    EXPECT_EQ(path.simplificationInterpolationOrder(), 12);
    EXPECT_EQ(path.bezierTangentStabilization(), 0);
}

TEST(PathSimplification, ApplyStoresTheClampedOrderAndPercent) {
    PathItem path = makePath(noisyCircle(60), true);
    path.applySimplification(250, 0);
    EXPECT_EQ(path.simplificationInterpolationOrder(), 1);
    EXPECT_EQ(path.simplificationPercent(), 100);
    path.applySimplification(std::nan(""), 30);
    EXPECT_EQ(path.simplificationInterpolationOrder(), 12);
    EXPECT_EQ(path.simplificationPercent(), 0);
}

TEST(PathSimplification, ClearRestoresTheStateOfTheMomentTheSourceWasSaved) {
    const std::vector<QPointF> source = noisyCircle(60);
    PathItem path = makePath(source, true, Algorithm::adaptiveCurvature, Pairs{{3, 30}});
    const auto radii = path.cornerRadiiMm();
    path.applySimplification(80, 4);
    ASSERT_LT(path.pointCount(), 60);
    EXPECT_EQ(path.simplificationSourcePoints(), source);
    EXPECT_EQ(path.simplificationSourceClosed(), true);

    path.resize(ResizeHandle::right, QPointF(25, 0));
    path.setClosed(false);
    path.insertWorldPoint(1, QPointF(3, 3));
    path.clearSimplification();

    EXPECT_EQ(path.basePoints(), source);
    EXPECT_EQ(path.cornerRadiiMm(), radii);
    EXPECT_EQ(path.linkedSegments(), (Pairs{{3, 30}}));
    EXPECT_EQ(path.scaleX, 1);
    EXPECT_EQ(path.scaleY, 1);
    EXPECT_TRUE(path.closed());
    EXPECT_FALSE(path.hasSimplificationSource());
    EXPECT_FALSE(path.simplificationSourceCornerRadiiMm().has_value());
    EXPECT_FALSE(path.simplificationSourceLinkedSegments().has_value());
    EXPECT_FALSE(path.simplificationSourceScaleY().has_value());
    EXPECT_EQ(path.simplificationPercent(), 0);
}

TEST(PathSimplification, ReapplyingStartsAgainFromTheSource) {
    PathItem path = makePath(noisyCircle(60), true);
    path.applySimplification(70, 4);
    const auto simplified = path.basePoints();
    path.insertWorldPoint(2, QPointF(1, 1));
    ASSERT_TRUE(path.removePointAt(5));
    path.applySimplification(70, 4);
    EXPECT_EQ(path.basePoints(), simplified);

    // A weaker strength brings back points that a stronger one removed.
    path.applySimplification(20, 4);
    EXPECT_GT(path.pointCount(), static_cast<int>(simplified.size()));
}

}  // namespace
}  // namespace quarv
