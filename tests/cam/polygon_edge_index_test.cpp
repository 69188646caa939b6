#include "cam/polygon_edge_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cam/clearance_clipping.h"
#include "utils/geo_utils.h"
#include "utils/math.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

Points star(int points, double outer, double inner) {
    Points star;
    for (int i = 0; i < 2 * points; ++i) {
        const double a = degToRad(180.0 * i / points);
        const double r = i % 2 == 0 ? outer : inner;
        star.push_back(QPointF(50 + r * std::cos(a), 50 + r * std::sin(a)));
    }
    return star;
}

TEST(PolygonEdgeIndex, AnswersExactlyAsThePlainTestsOverEveryEdge) {
    struct Case {
        const char* name;
        Points polygon;
    };
    const Case cases[] = {
        {"star", star(9, 40, 12)},
        {"thin rectangle with long edges", {{0, 0}, {300, 0}, {300, 2}, {0, 2}}},
        {"repeated and collinear points", {{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolygonEdgeIndex index(c.polygon);
        const QRectF bounds = boundsOfPoints(c.polygon).adjusted(-5, -5, 5, 5);
        std::uniform_real_distribution<double> x(bounds.left(), bounds.right());
        std::uniform_real_distribution<double> y(bounds.top(), bounds.bottom());
        Points samples{c.polygon.front(), (c.polygon[0] + c.polygon[1]) / 2};
        for (int k = 0; k < 3000; ++k) {
            samples.push_back({x(random), y(random)});
        }
        for (QPointF p : samples) {
            ASSERT_EQ(index.contains(c.polygon, p), pointInPolygon(c.polygon, p))
                << p.x() << ", " << p.y();
            for (double margin : {0.0, 0.5, 3.0}) {
                ASSERT_EQ(index.keepsDistance(c.polygon, p, margin),
                          distanceToPolygonEdges(p, c.polygon) >= margin)
                    << p.x() << ", " << p.y() << " margin " << margin;
            }
        }
    }
}

TEST(PolygonEdgeIndex, KeepsDistanceDecidesExactlyAtTheMargin) {
    // Points a hair either side of the margin from slanted edges, where a
    // shortcut on squared distances could disagree with the plain test.
    const Points polygon = star(7, 30, 11);
    const PolygonEdgeIndex index(polygon);
    const std::size_t n = polygon.size();
    for (double margin : {0.001, 0.2375, 1.5875, 3.0}) {
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const QPointF mid = (a + b) / 2;
            const QPointF d = b - a;
            const QPointF normal = QPointF(-d.y(), d.x()) / std::hypot(d.x(), d.y());
            for (double side : {-1.0, 1.0}) {
                for (double factor :
                     {1 - 2e-6, 1 - 1e-6, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-6, 1 + 2e-6}) {
                    const double offset = margin * factor;
                    const QPointF p = mid + normal * (side * offset);
                    bool plain = true;
                    for (std::size_t e = 0; e < n; ++e) {
                        plain = plain && distancePointToSegment(p, polygon[e],
                                                                polygon[(e + 1) % n]) >= margin;
                    }
                    ASSERT_EQ(index.keepsDistance(polygon, p, margin), plain)
                        << "edge " << i << " margin " << margin << " factor " << factor;
                }
            }
        }
    }
}

TEST(PolygonEdgeIndex, PointsThatAreNoNumbersNeverKeepTheirDistance) {
    const Points square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const PolygonEdgeIndex index(square);
    const double nan = std::nan("");
    EXPECT_FALSE(index.contains(square, {nan, 5}));
    EXPECT_FALSE(index.keepsDistance(square, {nan, 5}, 1));
    EXPECT_FALSE(index.keepsDistance(square, {5, nan}, 0));
}

}  // namespace
}  // namespace quarv
