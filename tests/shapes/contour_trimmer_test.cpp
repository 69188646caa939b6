/*
 * Checks how ContourTrimmer::splitTargetAtIntersections cuts an open line or path wherever other
 * shapes cross it. Small hand-made targets pin down which contacts count as cuts, the order of the
 * pieces, and the flags that say why nothing was cut. The last test runs many target and cutter
 * pairs, then feeds the pieces to ContourJoiner and expects the original length back. Lines and
 * paths are built from world points by two helpers that draw their ids from IdGenerator.
 */
#include "shapes/contour_trimmer.h"

#include <gtest/gtest.h>

#include "shapes/circle_item.h"
#include "shapes/contour_joiner.h"
#include "shapes/line_item.h"
#include "shapes/path_item.h"
#include "shapes/rect_item.h"
#include "shapes/text_item.h"
#include "shapes/watermark_item.h"
#include "utils/geo_utils.h"

namespace quarv {
namespace {

using Points = std::vector<QPointF>;

// A difference in size ends this helper before it indexes past the shorter list, but the calling
// test goes on.
void expectPoints(const Points& actual, const Points& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(actual[k].x(), expected[k].x(), 1e-9) << k;
        EXPECT_NEAR(actual[k].y(), expected[k].y(), 1e-9) << k;
    }
}

ShapePtr line(QPointF a, QPointF b) {
    return LineItem::fromWorldPoints(IdGenerator::next("line"), a, b);
}

// The path is open by default; passing true gives the closed paths that some tests use as target
// or cutter.
ShapePtr openPath(const Points& points, bool closed = false) {
    return PathItem::fromWorldPoints(IdGenerator::next("path"), points, closed);
}

TEST(ContourTrimmer, CrossingLineSplitsTheTargetInTwo) {
    const ShapePtr target = line({0, 0}, {10, 0});
    // The target may stand in the list of cutters and is left out of the cutting: one cutter
    // segment is counted, not two.
    const ContourTrimResult r =
        ContourTrimmer::splitTargetAtIntersections({target, line({5, -5}, {5, 5})}, target);
    ASSERT_TRUE(r.success());
    EXPECT_EQ(r.intersectionCount, 1);
    EXPECT_EQ(r.cutterSegmentCount, 1);
    ASSERT_EQ(r.pieces.size(), 2u);
    // The pieces follow the direction of the target, and a cut point ends one piece and starts the
    // next.
    expectPoints(r.pieces[0], {{0, 0}, {5, 0}});
    expectPoints(r.pieces[1], {{5, 0}, {10, 0}});
}

TEST(ContourTrimmer, CutterEndingOnTheTargetCutsItButOneStoppingShortDoesNot) {
    const ShapePtr target = line({0, 0}, {10, 0});
    // The cutter's end lies exactly on the target, which is enough for a cut. The second cutter
    // stops 0.001 short and gets no tolerance.
    const ContourTrimResult touching =
        ContourTrimmer::splitTargetAtIntersections({line({5, -5}, {5, 0})}, target);
    ASSERT_TRUE(touching.success());
    expectPoints(touching.pieces[0], {{0, 0}, {5, 0}});
    expectPoints(touching.pieces[1], {{5, 0}, {10, 0}});

    const ContourTrimResult shortOf =
        ContourTrimmer::splitTargetAtIntersections({line({5, -5}, {5, -0.001})}, target);
    EXPECT_FALSE(shortOf.success());
    EXPECT_TRUE(shortOf.pieces.empty());
    EXPECT_EQ(shortOf.intersectionCount, 0);
    // The counts tell the reasons for a failure apart: here a cutter segment was examined and the
    // target was of a usable kind, yet nothing crossed.
    EXPECT_EQ(shortOf.cutterSegmentCount, 1);
    EXPECT_TRUE(shortOf.targetSupported);
}

TEST(ContourTrimmer, CrossingsAtTheTargetsOwnPointsAreNoCuts) {
    // The cutter passes through (5, 0), where the path already has a point. A path is not split at
    // its own inner points, nor at its ends, where a cut would leave an empty piece.
    const ShapePtr bent = openPath({{0, 0}, {5, 0}, {10, 5}});
    EXPECT_FALSE(
        ContourTrimmer::splitTargetAtIntersections({line({5, -5}, {5, 5})}, bent).success());
    // Touching only at the target's end point.
    const ShapePtr target = line({0, 0}, {10, 0});
    EXPECT_FALSE(
        ContourTrimmer::splitTargetAtIntersections({line({10, -5}, {10, 5})}, target).success());
}

TEST(ContourTrimmer, CoincidingCutsCountOnceAndCloseOnesTwice) {
    const ShapePtr target = line({0, 0}, {10, 0});
    // Both cutters pass through (5, 0), the second one diagonally, so two crossings at one place
    // merge into a single cut.
    const ContourTrimResult same = ContourTrimmer::splitTargetAtIntersections(
        {line({5, -5}, {5, 5}), line({0, -5}, {10, 5})}, target);
    EXPECT_EQ(same.intersectionCount, 1);
    EXPECT_EQ(same.pieces.size(), 2u);

    // Cuts 0.01 apart stay separate. The cutter at 5.01 is given first, yet the pieces come out
    // sorted along the target, so their order does not depend on the order of the cutters.
    const ContourTrimResult close = ContourTrimmer::splitTargetAtIntersections(
        {line({5.01, -5}, {5.01, 5}), line({5, -5}, {5, 5})}, target);
    EXPECT_EQ(close.intersectionCount, 2);
    ASSERT_EQ(close.pieces.size(), 3u);
    expectPoints(close.pieces[0], {{0, 0}, {5, 0}});
    expectPoints(close.pieces[1], {{5, 0}, {5.01, 0}});
    expectPoints(close.pieces[2], {{5.01, 0}, {10, 0}});
}

TEST(ContourTrimmer, CircleCuttingAnOpenPathTwiceGivesThreePieces) {
    const ShapePtr target = openPath({{0, 0}, {20, 0}, {40, 0}});
    // The circle has radius 5 around (20, 0) and meets the path at x = 15 and x = 25. These
    // crossings are compared within 0.01, while the target's own points must come back within
    // 1e-9.
    const auto circle = std::make_shared<CircleItem>("circle_0001", QPointF(20, 0), 5);
    const ContourTrimResult r = ContourTrimmer::splitTargetAtIntersections({circle}, target);
    ASSERT_TRUE(r.success());
    EXPECT_EQ(r.intersectionCount, 2);
    ASSERT_EQ(r.pieces.size(), 3u);
    EXPECT_NEAR(r.pieces[0].back().x(), 15, 0.01);
    // The middle piece runs inside the circle through the target's own point.
    expectPoints({r.pieces[1][1]}, {{20, 0}});
    EXPECT_NEAR(r.pieces[1].front().x(), 15, 0.01);
    EXPECT_NEAR(r.pieces[1].back().x(), 25, 0.01);
    EXPECT_NEAR(r.pieces[2].front().x(), 25, 0.01);
    expectPoints({r.pieces[2].back()}, {{40, 0}});
}

TEST(ContourTrimmer, UnsupportedAndClosedTargets) {
    const ShapePtr cutter = line({5, -50}, {5, 50});
    const ShapeList unsupported = {
        std::make_shared<RectItem>("rect_0001", QPointF(5, 0), 20, 10),
        std::make_shared<CircleItem>("circle_0002", QPointF(5, 0), 5),
        std::make_shared<TextItem>("text_0001", QPointF(5, 0), "A", 10),
        std::make_shared<WatermarkItem>(QByteArray("jpeg"), "watermark_0001", QSizeF(100, 80),
                                        QPointF(5, 0), 10, 8, 0.5)};
    // An unsupported target is turned down before any cutter is looked at, so the segment count
    // stays 0 although the cutter is a plain line. The closed flag stays false even for the
    // rectangle and the circle.
    for (const ShapePtr& target : unsupported) {
        const ContourTrimResult r = ContourTrimmer::splitTargetAtIntersections({cutter}, target);
        EXPECT_FALSE(r.targetSupported) << toString(target->type()).toStdString();
        EXPECT_FALSE(r.targetClosed);
        EXPECT_EQ(r.cutterSegmentCount, 0);
        EXPECT_FALSE(r.success());
    }
    // A closed path is of a supported kind but is refused with a flag of its own, although the
    // cutter at x = 5 runs right across it.
    const ShapePtr closed = openPath({{0, 0}, {10, 0}, {10, 10}}, true);
    const ContourTrimResult r = ContourTrimmer::splitTargetAtIntersections({cutter}, closed);
    EXPECT_TRUE(r.targetSupported);
    EXPECT_TRUE(r.targetClosed);
    EXPECT_FALSE(r.success());
}

TEST(ContourTrimmer, TextsAndWatermarksContributeNoSegments) {
    const ShapePtr target = line({-20, 0}, {20, 0});
    // The text sits on the target, and with no segments from it there is nothing to cut with.
    const ContourTrimResult r = ContourTrimmer::splitTargetAtIntersections(
        {std::make_shared<TextItem>("text_0002", QPointF(0, 0), "I", 10)}, target);
    EXPECT_EQ(r.cutterSegmentCount, 0);
    EXPECT_FALSE(r.success());
    // A closed path cuts with its closing segment too.
    const ShapePtr triangle = openPath({{-5, -5}, {5, -5}, {-5, 5}}, true);
    // The slanted side crosses y = 0 at (0, 0) and the closing side at (-5, 0). Without the
    // closing side there would be two segments and one crossing.
    const ContourTrimResult t = ContourTrimmer::splitTargetAtIntersections({triangle}, target);
    EXPECT_EQ(t.cutterSegmentCount, 3);
    EXPECT_EQ(t.intersectionCount, 2);
}

// Adds up the straight distances between successive points; a list with fewer than two points has
// length 0.
double length(const Points& points, bool closed = false) {
    double total = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        total += pointDistance(points[k - 1], points[k]);
    }
    if (closed && points.size() > 2) {
        total += pointDistance(points.back(), points.front());
    }
    return total;
}

