/*
 * Checks how a foam stock turns its shape into an outline of a given size, which contours it
 * refuses, and how it is written to and read from JSON. Path points are stored as fractions from 0
 * to 1: normalize() makes them from measured coordinates, and outline() scales them to a size.
 * contourError() takes raw coordinates and names one fault, while fromJson() gives a stock or
 * nothing, without a message.
 */
#include "foam/foam_stock.h"

#include <gtest/gtest.h>

#include "document/qt_print.h"

#include <cmath>

namespace quarv {
namespace {

TEST(FoamStockTest, RoundOutlineRunsClockwiseOnScreenFromTheRightEdge) {
    const FoamStock stock(FoamStockShape::round);
    const std::vector<QPointF> outline = stock.outline(QSizeF(200, 100));
    ASSERT_EQ(outline.size(), 128u);
    EXPECT_NEAR(outline[0].x(), 200, 1e-9);
    EXPECT_NEAR(outline[0].y(), 50, 1e-9);
    // 32 of 128 points is a quarter turn. As y grows downwards, going clockwise from (200, 50)
    // leads to the bottom, (100, 100).
    EXPECT_NEAR(outline[32].x(), 100, 1e-9);
    EXPECT_NEAR(outline[32].y(), 100, 1e-9);
    EXPECT_GT(outline[1].y(), outline[0].y());
}

TEST(FoamStockTest, RectangleOutlineIgnoresStoredPoints) {
    const FoamStock stock(FoamStockShape::rectangle, {{0, 0}, {1, 0.5}, {0, 1}});
    EXPECT_EQ(stock.outline(QSizeF(30, 20)),
              (std::vector<QPointF>{{0, 0}, {30, 0}, {30, 20}, {0, 20}}));
}

TEST(FoamStockTest, PathOutlineScalesNormalisedPoints) {
    const FoamStock stock(FoamStockShape::path, {{0, 0}, {1, 0}, {0.5, 1}});
    EXPECT_EQ(stock.outline(QSizeF(40, 10)), (std::vector<QPointF>{{0, 0}, {40, 0}, {20, 10}}));
}

TEST(FoamStockTest, NormalizeMapsBoundsOntoUnitSquare) {
    EXPECT_EQ(FoamStock::normalize({{10, 20}, {30, 20}, {20, 60}}),
              (std::vector<QPointF>{{0, 0}, {1, 0}, {0.5, 1}}));
}

struct ContourCase {
    const char* name;
    std::vector<QPointF> points;
    const char* message;  // nullptr: valid
};

std::vector<QPointF> circlePoints(int count) {
    std::vector<QPointF> points;
    // Stops one step short of the full turn, because a last point equal to the first would be
    // refused as a repeat.
    for (int i = 0; i < count; ++i) {
        const double t = i * 2 * M_PI / count;
        points.emplace_back(std::cos(t), std::sin(t));
    }
    return points;
}

TEST(FoamStockTest, ContourErrorGivesTheFirstFault) {
    const double nan = std::nan("");
    // A contour can have several faults, so the rows also fix which is named. The horizontal line
    // encloses no surface either, but its missing height wins. The products of the bow tie's
    // signed area add up to −100 + 100 = 0, so a plain area test run first would hide the
    // crossing.
    const std::vector<ContourCase> cases = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, nullptr},
        {"two points", {{0, 0}, {1, 1}}, "Placez au moins trois points."},
        {"too many points", circlePoints(4097),
         "Le contour est trop détaillé (4 096 points maximum)."},
        {"not a number",
         {{0, 0}, {nan, 1}, {1, 0}},
         "Le contour contient des coordonnées invalides."},
        {"one horizontal line",
         {{0, 5}, {4, 5}, {9, 5}},
         "Le contour doit avoir une largeur et une hauteur."},
        {"collinear diagonal", {{0, 0}, {1, 1}, {2, 2}}, "Le contour doit délimiter une surface."},
        {"closing repeat",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         "Deux points consécutifs sont confondus."},
        {"bow tie",
         {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
         "Le contour se croise. Déplacez ou retirez les points concernés."},
        {"vertex on a far edge",
         {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}},
         "Le contour se croise. Déplacez ou retirez les points concernés."},
    };
    for (const ContourCase& c : cases) {
        const auto error = FoamStock::contourError(c.points);
        if (c.message == nullptr) {
            // The streamed text is evaluated only when the check fails, so an empty error is not
            // dereferenced.
            EXPECT_FALSE(error.has_value()) << c.name << ": " << error->toStdString();
        } else {
            ASSERT_TRUE(error.has_value()) << c.name;
            EXPECT_EQ(*error, QString::fromUtf8(c.message)) << c.name;
        }
    }
}

TEST(FoamStockTest, AcceptsExactly4096Points) {
    EXPECT_FALSE(FoamStock::contourError(circlePoints(4096)).has_value());
}

TEST(FoamStockTest, JsonFormKeepsKeyOrderAndColoursAsIntegers) {
    const FoamStock stock(FoamStockShape::path, {{0, 0}, {1, 0}, {0, 1}}, 0xFF112233u, 0x80FFFFFFu);
    // 0xFF112233 is 4279312947, more than a signed 32-bit integer can hold, so colours must be
    // written as unsigned values.
    EXPECT_EQ(encodeJson(stock.toJson(), false),
              R"({"shape":"path","points":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},{"x":0.0,"y":1.0}],)"
              R"("topColor":4279312947,"coreColor":2164260863})");
    EXPECT_EQ(FoamStock::fromJson(stock.toJson()), stock);
}

TEST(FoamStockTest, FromJsonReadsUnusableValuesAsNothingOrDefaults) {
    struct Case {
        const char* json;
        std::optional<FoamStock> expected;
    };
    // An unknown shape or a bad path point loses the whole stock, as 1.0000001 does by lying past
    // 1, while a bad colour falls back to its default. 99999999999 exceeds 0xFFFFFFFF and 1.0 is
    // not written as an integer, so both give defaults. A round stock does not need its points, so
    // bad ones do no harm.
    const std::vector<Case> cases = {
        {R"([])", std::nullopt},
        {R"({"shape":"oval"})", std::nullopt},
        {R"({"shape":"round","points":"none"})", FoamStock(FoamStockShape::round)},
        {R"({"shape":"path","points":"none"})", std::nullopt},
        {R"({"shape":"path","points":[{"x":0,"y":0},{"x":1.0000001,"y":0},{"x":0,"y":1}]})",
         std::nullopt},
        {R"({"shape":"path","points":[{"x":0,"y":0},{"x":"1","y":0},{"x":0,"y":1}]})",
         std::nullopt},
        {R"({"shape":"path","points":[{"x":0,"y":0},{"x":1,"y":0},{"x":1,"y":1},{"x":0,"y":1}]})",
         FoamStock(FoamStockShape::path, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
        {R"({"shape":"rectangle","topColor":"#FFFFFF","coreColor":4278190335})",
         FoamStock(FoamStockShape::rectangle, {}, 0xFF080808u, 0xFF0000FFu)},
        {R"({"shape":"rectangle","topColor":99999999999,"coreColor":1.0})", FoamStock()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FoamStock::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

}  // namespace
}  // namespace quarv