// Trimming a target and joining its pieces again gives back its length.
TEST(ContourTrimmerProperty, TrimThenJoinKeepsTheTargetsLength) {
    // The radii belong to the four points of the open path cutter below; the zeros leave its two
    // ends unrounded.
    PathItemOptions rounded;
    rounded.cornerRadiiMm = std::vector<double>{0, 3, 3, 0};
    const ShapeList cutters = {
        line({-100, 7}, {100, 7}),
        line({13, -100}, {13, 100}),
        std::make_shared<CircleItem>("circle_0001", QPointF(20, 5), 9),
        std::make_shared<RectItem>("rect_0001", QPointF(25, 0), 30, 14, 0, 20),
        std::make_shared<RectItem>("rect_0002", QPointF(10, 10), 12, 30, 4),
        std::make_shared<PathItem>("path_0009", QPointF(0, 0),
                                   Points{{0, -10}, {40, 30}, {45, -5}, {-5, 20}}, false, rounded),
    };
    // The third target ends 5 mm from its start, well over the 0.01 given to the joiner, so the
    // joined result must stay open like the others.
    const std::vector<Points> targets = {
        {{-5, 0}, {45, 0}},
        {{-5, 0}, {10, 12}, {22, -3}, {35, 14}, {48, 2}},
        {{0, 0}, {40, 0}, {40, 15}, {0, 15}, {0, 5}},
        {{-10, -10}, {50, 30}},
    };
    int trimmed = 0;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        for (std::size_t c = 0; c < cutters.size(); ++c) {
            SCOPED_TRACE("target " + std::to_string(t) + " cutter " + std::to_string(c));
            const ShapePtr target = openPath(targets[t]);
            // The target is listed beside the cutter, as in a selection that holds both, and must
            // not cut itself.
            const ContourTrimResult r =
                ContourTrimmer::splitTargetAtIntersections({cutters[c], target}, target);
            if (!r.success()) {
                continue;  // this cutter misses this target
            }
            // Counted so that the test cannot pass by skipping: 4 targets and 6 cutters make 24
            // pairs, and at least 20 of them have to trim.
            ++trimmed;
            double piecesLength = 0;
            ShapeList pieces;
            for (const Points& piece : r.pieces) {
                piecesLength += length(piece);
                pieces.push_back(openPath(piece));
            }
            // Cutting inserts points on the target's segments, so the lengths of the pieces must
            // add up to the whole. A gap or an overlap between pieces would show here.
            EXPECT_NEAR(piecesLength, length(targets[t]), 0.01);
            const ContourJoinResult joined = ContourJoiner::joinSelectedEntities(pieces, 0.01);
            ASSERT_TRUE(joined.success());
            EXPECT_FALSE(joined.closed);
            // Neighbouring pieces share a cut point, so n pieces need n - 1 joins; three pieces
            // take two.
            EXPECT_EQ(joined.joinCount, static_cast<int>(r.pieces.size()) - 1);
            EXPECT_NEAR(length(joined.points), length(targets[t]), 0.01);
        }
    }
    EXPECT_GE(trimmed, 20);
}

}  // namespace
}  // namespace quarv
